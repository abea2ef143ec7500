/*
 * Interleaves both sides of a call, frame by frame, into one stereo file. Open makes a writer only
 * once the file is open.
 */
#include "t30/wav_writer.h"

#include <sndfile.h>

namespace qxfax::t30 {

std::unique_ptr<WavWriter> WavWriter::Open(const std::string& path, std::string& error) {
  SF_INFO info{};
  info.samplerate = SAMPLES_PER_SECOND;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    // There is no handle to ask after a failed open, so nullptr asks for the library's last open
    // error.
    error = path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  return std::unique_ptr<WavWriter>(new WavWriter(file));
}

WavWriter::~WavWriter() { sf_close(static_cast<SNDFILE*>(file_)); }

void WavWriter::Write(std::span<const int16_t, FRAME_SAMPLES> caller,
                      std::span<const int16_t, FRAME_SAMPLES> answerer) {
  for (std::size_t i = 0; i < FRAME_SAMPLES; ++i) {
    interleaved_[2 * i] = caller[i];
    interleaved_[2 * i + 1] = answerer[i];
  }
  // Counts pairs, not values: a full write adds 160 for 320 values.
  frames_ += static_cast<uint64_t>(
      sf_writef_short(static_cast<SNDFILE*>(file_), interleaved_.data(), FRAME_SAMPLES));
}

}  // namespace qxfax::t30
