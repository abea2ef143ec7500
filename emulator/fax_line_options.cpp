/*
 * Turns the command line's fax options into what a call needs, in three steps that must come in
 * this order. AddFaxLineOptions binds each option to a field of FaxLineOptions, or to FaxLineTexts
 * where the value still has to be translated. After the command line has been parsed,
 * FinishFaxLineOptions translates those texts through the tables and parsers below.
 * CallSettingsFor then copies what one end of a call offers into its settings, leaving line kind,
 * pace and faults in the options.
 */
#include "emulator/fax_line_options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <map>

namespace qxfax::emulator {

namespace {

// Serves both as the list of words --line accepts and as the lookup in FinishFaxLineOptions, so
// the two cannot drift apart.
const std::map<std::string, LineKind> Kinds = {
    {"fax", LineKind::FAX}, {"t38", LineKind::T38}, {"bytes", LineKind::BYTES}};
const std::map<std::string, Pace> Paces = {{"lockstep", Pace::LOCKSTEP},
                                           {"realtime", Pace::REALTIME}};
// Pointers to members, so that ParseModems can switch on the modem it finds with one assignment.
const std::map<std::string, bool t30::Modems::*> ModemNames = {
    {"v17", &t30::Modems::v17}, {"v29", &t30::Modems::v29}, {"v27ter", &t30::Modems::v27ter}};

std::vector<std::string> Names(const auto& map) {
  std::vector<std::string> names;
  for (const auto& [name, value] : map) names.push_back(name);
  return names;
}

// Returns whether text is a whole finite number, and sets value to it.
bool Number(const std::string& text, double& value) {
  // Text with no number leaves end at its start, so "abc" fails on its first character and "12x"
  // on the x. Empty text would pass that test, hence its own. isfinite refuses "inf", "nan" and
  // overflow. value is written even when the answer is false.
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(value);
}

// --modems: one or more of v17, v29, v27ter, by comma.
bool ParseModems(const std::string& text, t30::Modems& modems, std::string& error) {
  // Cleared first, so that only the modems named are offered, whatever the defaults were.
  modems = {false, false, false};
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // For "v17,v29" the first turn takes 3 characters from 0, the second all the rest from 4. An
    // empty name, as in "v17," or an empty text, is not in the table and is refused; a name given
    // twice does no harm.
    std::string name = text.substr(start, comma == std::string::npos ? comma : comma - start);
    auto it = ModemNames.find(name);
    if (it == ModemNames.end()) {
      error = "--modems: v17, v29 or v27ter, by comma, not " + text;
      return false;
    }
    modems.*(it->second) = true;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// --line-noise DBM0 or DBM0@FROM-TO: noise at that level, always or from
// second FROM to second TO of the call.
bool ParseNoise(const std::string& text, t30::LineFaults& faults, std::string& error) {
  // Set before any check, so that each refusal below can simply return false; cleared on success.
  error = "--line-noise: a level in dBm0 (-80 to 0), with @FROM-TO in seconds for a burst, not " +
          text;
  t30::LineNoise noise;
  std::size_t at = text.find('@');
  double level = 0;
  // Without an @, at is npos and substr gives the whole text.
  if (!Number(text.substr(0, at), level) || level < -80 || level > 0) return false;
  noise.level_dbm0 = static_cast<float>(level);
  if (at != std::string::npos) {
    std::string span = text.substr(at + 1);
    // Searched after the @, so the minus of the level is not taken for the dash: "-30@5-10" gives
    // level -30, from 5, to 10. A span starting with a dash leaves FROM empty and is refused.
    std::size_t dash = span.find('-');
    if (dash == std::string::npos || !Number(span.substr(0, dash), noise.from_seconds) ||
        !Number(span.substr(dash + 1), noise.to_seconds) || noise.from_seconds < 0 ||
        noise.to_seconds <= noise.from_seconds) {
      return false;
    }
  }
  // Stored only once everything has parsed, so a refused text leaves faults as they were.
  faults.noise = noise;
  error.clear();
  return true;
}

}  // namespace

// The app keeps references to options and texts and fills them when it parses, so both must
// outlive that parse.
void AddFaxLineOptions(CLI::App& app, FaxLineOptions& options, FaxLineTexts& texts) {
  app.add_option("--line", texts.line,
                 "what a call to a peer board carries: fax (T.30 over modem audio), t38 "
                 "(T.30 over T.38 packets) or bytes (the program's bytes as they are)")
      ->check(CLI::IsMember(Names(Kinds)))
      ->capture_default_str();
  app.add_option("--pace", texts.pace,
                 "lockstep (as fast as both boards can) or realtime (20 ms a frame)")
      ->check(CLI::IsMember(Names(Paces)))
      ->capture_default_str();
  app.add_option("--t38-redundancy", options.t38_redundancy,
                 "each T.38 packet goes this many times (1 to 8)")
      ->check(CLI::Range(1u, 8u))
      ->capture_default_str();
  app.add_option("--modems", texts.modems, "the image modems offered: v17, v29, v27ter, by comma")
      ->capture_default_str();
  app.add_flag("--no-ecm", texts.no_ecm, "offer no error correction (ECM)");
  app.add_flag("--no-fine", texts.no_fine, "offer standard resolution only");
  app.add_option("--max-call-seconds", options.max_call_seconds,
                 "a fax call still going after this much line time is ended (10 to 3600)")
      ->check(CLI::Range(10u, 3600u))
      ->capture_default_str();
  app.add_option("--line-noise", texts.noise,
                 "noise on calls this board makes, in dBm0; DBM0@FROM-TO for a burst");
  app.add_option("--drop-frames", options.faults.drop_rate,
                 "the share of frames (or T.38 packets) lost each way, 0 to 1")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--cut-line-after", options.faults.cut_after_seconds,
                 "the line of each call this board makes goes dead after this many seconds")
      ->check(CLI::Range(0.0, 3600.0));
  app.add_option("--line-seed", options.faults.seed, "the seed of the lost frames and the noise")
      ->capture_default_str();
  app.add_option("--wav", options.wav_dir,
                 "write each call this board makes as a WAV into this folder (caller left, "
                 "answerer right)");
  app.add_option("--inbox", options.inbox,
                 "where received fax calls are kept (default: inbox beside the outbox)");
}

bool FinishFaxLineOptions(const FaxLineTexts& texts, FaxLineOptions& options, std::string& error) {
  // at() throws on an unknown word; the IsMember checks and the default texts keep it from meeting
  // one.
  options.kind = Kinds.at(texts.line);
  options.pace = Paces.at(texts.pace);
  if (texts.no_ecm) options.ecm = false;
  if (texts.no_fine) options.fine = false;
  if (!ParseModems(texts.modems, options.modems, error)) return false;
  if (!texts.noise.empty() && !ParseNoise(texts.noise, options.faults, error)) return false;
  return true;
}

t30::CallSettings CallSettingsFor(const FaxLineOptions& options, t30::Role role,
                                  const std::string& ident) {
  t30::CallSettings settings;
  settings.role = role;
  // Cuts the blanks that pad the identifier: "12345   " has its last other character at 4, so 5
  // are kept. When all are blank, npos + 1 wraps to 0 and the identifier is empty.
  settings.ident = ident.substr(0, ident.find_last_not_of(' ') + 1);
  settings.modems = options.modems;
  settings.ecm = options.ecm;
  settings.fine = options.fine;
  settings.max_call_seconds = options.max_call_seconds;
  settings.t38_redundancy = options.t38_redundancy;
  return settings;
}

}  // namespace qxfax::emulator
