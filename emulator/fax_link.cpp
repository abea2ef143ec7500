#include "emulator/fax_link.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "t30/fax_call.h"
#include "t30/line_direction.h"
#include "t30/wav_writer.h"

namespace qxfax::emulator {

namespace {

using Frame = std::array<int16_t, t30::FRAME_SAMPLES>;
constexpr double FRAME_SECONDS = double(t30::FRAME_SAMPLES) / t30::SAMPLES_PER_SECOND;
constexpr std::size_t MOST_PACKET = 65535;
// Once the caller's end is done the line stays up this long for the
// answerer to finish (its DCN heard), then the caller hangs up, as a real
// caller does: an answerer left waiting would run to its watchdog.
constexpr uint64_t GRACE_FRAMES = 5 * 50;

// Keeps the caller to 20 ms a frame with --pace realtime; lockstep does
// not wait.
class Pacer {
 public:
  explicit Pacer(Pace pace) : pace_(pace), start_(std::chrono::steady_clock::now()) {}
  void After(uint64_t frames) const {
    if (pace_ != Pace::REALTIME) return;
    std::this_thread::sleep_until(start_ + std::chrono::microseconds(frames * 20000));
  }

 private:
  Pace pace_;
  std::chrono::steady_clock::time_point start_;
};

bool SendPacket(int fd, const t30::T38Packet& packet) {
  std::vector<uint8_t> bytes = t30::EncodePacket(packet);
  uint8_t head[3] = {static_cast<uint8_t>(peer::PACKET), static_cast<uint8_t>(bytes.size()),
                     static_cast<uint8_t>(bytes.size() >> 8)};
  return bytes.size() <= MOST_PACKET && SendAll(fd, head, 3, peer::SEND_WAIT_MS) &&
         SendAll(fd, bytes.data(), bytes.size(), peer::SEND_WAIT_MS);
}

bool SendTick(int fd, bool done) {
  uint8_t message[2] = {static_cast<uint8_t>(peer::TICK), static_cast<uint8_t>(done ? 1 : 0)};
  return SendAll(fd, message, 2, peer::SEND_WAIT_MS);
}

// The faults of one direction, or none on the answerer's side.
struct Directions {
  Directions(const FaxLineOptions& line, bool caller) {
    if (caller) {
      out.emplace(line.faults, 0);
      in.emplace(line.faults, 1);
    }
  }
  std::optional<t30::LineDirection> out, in;
};

// How many frames travel in one message, and how many messages the
// caller keeps on the line before it hears the answer to the first. In
// lockstep the socket's round trip, not the modems, is what a frame costs:
// a batch pays it once for many frames, and with two batches out the two
// ends compute at once instead of taking turns. In real time what a frame
// costs is the wake-up of both boards to carry it: five frames a message
// wake each board ten times a second instead of fifty. The price is a
// delay on the way back of ahead x frames (200 ms in lockstep, 100 ms in
// real time), which T.30, timed in line audio and made for satellite
// lines, does not mind; a line that loses frames goes wrong at other
// moments than it would without the delay, as a real one would.
constexpr Batching LOCKSTEP_BATCHING{5, 2};
constexpr Batching REALTIME_BATCHING{5, 1};
static_assert(LOCKSTEP_BATCHING.frames <= peer::MOST_BATCH_FRAMES &&
              REALTIME_BATCHING.frames <= peer::MOST_BATCH_FRAMES);

using Samples = std::vector<int16_t>;

std::span<int16_t, t30::FRAME_SAMPLES> FrameAt(Samples& samples, std::size_t frame) {
  return std::span<int16_t, t30::FRAME_SAMPLES>(samples.data() + frame * t30::FRAME_SAMPLES,
                                                t30::FRAME_SAMPLES);
}

bool SendBatch(int fd, bool done, const Samples& samples, std::vector<uint8_t>& message) {
  message.clear();
  EncodeAudioBatch(done, samples, message);
  return SendAll(fd, message.data(), message.size(), peer::SEND_WAIT_MS);
}

// Reads the rest of an audio batch, its kind byte taken, into samples.
// Returns whether a whole, well-formed batch came.
bool ReadBatch(int fd, bool& done, Samples& samples, std::vector<uint8_t>& body,
               const std::atomic<bool>* stop) {
  uint8_t head[2];
  if (!ReadAll(fd, head, sizeof head, peer::SEND_WAIT_MS, stop)) return false;
  auto batch = DecodeBatchHead(head);
  if (!batch) return false;
  body.resize(batch->frames * peer::FRAME_BYTES);
  samples.resize(batch->frames * t30::FRAME_SAMPLES);
  if (!ReadAll(fd, body.data(), body.size(), peer::SEND_WAIT_MS, stop)) return false;
  done = batch->done;
  return DecodeFrames(body, samples);
}

// The caller's side: a batch of its frames out, and what it hears in the
// same frames, the answer to the batch sent batching.ahead batches ago
// (silence until that comes). frames counts the frames of the call.
// Returns whether to hang up.
bool CallerAudio(int fd, t30::AudioCall& call, Directions& faults, t30::WavWriter* wav,
                 const FaxLineOptions& line, CallLog& log, const std::atomic<bool>* stop,
                 uint64_t& frames) {
  const Batching batching = BatchingFor(line.pace);
  Pacer pacer(line.pace);
  Samples out(batching.frames * t30::FRAME_SAMPLES), heard(out.size());
  std::vector<uint8_t> message, body;
  std::size_t in_flight = 0;
  bool far_done = false;
  uint64_t done_frames = 0;
  for (;;) {
    if (stop != nullptr && *stop) {
      log.Say("hanging up the fax call: faxboard is stopping");
      call.Hangup();
      return true;
    }
    if (call.Done() && (far_done || done_frames > GRACE_FRAMES)) {
      // The answers still on the way are read, so that the answerer's last
      // sends find a reader and the hang-up comes after them.
      for (; in_flight > 0; --in_flight) {
        char kind = 0;
        if (!ReadAll(fd, &kind, 1, peer::SEND_WAIT_MS, stop) || kind != peer::AUDIO_BATCH ||
            !ReadBatch(fd, far_done, heard, body, stop)) {
          break;
        }
      }
      return true;
    }
    if (in_flight == batching.ahead) {
      char kind = 0;
      if (!ReadAll(fd, &kind, 1, peer::SEND_WAIT_MS, stop) || kind != peer::AUDIO_BATCH ||
          !ReadBatch(fd, far_done, heard, body, stop) || heard.size() != out.size()) {
        break;
      }
      --in_flight;
    } else {
      std::fill(heard.begin(), heard.end(), 0);
    }
    for (std::size_t f = 0; f < batching.frames; ++f) {
      double seconds = static_cast<double>(frames + f) * FRAME_SECONDS;
      auto sent = FrameAt(out, f);
      auto in = FrameAt(heard, f);
      call.Transmit(sent);
      if (wav) wav->Write(sent, in);
      faults.out->Impair(sent, seconds);
      faults.in->Impair(in, seconds);
      call.Receive(in);
    }
    if (call.Done()) done_frames += batching.frames;
    if (!SendBatch(fd, call.Done(), out, message)) break;
    ++in_flight;
    frames += batching.frames;
    pacer.After(frames);
  }
  log.Say("the peer board stopped answering; hanging up the fax call");
  call.Hangup();
  return false;
}

// The answerer's side: each batch the caller sends is heard frame by
// frame, and answered with as many frames, each computed before the
// caller's frame of the same moment is heard, as on a line. Returns false:
// the caller hangs up.
bool AnswererAudio(int fd, t30::AudioCall& call, CallLog& log, const std::atomic<bool>* stop,
                   uint64_t& frames) {
  Samples in, out;
  std::vector<uint8_t> message, body;
  for (;;) {
    if (stop != nullptr && *stop) {
      log.Say("hanging up the fax call: faxboard is stopping");
      call.Hangup();
      return false;
    }
    char kind = 0;
    if (!ReadAll(fd, &kind, 1, peer::SEND_WAIT_MS, stop)) break;
    if (kind == peer::HANG_UP) {
      call.Hangup();
      return false;
    }
    bool caller_done = false;
    if (kind != peer::AUDIO_BATCH || !ReadBatch(fd, caller_done, in, body, stop)) break;
    out.resize(in.size());
    std::size_t count = in.size() / t30::FRAME_SAMPLES;
    for (std::size_t f = 0; f < count; ++f) {
      call.Transmit(FrameAt(out, f));
      call.Receive(FrameAt(in, f));
    }
    if (!SendBatch(fd, call.Done(), out, message)) break;
    frames += count;
  }
  log.Say("the peer board stopped answering; hanging up the fax call");
  call.Hangup();
  return false;
}

bool T38Loop(int fd, t30::T38Call& call, std::vector<t30::T38Packet>& outgoing, bool caller,
             Directions& faults, const FaxLineOptions& line, CallLog& log,
             const std::atomic<bool>* stop, uint64_t& ticks) {
  Pacer pacer(line.pace);
  bool far_done = false;
  uint64_t done_ticks = 0;
  // Sends what the call gave out since the last tick, and a tick.
  auto flush = [&](double seconds) {
    for (const auto& packet : outgoing) {
      if (faults.out && (faults.out->Cut(seconds) || faults.out->Lose())) continue;
      if (!SendPacket(fd, packet)) return false;
    }
    outgoing.clear();
    return SendTick(fd, call.Done());
  };
  // Takes packets until the far end's tick; returns whether it came.
  auto take = [&](double seconds, bool& tick_done, bool& hung_up) {
    for (;;) {
      char kind = 0;
      if (!ReadAll(fd, &kind, 1, peer::SEND_WAIT_MS, stop)) return false;
      if (kind == peer::HANG_UP) {
        hung_up = true;
        return true;
      }
      if (kind == peer::TICK) {
        uint8_t done = 0;
        if (!ReadAll(fd, &done, 1, peer::SEND_WAIT_MS, stop)) return false;
        tick_done = done != 0;
        return true;
      }
      uint8_t length[2];
      if (kind != peer::PACKET || !ReadAll(fd, length, 2, peer::SEND_WAIT_MS, stop)) return false;
      std::vector<uint8_t> bytes(length[0] | length[1] << 8);
      if (!ReadAll(fd, bytes.data(), bytes.size(), peer::SEND_WAIT_MS, stop)) return false;
      if (faults.in && (faults.in->Cut(seconds) || faults.in->Lose())) continue;
      if (auto packet = t30::DecodePacket(bytes)) call.Take(*packet);
    }
  };
  for (;;) {
    if (stop != nullptr && *stop) {
      log.Say("hanging up the fax call: faxboard is stopping");
      call.Hangup();
      return caller;
    }
    double seconds = static_cast<double>(ticks) * FRAME_SECONDS;
    bool hung_up = false;
    if (caller) {
      if (call.Done() && (far_done || ++done_ticks > GRACE_FRAMES)) return true;
      call.Advance(t30::FRAME_SAMPLES);
      if (!flush(seconds) || !take(seconds, far_done, hung_up) || hung_up) break;
      pacer.After(++ticks);
    } else {
      bool caller_done = false;
      if (!take(seconds, caller_done, hung_up)) break;
      if (hung_up) {
        call.Hangup();
        return false;
      }
      call.Advance(t30::FRAME_SAMPLES);
      if (!flush(seconds)) break;
      ++ticks;
    }
  }
  log.Say("the peer board stopped answering; hanging up the fax call");
  call.Hangup();
  return false;
}

// Returns the CPU this thread has used, in seconds: the call runs on one
// thread, so its share of the board's CPU is the difference across it.
double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The wall clock and the thread's CPU when a call began.
struct CallClock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = ThreadCpuSeconds();
};

// Returns the report line of how long the call took against its line time
// (in lockstep, how many times real time the two boards ran) and the CPU
// this end's line took for it, modems and transport together.
std::string Took(uint64_t frames, const CallClock& began) {
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began.wall).count();
  double line = static_cast<double>(frames) * FRAME_SECONDS;
  char text[160];
  std::snprintf(text, sizeof text,
                "the fax call took %.2f s for %.1f s of line (%.0f times real time) and %.3f s of CPU",
                wall, line, wall > 0 ? line / wall : 0.0, ThreadCpuSeconds() - began.cpu);
  return text;
}

}  // namespace

