/*
 * Carries a fax the board sends over a call on its IAX2 line. MakeIax2Send hands back an Iax2Send
 * as a plain FarEnd; BoardSend, its base, holds the stored copy and calls back through the private
 * overrides. RunCall then places the call on the shared line and turns an outcome other than RAN
 * into a LineFailure.
 */
#include "emulator/iax2_send.h"

#include "board/results.h"
#include "emulator/call_log.h"
#include "emulator/quoted.h"

namespace qxfax::emulator {

namespace {

// The board's RESULT for a call the line could not carry to its end.
uint8_t LineResult(PlaceOutcome outcome) {
  // FAILED shares the final return. RAN is listed only to complete the switch, as RunCall returns
  // before asking for its result.
  switch (outcome) {
    case PlaceOutcome::BUSY:
      return board::RESULT_BUSY;
    case PlaceOutcome::NO_ANSWER:
      return board::RESULT_NO_CARRIER;
    case PlaceOutcome::LINE_IN_USE:
      return board::RESULT_NO_DIAL_TONE;
    case PlaceOutcome::FAILED:
    case PlaceOutcome::RAN:
      break;
  }
  return board::RESULT_PHASE_B;
}

class Iax2Send final : public BoardSend {
 public:
  // The base is built before number_, so the station identifier is made while number still holds
  // its text; only then is it moved.
  Iax2Send(Iax2Line& line, std::string number, std::unique_ptr<StoredFax> copy,
           const FaxSendContext& context)
      : BoardSend(MakeStationId(number), std::move(copy), context), line_(line),
        number_(std::move(number)) {}

 private:
  std::optional<LineFailure> RunCall(const t30::CallSettings& settings, CallLog& log,
                                     const std::string&, const std::atomic<bool>* stop) override {
    std::string error;
    PlaceOutcome outcome = line_.Place(number_, settings, log, stop, error);
    if (outcome == PlaceOutcome::RAN) return std::nullopt;
    return LineFailure{LineResult(outcome), error, "call: " + error + "\n"};
  }
  std::string Starting() const override {
    return " to " + Quoted(number_) + " starts on the IAX2 line";
  }
  // A call on the IAX2 line is a telephone call.
  bool RealTime() const override { return true; }

  Iax2Line& line_;
  std::string number_;
};

}  // namespace

std::unique_ptr<FarEnd> MakeIax2Send(Iax2Line& line, std::string number,
                                     std::unique_ptr<StoredFax> copy,
                                     const FaxSendContext& context) {
  return std::make_unique<Iax2Send>(line, std::move(number), std::move(copy), context);
}

}  // namespace qxfax::emulator
