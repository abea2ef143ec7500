#include "bench/soak/soak_board.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "board/codes.h"
#include "board/locate.h"
#include "board/mailbox.h"

namespace qxfax::soak {

SoakBoard::SoakBoard(const std::string& dir, uint32_t seed, const test::RandomPlaySettings& play)
    : image_(dir + "/memory"), play_(play) {
  std::mt19937 random(seed);
  constexpr int segments = (board::BOARD_SEGMENT_END - board::BOARD_SEGMENT_FIRST) /
                           board::BOARD_SEGMENT_STEP;
  segment_ = static_cast<uint16_t>(board::BOARD_SEGMENT_FIRST +
                                   board::BOARD_SEGMENT_STEP *
                                       std::uniform_int_distribution<int>(0, segments - 1)(random));
  int fd = open(image_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (ftruncate(fd, linux::IMAGE_SIZE) != 0) {
    close(fd);
    return;
  }
  void* base = mmap(nullptr, linux::IMAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (base == MAP_FAILED) return;
  // Held for as long as the board plays, as faxboard holds its window: on an
  // open file of its own, since a mapping keeps its file open, and with it
  // any lock taken there, until it is unmapped.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(segment_) * 16;
  lock.l_len = board::MAILBOX_LENGTH;
  lock_ = open(image_.c_str(), O_RDWR | O_CLOEXEC);
  if (lock_ < 0 || fcntl(lock_, F_OFD_SETLK, &lock) != 0) {
    munmap(base, linux::IMAGE_SIZE);
    return;
  }
  memory_ = std::make_unique<linux::MappedMemory>(static_cast<uint8_t*>(base), 0, linux::IMAGE_SIZE,
                                                 linux::IMAGE_SIZE);
  board::Mailbox window(*memory_, segment_);
  window.PostCommand(board::IDLE);
  window.CopyIn(board::SIGNATURE, board::SIGNATURE_TEXT);
  last_seen_ = board::IDLE;
}

SoakBoard::~SoakBoard() {
  memory_.reset();
  if (lock_ >= 0) close(lock_);
}

void SoakBoard::Look() {
  if (!Playing() || !memory_) return;
  board::Mailbox window(*memory_, segment_);
  // A real board cannot count the program's writes; a code other than the
  // one it saw last is the program's.
  bool fresh = window.ReadCommand() != last_seen_;
  bool was_closing = play_.Closing();
  play_.Look(window, fresh);
  last_seen_ = window.ReadCommand();
  if (!was_closing && play_.Closing()) end_given_ = Clock::now();
}

void SoakBoard::Go(Going how) {
  if (!Playing()) return;
  going_ = how;
  end_given_ = Clock::now();
  switch (how) {
    case Going::KILLED:
      // As SIGKILL leaves it: the signature stays, the lock goes.
      close(lock_);
      lock_ = -1;
      break;
    case Going::CUT:
      // From here on our own mapping must not be touched either.
      // The cut failed: it only stops.
      if (truncate(image_.c_str(), 4096) != 0) going_ = Going::HUNG;
      break;
    default:
      break;
  }
}

void SoakBoard::Turn(Going how, uint32_t goes_after) {
  if (!Playing()) return;
  if (how != Going::NONE && play_.Actions() >= goes_after) Go(how);
  Look();
}

void SoakBoard::Tell(Outcome& outcome) const {
  outcome.board = GoingWord(going_);
  outcome.moves = play_.Actions();
  if (end_given_ != Clock::time_point{}) {
    outcome.end_seconds = std::chrono::duration<double>(Clock::now() - end_given_).count();
  }
}

const char* GoingWord(Going how) {
  switch (how) {
    case Going::KILLED: return "killed";
    case Going::CUT: return "cut";
    case Going::HUNG: return "hung";
    case Going::NONE: break;
  }
  return "played";
}

}  // namespace qxfax::soak
