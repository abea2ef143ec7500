/*
 * Turns argv into EmulatorOptions in three stages. CLI11 first fills fields and local strings,
 * checking single values as it goes; the hand-written checks then take what needs a lookup, a
 * conversion or a second option; the last lines turn the accepted texts into board settings. The
 * checks run in a chain that stops at the first problem, so the message names one fault at a time.
 * Options bound directly to a field are written during the parse, so after BAD the struct may be
 * partly filled.
 */
#include "emulator/options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "board/codes.h"
#include "board/locate.h"
#include "board/phases.h"
#include "board/results.h"
#include "emulator/code_names.h"
#include "emulator/peers.h"
#include "emulator/relay_links.h"
#include "qxfax/version.h"
#include "tools/command_line.h"

namespace qxfax::emulator {

namespace {

constexpr const char* VERSION = "faxboard (qxfax) " QXFAX_VERSION;

// The fault names both boards take (board/phases.h); "none": no answer.
const std::map<std::string, std::optional<uint8_t>> InitAnswers = [] {
  // The map serves twice: its keys are the choices the option accepts and its values are what the
  // board gets. emplace keeps the first entry of a name, so a table row could not replace the "no
  // answer" one.
  std::map<std::string, std::optional<uint8_t>> answers = {{board::NO_INIT_ANSWER, std::nullopt}};
  for (const auto& row : board::InitAnswerNames) answers.emplace(row.name, row.value);
  return answers;
}();

// --pages: "none", or the kinds of page file wanted, by comma. Returns
// whether text is one; when not, error says so.
bool ParsePages(const std::string& text, PageOptions& pages, std::string& error) {
  // Both start cleared because PageOptions defaults them to true: "png" alone has to switch tiff
  // off.
  pages.tiff = pages.png = false;
  if (text == "none") return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // For "tiff,png" the first comma is at 4, so the kind is "tiff" and start becomes 5; the
    // second search finds no comma and substr takes the rest. A trailing comma leaves start equal
    // to the size, which substr allows, and the empty kind it yields is refused. "none" counts
    // only as the whole text, so "tiff,none" is refused too.
    std::string kind = text.substr(start, comma == std::string::npos ? comma : comma - start);
    if (kind == "tiff") {
      pages.tiff = true;
    } else if (kind == "png") {
      pages.png = true;
    } else {
      error = "--pages: tiff,png, tiff, png or none, not " + text;
      return false;
    }
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// A dialling fault has no "none" entry: leaving the option out is how dialling is left without
// one.
const std::map<std::string, uint8_t> DialFaults = [] {
  std::map<std::string, uint8_t> faults;
  for (const auto& row : board::DialFaultNames) faults.emplace(row.name, row.value);
  return faults;
}();

// Joins the keys for a help text. They come in the map's sorted order, not in the order of the
// board's table.
template <typename Map>
std::string Choices(const Map& map) {
  std::string text;
  for (const auto& [name, value] : map) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Gives the keys as the list CLI::IsMember checks against, so the accepted names and the later
// lookup in the same map cannot drift apart.
template <typename Map>
std::vector<std::string> Names(const Map& map) {
  std::vector<std::string> names;
  for (const auto& [name, value] : map) names.push_back(name);
  return names;
}

// A station identifier is what the far end prints on its pages: printable
// characters only, at most 20. Returns whether text is one; when not,
// error says why, under the option's name.
bool CheckStationId(const std::string& text, const char* option, std::string& error) {
  // An empty text passes both tests; ParseOptions relies on that, since it checks the identifiers
  // whether or not they were given.
  if (text.size() > 20) {
    error = std::string(option) + ": at most 20 characters, not " + std::to_string(text.size());
    return false;
  }
  for (char c : text) {
    // Bytes from 0x80 up are refused whichever way char is signed: as negative values they fall
    // below 0x20, as positive ones they exceed 0x7E.
    if (c < 0x20 || c > 0x7E) {
      error = std::string(option) + ": printable characters only";
      return false;
    }
  }
  return true;
}

// Returns whether text names a segment where programs look for the board,
// and sets segment to it; when not, error says why.
bool CheckSegment(const std::string& text, uint16_t& segment, std::string& error) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 16);
  // strtoul reads an empty text as 0 with end at the terminator, so emptiness needs its own test.
  // "80g0" leaves end at the "g", and a number too large for unsigned long comes back as its
  // maximum, which the range test refuses.
  if (text.empty() || *end != '\0' || value > 0xFFFF) {
    error = "--segment: " + text + " is not a hexadecimal segment";
    return false;
  }
  // The cast has to follow the range test: 18000 would otherwise be cut to 8000 and pass as a
  // board segment.
  if (!board::IsBoardSegment(static_cast<uint16_t>(value))) {
    error = "--segment: programs look for the board only at 8000, 8080, ... ef80, not at " + text;
    return false;
  }
  segment = static_cast<uint16_t>(value);
  return true;
}

// A range check lets nan through, since nan compares false with either
// bound; a dialling time of nan or infinity is no time the board can wait.
// Returns what is wrong, or "": the shape of a check CLI11 runs itself.
std::string CheckDialSeconds(std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // Text too large for a double, such as "1e999", becomes infinity and is refused by isfinite. As
  // with strtoul above, an empty text would otherwise read as 0.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > 3600.0) {
    return text + " is not a number of seconds from 0 to 3600";
  }
  return {};
}

}  // namespace

