/*
 * Turns the IAX2 command-line options into line settings, and prepares numbers for dialling.
 * AddIax2LineOptions registers the options: those that need more work land in texts, the rest
 * straight in settings. Once the command line is parsed, FinishIax2LineOptions checks the values,
 * fills in what is derived from them and stops at the first error. Iax2Number stands apart and
 * works on the number alone.
 */
#include "emulator/iax2_line_options.h"

#include <CLI/CLI.hpp>

namespace qxfax::emulator {

namespace {

// Counted after separators are dropped: 40 characters pass, 41 do not.
constexpr std::size_t MOST_NUMBER = 40;

// A caller id goes into the far end's logs and displays: printable
// characters only. Returns whether text is such; when not, error says so.
bool CheckCallerText(const std::string& text, const char* option, std::string& error) {
  for (char c : text) {
    // Bytes above 0x7F are refused either way: where char is signed they are negative and fall
    // below 0x20, where it is unsigned they exceed 0x7E. Accented letters in UTF-8 therefore fail.
    if (c < 0x20 || c > 0x7E) {
      error = std::string(option) + ": printable characters only";
      return false;
    }
  }
  if (text.size() > 80) {
    error = std::string(option) + ": at most 80 characters";
    return false;
  }
  return true;
}

// "[ADDR:]PORT": the address we listen on (default the loopback) and port.
bool ParseListen(const std::string& text, iax2::LineSettings& settings, std::string& error) {
  std::string host_port = text.find(':') == std::string::npos ? "127.0.0.1:" + text : text;
  auto where = iax2::ParseHostPort(host_port, error);
  if (!where) return false;
  settings.listen_address = where->host;
  settings.listen_port = where->port;
  return true;
}

// Compares the text without a lookup; a name it does not recognise counts as reachable from
// outside, so a secret is asked for.
bool IsLoopback(const std::string& address) {
  return address == "localhost" || address.rfind("127.", 0) == 0;
}

}  // namespace

// CLI11 keeps references to these fields and writes them when the command line is parsed, so
// options and texts must outlive that parse.
void AddIax2LineOptions(CLI::App& app, Iax2LineOptions& options, Iax2LineTexts& texts) {
  iax2::LineSettings& settings = options.settings;
  app.add_option("--iax2-peer", texts.peer,
                 "IAX2 peer (HOST[:PORT], port 4569 by default) that numbers no peer board has "
                 "are dialled at, as fax calls in real time");
  app.add_option("--iax2-listen", texts.listen,
                 "answer IAX2 calls on [ADDR:]PORT (address 127.0.0.1 by default) as faxes "
                 "for the board's program");
  app.add_option("--iax2-user", settings.username, "user name the IAX2 calls are placed as");
  app.add_option("--iax2-secret-file", texts.secret_file,
                 "file (mode 600) whose first line is the IAX2 secret: it answers the peer's "
                 "challenge, and callers must answer ours with it");
  app.add_option("--iax2-caller-name", settings.caller_name, "caller id name of IAX2 calls");
  app.add_option("--iax2-caller-number", settings.caller_number,
                 "caller id number of IAX2 calls");
}

bool FinishIax2LineOptions(const Iax2LineTexts& texts, Iax2LineOptions& options,
                           std::string& error) {
  iax2::LineSettings& settings = options.settings;
  options.enabled = !texts.peer.empty() || !texts.listen.empty();
  if (!options.enabled) {
    bool stray = !texts.secret_file.empty() || !settings.username.empty() ||
                 !settings.caller_name.empty() || !settings.caller_number.empty();
    if (stray) error = "--iax2-user, --iax2-secret-file and the caller id need --iax2-peer or --iax2-listen";
    // With no IAX2 option given at all this is success, and the line stays disabled.
    return !stray;
  }
  if (!texts.peer.empty()) {
    std::string why;
    options.peer = iax2::ParseHostPort(texts.peer, why);
    if (!options.peer) {
      error = "--iax2-peer: " + why;
      return false;
    }
    settings.peer = texts.peer;
  }
  if (!texts.listen.empty()) {
    std::string why;
    if (!ParseListen(texts.listen, settings, why)) {
      error = "--iax2-listen: " + why;
      return false;
    }
    options.listen = true;
  } else {
    // Placing calls only: a port of the system's choosing.
    settings.listen_port = 0;
  }
  if (!CheckCallerText(settings.username, "--iax2-user", error) ||
      !CheckCallerText(settings.caller_name, "--iax2-caller-name", error) ||
      !CheckCallerText(settings.caller_number, "--iax2-caller-number", error)) {
    return false;
  }
  if (!texts.secret_file.empty()) {
    std::string why;
    if (!iax2::LoadSecret(texts.secret_file, settings.secret, why)) {
      error = "--iax2-secret-file: " + why;
      return false;
    }
    settings.require_auth = true;
  }
  // Anyone who reaches the port could make the board answer: beyond this
  // machine a caller must prove the secret.
  if (options.listen && !IsLoopback(settings.listen_address) && settings.secret.empty()) {
    error = "--iax2-listen: a port reachable from other machines needs --iax2-secret-file, "
            "so that callers must answer its challenge";
    return false;
  }
  return true;
}

// Drops the separators people write in numbers and keeps the rest: (030) 123-45 becomes 03012345.
// Another character, such as a comma, refuses the whole number, since leaving it out could dial a
// different one. A number with nothing left is refused too.
std::optional<std::string> Iax2Number(const std::string& number) {
  std::string dialled;
  for (char c : number) {
    if (c == ' ' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')') continue;
    bool digit_or_letter = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!digit_or_letter && c != '*' && c != '#' && c != '+') {
      return std::nullopt;
    }
    dialled += c;
  }
  if (dialled.empty() || dialled.size() > MOST_NUMBER) return std::nullopt;
  return dialled;
}

}  // namespace qxfax::emulator
