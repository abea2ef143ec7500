// A fax call between two boards, each end in its own process, over the
// peers' Unix socket: 20-ms audio frames (160 samples of 16-bit linear)
// in batches, or T.38 packets and a tick every 20 ms of line time.
//
// The caller leads: it sends a batch of frames (or its packets and a
// tick), the answerer answers with as many of its own, and so on, in
// lockstep, or at 20 ms a frame with --pace realtime. A batch is 5 frames;
// in lockstep the caller sends its next before it hears the answer to the
// last, so that both ends compute at once; what the caller hears comes
// 200 ms late (100 ms in real time), a delay a long line has too. The WAV
// holds what the caller sent and heard at the same moment. The caller carries both directions, so the
// line's faults are put on there, and it alone writes the WAV. Each frame
// carries whether its end is done; the call is over when both are, and
// the caller hangs up ('Z'). Every send and read is bounded, and a stop
// hangs up at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "emulator/call_log.h"
#include "emulator/fax_line_options.h"
#include "t30/settings.h"

namespace qxfax::emulator {

// How the audio travels at a pace: frames a message, and how many messages
// the caller keeps on the line before it hears the answer to the first.
struct Batching {
  std::size_t frames;
  std::size_t ahead;
  // Returns how many frames late the caller hears the answerer: the
  // line's round trip, which T.30, made for satellite lines, allows for.
  std::size_t HeardLateFrames() const { return frames * ahead; }
};
// Returns the batching of a call at pace.
Batching BatchingFor(Pace pace);

// Runs this board's end of the call on fd, as settings.role says, until
// the call ends; log hears each event and holds the end. wav_path: the
// caller's WAV, empty for none. Returns whether the call could start;
// when not (settings refused, SpanDSP cannot start), error says why.
bool RunFaxLink(int fd, const t30::CallSettings& settings, const FaxLineOptions& line,
                CallLog& log, const std::atomic<bool>* stop, const std::string& wav_path,
                std::string& error);

}  // namespace qxfax::emulator
