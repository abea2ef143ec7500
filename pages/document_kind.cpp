#include "pages/document_kind.h"

#include <algorithm>
#include <string_view>

namespace qxfax::pages {

namespace {

using namespace std::string_view_literals;

struct Signature {
  std::string_view first;  // the bytes such a file begins with
  DocumentKind kind;
};

// The files a person might send straight from a viewer or a scanner,
// each by the bytes its format says it begins with.
constexpr Signature SIGNATURES[] = {
    {"%PDF-"sv, {"pdf", "a PDF file"}},
    {"%!PS"sv, {"postscript", "a PostScript file"}},
    {"II*\0"sv, {"tiff", "a TIFF image"}},
    {"MM\0*"sv, {"tiff", "a TIFF image"}},
    {"\x89PNG\r\n\x1a\n"sv, {"png", "a PNG image"}},
    {"\xFF\xD8\xFF"sv, {"jpeg", "a JPEG image"}},
};

static_assert(std::ranges::all_of(SIGNATURES, [](const Signature& s) {
  return s.first.size() <= MOST_SIGNATURE_BYTES;
}));

}  // namespace

std::optional<DocumentKind> LooksLike(std::span<const uint8_t> first) {
  for (const auto& signature : SIGNATURES) {
    if (first.size() >= signature.first.size() &&
        std::equal(signature.first.begin(), signature.first.end(), first.begin(),
                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; })) {
      return signature.kind;
    }
  }
  return std::nullopt;
}

}  // namespace qxfax::pages
