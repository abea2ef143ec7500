// qxfax-fontconvert: makes a board font from Linux console fonts, at build
// time. It writes the font in the board's format (faxfont.1), or as a C++
// source that holds those bytes (the built-in font of the fax pages).
//
//   qxfax-fontconvert [--source] OUT FONT.psf[.gz]...
//
// Each code of page 437 takes its glyph from the first font that draws the
// code's character apart from the page's other characters, else from the
// first that has it at all. Exit status 0, 1 when a font cannot be read or
// the output cannot be written, 2 for a bad command line.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pages/font.h"
#include "pages/fontconvert/psf_font.h"
#include "platform/linux/paths.h"

namespace {

using qxfax::tools::CodeSource;

using qxfax::linux::BaseName;

std::string Source(const std::vector<uint8_t>& bytes, const std::vector<std::string>& fonts) {
  std::string text = "// Made at build time by qxfax-fontconvert from";
  for (const auto& font : fonts) text += " " + BaseName(font);
  text += ".\n// Do not edit: the build writes it again.\n";
  text += "#include \"pages/builtin_font.h\"\n\nnamespace qxfax::pages {\n\n";
  text += "namespace {\n\nconstexpr uint8_t Bytes[" + std::to_string(bytes.size()) + "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char item[16];
    std::snprintf(item, sizeof item, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
    text += item;
  }
  text += "\n};\n\n}  // namespace\n\n";
  text += "std::span<const uint8_t> BuiltinFontBytes() { return Bytes; }\n\n";
  text += "}  // namespace qxfax::pages\n";
  return text;
}

// Writes text to path through a file beside it, so that a build stopped in
// the middle leaves no half font that looks finished.
bool WriteWhole(const std::string& path, const std::string& text) {
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string Character(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

// Run by the build alone, so its command line stays plain argv: CLI11 would
// double the time to the first font, which everything with pages waits for.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool source = !args.empty() && args.front() == "--source";
  if (source) args.erase(args.begin());
  if (args.size() < 2 || args.front().starts_with("-")) {
    std::fprintf(stderr, "usage: qxfax-fontconvert [--source] OUT FONT...\n"
                         "  a board font from Linux console fonts (PSF), the first font that draws\n"
                         "  a character apart from the others winning; --source writes a C++\n"
                         "  source holding it\n");
    return 2;
  }
  std::string out = args.front();
  std::vector<std::string> inputs(args.begin() + 1, args.end());

  std::vector<qxfax::tools::PsfFont> fonts;
  std::string error;
  for (const auto& path : inputs) {
    auto bytes = qxfax::tools::ReadMaybeGzipped(path, error);
    auto font = bytes ? qxfax::tools::ParsePsf(*bytes, BaseName(path), error) : std::nullopt;
    if (!font) {
      std::fprintf(stderr, "qxfax-fontconvert: %s\n", error.c_str());
      return 1;
    }
    fonts.push_back(std::move(*font));
  }
  std::vector<CodeSource> sources;
  auto font = qxfax::tools::BoardFontFromPsf(fonts, sources, error);
  if (!font) {
    std::fprintf(stderr, "qxfax-fontconvert: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes = qxfax::pages::FontBytes(*font);
  // What the board would refuse must not leave the build.
  if (!qxfax::pages::ParseFont(bytes, error)) {
    std::fprintf(stderr, "qxfax-fontconvert: the font made is no board font: %s\n", error.c_str());
    return 1;
  }
  std::string text = source ? Source(bytes, inputs) : std::string(bytes.begin(), bytes.end());
  if (!WriteWhole(out, text)) {
    std::fprintf(stderr, "qxfax-fontconvert: cannot write %s\n", out.c_str());
    return 1;
  }
  std::string notes;
  for (const auto& s : sources) {
    notes += " " + std::to_string(s.code) + "=" +
             (s.used == 0 ? "stand-in for " + Character(s.wanted)
                          : Character(s.used) + " for " + Character(s.wanted));
  }
  std::printf("%s: %u glyphs of %u x %u%s%s\n", BaseName(out).c_str(), font->count, font->width,
              font->height, notes.empty() ? "" : ";", notes.c_str());
  return 0;
}
