/*
 * Fills a host folder that DOSBox mounts as drive C:, runs batch lines on it and reads back what
 * they leave. Dos keeps its result in last_, which TearDown prints after a failure, so the log
 * shown is that of the last run.
 */
#include "tests/dos/dos_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qxfax::test {

void DosEndToEnd::SetUp() {
  EndToEnd::SetUp();
  std::filesystem::create_directories(dir_ + "/" + DRIVE + "/FAX");
  WriteFile(std::string(DRIVE) + "/FAX/CONFIG.FAX", {});
  for (const char* program : {"faxcmd", "demokit", "boardtsr"}) {
    std::string name = std::string(program) + ".com";
    std::string upper;
    // "faxcmd.com" is stored as "FAXCMD.COM"; the cast is needed because toupper is undefined for
    // negative char values.
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::filesystem::copy_file(DosProgram(name), OnDrive(upper));
  }
}

void DosEndToEnd::TearDown() {
  if (HasFailure()) {
    // DOSBox's own lines, less the one it writes for each line of the
    // exit status's batch.
    std::istringstream log(last_.log);
    std::string said;
    for (std::string line; std::getline(log, line);) {
      if (line.find("Redirect output to STATUS.TXT") == std::string::npos) said += line + "\n";
    }
    std::fprintf(stderr, "DOSBox:\n%s\nthe test board's record:\n%s\n", said.c_str(),
                 DriveText("BOARD.TXT").c_str());
  }
  // Comes last, after the record has been read from the test's folder.
  EndToEnd::TearDown();
}

std::string DosEndToEnd::OnDrive(const std::string& dos_name) const {
  std::string path = dir_ + "/" + DRIVE + "/";
  // "FAX\RECEIVE.1" ends as "dos/FAX/RECEIVE.1"; letter case is kept, so it must match the host's
  // file.
  for (char c : dos_name) path += c == '\\' ? '/' : c;
  return path;
}

bool DosEndToEnd::Dos(const std::vector<std::string>& lines) {
  last_ = RunDosBox(dir_, dir_ + "/" + DRIVE, lines, DOSBOX_SECONDS);
  return last_.finished;
}

std::string DosEndToEnd::DriveText(const std::string& dos_name) {
  std::ifstream in(OnDrive(dos_name), std::ios::binary);
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qxfax::test
