// faxrender: sets a text file as fax pages, as faxboard sets the faxes it
// sends, without a board: a TIFF Class F of every page and, on request, a
// PNG of each.
//
//   faxrender [--font FILE] [--header TEXT] [--resolution fine|normal]
//             [--paper a4|letter] [--png DIR] DOC OUT.tif
//
// Exit status 0, 1 when the pages cannot be set or written, 2 for a bad
// command line.
#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "board/mailbox.h"
#include "emulator/pages/font.h"
#include "emulator/pages/render.h"
#include "platform/linux/cp437.h"
#include "qxfax/version.h"

namespace {

using namespace qxfax;

constexpr const char* VERSION = "faxrender (qxfax) " QXFAX_VERSION;
constexpr int BAD_COMMAND_LINE = 2;
constexpr int FAILED = 1;

const std::map<std::string, pages::Resolution> Resolutions = {
    {"fine", pages::Resolution::FINE}, {"normal", pages::Resolution::NORMAL}};
const std::map<std::string, pages::Paper> Papers = {
    {"a4", pages::Paper::A4}, {"letter", pages::Paper::LETTER}};

template <typename Map>
std::vector<std::string> Names(const Map& map) {
  std::vector<std::string> names;
  for (const auto& [name, value] : map) names.push_back(name);
  return names;
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "faxrender: %s\nRun with --help for more information.\n", why.c_str());
  return BAD_COMMAND_LINE;
}

// Reads a font file; a board font is small, so anything longer than the
// largest one is no board font and is not read whole.
std::optional<pages::Font> ReadFont(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::size_t most = pages::FontFileLength(pages::FONT_MAX_WIDTH, pages::FONT_MAX_HEIGHT,
                                           pages::FONT_MAX_GLYPHS);
  std::vector<uint8_t> bytes(most + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  auto font = pages::ParseFont(bytes, error);
  if (!font) error = path + " is not a board font: " + error;
  return font;
}

// The time the header shows: now, or SOURCE_DATE_EPOCH for output that is
// the same on every run. Returns nothing for a SOURCE_DATE_EPOCH that is no
// count of seconds.
std::optional<std::time_t> HeaderClock() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed == nullptr || *fixed == '\0') return std::time(nullptr);
  char* end = nullptr;
  errno = 0;
  long long seconds = std::strtoll(fixed, &end, 10);
  if (*end != '\0' || errno != 0 || seconds < 0) return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

// OUT.tif's name without its folder and its .tif or .tiff.
std::string Stem(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  for (const char* ending : {".tif", ".tiff", ".TIF", ".TIFF"}) {
    std::string e = ending;
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
      return name.substr(0, name.size() - e.size());
    }
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"faxrender: sets a text file of code page 437 as fax pages, as faxboard sets "
               "the faxes it sends: a TIFF Class F of every page, and a PNG of each on request.",
               "faxrender"};
  app.set_version_flag("--version", VERSION);
  std::string font_path;
  std::string header;
  std::string resolution = "fine";
  std::string paper = "a4";
  std::string png_dir;
  std::string document;
  std::string out;
  app.add_option("--font", font_path, "a font in the board's format (default: the built-in one)")
      ->check(CLI::ExistingFile);
  app.add_option("--header", header, "the header line's text, as a program gives it the board");
  app.add_option("--resolution", resolution, "fine (196 lines per inch) or normal (98)")
      ->check(CLI::IsMember(Names(Resolutions)))
      ->capture_default_str();
  app.add_option("--paper", paper, "a4 or letter")
      ->check(CLI::IsMember(Names(Papers)))
      ->capture_default_str();
  app.add_option("--png", png_dir, "also write each page as DIR/OUT-n.png")
      ->check(CLI::ExistingDirectory);
  app.add_option("DOC", document, "the text to set (code page 437, CR LF or LF lines, FF pages)")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("OUT.tif", out, "the TIFF to write")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("%s\n", VERSION);
    return 0;
  } catch (const CLI::ParseError& e) {
    return Refuse(e.what());
  }

  // The document is read twice, to count its pages and to set them.
  struct stat st {};
  if (stat(document.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Refuse("DOC: " + document + " is not a regular file; it is read twice");
  }

  pages::RenderRequest request;
  request.document = document;
  request.tiff = out;
  request.resolution = Resolutions.at(resolution);
  request.paper = Papers.at(paper);
  if (!png_dir.empty()) request.png_stem = png_dir + "/" + Stem(out);

  std::optional<pages::Font> font;
  if (!font_path.empty()) {
    std::string error;
    font = ReadFont(font_path, error);
    if (!font) return Refuse("--font: " + error);
    request.font = &*font;
  }
  std::size_t bad_at = 0;
  auto codes = linux::Cp437FromUtf8(header, bad_at);
  if (!codes) {
    return Refuse("--header: the character at byte " + std::to_string(bad_at + 1) +
                  " has no glyph in code page 437");
  }
  if (codes->size() > board::TEXT_AREA_LENGTH) {
    return Refuse("--header: at most " + std::to_string(board::TEXT_AREA_LENGTH) +
                  " characters, as the board takes them, not " + std::to_string(codes->size()));
  }
  request.header.text.assign(codes->begin(), codes->end());
  auto now = HeaderClock();
  if (!now) return Refuse("SOURCE_DATE_EPOCH is not a count of seconds since 1970");
  request.header.time = *now;

  std::string error;
  std::optional<pages::RenderResult> result = pages::RenderDocument(request, error);
  if (!result) {
    std::fprintf(stderr, "faxrender: %s\n", error.c_str());
    return FAILED;
  }
  std::printf("%u page%s in %s", result->pages, result->pages == 1 ? "" : "s", out.c_str());
  if (!png_dir.empty()) {
    std::printf(", and %s to %s", pages::PngName(Stem(out), 1).c_str(),
                pages::PngName(Stem(out), result->pages).c_str());
    std::printf(" in %s", png_dir.c_str());
  }
  std::printf("\n");
  return 0;
}
