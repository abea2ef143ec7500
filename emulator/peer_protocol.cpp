/*
 * Maps line kinds to their hello bytes and back, packs and unpacks batches of audio samples, and
 * moves bytes over a socket with a limit on the wait. One constant table serves both directions of
 * the kind mapping. For a batch arriving, DecodeBatchHead vets the count first, and that count
 * fixes how many body bytes and samples DecodeFrames will accept. The functions keep no state
 * between calls, so a transfer that fails partway leaves the stream in the middle of a message.
 */
#include "emulator/peer_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace qxfax::emulator {

namespace {

struct KindRow {
  LineKind kind;
  char byte;
  const char* name;
};
constexpr KindRow KINDS[] = {
    {LineKind::FAX, 'f', "fax audio"},
    {LineKind::T38, 't', "T.38"},
    {LineKind::BYTES, 'b', "bytes"},
};

// The search result is dereferenced without a check for the end, so every LineKind must have a row
// in KINDS; add the row together with a new kind.
const KindRow& Row(LineKind kind) {
  return *std::find_if(std::begin(KINDS), std::end(KINDS),
                       [kind](const KindRow& row) { return row.kind == kind; });
}

}  // namespace

char LineKindByte(LineKind kind) { return Row(kind).byte; }
const char* LineKindName(LineKind kind) { return Row(kind).name; }

std::optional<LineKind> LineKindOf(uint8_t byte) {
  for (const auto& row : KINDS) {
    if (static_cast<uint8_t>(row.byte) == byte) return row.kind;
  }
  return std::nullopt;
}

void EncodeAudioBatch(bool done, std::span<const int16_t> samples, std::vector<uint8_t>& message) {
  // Two bytes a sample: 320 samples are 640 bytes, which makes 2 frames. The count must fit the
  // single byte written below, and the caller keeps it in range.
  std::size_t frames = samples.size() * 2 / peer::FRAME_BYTES;
  std::size_t at = message.size();
  message.resize(at + peer::BATCH_HEAD_BYTES + samples.size() * 2);
  // Taken only after the resize, which may move the buffer.
  uint8_t* out = message.data() + at;
  out[0] = static_cast<uint8_t>(peer::AUDIO_BATCH);
  out[1] = static_cast<uint8_t>(frames);
  out[2] = done ? 1 : 0;
  out += peer::BATCH_HEAD_BYTES;
  // On a little-endian host the samples are the line's bytes already.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, samples.data(), samples.size() * 2);
  } else {
    for (int16_t sample : samples) {
      *out++ = static_cast<uint8_t>(static_cast<uint16_t>(sample));
      *out++ = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
    }
  }
}

std::optional<BatchHead> DecodeBatchHead(std::span<const uint8_t, 2> bytes) {
  if (bytes[0] == 0 || bytes[0] > peer::MOST_BATCH_FRAMES || bytes[1] > 1) return std::nullopt;
  return BatchHead{bytes[0], bytes[1] == 1};
}

bool DecodeFrames(std::span<const uint8_t> body, std::span<int16_t> samples) {
  // Both sizes must agree before the copy, which is bounded by body alone: 640 bytes need exactly
  // 320 samples.
  if (body.size() % peer::FRAME_BYTES != 0 || body.size() != samples.size() * 2) return false;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(samples.data(), body.data(), body.size());
  } else {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(body[2 * i] | body[2 * i + 1] << 8);
    }
  }
  return true;
}

bool SendAll(int fd, const void* data, std::size_t length, int wait_ms,
             const std::atomic<bool>* stop) {
  auto* bytes = static_cast<const uint8_t*>(data);
  // Fixed once for the whole transfer, so partial sends do not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (length > 0) {
    if (stop != nullptr && *stop) return false;
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE; MSG_DONTWAIT leaves
    // the waiting to the poll below, even on a blocking socket.
    ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      // Slices of at most 100 ms let stop be noticed soon: with 250 ms left, a full socket is
      // polled for about 100, 100 and 50.
      int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (ready < 0 && errno != EINTR) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t length, int wait_ms,
             const std::atomic<bool>* stop) {
  auto* bytes = static_cast<uint8_t*>(data);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (length > 0) {
    if (stop != nullptr && *stop) return false;
    // What is there already is taken without a poll: in lockstep every
    // frame comes this way, and a poll each would cost more than the frame.
    ssize_t n = recv(fd, bytes, length, MSG_DONTWAIT);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    // The peer closed its end before length bytes came; data may already hold the first of them.
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    // Checked only once recv finds nothing, so even a wait_ms of 0 takes what has already arrived.
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (ready < 0 && errno != EINTR) return false;
  }
  return true;
}

bool SameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel supplies these credentials, not the peer's messages; if they cannot be had, the
  // peer counts as another user.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == getuid();
}

}  // namespace qxfax::emulator
