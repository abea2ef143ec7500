/*
 * Builds and reads the id, length, data triples in a frame's payload. The typed Add methods turn
 * values into bytes and go through Add, and Encode writes them out in the order added.
 * DecodeElements does the reverse, and the typed readers then look elements up through Find.
 */
#include "iax2/elements.h"

#include <algorithm>

namespace qxfax::iax2 {

Elements& Elements::Add(Ie id, std::span<const uint8_t> data) {
  // Encode writes the size as one byte: 300 bytes left uncut would be announced as 44 and the
  // reader would lose its place.
  auto kept = data.first(std::min(data.size(), MAX_ELEMENT_BYTES));
  elements_.push_back({static_cast<uint8_t>(id), {kept.begin(), kept.end()}});
  return *this;
}

Elements& Elements::AddString(Ie id, const std::string& text) {
  return Add(id, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

Elements& Elements::AddU8(Ie id, uint8_t value) { return Add(id, std::span(&value, 1)); }

Elements& Elements::AddU16(Ie id, uint16_t value) {
  uint8_t bytes[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return Add(id, bytes);
}

Elements& Elements::AddU32(Ie id, uint32_t value) {
  uint8_t bytes[] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                     static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return Add(id, bytes);
}

const std::vector<uint8_t>* Elements::Find(Ie id) const {
  // With duplicates the first wins. The pointer returned leads into elements_, so a later Add may
  // invalidate it.
  for (const auto& element : elements_)
    if (element.id == static_cast<uint8_t>(id)) return &element.data;
  return nullptr;
}

std::optional<std::string> Elements::String(Ie id) const {
  const auto* data = Find(id);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

namespace {

std::optional<uint32_t> Number(const std::vector<uint8_t>* data, std::size_t bytes) {
  // The length must match exactly: a FORMAT sent in two bytes reads as absent through U32.
  if (!data || data->size() != bytes) return std::nullopt;
  uint32_t value = 0;
  // Most significant byte first: 01 02 becomes 0x0102. Callers ask for at most four bytes, so
  // nothing is shifted out.
  for (uint8_t byte : *data) value = value << 8 | byte;
  return value;
}

}  // namespace

std::optional<uint8_t> Elements::U8(Ie id) const {
  auto value = Number(Find(id), 1);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

std::optional<uint16_t> Elements::U16(Ie id) const {
  auto value = Number(Find(id), 2);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

std::optional<uint32_t> Elements::U32(Ie id) const { return Number(Find(id), 4); }

std::vector<uint8_t> Elements::Encode() const {
  std::vector<uint8_t> out;
  for (const auto& element : elements_) {
    out.push_back(element.id);
    out.push_back(static_cast<uint8_t>(element.data.size()));
    out.insert(out.end(), element.data.begin(), element.data.end());
  }
  return out;
}

std::optional<Elements> DecodeElements(std::span<const uint8_t> payload) {
  Elements elements;
  std::size_t at = 0;
  while (at < payload.size()) {
    if (payload.size() - at < 2) return std::nullopt;
    std::size_t length = payload[at + 1];
    // The check above guarantees two bytes here, so the subtraction cannot wrap. A payload of 01
    // 03 35 35 claims three bytes, has two, and is refused whole.
    if (payload.size() - at - 2 < length) return std::nullopt;
    elements.Add(static_cast<Ie>(payload[at]), payload.subspan(at + 2, length));
    // The header's two bytes move the loop on even when the data is empty.
    at += 2 + length;
  }
  return elements;
}

}  // namespace qxfax::iax2
