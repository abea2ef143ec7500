// The shared part of both ends, and the end on modem audio.
#include "t30/fax_call.h"

#include <algorithm>
#include <array>

#include "t30/private/far_facilities.h"
#include "t30/private/session.h"

namespace qxfax::t30 {
namespace {

// Owns the SpanDSP fax state next to the shared session. Its destructor body runs before
// Session's, so the state is already freed when the base is torn down.
class AudioSession : public Session {
 public:
  using Session::Session;
  ~AudioSession() override {
    if (fax) fax_free(fax);
  }
  fax_state_t* fax = nullptr;
};

}  // namespace

FaxCall::FaxCall(std::unique_ptr<Session> session) : session_(std::move(session)) {}
FaxCall::~FaxCall() = default;

void FaxCall::AddDocument(const std::string& path) { session_->AddDocument(path); }
void FaxCall::Hangup() { session_->Hangup(); }
bool FaxCall::Done() const { return session_->Done(); }
const std::optional<CallEnd>& FaxCall::End() const { return session_->End(); }
double FaxCall::LineSeconds() const { return session_->LineSeconds(); }
const CallSettings& FaxCall::Settings() const { return session_->Settings(); }

std::unique_ptr<AudioCall> AudioCall::Create(const CallSettings& settings, CallObserver observer,
                                             std::string& error) {
  if (!CheckSettings(settings, error)) return nullptr;
  auto session = std::make_unique<AudioSession>(settings, std::move(observer));
  session->fax = fax_init(nullptr, settings.role == Role::CALLER);
  if (!session->fax) {
    error = "SpanDSP cannot start a fax end";
    return nullptr;
  }
  span_log_set_level(fax_get_logging_state(session->fax), SPAN_LOG_NONE);
  // A whole frame every time, silence between the signals, so that a line
  // in lockstep carries 160 samples each way.
  fax_set_transmit_on_idle(session->fax, 1);
  // On failure the local session goes out of scope and frees the fax state with it.
  if (!session->Attach(fax_get_t30_state(session->fax), error)) return nullptr;
  // The constructor is not public, so std::make_unique could not call it.
  return std::unique_ptr<AudioCall>(new AudioCall(std::move(session)));
}

AudioCall::~AudioCall() = default;

void AudioCall::Transmit(std::span<int16_t, FRAME_SAMPLES> out) {
  // The cast holds because Create gives an AudioCall no other kind of session.
  auto& session = static_cast<AudioSession&>(*session_);
  int made = session.Done() ? 0 : fax_tx(session.fax, out.data(), static_cast<int>(out.size()));
  // fax_tx may make fewer samples than asked for, so the rest is zeroed: 100 made leaves 60 of
  // silence. Once the call is done, made is 0 and the whole frame is silent.
  std::fill(out.begin() + std::max(made, 0), out.end(), int16_t{0});
}

void AudioCall::Receive(std::span<const int16_t, FRAME_SAMPLES> in) {
  auto& session = static_cast<AudioSession&>(*session_);
  // A finished call takes in no more audio, and its time stands still.
  if (session.Done()) return;
  // fax_rx takes a writable buffer though it only reads it.
  std::array<int16_t, FRAME_SAMPLES> frame;
  std::copy(in.begin(), in.end(), frame.begin());
  fax_rx(session.fax, frame.data(), static_cast<int>(frame.size()));
  // Runs after each frame taken in, so that facilities data kept by fax_rx does not pile up during
  // the call.
  ForgetFarFacilities(fax_get_t30_state(session.fax));
  session.Count(FRAME_SAMPLES);
}

}  // namespace qxfax::t30
