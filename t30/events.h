// What a call tells its owner as it goes: the far end and what was agreed,
// each page once the far end has confirmed it, and the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "t30/completion.h"
#include "t30/settings.h"

namespace qxfax::t30 {

// Phase B done: the far end trained and is ready for pages.
struct PhaseB {
  std::string far_ident;  // the far end's TSI or CSI, as it sent it
  Modem modem = Modem::NONE;
  unsigned bit_rate = 0;
  bool ecm = false;
  Compression compression = Compression::NONE;
  Resolution resolution = Resolution::NONE;
};

// A page the far end confirmed (sender) or that we confirmed (receiver).
struct PageReport {
  unsigned number = 0;      // from 1, in the call
  unsigned rows = 0;
  unsigned width = 0;
  unsigned bytes = 0;       // coded size on the line
  unsigned bad_rows = 0;
  double line_seconds = 0;  // line audio from the call's start to the confirmation
  std::string file;         // ANSWERER: the single-page TIFF it was written to
};

// Phase E: how the call ended.
struct CallEnd {
  Completion code = Completion::OK;
  std::string text;          // SpanDSP's words for the code
  unsigned pages = 0;        // pages confirmed and handed over
  unsigned short_pages = 0;  // ANSWERER: pages confirmed but not taken (too short, not written)
  bool watchdog = false;     // the call was ended for running over its time
  double line_seconds = 0;
};

// Each may be empty. They are called from inside Transmit/Receive/Advance/
// Take, on the owner's thread.
struct CallObserver {
  std::function<void(const PhaseB&)> phase_b;
  std::function<void(const PageReport&)> page;
  std::function<void(const CallEnd&)> end;
};

}  // namespace qxfax::t30
