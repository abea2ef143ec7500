// qxfax-config: writes and shows CONFIG.FAX.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "qxfax/version.h"
#include "tools/command_line.h"
#include "tools/config_file.h"
#include "tools/record_file.h"

namespace {

// Command-line front end for two subcommands: "new" builds a settings record from the options and
// writes it, "show" reads one back and prints it. CLI11 fills the locals of QxfaxConfig during
// parsing, and nothing touches a file before that succeeds. The helpers report failure as an empty
// or false result plus an error text, which is printed here and turned into the exit status.
constexpr const char* VERSION = "qxfax-config (qxfax) " QXFAX_VERSION;

// Returns the exit status: 0 done, 1 a file refused or not written, 2 a bad
// command line.
int QxfaxConfig(int argc, char** argv) {
  CLI::App app{"qxfax-config: writes and shows CONFIG.FAX, the settings record of faxcmd and demokit.",
               "qxfax-config"};
  qxfax::tools::UseWrappedHelp(app);
  app.set_version_flag("--version", VERSION);
  app.require_subcommand(1);

  // Options are bound to these locals by reference, so they must outlive the parse and hold their
  // defaults until then.
  std::string new_path;
  qxfax::tools::RecordChoices choices;
  std::string station_id;
  bool pulse = false;
  bool tone = false;
  auto* make = app.add_subcommand("new", "write a 134-byte CONFIG.FAX: the default image with your choices");
  make->add_option("FILE", new_path, "the file to write")->required();
  make->add_option("--station-id", station_id, "local station identifier, at most 20 characters");
  auto* pulse_flag = make->add_flag("--pulse", pulse, "pulse dialling (byte 110)");
  make->add_flag("--tone", tone, "tone dialling (byte 110, the default)")->excludes(pulse_flag);
  make->add_flag("--no-dial-tone-wait", choices.no_dial_tone_wait,
                 "dial without waiting for the dial tone (byte 111)");
  bool force = false;
  make->add_flag("--force", force, "replace FILE when it exists (a regular file only)");
  make->add_option("--set", choices.sets,
                   "set any byte: OFFSET=VALUE, each decimal (010 is ten) or 0x hex")
      ->take_all();

  std::string show_path;
  auto* show = app.add_subcommand("show", "print every field the programs read, by name");
  show->add_option("FILE", show_path, "the file to show")->required();

  // The test is whether there is a status, not its value, so a status of 0 also ends the run here.
  if (auto status = qxfax::tools::ParseOrExit(app, argc, argv, "qxfax-config", 2)) return *status;

  if (*make) {
    // Counting the option keeps an explicit empty identifier apart from one not given.
    if (make->count("--station-id") > 0) choices.station_id = station_id;
    // The two flags exclude each other, so at most one line applies; with neither, choices.pulse
    // keeps its initial state.
    if (pulse) choices.pulse = true;
    if (tone) choices.pulse = false;
    std::string error;
    auto record = qxfax::tools::BuildRecord(choices, error);
    if (!record) {
      std::fprintf(stderr, "qxfax-config: %s; nothing written\n", error.c_str());
      return 2;
    }
    if (!qxfax::tools::WriteRecordFile(new_path, *record,
                                       force ? qxfax::tools::Existing::REPLACE
                                             : qxfax::tools::Existing::REFUSE,
                                       error)) {
      std::fprintf(stderr, "qxfax-config: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  // Exactly one subcommand is required, so without "new" this is "show".
  std::string error;
  auto file = qxfax::tools::ReadRecordFile(show_path, error);
  if (!file) {
    std::fprintf(stderr, "qxfax-config: %s\n", error.c_str());
    return 1;
  }
  // The head is capped at the record's length but the length is not: a 200-byte file still passes
  // 200.
  std::printf("%s: %s", show_path.c_str(),
              qxfax::tools::ShowRecord(file->head, file->length).c_str());
  return 0;
}

}  // namespace

// Nothing below is to throw; should the library run out of memory all the
// same, that is one line and a failure, not an abort.
int main(int argc, char** argv) {
  try {
    return QxfaxConfig(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxfax-config: %s\n", e.what());
    return 1;
  }
}
