// faxrender: sets a text file as fax pages, as faxboard sets the faxes it
// sends, without a board: a TIFF Class F of every page and, on request, a
// PNG of each.
//
//   faxrender [--font FILE] [--header TEXT] [--resolution fine|normal]
//             [--paper a4|letter] [--png DIR] [--max-pages N]
//             [--input cp437|utf-8] DOC OUT.tif
//
// OUT.tif "-" is standard output. Exit status 0, 1 when the pages cannot be
// set or written, 2 for a bad command line.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "board/mailbox.h"
#include "pages/font.h"
#include "pages/font_file.h"
#include "pages/render.h"
#include "platform/linux/cp437.h"
#include "platform/linux/paths.h"
#include "qxfax/version.h"
#include "tools/command_line.h"

namespace {

using namespace qxfax;

constexpr const char* VERSION = "faxrender (qxfax) " QXFAX_VERSION;
constexpr int BAD_COMMAND_LINE = 2;
constexpr int FAILED = 1;
constexpr const char* STANDARD_OUTPUT = "-";
// 9999-12-31 23:59:59 UTC: the last second whose year has the four digits
// of a TIFF DateTime.
constexpr long long LAST_FOUR_DIGIT_SECOND = 253402300799;

const std::map<std::string, pages::TextInput> Inputs = {
    {"cp437", pages::TextInput::CP437}, {"utf-8", pages::TextInput::UTF8}};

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

// Reads the font file at path. Returns it, or nothing with why in error.
std::optional<pages::Font> ReadFont(const std::string& path, std::string& error) {
  pages::FontFileFault fault;
  auto font = pages::ReadFontFile(path, true, fault, error);
  if (!font && fault == pages::FontFileFault::NOT_A_FONT) {
    error = path + " is not a board font: " + error;
  }
  return font;
}

// The time the header shows: now, or SOURCE_DATE_EPOCH for output that is
// the same on every run. Returns nothing for a SOURCE_DATE_EPOCH that is not
// digits alone, or is past the year 9999.
std::optional<std::time_t> HeaderClock() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed == nullptr || *fixed == '\0') return std::time(nullptr);
  long long seconds = 0;
  for (const char* at = fixed; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return std::nullopt;
    seconds = seconds * 10 + (*at - '0');
    if (seconds > LAST_FOUR_DIGIT_SECOND) return std::nullopt;
  }
  return static_cast<std::time_t>(seconds);
}

// Returns whether path names the file standard output is.
bool IsStandardOutput(const std::string& path) {
  struct stat out {}, named {};
  return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &named) == 0 &&
         out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

// OUT.tif's name without its folder and its .tif or .tiff.
std::string Stem(const std::string& path) {
  std::string name = linux::BaseName(path);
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
  qxfax::tools::UseWrappedHelp(app);
  app.set_version_flag("--version", VERSION);
  std::string font_path;
  std::string header;
  std::string resolution = pages::OptionName(pages::RenderRequest{}.resolution);
  std::string paper = pages::OptionName(pages::RenderRequest{}.paper);
  std::string input = "cp437";
  std::string png_dir;
  std::string document;
  std::string out;
  unsigned max_pages = pages::DEFAULT_MAX_PAGES;
  app.add_option("--font", font_path, "a font in the board's format (default: the built-in one)")
      ->check(CLI::ExistingFile);
  app.add_option("--header", header, "the header line's text, as a program gives it the board");
  app.add_option("--resolution", resolution, "fine (196 lines per inch) or normal (98)")
      ->check(qxfax::tools::NameCheck(pages::ParseResolution, pages::ResolutionChoices()))
      ->capture_default_str();
  app.add_option("--paper", paper, "a4 or letter")
      ->check(qxfax::tools::NameCheck(pages::ParsePaper, pages::PaperChoices()))
      ->capture_default_str();
  app.add_option("--png", png_dir, "also write each page as DIR/OUT-n.png")
      ->check(CLI::ExistingDirectory);
  app.add_option("--max-pages", max_pages,
                 "refuse a document of more pages than N, before any file is written")
      ->check(CLI::Range(1u, pages::MAX_PAGES_LIMIT))
      ->capture_default_str()
      ->type_name("N");
  app.add_option("--input", input,
                 "what DOC's bytes are: cp437, as the programs send, or utf-8 (a character "
                 "without a glyph in code page 437 shows as a black square)")
      ->check(CLI::IsMember(Names(Inputs)))
      ->capture_default_str();
  app.add_option("DOC", document, "the text to set (code page 437, CR LF or LF lines, FF pages)")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("OUT.tif", out, "the TIFF to write; - for standard output")->required();
  if (auto status = qxfax::tools::ParseOrExit(app, argc, argv, "faxrender", BAD_COMMAND_LINE)) {
    return *status;
  }

  const bool to_standard_output = out == STANDARD_OUTPUT;
  if (to_standard_output && !png_dir.empty()) {
    return Refuse("--png: the PNGs are named after OUT.tif, and \"-\" gives them no name");
  }

  pages::RenderRequest request;
  request.document = document;
  request.tiff = to_standard_output ? "standard output" : out;
  if (to_standard_output) request.tiff_fd = STDOUT_FILENO;
  // Both names passed their checks.
  std::string unused;
  request.resolution = *pages::ParseResolution(resolution, unused);
  request.paper = *pages::ParsePaper(paper, unused);
  request.input = Inputs.at(input);
  request.max_pages = max_pages;
  pages::RenderProgress progress;
  request.progress = &progress;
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
    // The document is read twice, to count its pages and to set them: one
    // that is no file is a mistake on the command line.
    if (progress.failure == pages::RenderFailure::NOT_A_FILE) {
      return Refuse("DOC: " + document + " is not a regular file; it is read twice");
    }
    if (progress.failure == pages::RenderFailure::TOO_LONG) error = document + " is " + error;
    std::fprintf(stderr, "faxrender: %s\n", error.c_str());
    return FAILED;
  }
  // Standard output that took the TIFF takes no words after it.
  FILE* said = to_standard_output || IsStandardOutput(out) ? stderr : stdout;
  std::fprintf(said, "%u page%s in %s", result->pages, result->pages == 1 ? "" : "s",
               request.tiff.c_str());
  if (!png_dir.empty()) {
    // One page has one PNG, not a range from it to itself.
    std::string pngs = pages::PngName(Stem(out), 1);
    if (result->pages > 1) pngs += " to " + pages::PngName(Stem(out), result->pages);
    std::fprintf(said, ", and %s in %s", pngs.c_str(), png_dir.c_str());
  }
  std::fprintf(said, "\n");
  // Set all the same, as faxboard sets what a program sends; but said, so
  // that pages of odd glyphs are no surprise.
  if (result->looks) {
    std::fprintf(stderr, "faxrender: %s looks like %.*s; set as text, as sent\n", document.c_str(),
                 static_cast<int>(result->looks->looks.size()), result->looks->looks.data());
  }
  if (result->missing_glyphs > 0) {
    unsigned long long n = result->missing_glyphs;
    std::fprintf(stderr, "faxrender: %llu character%s no glyph in code page 437; shown as \u25a0\n",
                 n, n == 1 ? " has" : "s have");
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "faxrender: cannot write standard output: %s\n", std::strerror(errno));
    return FAILED;
  }
  return 0;
}
