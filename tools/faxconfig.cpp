// faxconfig: writes and shows CONFIG.FAX.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "qxfax/version.h"
#include "tools/config_file.h"

namespace {

constexpr const char* VERSION = "faxconfig (qxfax) " QXFAX_VERSION;

// Writes the record beside the file and renames it over, so that a failed
// write never leaves half a record behind. Returns what is wrong, or "".
std::string WriteRecord(const std::string& path, const qxfax::board::ConfigRecord& record) {
  // The temporary name lies in the same folder as the target, because rename cannot move a file
  // across file systems.
  std::string temporary = path + ".new";
  // O_TRUNC reuses a file left by an interrupted run, and O_NOFOLLOW makes open fail if the
  // temporary name is a symbolic link.
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return "cannot create " + temporary + ": " + std::strerror(errno);
  ssize_t written = write(fd, record.data(), record.size());
  // Kept at once, since the calls that follow may overwrite errno.
  int saved = errno;
  bool ok = written == static_cast<ssize_t>(record.size()) && close(fd) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return "cannot write " + temporary + ": " + std::strerror(written < 0 ? saved : ENOSPC);
  }
  // rename replaces an existing file in one step, so a reader finds either the old record or the
  // new one.
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    // unlink may change errno, so the reason rename failed is saved first.
    saved = errno;
    unlink(temporary.c_str());
    return "cannot write " + path + ": " + std::strerror(saved);
  }
  return {};
}

}  // namespace

// Parses the command line, then runs one of two branches: "new" builds a record and writes it,
// "show" reads a file and prints it. The exit status is 0 on success, 2 for a bad command line or
// a choice BuildRecord refuses, and 1 when a file cannot be opened or written.
int main(int argc, char** argv) {
  CLI::App app{"faxconfig: writes and shows CONFIG.FAX, the settings record of faxcmd and demokit.",
               "faxconfig"};
  app.set_version_flag("--version", VERSION);
  // Exactly one subcommand must be given, which lets the code after the "new" branch assume
  // "show".
  app.require_subcommand(1);

  std::string new_path;
  qxfax::tools::RecordChoices choices;
  std::string station_id;
  bool pulse = false;
  bool tone = false;
  auto* make = app.add_subcommand("new", "write a 134-byte CONFIG.FAX: the default image with your choices");
  make->add_option("FILE", new_path, "the file to write")->required();
  make->add_option("--station-id", station_id, "local station identifier, at most 20 characters");
  auto* pulse_flag = make->add_flag("--pulse", pulse, "pulse dialling (byte 110)");
  // Giving both flags is a parse error, so the two assignments to choices.pulse further down
  // cannot compete.
  make->add_flag("--tone", tone, "tone dialling (byte 110, the default)")->excludes(pulse_flag);
  make->add_flag("--no-dial-tone-wait", choices.no_dial_tone_wait,
                 "dial without waiting for the dial tone (byte 111)");
  make->add_option("--set", choices.sets, "set any byte: OFFSET=VALUE, decimal or 0x hex")
      ->take_all();

  std::string show_path;
  auto* show = app.add_subcommand("show", "print every field the programs read, by name");
  show->add_option("FILE", show_path, "the file to show")->required();

  try {
    // Help and version requests arrive as exceptions derived from CLI::ParseError, so their
    // handlers must stand before the general one or they would end as mistakes with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("%s\n", VERSION);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "faxconfig: %s\nRun with --help for more information.\n", e.what());
    return 2;
  }

  if (*make) {
    // Asking for the count tells an empty identifier from none: an empty one fills the field with
    // twenty blanks, while none keeps the default image's.
    if (make->count("--station-id") > 0) choices.station_id = station_id;
    // With neither flag, choices.pulse stays empty and byte 110 keeps its default.
    if (pulse) choices.pulse = true;
    if (tone) choices.pulse = false;
    std::string error;
    // The whole record is built before any file is touched, so a refused choice leaves an existing
    // FILE as it was.
    auto record = qxfax::tools::BuildRecord(choices, error);
    if (!record) {
      std::fprintf(stderr, "faxconfig: %s; nothing written\n", error.c_str());
      return 2;
    }
    if (auto problem = WriteRecord(new_path, *record); !problem.empty()) {
      std::fprintf(stderr, "faxconfig: %s\n", problem.c_str());
      return 1;
    }
    return 0;
  }

  std::ifstream in(show_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "faxconfig: cannot open %s: %s\n", show_path.c_str(), std::strerror(errno));
    return 1;
  }
  // The extra parentheses keep this from being parsed as a function declaration. The whole file is
  // read, so ShowRecord can take its length from the vector.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // ShowRecord's text begins with the byte count and ends with a line end, so the path lands on
  // the same line as the count.
  std::printf("%s: %s", show_path.c_str(), qxfax::tools::ShowRecord(bytes).c_str());
  return 0;
}
