#include "emulator/world_line.h"

#include "board/results.h"
#include "emulator/quoted.h"

namespace qxfax::emulator {

std::unique_ptr<FarEnd> WorldLine::Dial(const CallInfo& info, uint8_t& failure) {
  if (IsPeerNumber(info.number)) {
    std::unique_ptr<FarEnd> far;
    switch (DialPeer(peers_.SocketPath(info.number), own_id_, far, report_)) {
      case DialResult::CONNECTED:
        if (report_) report_("connected to the peer board of " + Quoted(info.number));
        return far;
      case DialResult::BUSY:
        failure = board::RESULT_BUSY;
        return nullptr;
      case DialResult::NO_PEER:
        break;
    }
  }
  if (report_) report_("no peer has " + Quoted(info.number) + ": the fax goes to the outbox");
  auto far = outbox_.Open("fax", info, remote_id_.value_or(MakeStationId(info.number)), report_);
  if (!far) failure = RESULT_NO_MEMORY;
  return far;
}

std::unique_ptr<FarEnd> WorldLine::StoreFont(const CallInfo& info) {
  return outbox_.Open("font", info, StationId{}, report_);
}

}  // namespace qxfax::emulator
