// What a document looks like by its first bytes. The board sets whatever a
// program sends as text, as a real board prints it; a PDF or an image sent
// that way comes out as pages of odd glyphs, and the report and the record
// say what it looked like, so that nobody wonders why.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qxfax::pages {

// How many first bytes LooksLike needs at most.
constexpr std::size_t MOST_SIGNATURE_BYTES = 8;

struct DocumentKind {
  std::string_view name;     // "pdf", for a record's field
  std::string_view looks;    // "a PDF file", for a report's words
};

// Returns the kind of file that begins with first, or nothing for one that
// looks like none of them (text, as it should be).
std::optional<DocumentKind> LooksLike(std::span<const uint8_t> first);

}  // namespace qxfax::pages
