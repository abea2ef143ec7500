// A call's audio as a WAV file a person can listen to: the caller's side
// left, the answerer's right, 8 kHz 16-bit, through libsndfile.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "t30/settings.h"

namespace qxfax::t30 {

class WavWriter {
 public:
  // Returns the writer on a new file at path (replacing one that is there),
  // or nullptr with error.
  static std::unique_ptr<WavWriter> Open(const std::string& path, std::string& error);
  // Finishes the file.
  ~WavWriter();

  // One frame of each side.
  void Write(std::span<const int16_t, FRAME_SAMPLES> caller,
             std::span<const int16_t, FRAME_SAMPLES> answerer);
  // Returns the frames (sample pairs) written so far.
  uint64_t Frames() const { return frames_; }

 private:
  explicit WavWriter(void* file) : file_(file) {}
  void* file_;  // SNDFILE, kept out of this header
  uint64_t frames_ = 0;
  std::vector<int16_t> interleaved_ = std::vector<int16_t>(2 * FRAME_SAMPLES);
};

}  // namespace qxfax::t30
