// The outbox's records as a faxboard reads them back when it starts: any
// bytes as a fax's record, with or without a temporary page file of that
// fax beside it, looked through for pages a board left unfinished. The
// first byte says which files lie beside the record; the rest is the
// record.
// Assumes nothing of the record's bytes. Never: a crash, a record changed
// in any other way than a mark added at its end, a mark added to a record
// whose last "pages:" line does not say the pages are being set (or none
// to one that does), or a temporary page file left behind when its fax has
// a record.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "emulator/unfinished_pages.h"
#include "fuzz/check.h"
#include "fuzz/input.h"
#include "fuzz/scratch_folder.h"

using namespace qxfax::emulator;

namespace {

void WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Returns whether the last line of text that begins "pages: " is exactly
// PAGES_BEING_SET: the board writes that line while it sets the pages and
// another once they are set.
bool StillBeingSet(const std::string& text) {
  std::string last;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    if (line.rfind("pages: ", 0) == 0) last = line;
    at = end + 1;
  }
  return last == PAGES_BEING_SET;
}

// The most of a record the board reads back: a record is a dozen short
// lines, and a mark is looked for only there.
constexpr std::size_t MOST_RECORD = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qxfax::fuzz::Input input({data, size});
  uint8_t beside = input.Byte();
  auto record = input.Rest();
  if (record.size() > MOST_RECORD) return 0;

  qxfax::fuzz::ScratchFolder scratch;
  const std::string& dir = scratch.Path();
  std::string record_path = dir + "/fax-0001.txt";
  WriteFile(record_path, record);
  // Temporary page files as the page setter names them while it writes.
  std::string temporary = dir + "/.fax-0001-001.tif.qxfuzz.part";
  std::string stray = dir + "/.fax-0002-001.png.qxfuzz.part";
  if (beside & 1) WriteFile(temporary, std::span<const uint8_t>(data, std::min<std::size_t>(size, 16)));
  if (beside & 2) WriteFile(stray, {});

  std::string line = MarkUnfinishedPages(dir);
  std::string before(record.begin(), record.end());
  std::string after = ReadFile(record_path);

  if (StillBeingSet(before)) {
    // The mark is a line of its own below the record's last, even when the
    // record was cut off in the middle of its last line (a board killed as
    // it wrote it).
    std::string expected = before;
    if (!expected.empty() && expected.back() != '\n') expected += '\n';
    expected += std::string(PAGES_STOPPED) + "\n";
    FUZZ_CHECK(after == expected);
    FUZZ_CHECK(line.find("fax-0001 marked") != std::string::npos);
  } else {
    FUZZ_CHECK(after == before);
  }
  // A second look finds nothing more to mark: the record is read as it was
  // written.
  FUZZ_CHECK(ReadFile(record_path) == after);
  MarkUnfinishedPages(dir);
  FUZZ_CHECK(ReadFile(record_path) == after);
  if (beside & 1) FUZZ_CHECK(!std::filesystem::exists(temporary));
  if (beside & 2) FUZZ_CHECK(std::filesystem::exists(stray));
  return 0;
}
