// The endpoint's answers to what the far end says: a NEW taken or
// refused, the commands of an IAX call, the control frames of a telephone
// call.
#include "iax2/elements.h"
#include "iax2/endpoint.h"
#include "iax2/md5_auth.h"
#include "iax2/names.h"

namespace qxfax::iax2 {

// HandleFull sends a NEW here when it is not a repeat from the current call's peer. A busy or
// non-listening endpoint refuses it without touching the call in progress; otherwise the NEW
// starts a call that ends up rejected, challenged or ringing.
void Endpoint::HandleNew(const FullFrame& frame, const Address& from) {
  bool free = state_ == CallState::IDLE || state_ == CallState::ENDED;
  if (!listening_ || !free) {
    // A one-off REJECT: there is no call of ours for the caller to talk to.
    FullFrame reject;
    reject.source_call = next_call_;
    reject.dest_call = frame.source_call;
    reject.timestamp = frame.timestamp + 1;
    // Counts the NEW as received: with its oseqno 0, this says 1 is expected next.
    reject.iseqno = frame.oseqno + 1;
    reject.oseqno = 0;
    reject.type = static_cast<uint8_t>(FrameType::IAX);
    reject.subclass = static_cast<uint32_t>(IaxCommand::REJECT);
    Elements cause;
    cause.AddString(Ie::CAUSE, listening_ ? "Busy" : "Not taking calls");
    reject.payload = cause.Encode();
    Log(std::string("refusing a NEW: ") + (listening_ ? "busy" : "not listening"));
    // SendOneOff keeps nothing in pending_, so this REJECT is never retransmitted.
    SendOneOff(from, reject);
    return;
  }
  Log("recv " + Describe(frame));
  // StartCall must come first: it zeroes peer_call_ and iseqno_ and clears the numbers and names,
  // which are then filled from the NEW.
  StartCall(from, now_ms_);
  placed_ = false;
  peer_call_ = frame.source_call;
  iseqno_ = frame.oseqno + 1;
  auto elements = DecodeElements(frame.payload);
  if (elements) {
    called_number_ = elements->String(Ie::CALLED_NUMBER).value_or("");
    calling_number_ = elements->String(Ie::CALLING_NUMBER).value_or("");
    calling_name_ = elements->String(Ie::CALLING_NAME).value_or("");
  }
  // Either element may offer the format. One that is absent or not four bytes long counts as 0,
  // offering nothing.
  uint32_t formats = elements ? elements->U32(Ie::CAPABILITY).value_or(0) |
                                    elements->U32(Ie::FORMAT).value_or(0)
                              : 0;
  if (!elements || !(formats & FORMAT_SLINEAR)) {
    Elements cause;
    cause.AddString(Ie::CAUSE, "Unable to negotiate codec");
    SendIax(IaxCommand::REJECT, cause.Encode());
    // Written directly because End does nothing while state_ is IDLE or ENDED, and it is still one
    // of those here.
    end_reason_ = "the caller offers no 16-bit linear voice";
    SetState(CallState::ENDED, end_reason_);
    return;
  }
  if (settings_.require_auth) {
    // The challenge needs only to differ from call to call; it is no key.
    challenge_ = std::to_string(frame.timestamp * 2654435761u ^ now_ms_ ^ our_call_ << 16);
    Elements auth;
    auth.AddU16(Ie::AUTHMETHODS, AUTH_MD5)
        .AddString(Ie::CHALLENGE, challenge_)
        .AddString(Ie::USERNAME, elements->String(Ie::USERNAME).value_or(""));
    SendIax(IaxCommand::AUTHREQ, auth.Encode());
    SetState(CallState::CHALLENGED, "NEW for " + called_number_ + ", challenged");
    return;
  }
  Accept();
}

// Reached straight from HandleNew, or from HandleIax once the challenge is met. It leaves the call
// in RINGING, the state Answer requires.
void Endpoint::Accept() {
  Elements format;
  format.AddU32(Ie::FORMAT, FORMAT_SLINEAR);
  SendIax(IaxCommand::ACCEPT, format.Encode());
  SendControl(ControlCommand::RINGING);
  SetState(CallState::RINGING, "call for " + called_number_ + " from " + calling_number_);
}

// HandleFull calls this only for the frame next in sequence, after advancing iseqno_, so the ACK
// already counts it. IAX frames are acknowledged in HandleIax, since some are answered by another
// frame instead.
void Endpoint::HandleCommand(const FullFrame& frame) {
  switch (static_cast<FrameType>(frame.type)) {
    case FrameType::IAX:
      HandleIax(frame);
      return;
    case FrameType::CONTROL:
      SendAck(frame);
      HandleControl(frame);
      return;
    case FrameType::VOICE:
      SendAck(frame);
      if (frame.subclass == FORMAT_SLINEAR) {
        // Receive takes the high 16 bits of a mini frame's time from this value: after a full
        // frame at 0x10004, a mini frame marked 0x0018 is read as 0x10018.
        peer_voice_timestamp_ = frame.timestamp;
        TakeAudio(frame.timestamp, frame.payload);
      }
      return;
    default:
      SendAck(frame);
      return;
  }
}

void Endpoint::HandleIax(const FullFrame& frame) {
  auto command = static_cast<IaxCommand>(frame.subclass);
  // PING and LAGRQ are answered by a frame that carries their time; that
  // frame acknowledges them.
  if (command == IaxCommand::PING) return SendIax(IaxCommand::PONG, {}, frame.timestamp);
  if (command == IaxCommand::LAGRQ) return SendIax(IaxCommand::LAGRP, {}, frame.timestamp);
  SendAck(frame);
  auto elements = DecodeElements(frame.payload);
  switch (command) {
    case IaxCommand::ACCEPT:
      if (state_ == CallState::DIALING) {
        auto format = elements ? elements->U32(Ie::FORMAT) : std::nullopt;
        // An ACCEPT that names no readable format passes; only a different format ends the call.
        if (format && *format != FORMAT_SLINEAR) {
          // Hangup goes first because its End call sets end_reason_ to "hung up here"; the
          // specific reason has to overwrite that. The AUTHREQ, BUSY and CONGESTION cases keep the
          // same order.
          Hangup(now_ms_);
          end_reason_ = "the far end wants another voice format";
          return;
        }
        SetState(CallState::ACCEPTED, "ACCEPT");
      }
      return;
    case IaxCommand::AUTHREQ: {
      if (state_ != CallState::DIALING) return;
      auto methods = elements ? elements->U16(Ie::AUTHMETHODS) : std::nullopt;
      auto challenge = elements ? elements->String(Ie::CHALLENGE) : std::nullopt;
      // AUTHMETHODS is a set of bits: 0x0003 offers plaintext and MD5 and passes, 0x0001 offers
      // plaintext alone and does not.
      if (!methods || !(*methods & AUTH_MD5) || !challenge || settings_.secret.empty()) {
        Hangup(now_ms_);
        end_reason_ = settings_.secret.empty() ? "the far end asks for a secret and we have none"
                                               : "the far end asks for an authentication other than MD5";
        return;
      }
      Elements reply;
      reply.AddString(Ie::MD5_RESULT, Md5Result(*challenge, settings_.secret));
      Log("answering the far end's MD5 challenge");
      // The state stays DIALING, which the ACCEPT case needs when the far end agrees.
      SendIax(IaxCommand::AUTHREP, reply.Encode());
      return;
    }
    case IaxCommand::AUTHREP: {
      if (state_ != CallState::CHALLENGED) return;
      auto result = elements ? elements->String(Ie::MD5_RESULT) : std::nullopt;
      // The caller's result must equal the one computed here from the challenge sent in AUTHREQ
      // and the shared secret.
      if (!result || *result != Md5Result(challenge_, settings_.secret)) {
        Elements cause;
        cause.AddString(Ie::CAUSE, "Authentication failed");
        SendIax(IaxCommand::REJECT, cause.Encode());
        // End leaves pending_ alone, so Poll goes on resending the REJECT until it is acknowledged
        // or the tries run out.
        End("the caller failed the MD5 challenge");
        return;
      }
      Accept();
      return;
    }
    case IaxCommand::REJECT:
      End("rejected: " + (elements ? elements->String(Ie::CAUSE).value_or("") : std::string()));
      return;
    case IaxCommand::HANGUP:
      // The far end has left the call, so Poll must not go on resending earlier frames. The ACK
      // just queued is in outgoing_ and still goes out.
      pending_.clear();
      End("hung up there: " + (elements ? elements->String(Ie::CAUSE).value_or("") : std::string()));
      return;
    default:
      return;
  }
}

void Endpoint::HandleControl(const FullFrame& frame) {
  switch (static_cast<ControlCommand>(frame.subclass)) {
    case ControlCommand::RINGING:
      // Checking the state keeps a late RINGING from taking a call that is UP back to RINGING.
      if (placed_ && (state_ == CallState::ACCEPTED || state_ == CallState::DIALING))
        SetState(CallState::RINGING, "RINGING");
      return;
    case ControlCommand::ANSWER:
      // Only a call we placed can be answered from there; one that came in goes UP through Answer.
      // ANSWER counts even if no ACCEPT or RINGING came before it.
      if (placed_ && state_ != CallState::ENDED) SetState(CallState::UP, "ANSWER");
      return;
    case ControlCommand::BUSY:
      // BUSY does not close the call by itself, so a HANGUP is sent, unlike the HANGUP case below,
      // which sends only the ACK.
      Hangup(now_ms_);
      end_reason_ = "busy";
      return;
    case ControlCommand::CONGESTION:
      Hangup(now_ms_);
      end_reason_ = "congestion";
      return;
    case ControlCommand::HANGUP:
      pending_.clear();
      End("hung up there");
      return;
    default:
      return;
  }
}

}  // namespace qxfax::iax2
