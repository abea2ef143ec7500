#include "platform/linux/host_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/linux/key_decoder.h"

namespace qxfax::linux {

namespace {

// Long enough for the rest of an escape sequence to arrive over a slow
// link, short enough that a lone Esc feels immediate.
constexpr int ESC_WAIT_MS = 50;
// The key check may wait this long, so that a polling loop yields the core.
// Each check is a wake-up, and on a virtual machine a wake-up costs 30 to
// 50 us: at 1 ms faxcmd's wait for a call took 1.3 % of a core, at 3 ms
// about 1 %, at 5 ms 0.6 %. A call is still seen within 5 ms, far inside
// the seconds a board gives the program to take it up.
constexpr int KEY_CHECK_MS = 5;

termios saved_modes;
volatile sig_atomic_t modes_saved = 0;

void RestoreAndReraise(int signal_number) {
  RestoreTerminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void RestoreTerminal() {
  if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

HostKeyboard::~HostKeyboard() { RestoreTerminal(); }

void HostKeyboard::Start() {
  started_ = true;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0) return;
  modes_saved = 1;
  std::atexit(RestoreTerminal);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, RestoreAndReraise);
  termios raw = saved_modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

bool HostKeyboard::Fill(int timeout_ms) {
  if (at_end_) return false;
  if (pending_length_ == sizeof pending_) return true;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return true;
  ssize_t n = read(STDIN_FILENO, pending_ + pending_length_, sizeof pending_ - pending_length_);
  if (n <= 0) {
    at_end_ = true;
    return false;
  }
  pending_length_ += static_cast<std::size_t>(n);
  return true;
}

// Moves every complete key from the pending bytes to the key queue; returns
// whether a key is queued.
bool HostKeyboard::Decode() {
  while (pending_length_ > 0 && key_count_ < sizeof keys_ / sizeof keys_[0]) {
    DecodedKey d = DecodeKey({pending_, pending_length_}, !at_end_);
    if (d.consumed == 0) {
      // Part of a sequence: give the rest a moment, then take what is there.
      std::size_t before = pending_length_;
      Fill(ESC_WAIT_MS);
      if (pending_length_ == before) d = DecodeKey({pending_, pending_length_}, false);
      else continue;
    }
    std::memmove(pending_, pending_ + d.consumed, pending_length_ - d.consumed);
    pending_length_ -= d.consumed;
    if (d.key != 0) keys_[key_count_++] = d.key;
  }
  return key_count_ > 0;
}

bool HostKeyboard::KeyWaiting() {
  if (!started_) Start();
  if (key_count_ > 0 || Decode()) return true;
  if (at_end_) {
    // Nothing more can come; still give the core away like a live check.
    poll(nullptr, 0, KEY_CHECK_MS);
    return false;
  }
  Fill(KEY_CHECK_MS);
  return Decode();
}

uint16_t HostKeyboard::ReadKey() {
  if (!started_) Start();
  while (key_count_ == 0 && !Decode()) {
    if (at_end_) return platform::BIOS_ESC;
    Fill(-1);
  }
  uint16_t key = keys_[0];
  std::memmove(keys_, keys_ + 1, (key_count_ - 1) * sizeof keys_[0]);
  --key_count_;
  return key;
}

uint8_t HostKeyboard::ReadChar() {
  return characters_.Next([this] { return ReadKey(); });
}

}  // namespace qxfax::linux
