#include "emulator/fax_link.h"

#include <array>
#include <chrono>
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

bool SendFrame(int fd, bool done, const Frame& frame) {
  uint8_t message[2 + 2 * t30::FRAME_SAMPLES];
  message[0] = static_cast<uint8_t>(peer::AUDIO);
  message[1] = done ? 1 : 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    auto sample = static_cast<uint16_t>(frame[i]);
    message[2 + 2 * i] = static_cast<uint8_t>(sample);
    message[3 + 2 * i] = static_cast<uint8_t>(sample >> 8);
  }
  return SendAll(fd, message, sizeof message, peer::SEND_WAIT_MS);
}

// Reads the rest of an audio message, its kind byte taken.
bool ReadFrame(int fd, bool& done, Frame& frame, const std::atomic<bool>* stop) {
  uint8_t message[1 + 2 * t30::FRAME_SAMPLES];
  if (!ReadAll(fd, message, sizeof message, peer::SEND_WAIT_MS, stop)) return false;
  done = message[0] != 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<int16_t>(message[1 + 2 * i] | message[2 + 2 * i] << 8);
  }
  return true;
}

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

// Each end's side of the loop: what it does with one 20-ms step.
bool AudioLoop(int fd, t30::AudioCall& call, bool caller, Directions& faults,
               t30::WavWriter* wav, const FaxLineOptions& line, CallLog& log,
               const std::atomic<bool>* stop) {
  Pacer pacer(line.pace);
  bool far_done = false;
  uint64_t frames = 0, done_frames = 0;
  Frame out{}, in{};
  for (;;) {
    if (stop != nullptr && *stop) {
      log.Say("hanging up the fax call: faxboard is stopping");
      call.Hangup();
      return caller;
    }
    double seconds = static_cast<double>(frames) * FRAME_SECONDS;
    if (caller) {
      if (call.Done() && (far_done || ++done_frames > GRACE_FRAMES)) return true;
      call.Transmit(out);
      Frame sent = out;
      faults.out->Impair(sent, seconds);
      char kind = 0;
      if (!SendFrame(fd, call.Done(), sent) ||
          !ReadAll(fd, &kind, 1, peer::SEND_WAIT_MS, stop) || kind != peer::AUDIO ||
          !ReadFrame(fd, far_done, in, stop)) {
        break;
      }
      if (wav) wav->Write(out, in);
      faults.in->Impair(in, seconds);
      call.Receive(in);
      pacer.After(++frames);
    } else {
      char kind = 0;
      if (!ReadAll(fd, &kind, 1, peer::SEND_WAIT_MS, stop)) break;
      if (kind == peer::HANG_UP) {
        call.Hangup();
        return false;
      }
      bool caller_done = false;
      if (kind != peer::AUDIO || !ReadFrame(fd, caller_done, in, stop)) break;
      call.Transmit(out);
      call.Receive(in);
      if (!SendFrame(fd, call.Done(), out)) break;
      ++frames;
    }
  }
  log.Say("the peer board stopped answering; hanging up the fax call");
  call.Hangup();
  return false;
}

bool T38Loop(int fd, t30::T38Call& call, std::vector<t30::T38Packet>& outgoing, bool caller,
             Directions& faults, const FaxLineOptions& line, CallLog& log,
             const std::atomic<bool>* stop) {
  Pacer pacer(line.pace);
  bool far_done = false;
  uint64_t ticks = 0, done_ticks = 0;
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

}  // namespace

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
    hang_up = T38Loop(fd, *call, outgoing, caller, faults, line, log, stop);
  } else {
    auto call = t30::AudioCall::Create(settings, log.Observer(), error);
    if (!call) return false;
    std::unique_ptr<t30::WavWriter> wav;
    if (caller && !wav_path.empty()) {
      std::string why;
      wav = t30::WavWriter::Open(wav_path, why);
      if (!wav) log.Say("no WAV of the call: " + why);
    }
    hang_up = AudioLoop(fd, *call, caller, faults, wav.get(), line, log, stop);
    if (wav) log.Say("the call's audio is in " + wav_path);
  }
  // The caller's hang-up tells the answerer the call is over, even when
  // it is stopping: one byte, not waited for long.
  if (hang_up) SendAll(fd, &peer::HANG_UP, 1, peer::ANSWER_WAIT_MS);
  return true;
}

}  // namespace qxfax::emulator
