// The little protocol between two peer boards on a Unix socket: the hello
// that says which kind of line each board has, and bounded sends and reads,
// so that a peer that is stopped or wedged never holds a board for ever.
//
//   caller: 'C' + 20-byte identifier + line kind ('f' fax audio, 't' T.38, 'b' bytes)
//   callee: 'A' + 20-byte identifier, 'B' (busy), or 'R' + its own line kind (refused)
// then, on a bytes line:
//   caller: 'H' + 61-byte header line, 'D' + 32-bit little-endian length + bytes, ..., 'E'
//   callee: 'K' once it holds the whole document
// and on a fax line, once the caller holds the whole document:
//   caller: 'F' (the fax call starts), then frames (fax_link.h), then 'Z' (hung up)
// where frames of audio go in batches, each way:
//   'M' + count (1 to MOST_BATCH_FRAMES) + done (0 or 1) + count x 160 samples,
//   16-bit little-endian
// and T.38 as 'P' + 16-bit little-endian length + the packet, then 'T' + done.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/line.h"

namespace qxfax::emulator {

// What travels between two boards: fax audio (T.30 over modem audio, the
// default), T.38 packets, or the program's bytes as they are.
enum class LineKind { FAX, T38, BYTES };

// Returns the kind's byte in the hello, and the kind of a byte (nothing
// for a byte that is none).
char LineKindByte(LineKind kind);
std::optional<LineKind> LineKindOf(uint8_t byte);
// Returns the kind as a person reads it: "fax audio", "T.38", "bytes".
const char* LineKindName(LineKind kind);

namespace peer {
constexpr char CALL = 'C';
constexpr char ANSWER = 'A';
constexpr char BUSY = 'B';
constexpr char REFUSED = 'R';
constexpr char HEADER = 'H';
constexpr char DATA = 'D';
constexpr char END = 'E';
constexpr char KEPT = 'K';
constexpr char FAX_START = 'F';
constexpr char PACKET = 'P';
constexpr char TICK = 'T';
constexpr char HANG_UP = 'Z';
constexpr char AUDIO_BATCH = 'M';

// A batch is at most a second of audio: enough to make the socket's round
// trip cheap, little enough that a peer's batch is a small bounded read.
constexpr std::size_t MOST_BATCH_FRAMES = 50;
constexpr std::size_t FRAME_BYTES = 2 * 160;
constexpr std::size_t BATCH_HEAD_BYTES = 3;

constexpr int ANSWER_WAIT_MS = 2000;  // a peer that does not answer by then is busy
constexpr int KEPT_WAIT_MS = 10000;
constexpr int BLOCK_WAIT_MS = 600000;  // a paced caller at a slow line speed
// A peer reads what it is sent at once; one that takes none of a block in
// this long has stopped, and the call ends well before the program's own
// wait for the board's answer does.
constexpr int SEND_WAIT_MS = 5000;
}  // namespace peer

// The head of an audio batch, after its kind byte.
struct BatchHead {
  std::size_t frames = 0;
  bool done = false;
};

// Appends to message an audio batch of frames (each FRAME_BYTES / 2
// samples, 1 to MOST_BATCH_FRAMES of them), with whether its end is done.
void EncodeAudioBatch(bool done, std::span<const int16_t> samples, std::vector<uint8_t>& message);
// Returns the head of a batch from the two bytes after its kind, or nothing
// for a count of none or more than a batch holds, or a done that is
// neither 0 nor 1: these are a peer's bytes.
std::optional<BatchHead> DecodeBatchHead(std::span<const uint8_t, 2> bytes);
// Turns a batch's body, FRAME_BYTES a frame, into samples. Returns false
// when the body is not a whole number of frames or samples is not its size.
bool DecodeFrames(std::span<const uint8_t> body, std::span<int16_t> samples);

// Sends all of data within wait_ms, giving up early when stop is set;
// returns whether it all went. A peer that is stopped or wedged reads
// nothing, its socket fills, and a plain send would wait for ever, with
// the board's thread, and its stop, behind it.
bool SendAll(int fd, const void* data, std::size_t length, int wait_ms,
             const std::atomic<bool>* stop = nullptr);
// Reads exactly length bytes within wait_ms, giving up early when stop is
// set; returns whether they came.
bool ReadAll(int fd, void* data, std::size_t length, int wait_ms,
             const std::atomic<bool>* stop = nullptr);
// Returns whether the far end of fd is a process of this same user: only
// boards of one user may talk to each other.
bool SameUser(int fd);

}  // namespace qxfax::emulator
