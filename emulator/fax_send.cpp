/*
 * Runs the board's fax to a peer board over a socket whose hello is done. MakeFaxSend gives the
 * socket and the outbox copy to a FaxSend, which passes the copy and the context on to BoardSend
 * and keeps the socket. RunCall then sends the start byte and runs the fax link on that same
 * socket, in this order.
 */
#include "emulator/fax_send.h"

#include <sys/socket.h>
#include <unistd.h>

#include "board/results.h"
#include "emulator/call_log.h"
#include "emulator/fax_link.h"

namespace qxfax::emulator {

namespace {

class FaxSend final : public BoardSend {
 public:
  FaxSend(int fd, StationId greeted, std::unique_ptr<StoredFax> copy,
          const FaxSendContext& context)
      : BoardSend(greeted, std::move(copy), context), fd_(fd) {}
  ~FaxSend() override { close(fd_); }

 private:
  std::optional<LineFailure> RunCall(const t30::CallSettings& settings, CallLog& log,
                                     const std::string& wav,
                                     const std::atomic<bool>* stop) override {
    if (!SendAll(fd_, &peer::FAX_START, 1, peer::SEND_WAIT_MS, stop)) {
      return LineFailure{board::RESULT_NO_CARRIER, "the peer board hung up before the fax call", ""};
    }
    std::string error;
    if (!RunFaxLink(fd_, settings, Context().line, log, stop, wav, error)) {
      return LineFailure{board::RESULT_PHASE_B, "the fax call cannot start: " + error, ""};
    }
    // Reached once the link ran: only a call that could not start is reported from here.
    return std::nullopt;
  }
  std::string Starting() const override {
    return std::string(" starts (") + LineKindName(Context().line.kind) + ")";
  }
  bool RealTime() const override { return Context().line.pace == Pace::REALTIME; }
  // The peer hears the hang-up on its socket at once.
  void HangUp() override { shutdown(fd_, SHUT_RDWR); }
  // The caller carries both directions of the peers' line, so it holds
  // the whole call's audio.
  bool WritesWav() const override { return true; }

  // Owned: the destructor closes it, while HangUp only shuts it down, so the descriptor number
  // cannot be reused under a call still running.
  int fd_;
};

}  // namespace

std::unique_ptr<FarEnd> MakeFaxSend(int fd, StationId greeted, std::unique_ptr<StoredFax> copy,
                                    const FaxSendContext& context) {
  return std::make_unique<FaxSend>(fd, greeted, std::move(copy), context);
}

}  // namespace qxfax::emulator
