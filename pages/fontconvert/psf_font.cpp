#include "pages/fontconvert/psf_font.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/cp437.h"
#include "platform/linux/file_io.h"
#include "platform/linux/utf8.h"

namespace qxfax::tools {

namespace {

constexpr uint8_t PSF1_MAGIC[] = {0x36, 0x04};
constexpr uint8_t PSF1_MODE_512 = 0x01;
constexpr uint8_t PSF1_MODE_TABLE = 0x02;
constexpr uint16_t PSF1_SEQUENCE = 0xFFFE;
constexpr uint16_t PSF1_END = 0xFFFF;

constexpr uint8_t PSF2_MAGIC[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t PSF2_HEADER = 32;
constexpr uint32_t PSF2_HAS_TABLE = 0x01;
constexpr uint8_t PSF2_SEQUENCE = 0xFE;
constexpr uint8_t PSF2_END = 0xFF;

constexpr uint8_t GZIP_MAGIC[] = {0x1F, 0x8B};
// A console font of 512 glyphs of 32 x 64 dots is 128 KiB; more is no font.
constexpr std::size_t MOST_FONT_FILE = std::size_t{4} << 20;

// Console fonts draw a few of page 437's symbols under a neighbouring
// character: Terminus has the triangles U+25B6 and U+25C0, not the pointers
// U+25BA and U+25C4, and they look the same at this size.
struct LookAlike {
  char32_t wanted;
  char32_t instead;
};
constexpr LookAlike LookAlikes[] = {
    {0x25BA, 0x25B6},  // code 16, black right-pointing pointer
    {0x25C4, 0x25C0},  // code 17, black left-pointing pointer
};

uint32_t Long(std::span<const uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// Unpacks the gzip file in bytes, every member of it, in place. Returns
// false, with why in error, for one that is broken, cut short, or unpacks
// to more than MOST_FONT_FILE.
bool Gunzip(std::vector<uint8_t>& bytes, std::string& error) {
  z_stream z{};
  // 16: a gzip header and trailer around the deflate stream.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    error = "zlib cannot start";
    return false;
  }
  std::vector<uint8_t> out;
  uint8_t chunk[65536];
  z.next_in = bytes.data();
  z.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    int status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) {
      error = "it is cut short";
      break;
    }
    if (status != Z_OK && status != Z_STREAM_END) {
      error = z.msg != nullptr ? z.msg : "it is not gzip";
      break;
    }
    if (out.size() > MOST_FONT_FILE) {
      error = "it unpacks to more than " + std::to_string(MOST_FONT_FILE) + " bytes";
      break;
    }
    if (status == Z_STREAM_END) {
      // Another member, or the end: what follows that is no gzip header is
      // passed over, as gzread does.
      if (z.avail_in < 2 || z.next_in[0] != GZIP_MAGIC[0] || z.next_in[1] != GZIP_MAGIC[1]) break;
      inflateReset(&z);
    }
  }
  inflateEnd(&z);
  if (!error.empty()) return false;
  bytes = std::move(out);
  return true;
}

bool ParsePsf1(std::span<const uint8_t> bytes, PsfFont& font, std::string& error) {
  uint8_t mode = bytes[2];
  font.width = 8;
  font.height = bytes[3];
  std::size_t count = mode & PSF1_MODE_512 ? 512 : 256;
  std::size_t size = count * font.height;
  if (!(mode & PSF1_MODE_TABLE)) {
    error = "it has no Unicode table";
    return false;
  }
  if (bytes.size() < 4 + size) {
    error = "it is cut short in its glyphs";
    return false;
  }
  font.glyphs.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(size));
  std::size_t at = 4 + size;
  for (unsigned glyph = 0; glyph < count; ++glyph) {
    bool sequence = false;
    for (;;) {
      if (at + 2 > bytes.size()) {
        error = "its Unicode table is cut short";
        return false;
      }
      uint16_t entry = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
      at += 2;
      if (entry == PSF1_END) break;
      if (entry == PSF1_SEQUENCE) sequence = true;
      if (!sequence) font.unicode.emplace(entry, glyph);
    }
  }
  return true;
}

bool ParsePsf2(std::span<const uint8_t> bytes, PsfFont& font, std::string& error) {
  if (bytes.size() < PSF2_HEADER) {
    error = "its header is cut short";
    return false;
  }
  uint32_t header = Long(bytes, 8);
  uint32_t flags = Long(bytes, 12);
  uint32_t count = Long(bytes, 16);
  uint32_t glyph_bytes = Long(bytes, 20);
  font.height = Long(bytes, 24);
  font.width = Long(bytes, 28);
  if (!(flags & PSF2_HAS_TABLE)) {
    error = "it has no Unicode table";
    return false;
  }
  if (font.width == 0 || font.height == 0 || count == 0 ||
      glyph_bytes != font.height * ((font.width + 7) / 8) || header < PSF2_HEADER) {
    error = "its header does not add up";
    return false;
  }
  std::size_t size = std::size_t{count} * glyph_bytes;
  if (bytes.size() < header + size) {
    error = "it is cut short in its glyphs";
    return false;
  }
  font.glyphs.assign(bytes.begin() + header, bytes.begin() + static_cast<long>(header + size));
  std::size_t at = header + size;
  for (unsigned glyph = 0; glyph < count; ++glyph) {
    bool sequence = false;
    for (;;) {
      if (at >= bytes.size()) {
        error = "its Unicode table is cut short";
        return false;
      }
      if (bytes[at] == PSF2_END) {
        ++at;
        break;
      }
      if (bytes[at] == PSF2_SEQUENCE) {
        sequence = true;
        ++at;
        continue;
      }
      // A broken character, and U+0000, stand for no character.
      auto c = linux::DecodeUtf8(bytes, at);
      if (!sequence && c && *c != 0) font.unicode.emplace(*c, glyph);
    }
  }
  return true;
}

}  // namespace

