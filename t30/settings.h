// What one end of a fax call is and what it offers the far end. Every
// quantity of time is line audio: the library never reads a clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qxfax::t30 {

class DocumentFeed;

// Line audio is 8000 samples a second of 16-bit linear, in frames of 20 ms.
// (SpanDSP takes the name SAMPLE_RATE for a macro of its own.)
constexpr unsigned SAMPLES_PER_SECOND = 8000;
constexpr std::size_t FRAME_SAMPLES = 160;
// The longest station identifier T.30 carries (TSI, CSI).
constexpr std::size_t MAX_IDENT_LENGTH = 20;

// The caller sends pages, the answerer receives them, as the board does.
enum class Role { CALLER, ANSWERER };

enum class Modem { NONE, V27TER, V29, V17 };
enum class Compression { NONE, T4_1D, T4_2D, T6 };
enum class Resolution { NONE, STANDARD, FINE, OTHER };

// The image modems an end offers; at least one.
struct Modems {
  bool v27ter = true;  // 2400, 4800 bit/s
  bool v29 = true;     // 7200, 9600
  bool v17 = true;     // 7200 to 14400
};

// The page codings an end offers; T.6 only travels with ECM.
struct Compressions {
  bool t4_1d = true;
  bool t4_2d = true;
  bool t6 = true;
};

struct CallSettings {
  Role role = Role::CALLER;
  std::string ident;     // our TSI as caller, CSI as answerer; printable, at most 20
  Modems modems;
  bool ecm = true;
  bool fine = true;      // fine resolution offered (standard always is)
  Compressions compressions;
  // The watchdog: a call still going after this much line audio is ended,
  // since T.30 can wait forever on a line that has gone quiet or bad.
  unsigned max_call_seconds = 600;

  // CALLER: TIFF Class F files sent in order, each a document of one or more
  // pages (more can be added while the call runs, see FaxCall::AddDocument).
  std::vector<std::string> documents;
  // CALLER: where documents given from another thread wait, taken after
  // those above (t30/document_feed.h); nullptr: none.
  std::shared_ptr<DocumentFeed> feed;

  // ANSWERER: the folder the received pages go into, one TIFF a page,
  // "page-001.tif" on; it must exist and be the owner's.
  std::string receive_folder;
  // ANSWERER: a page with fewer rows is not taken. Without ECM a page cut
  // short still ends in MCF, so the length is the only sign of it; 0 takes
  // any length.
  unsigned min_page_rows = 0;

  // T.38 only: each IFP packet goes out this many times under one sequence
  // number; the receiving end keeps the first.
  unsigned t38_redundancy = 1;
};

// Whether settings can make a call; error says why not.
bool CheckSettings(const CallSettings& settings, std::string& error);

// Returns the name of each, as a person reads it: "V.17", "T.6", "fine".
const char* ModemName(Modem modem);
const char* CompressionName(Compression compression);
const char* ResolutionName(Resolution resolution);

}  // namespace qxfax::t30
