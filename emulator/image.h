// The memory image as faxboard holds it: the file checked before a byte of
// it is written, the window's bytes claimed against a second board, and a
// guard that turns a file cut short under the board into a clean stop
// instead of a bus error.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/linux/cut_watch.h"

namespace qxfax::emulator {

class BoardImage {
 public:
  // Opens the image at path for the board at segment, or creates it when
  // nothing is there (mode 0600, sparse, linux::IMAGE_SIZE bytes). A file
  // that is there is used only when it is a regular file of exactly that
  // size owned by this user; anything else is refused and left as it was.
  // private_folder: the path is the default one, whose folder is made and
  // checked as this user's alone. Returns nullptr and sets error to one
  // line when the image cannot be had, its window is another board's, or
  // it cannot be watched for a cut.
  static std::unique_ptr<BoardImage> Open(const std::string& path, bool private_folder,
                                          uint16_t segment, std::string& error);
  ~BoardImage();
  BoardImage(const BoardImage&) = delete;
  BoardImage& operator=(const BoardImage&) = delete;

  const std::string& Path() const { return path_; }
  // The 2048 bytes of the board's window in the mapping.
  uint8_t* Window() const { return base_ + window_at_; }
  // Becomes true when the file has been cut short under the window: the
  // bytes the board then sees are its own, reach no program, and read as an
  // empty bus.
  const std::atomic<bool>& Cut() const { return cut_; }
  // The board's wake-up word (platform/linux/board_wake.h), which the
  // programs bump when they have written to the window; nullptr when it
  // could not be had, and the board then looks at the window unwoken.
  uint32_t* WakeWord() const { return wake_word_; }
  // Zeroes the signature in the file as far as the file still holds it, so
  // that a cut file never grows back. Returns whether the file still held
  // any of it.
  bool WipeCutSignature();

 private:
  BoardImage(std::string path, int fd, uint8_t* base, off_t window_at)
      : path_(std::move(path)), fd_(fd), base_(base), window_at_(window_at) {}
  // Maps the wake-up page on its own, under a watch of its own: a file cut
  // short past the window but before the page must not stop the board, only
  // leave it unwoken. Returns whether the word is there.
  bool MapWakeWord(uint16_t segment);

  std::string path_;
  int fd_;          // holds the claim on the window's bytes
  uint8_t* base_;   // the whole image, mapped shared
  off_t window_at_;
  std::atomic<bool> cut_ = false;
  std::unique_ptr<linux::CutWatch> watch_;  // sets cut_
  uint8_t* wake_page_ = nullptr;
  std::unique_ptr<linux::CutWatch> wake_watch_;
  uint32_t* wake_word_ = nullptr;
};

}  // namespace qxfax::emulator
