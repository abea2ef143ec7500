// How a call between two faxboards goes: which kind of line (--line), how
// fast (--pace), what the board offers (--modems, --no-ecm, --no-fine), how
// long a call may take (--max-call-seconds), the line's faults
// (--line-noise, --drop-frames, --cut-line-after, --line-seed), where its
// audio goes (--wav) and where received faxes are kept (--inbox).
#pragma once

#include <string>

#include "emulator/peer_protocol.h"
#include "t30/audio_line.h"
#include "t30/settings.h"

namespace CLI {
class App;
}

namespace qxfax::emulator {

// Lockstep: each end computes a frame as soon as the other's has come, as
// fast as both can. Real time: a frame every 20 ms, as a telephone line.
enum class Pace { LOCKSTEP, REALTIME };

struct FaxLineOptions {
  LineKind kind = LineKind::FAX;
  Pace pace = Pace::LOCKSTEP;
  unsigned t38_redundancy = 3;
  t30::Modems modems;
  bool ecm = true;
  bool fine = true;
  unsigned max_call_seconds = 600;
  // Put on both directions by the calling board, which carries them both.
  t30::LineFaults faults;
  std::string wav_dir;  // empty: no WAV
  std::string inbox;    // empty: "inbox" beside the outbox
};

// The options as the command line gives them, before they are checked.
struct FaxLineTexts {
  std::string line = "fax";
  std::string pace = "lockstep";
  std::string modems = "v17,v29,v27ter";
  std::string noise;
  // The flags as flags: a value given them (--no-ecm=maybe) is refused as
  // the command line's error, not thrown from a callback.
  bool no_ecm = false;
  bool no_fine = false;
};

// Adds the options to app, into options and texts.
void AddFaxLineOptions(CLI::App& app, FaxLineOptions& options, FaxLineTexts& texts);
// Turns texts into options. Returns whether they are good; when not,
// error says why, under the option's name.
bool FinishFaxLineOptions(const FaxLineTexts& texts, FaxLineOptions& options, std::string& error);

// Returns the CallSettings of one end of a call from options.
t30::CallSettings CallSettingsFor(const FaxLineOptions& options, t30::Role role,
                                  const std::string& ident);

}  // namespace qxfax::emulator
