/*
 * Gives each test a fresh folder under /tmp, and builds the paths of images, drives, logs and
 * files from dir_. SetUp must run first, since the helpers prefix dir_ to the names they take.
 * Boards stay in boards_ until TearDown stops them, while a faxcmd process belongs to the caller
 * or lives only for one Faxcmd call.
 */
#include "tests/e2e/end_to_end.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qxfax::test {

void EndToEnd::SetUp() {
  char pattern[] = "/tmp/qxfax-e2e-XXXXXX";
  // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array and
  // is copied to dir_ only afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  MakeDrive("drive");
}

void EndToEnd::TearDown() {
  for (auto& board : boards_) {
    if (board) StopBoard(*board);
  }
  boards_.clear();
  // The log lies inside dir_, so it is printed before the folder goes.
  if (HasFailure()) std::fprintf(stderr, "faxboard's report:\n%s", BoardLog().c_str());
  std::filesystem::remove_all(dir_);
}

Process* EndToEnd::StartBoard(std::vector<std::string> args, const std::string& image) {
  std::string path = dir_ + "/" + image;
  // The outbox beside the image, where the tests look for it; faxboard's
  // own default is the user's state folder, which no test may touch.
  if (std::find(args.begin(), args.end(), "--outbox") == args.end()) {
    // Cutting at the last slash drops the image's name: dir_ + "/memory" gives dir_ + "/outbox".
    args.insert(args.begin(), {"--outbox", path.substr(0, path.rfind('/')) + "/outbox"});
  }
  // Inserted last, so that the program's path ends up first, ahead of the outbox option.
  args.insert(args.begin(), {FAXBOARD_PATH, "--memory", path});
  auto board = std::make_unique<Process>(
      Process::Setup{args, {"XDG_STATE_HOME=" + dir_ + "/state"}, dir_, dir_ + "/board.log"});
  // A loaded machine may be slow to start it; only a board that never gets
  // ready waits this out.
  std::string ready = board->ReadLine(60000);
  // Checks only the line's start and end, so the segment between them, as in "ready d000 <path>",
  // may be any.
  if (ready.rfind("ready ", 0) != 0 || ready.substr(ready.size() - path.size()) != path) {
    ADD_FAILURE() << "faxboard did not get ready: \"" << ready << "\"";
    return nullptr;
  }
  boards_.push_back(std::move(board));
  // The pointer survives growth of boards_, because the vector moves the unique_ptr and not the
  // Process; it dangles once boards_ is cleared.
  return boards_.back().get();
}

int EndToEnd::StopBoard(Process& board) {
  board.Signal(SIGTERM);
  return board.Wait();
}

std::unique_ptr<Process> EndToEnd::StartFaxcmd(std::vector<std::string> args,
                                               const std::string& image,
                                               const std::string& drive) {
  args.insert(args.begin(), FAXCMD_PATH);
  std::vector<std::string> environment{"QXFAX_MEMORY=" + dir_ + "/" + image,
                                       "QXFAX_DRIVE=" + dir_ + "/" + drive};
  if (!idle_setting_.empty()) environment.push_back(idle_setting_);
  return std::make_unique<Process>(Process::Setup{args, environment, dir_, dir_ + "/faxcmd.log"});
}

EndToEnd::Run EndToEnd::Faxcmd(std::vector<std::string> args, const std::string& input,
                               const std::string& image, const std::string& drive) {
  auto faxcmd = StartFaxcmd(std::move(args), image, drive);
  faxcmd->Write(input);
  // Output is read to its end before the exit status is asked for.
  std::string out = faxcmd->ReadAll();
  return {out, faxcmd->Wait()};
}

void EndToEnd::MakeDrive(const std::string& drive) {
  std::filesystem::create_directories(dir_ + "/" + drive + "/fax");
  WriteFile(drive + "/fax/config.fax", {});
}

void EndToEnd::WriteFile(const std::string& name, const std::vector<uint8_t>& data) {
  std::ofstream out(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<uint8_t> EndToEnd::ReadFile(const std::string& name) {
  std::ifstream in(dir_ + "/" + name, std::ios::binary);
  // A file that can't be opened reads as empty; Exists tells the two apart.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EndToEnd::Exists(const std::string& name) {
  return std::filesystem::exists(dir_ + "/" + name);
}

std::string EndToEnd::BoardLog() {
  // StartBoard gives all boards this same log path, so a test with two boards finds both reports
  // here.
  std::ifstream in(dir_ + "/board.log");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qxfax::test
