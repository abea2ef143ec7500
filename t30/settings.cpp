/*
 * Decides whether settings can make a call, and names modems, codings and resolutions for a
 * reader. CheckSettings stops at the first rule broken and writes error only then, so the code
 * that starts a call can rely on what passed.
 */
#include "t30/settings.h"

namespace qxfax::t30 {

bool CheckSettings(const CallSettings& settings, std::string& error) {
  if (settings.ident.size() > MAX_IDENT_LENGTH) {
    error = "the station identifier has " + std::to_string(settings.ident.size()) +
            " characters; T.30 carries at most 20";
    return false;
  }
  // Where char is signed, a byte such as 0xE9 is negative and fails the first test; where it is
  // unsigned, it fails the second.
  for (char c : settings.ident) {
    // TSI and CSI travel as printable ASCII; anything else would reach the
    // far end's display as it is.
    if (c < 0x20 || c > 0x7E) {
      error = "the station identifier may hold only printable ASCII";
      return false;
    }
  }
  const Modems& m = settings.modems;
  if (!m.v27ter && !m.v29 && !m.v17) {
    error = "no modem is offered";
    return false;
  }
  const Compressions& c = settings.compressions;
  // T.6 counts only with ECM: t6 alone with ecm false is refused.
  if (!c.t4_1d && !c.t4_2d && !(c.t6 && settings.ecm)) {
    error = "no compression is offered (T.6 needs ECM)";
    return false;
  }
  // With 0, Session::Count would end the call the first time it ran.
  if (settings.max_call_seconds == 0) {
    error = "the longest call is 0 seconds";
    return false;
  }
  if (settings.t38_redundancy == 0) {
    error = "T.38 packets must go out at least once";
    return false;
  }
  // Session::Attach takes the first document without looking, so a feed alone is not enough.
  if (settings.role == Role::CALLER && settings.documents.empty()) {
    error = "a caller needs a document to send";
    return false;
  }
  if (settings.role == Role::ANSWERER && settings.receive_folder.empty()) {
    error = "an answerer needs a folder for the pages it receives";
    return false;
  }
  return true;
}

const char* ModemName(Modem modem) {
  switch (modem) {
    case Modem::V27TER: return "V.27ter";
    case Modem::V29: return "V.29";
    case Modem::V17: return "V.17";
    // NONE leaves the switch for the shared return, which also serves a value outside the enum.
    case Modem::NONE: break;
  }
  return "none";
}

const char* CompressionName(Compression compression) {
  switch (compression) {
    case Compression::T4_1D: return "T.4 1-D";
    case Compression::T4_2D: return "T.4 2-D";
    case Compression::T6: return "T.6";
    case Compression::NONE: break;
  }
  return "none";
}

const char* ResolutionName(Resolution resolution) {
  switch (resolution) {
    case Resolution::STANDARD: return "standard";
    case Resolution::FINE: return "fine";
    case Resolution::OTHER: return "other";
    case Resolution::NONE: break;
  }
  return "none";
}

}  // namespace qxfax::t30