Batching BatchingFor(Pace pace) {
  return pace == Pace::REALTIME ? REALTIME_BATCHING : LOCKSTEP_BATCHING;
}

bool RunFaxLink(int fd, const t30::CallSettings& settings, const FaxLineOptions& line,
                CallLog& log, const std::atomic<bool>* stop, const std::string& wav_path,
                std::string& error) {
  bool caller = settings.role == t30::Role::CALLER;
  Directions faults(line, caller);
  bool hang_up = false;
  if (line.kind == LineKind::T38) {
    std::vector<t30::T38Packet> outgoing;
    auto call = t30::T38Call::Create(
        settings, log.Observer(), [&outgoing](const t30::T38Packet& p) { outgoing.push_back(p); },
        error);
    if (!call) return false;
    uint64_t ticks = 0;
    CallClock began;
    hang_up = T38Loop(fd, *call, outgoing, caller, faults, line, log, stop, ticks);
    log.Say(Took(ticks, began));
  } else {
    auto call = t30::AudioCall::Create(settings, log.Observer(), error);
    if (!call) return false;
    std::unique_ptr<t30::WavWriter> wav;
    if (caller && !wav_path.empty()) {
      std::string why;
      // The audio is the fax itself: the file is made ours alone before
      // the library opens it, which would make it as the umask says.
      int made = open(wav_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (made < 0) {
        log.Say("no WAV of the call: cannot make " + wav_path + ": " + std::strerror(errno));
      } else {
        fchmod(made, 0600);
        close(made);
        wav = t30::WavWriter::Open(wav_path, why);
        if (!wav) log.Say("no WAV of the call: " + why);
      }
    }
    uint64_t frames = 0;
    CallClock began;
    hang_up = caller ? CallerAudio(fd, *call, faults, wav.get(), line, log, stop, frames)
                     : AnswererAudio(fd, *call, log, stop, frames);
    log.Say(Took(frames, began));
    if (wav) log.Say("the call's audio is in " + wav_path);
  }
  // The caller's hang-up tells the answerer the call is over, even when
  // it is stopping: one byte, not waited for long.
  if (hang_up) SendAll(fd, &peer::HANG_UP, 1, peer::ANSWER_WAIT_MS);
  return true;
}

}  // namespace qxfax::emulator