std::span<const uint8_t> PsfFont::Glyph(unsigned index) const {
  std::size_t size = std::size_t{height} * ((width + 7) / 8);
  return std::span(glyphs).subspan(index * size, size);
}

std::optional<PsfFont> ParsePsf(std::span<const uint8_t> bytes, const std::string& name,
                                std::string& error) {
  PsfFont font;
  font.name = name;
  bool ok = false;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), PSF2_MAGIC, 4) == 0) {
    ok = ParsePsf2(bytes, font, error);
  } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), PSF1_MAGIC, 2) == 0) {
    ok = ParsePsf1(bytes, font, error);
  } else {
    error = "it is not a PSF font";
  }
  if (!ok) {
    error = name + ": " + error;
    return std::nullopt;
  }
  return font;
}

std::optional<std::vector<uint8_t>> ReadMaybeGzipped(const std::string& path, std::string& error) {
  linux::ReadRules rules;
  rules.most = MOST_FONT_FILE;
  auto bytes = linux::ReadFile(path, rules, error);
  if (!bytes) return std::nullopt;
  if (bytes->size() < 2 || (*bytes)[0] != GZIP_MAGIC[0] || (*bytes)[1] != GZIP_MAGIC[1]) {
    return bytes;
  }
  if (!Gunzip(*bytes, error)) {
    error = "cannot read " + path + ": " + error;
    return std::nullopt;
  }
  return bytes;
}

std::optional<pages::Font> BoardFontFromPsf(const std::vector<PsfFont>& fonts,
                                            std::vector<CodeSource>& sources, std::string& error) {
  if (fonts.empty()) {
    error = "no font given";
    return std::nullopt;
  }
  pages::Font font;
  font.width = fonts[0].width;
  font.height = fonts[0].height;
  font.count = pages::FONT_MAX_GLYPHS;
  for (const auto& other : fonts) {
    if (other.width != font.width || other.height != font.height) {
      error = other.name + " is " + std::to_string(other.width) + " x " +
              std::to_string(other.height) + ", not " + std::to_string(font.width) + " x " +
              std::to_string(font.height) + " as " + fonts[0].name;
      return std::nullopt;
    }
  }
  if (font.width > pages::FONT_MAX_WIDTH || font.height > pages::FONT_MAX_HEIGHT) {
    error = "glyphs of " + std::to_string(font.width) + " x " + std::to_string(font.height) +
            " are too large for a board font";
    return std::nullopt;
  }
  std::size_t glyph_size = std::size_t{font.height} * font.RowBytes();
  font.rows.assign(font.count * glyph_size, 0);

  // Returns whether psf draws c, at glyph, exactly as it draws another
  // character of page 437. Terminus's Uni2 maps the double and mixed box
  // lines onto its single ones (and the arrowheads onto the arrows): a
  // fallback shape for a font of one line weight, which would make ═ and ─
  // one glyph on the page. The same font under another name (FullGreek)
  // draws each of them.
  auto looks_like_another = [&](const PsfFont& psf, char32_t c, std::span<const uint8_t> glyph) {
    for (unsigned code = 0; code < font.count; ++code) {
      char32_t other = linux::Cp437Glyph(static_cast<uint8_t>(code));
      if (other == c) continue;
      auto it = psf.unicode.find(other);
      if (it == psf.unicode.end() || it->second * glyph_size >= psf.glyphs.size()) continue;
      auto theirs = psf.Glyph(it->second);
      if (std::equal(glyph.begin(), glyph.end(), theirs.begin(), theirs.end())) return true;
    }
    return false;
  };

  // Returns the glyph of c, and its font: from the first font that draws c
  // unlike every other character of page 437, else from the first that has
  // it at all. Each code whose character differs thus gets a glyph of its
  // own wherever one of the fonts has one, and the order of the fonts
  // decides the rest. Two characters every font draws alike (the blank and
  // the no-break space) stay alike.
  auto find = [&](char32_t c, const PsfFont*& from) -> std::optional<std::span<const uint8_t>> {
    std::optional<std::span<const uint8_t>> fallback;
    for (const auto& psf : fonts) {
      auto it = psf.unicode.find(c);
      if (it == psf.unicode.end() || it->second * glyph_size >= psf.glyphs.size()) continue;
      auto glyph = psf.Glyph(it->second);
      if (!looks_like_another(psf, c, glyph)) {
        from = &psf;
        return glyph;
      }
      if (!fallback) {
        from = &psf;
        fallback = glyph;
      }
    }
    return fallback;
  };

  for (unsigned code = 0; code < font.count; ++code) {
    char32_t wanted = linux::Cp437Glyph(static_cast<uint8_t>(code));
    char32_t used = wanted;
    const PsfFont* from = nullptr;
    auto glyph = find(wanted, from);
    for (const auto& alike : LookAlikes) {
      if (!glyph && alike.wanted == wanted) {
        used = alike.instead;
        glyph = find(used, from);
      }
    }
    if (glyph) {
      std::copy(glyph->begin(), glyph->end(), font.rows.begin() + static_cast<long>(code * glyph_size));
      if (used != wanted) sources.push_back({static_cast<uint8_t>(code), wanted, used, from->name});
    } else {
      pages::DrawStandIn(font, static_cast<uint8_t>(code));
      sources.push_back({static_cast<uint8_t>(code), wanted, 0, ""});
    }
  }
  return font;
}

}  // namespace qxfax::tools
