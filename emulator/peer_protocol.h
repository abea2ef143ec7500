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
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
constexpr char AUDIO = 'S';
constexpr char PACKET = 'P';
constexpr char TICK = 'T';
constexpr char HANG_UP = 'Z';

constexpr int ANSWER_WAIT_MS = 2000;  // a peer that does not answer by then is busy
constexpr int KEPT_WAIT_MS = 10000;
constexpr int BLOCK_WAIT_MS = 600000;  // a paced caller at a slow line speed
// A peer reads what it is sent at once; one that takes none of a block in
// this long has stopped, and the call ends well before the program's own
// wait for the board's answer does.
constexpr int SEND_WAIT_MS = 5000;
}  // namespace peer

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
