// A fax call between two boards, each end in its own process, over the
// peers' Unix socket: 20-ms audio frames (160 samples of 16-bit linear)
// or T.38 packets, one exchange each way every 20 ms of line time.
//
// The caller leads: it sends its frame (or its packets and a tick), the
// answerer answers with its own, and so on, in lockstep, or at 20 ms a
// frame with --pace realtime. The caller carries both directions, so the
// line's faults are put on there, and it alone writes the WAV. Each frame
// carries whether its end is done; the call is over when both are, and
// the caller hangs up ('Z'). Every send and read is bounded, and a stop
// hangs up at once.
#pragma once

#include <atomic>
#include <string>

#include "emulator/call_log.h"
#include "emulator/fax_line_options.h"
#include "t30/settings.h"

namespace qxfax::emulator {

// Runs this board's end of the call on fd, as settings.role says, until
// the call ends; log hears each event and holds the end. wav_path: the
// caller's WAV, empty for none. Returns whether the call could start;
// when not (settings refused, SpanDSP cannot start), error says why.
bool RunFaxLink(int fd, const t30::CallSettings& settings, const FaxLineOptions& line,
                CallLog& log, const std::atomic<bool>* stop, const std::string& wav_path,
                std::string& error);

}  // namespace qxfax::emulator
