#include "t30/private/dcs_check.h"

namespace qxfax::t30 {
namespace {

// Returns whether DCS bit number (T.30 counts from 1) is set; false when
// fif is too short to hold it.
bool Bit(std::span<const uint8_t> fif, unsigned number) {
  unsigned index = (number - 1) / 8;
  return index < fif.size() && (fif[index] >> ((number - 1) % 8) & 1);
}

// One thing a DCS can ask for: the bit that asks for it, and whether the
// answerer offered it, given the rest of the DCS.
struct Rule {
  unsigned bit;
  const char* what;
  bool (*offered)(std::span<const uint8_t> fif, const CallSettings& settings);
};

constexpr unsigned FINE = 15;
constexpr unsigned T4_2D = 16;
constexpr unsigned WIDTH_LOW = 17;   // with 18: 0 0 is 215 mm, 1 1 no width at all
constexpr unsigned WIDTH_HIGH = 18;
constexpr unsigned UNCOMPRESSED = 26;
constexpr unsigned ECM = 27;
constexpr unsigned T6 = 31;

// Our DIS offers 215 mm only, and never uncompressed mode; T.6 goes only
// under ECM.
constexpr Rule RULES[] = {
    {WIDTH_LOW, "a page width other than 215 mm", [](auto, const auto&) { return false; }},
    {WIDTH_HIGH, "a page width other than 215 mm", [](auto, const auto&) { return false; }},
    {FINE, "fine resolution", [](auto, const CallSettings& s) { return s.fine; }},
    {T4_2D, "T.4 2-D", [](auto, const CallSettings& s) { return s.compressions.t4_2d; }},
    {UNCOMPRESSED, "uncompressed mode", [](auto, const auto&) { return false; }},
    {ECM, "error correction", [](auto, const CallSettings& s) { return s.ecm; }},
    {T6, "T.6", [](auto, const CallSettings& s) { return s.compressions.t6; }},
    {T6, "T.6 without error correction",
     [](std::span<const uint8_t> fif, const CallSettings&) { return Bit(fif, ECM); }},
};

}  // namespace

const char* DcsNotOffered(std::span<const uint8_t> fif, const CallSettings& settings) {
  for (const Rule& rule : RULES) {
    if (Bit(fif, rule.bit) && !rule.offered(fif, settings)) return rule.what;
  }
  return nullptr;
}

}  // namespace qxfax::t30