ParseOutcome ParseOptions(int argc, const char* const* argv, EmulatorOptions& options,
                          std::string& message) {
  CLI::App app{"faxboard: plays the QX fax board on a shared memory image, so that faxcmd "
               "and demokit run without the hardware.",
               "faxboard"};
  tools::UseWrappedHelp(app);
  app.set_version_flag("--version", VERSION);
  // The default as the option takes it: four lower-case hexadecimal digits.
  char default_segment[5];
  // Four digits and the terminator fill the five bytes exactly; a uint16_t never needs more than
  // four.
  std::snprintf(default_segment, sizeof default_segment, "%04x", options.segment);
  std::string segment = default_segment;
  std::string station_id;
  std::string remote_id;
  // CLI11 checks only values that are given, not this default, so "good" must remain a name in
  // InitAnswers or the at() below throws.
  std::string init_answer = "good";
  std::string dial_fault;
  std::vector<std::string> no_answer;
  // Optional, so that 0 blocks can be told from an option that was not given.
  std::optional<unsigned> cut_after;
  std::optional<unsigned> silent_after;
  std::optional<unsigned> oversize;
  // ParsePages runs on this text even when the option is absent, so this default, not the one in
  // PageOptions, decides which pages a plain run makes.
  std::string pages = "tiff,png";
  std::string resolution = pages::OptionName(options.pages.resolution);
  std::string paper = pages::OptionName(options.pages.paper);
  // A reference: options bound to its fields land in options.board during the parse.
  BoardOptions& board = options.board;
  FaxLineTexts line_texts;
  Iax2LineTexts iax2_texts;

  app.add_option("--memory", options.memory,
                 "memory image, made when missing; a file already there must be a 1 MiB image "
                 "of yours (default: $QXFAX_MEMORY, else $XDG_RUNTIME_DIR/qxfax/memory "
                 "or /tmp/qxfax-UID/memory)");
  app.add_option("--segment", segment, "segment of the board's window, hexadecimal")
      ->capture_default_str();
  app.add_option("--outbox", options.outbox,
                 "where sent faxes and fonts are kept (default: $XDG_STATE_HOME/qxfax/outbox, "
                 "else ~/.local/state/qxfax/outbox)");
  app.add_option("--peers", options.peers,
                 "folder of the peer boards' sockets (default: peers beside the image)");
  app.add_option("--number", options.number, "this board's telephone number, for peers");
  std::vector<std::string> relays;
  // Each use takes one argument and repeats are gathered, so a word after the link is not taken
  // for a second link.
  app.add_option("--relay", relays,
                 "serve the window of the relay in DOS over this link instead of a memory image: "
                 "tcp:HOST:PORT (DOSBox's nullmodem) or a serial device (115200 8N1); again "
                 "for each further window, as LINK,number=N with a number of its own")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--station-id", station_id,
                 "identifier a peer's program sees (default: the number)");
  app.add_option("--remote-id", remote_id,
                 "identifier of the far end of a number no peer has (default: that number), "
                 "and of an --incoming caller");
  // Unlike --relay, one use takes every file name that follows it, up to the next option.
  app.add_option("--incoming", options.incoming,
                 "offer one incoming call, one stretch per file")
      ->expected(1, -1)
      ->check(CLI::ExistingFile);
  app.add_flag("--quiet", options.quiet, "no report on standard error");
  std::string report_time = "none";
  app.add_option("--report-time", report_time,
                 "start each report line with the time it was said: none, or iso (ISO 8601, "
                 "UTC, to the millisecond)")
      ->check(CLI::IsMember(Names(ReportTimes)))
      ->capture_default_str();
  app.add_flag("--background", options.background,
               "serve from a process of its own: return once the board is ready, printing "
               "its ready line and \"pid N\" (non-zero, with the error, if it cannot serve)");
  app.add_option("--baud", board.baud, "pace blocks as a line of this many bit/s (0: no pacing)")
      ->check(CLI::Range(0u, 1000000u));
  app.add_option("--dial-seconds", board.dial_seconds, "how long dialling takes (0 to 3600)")
      ->check(CLI::Validator(CheckDialSeconds, "0 to 3600", "DialSeconds"));
  app.add_option("--init-answer", init_answer, "answer to INIT: " + Choices(InitAnswers))
      ->check(CLI::IsMember(Names(InitAnswers)))
      ->capture_default_str();
  app.add_option("--dial-fault", dial_fault, "dialling fails: " + Choices(DialFaults))
      ->check(CLI::IsMember(Names(DialFaults)));
  app.add_option("--cut-after", cut_after, "cut each call after N blocks (ERROR, Phase D)");
  app.add_option("--silent-after", silent_after,
                 "stop answering after N blocks of a call, until the next INIT");
  // The upper bound keeps the value within the uint16_t it is cast to at the end.
  app.add_option("--oversize-block", oversize,
                 "the first received block claims this BLOCK_LENGTH (1961-65535)")
      ->check(CLI::Range(1961u, 65535u));
  // The codes stay text here; the loop after the parse checks them with CodeFromText.
  app.add_option("--no-answer", no_answer, "never answer this code (name such as PC_ACK, or number)")
      ->take_all();
  app.add_option("--pages", pages, "pages of each fax sent, beside its bytes: tiff,png, tiff, png "
                 "or none")
      ->capture_default_str();
  app.add_option("--max-pages", options.pages.max_pages,
                 "a fax of more pages gets none, and its record says why")
      ->check(CLI::Range(1u, pages::MAX_PAGES_LIMIT))
      ->capture_default_str();
  // The check uses the same parse function that converts the text at the end, which is what allows
  // the result there to be dereferenced untested. --paper works the same way.
  app.add_option("--resolution", resolution, "the pages' resolution: fine or normal")
      ->check(tools::NameCheck(pages::ParseResolution, pages::ResolutionChoices()))
      ->capture_default_str();
  app.add_option("--paper", paper, "the pages' paper: a4 or letter")
      ->check(tools::NameCheck(pages::ParsePaper, pages::PaperChoices()))
      ->capture_default_str();

  AddFaxLineOptions(app, options.line, line_texts);
  AddIax2LineOptions(app, options.iax2, iax2_texts);
  AddHylafaxOptions(app, options.hylafax);

  // --help, --version and a bad command line leave here with message already written, before any
  // check below has run.
  switch (tools::ParseCommandLine(app, argc, argv, "faxboard", message)) {
    case tools::Parsed::DONE:
      return ParseOutcome::DONE;
    case tools::Parsed::BAD:
      return ParseOutcome::BAD;
    case tools::Parsed::GO_ON:
      break;
  }

  options.report_time = ReportTimes.at(report_time);
  std::string problem;
  // CheckSegment changes options.segment only when it succeeds, and a bad segment keeps the relays
  // from being parsed, so problem still describes the segment.
  bool good = CheckSegment(segment, options.segment, problem) &&
              ParseRelayLinks(relays, options.number, options.relays, problem);
  // The first link doubles as the single relay and number fields. Copying them before the next
  // checks means the peer number test and the default station identifier see the first window's
  // number.
  if (good && !options.relays.empty()) {
    options.relay = options.relays.front().setting;
    options.number = options.relays.front().number;
  }
  // An empty number is valid and means no calls from peers, so only a given one is tested.
  if (good && !options.number.empty() && !IsPeerNumber(options.number)) {
    problem = "--number: 1 to 40 of the characters 0-9 A-Z a-z + - # *";
    good = false;
  }
  // Starting from good keeps an earlier problem from being overwritten, and each check runs only
  // if those before it passed.
  good = good && CheckStationId(station_id, "--station-id", problem) &&
         CheckStationId(remote_id, "--remote-id", problem) &&
         ParsePages(pages, options.pages, problem) &&
         FinishFaxLineOptions(line_texts, options.line, problem) &&
         FinishIax2LineOptions(iax2_texts, options.iax2, problem) &&
         CheckHylafaxOptions(options.hylafax, problem);
  // Compares two finished option groups, so it has to come after the Finish calls above, which are
  // handed options.line and options.iax2 to complete.
  if (good && options.iax2.enabled && options.line.kind != LineKind::FAX) {
    problem = "--iax2-peer, --iax2-listen: the IAX2 line carries fax calls as audio: not with "
              "--line " + line_texts.line;
    good = false;
  }
  // Every code is proved to parse here, so the loop at the end can dereference CodeFromText
  // without a test.
  for (const auto& code : no_answer) {
    if (good && !CodeFromText(code)) {
      problem = "--no-answer: " + code + " names no code";
      good = false;
    }
  }
  if (!good) {
    message = "faxboard: " + problem + "\nRun with --help for more information.\n";
    return ParseOutcome::BAD;
  }

  // The first text that is not empty wins: with --number 555 and no --station-id the board calls
  // itself 555, and with neither it is FAXBOARD.
  board.station_id = MakeStationId(!station_id.empty() ? station_id
                                   : !options.number.empty() ? options.number
                                                             : std::string("FAXBOARD"));
  // Asks whether the option was given, not whether it is empty, so that remote_id stays unset, and
  // the far end's own number is used, only when it was left out.
  if (app.count("--remote-id") > 0) options.remote_id = MakeStationId(remote_id);
  // The name for no answer maps to nullopt, so the lookup needs no special case for it.
  board.faults.init_answer = InitAnswers.at(init_answer);
  if (!dial_fault.empty()) board.faults.dial_result = DialFaults.at(dial_fault);
  board.faults.cut_after = cut_after;
  board.faults.silent_after = silent_after;
  if (oversize) board.faults.oversize_block = static_cast<uint16_t>(*oversize);
  for (const auto& code : no_answer) board.faults.no_answer.set(*CodeFromText(code));
  // Both names passed their checks.
  options.pages.resolution = *pages::ParseResolution(resolution, problem);
  options.pages.paper = *pages::ParsePaper(paper, problem);
  return ParseOutcome::RUN;
}

}  // namespace qxfax::emulator
