// faxboard's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/locate.h"
#include "emulator/board.h"
#include "emulator/fax_line_options.h"
#include "emulator/hylafax_options.h"
#include "emulator/iax2_line_options.h"
#include "emulator/page_options.h"
#include "emulator/report_time.h"

namespace qxfax::emulator {

// One --relay: the link to a relay in DOS, and its window's number
// (empty: the window takes no calls from peers).
struct RelayLink {
  std::string setting;
  std::string number;
};

struct EmulatorOptions {
  std::string memory;     // empty: QXFAX_MEMORY or the default image
  uint16_t segment = board::DEFAULT_SEGMENT;
  std::string outbox;     // empty: "outbox" in the state folder (state_folder.h)
  std::string peers;      // empty: "peers" beside the memory image
  std::string number;     // empty: the board takes no calls from peers
  std::string relay;      // not empty: the window is a DOS relay's, over this link
  std::vector<RelayLink> relays;  // every --relay, the first's link in relay
  std::optional<StationId> remote_id;
  std::vector<std::string> incoming;
  bool quiet = false;
  ReportTime report_time = ReportTime::NONE;  // what each report line starts with
  bool background = false;  // serve from a child; return once it is ready
  BoardOptions board;
  PageOptions pages;
  FaxLineOptions line;
  Iax2LineOptions iax2;
  HylafaxOptions hylafax;
};

// Three outcomes, not a failure and a success: --help and --version end the
// program well without serving, so a bool with an error cannot say them.
enum class ParseOutcome { RUN, DONE, BAD };

// Parses argv into options. DONE: --help or --version was answered;
// BAD: what is wrong has been written to message. Either way message holds
// what to print (on standard output for DONE, standard error for BAD).
ParseOutcome ParseOptions(int argc, const char* const* argv, EmulatorOptions& options,
                          std::string& message);

}  // namespace qxfax::emulator
