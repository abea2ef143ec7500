#include "pages/render.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "pages/builtin_font.h"
#include "pages/document_kind.h"
#include "pages/layout.h"
#include "pages/page_image.h"
#include "pages/pipeline.h"
#include "pages/png_page.h"
#include "pages/text_input.h"
#include "pages/tiff_pages.h"
#include "platform/linux/file_io.h"

namespace qxfax::pages {

namespace {

constexpr uint8_t BLANK = ' ';

static_assert(MAX_PAGES_LIMIT <= MAX_TIFF_PAGES);

// What a reading of the document found beside its text.
struct Reading {
  FileId id;                          // which file it was
  std::optional<DocumentKind> looks;  // what its first bytes look like, if not text
  unsigned long long missing = 0;     // characters with no glyph (UTF-8 input)
};

// Feeds the whole file at path to layout, as input says its bytes are.
// Returns false, with why in error and the kind of failure in failure
// (NOT_A_FILE or INPUT), when it cannot be read.
bool ReadThrough(const RenderRequest& request, TextLayout& layout, LayoutSink& sink,
                 Reading& reading, RenderFailure& failure, std::string& error) {
  const TextInput input = request.input;
  failure = RenderFailure::INPUT;
  // The pages are counted before they are set: a pipe could not be read
  // the second time.
  linux::ReadRules rules;
  rules.follow_links = request.links != DocumentLinks::REFUSED;
  rules.regular_only = true;
  std::vector<uint8_t> codes;
  Utf8ToCp437 utf8;
  bool first = true;
  uint64_t left = request.prefix.value_or(UINT64_MAX);
  auto feed = [&](std::span<const uint8_t> piece) {
    // What was written after the prefix is for a later stretch.
    if (piece.size() > left) piece = piece.first(left);
    left -= piece.size();
    // The first piece holds the first bytes whole.
    if (first) reading.looks = LooksLike(piece);
    first = false;
    if (input == TextInput::UTF8) {
      codes.clear();
      utf8.Feed(piece, codes);
      layout.Feed(codes, sink);
    } else {
      layout.Feed(piece, sink);
    }
  };
  struct stat st {};
  if (!linux::ReadPieces(request.document, rules, feed, &st, error)) {
    // What was opened and is no regular file: no reading can go on.
    if (st.st_ino != 0 && !S_ISREG(st.st_mode)) failure = RenderFailure::NOT_A_FILE;
    return false;
  }
  reading.id = FileId{st.st_dev, st.st_ino};
  if (request.prefix && left > 0) {
    error = request.document + " is shorter than the " + std::to_string(*request.prefix) +
            " bytes it was to have";
    return false;
  }
  // A prefix ends in the middle of the text: a character cut there is
  // finished by the bytes still to come.
  if (input == TextInput::UTF8 && !request.prefix) {
    codes.clear();
    utf8.Finish(codes);
    layout.Feed(codes, sink);
    reading.missing = utf8.Missing();
  }
  failure = RenderFailure::NONE;
  return true;
}

class CountingSink final : public LayoutSink {
 public:
  void Glyph(unsigned, unsigned, uint8_t) override {}
  void PageBreak() override {}
};

// Collects each page's cells and hands the page on at its end.
class PageSink final : public LayoutSink {
 public:
  PageSink(unsigned cells, std::function<void(PageText)> done) : cells_(cells), done_(std::move(done)) {
    Start(1);
  }
  void Glyph(unsigned line, unsigned column, uint8_t code) override {
    page_.cells[line * TEXT_COLUMNS + column] = code;
  }
  void PageBreak() override {
    unsigned next = page_.number + 1;
    done_(std::move(page_));
    Start(next);
  }
  void End() { done_(std::move(page_)); }

 private:
  void Start(unsigned number) {
    page_.number = number;
    page_.cells.assign(cells_, PageText::EMPTY_CELL);
  }
  unsigned cells_;
  std::function<void(PageText)> done_;
  PageText page_;
};

// Draws one page: its header line and its cells.
void Draw(const PageText& text, const PageGeometry& g, const ScaledFont& font,
          const HeaderFields& header, unsigned total, PageImage& image) {
  image.Clear();
  std::vector<uint8_t> line = HeaderLine(header, text.number, total, g.header_columns);
  for (unsigned i = 0; i < line.size(); ++i) {
    // The header's blanks are no glyphs: a font may draw something for 32.
    if (line[i] != BLANK) font.Draw(image, g.header_top, g.header_left + i * g.cell_dots, line[i]);
  }
  for (unsigned line_number = 0; line_number < g.lines; ++line_number) {
    for (unsigned column = 0; column < TEXT_COLUMNS; ++column) {
      uint16_t cell = text.cells[line_number * TEXT_COLUMNS + column];
      if (cell == PageText::EMPTY_CELL) continue;
      font.Draw(image, g.LineRow(line_number), g.ColumnDot(column), static_cast<uint8_t>(cell));
    }
  }
  if (g.resolution == Resolution::NORMAL) image.HalveRows();
}

}  // namespace

std::string PngName(const std::string& stem, unsigned page) {
  return stem + "-" + std::to_string(page) + ".png";
}

namespace {

// Looks at every name the document's files will take, before any page is
// set: a name that cannot be written fails the document at once, and costs
// nothing that was there. Returns false, with why in error, for the first.
bool CheckNames(const RenderRequest& request, unsigned last, const FileId& document,
                std::string& error) {
  if (!request.tiff.empty() && request.tiff_fd < 0 &&
      !PlanOutput(request.tiff, request.mode, document, error)) {
    return false;
  }
  if (request.png_stem.empty()) return true;
  for (unsigned page = request.first_page; page <= last; ++page) {
    if (!PlanOutput(PngName(request.png_stem, page), request.mode, document, error)) return false;
  }
  return true;
}

}  // namespace

std::optional<RenderResult> RenderDocument(const RenderRequest& request, std::string& failure) {
  RenderProgress* progress = request.progress;
  RenderFailure ignored = RenderFailure::NONE;
  RenderFailure& why = progress != nullptr ? progress->failure : ignored;
  auto given_up = [progress] { return progress != nullptr && progress->give_up.load(); };
  const Font& font = request.font != nullptr ? *request.font : BuiltinFont();
  PageGeometry geometry = MakeGeometry(font, request.resolution, request.paper);

  CountingSink counter;
  TextLayout counting(geometry.lines, TEXT_COLUMNS);
  Reading reading;
  if (!ReadThrough(request, counting, counter, reading, why, failure)) return std::nullopt;
  const FileId& document = reading.id;
  const unsigned pages = counting.Pages();
  // The pages of this request: a prefix's last page may still fill.
  const unsigned first = std::max(request.first_page, 1u);
  const unsigned last = request.prefix ? pages - 1 : pages;
  const unsigned count = last >= first ? last - first + 1 : 0;
  const unsigned total = request.page_total ? pages : 0;
  // Checked before any file exists: a fax of a million form feeds would
  // otherwise fill the disk before anything noticed. Past MAX_PAGES_LIMIT
  // the TIFF's page numbers would wrap, whatever the caller allows.
  const unsigned limit = std::min(request.max_pages, MAX_PAGES_LIMIT);
  if (pages > limit) {
    failure = std::to_string(pages) + " pages; at most " + std::to_string(limit);
    why = RenderFailure::TOO_LONG;
    return std::nullopt;
  }
  // From here on a failure is the output's, but where the document itself
  // fails or is given up.
  RenderResult result;
  result.laid_out = pages;
  result.looks = reading.looks;
  result.missing_glyphs = reading.missing;
  if (count == 0 || (request.tiff.empty() && request.png_stem.empty())) {
    why = RenderFailure::NONE;
    result.pages = count;
    return result;
  }
  why = RenderFailure::OUTPUT;
  if (!CheckNames(request, last, document, failure)) return std::nullopt;
  if (progress != nullptr) progress->pages = count;

  OutputFile tiff_file;
  std::unique_ptr<TiffWriter> tiff;
  if (!request.tiff.empty()) {
    bool made = false;
    if (request.tiff_fd >= 0) {
      made = tiff_file.CreateThrough(request.tiff_fd, request.tiff, failure);
    } else if (auto target = PlanOutput(request.tiff, request.mode, document, failure)) {
      made = tiff_file.Create(*target, request.mode, failure);
    }
    if (!made) return std::nullopt;
    // libtiff writes through the descriptor; the file stays ours to sync,
    // close and place, or take away.
    tiff = TiffWriter::Open(tiff_file.Fd(), request.tiff, failure);
    if (!tiff) return std::nullopt;
  }

  ScaledFont scaled(font, geometry.scale);
  std::atomic<bool> failed = false;
  auto work = [&](const PageText& text, PageImage& image, PageResult& page) {
    if (failed || given_up()) return;
    Draw(text, geometry, scaled, request.header, total, image);
    page.rows = image.Rows();
    if (!request.png_stem.empty()) {
      auto target = PlanOutput(PngName(request.png_stem, text.number), request.mode, document,
                               page.error);
      if (!target || !page.png.Create(*target, request.mode, page.error) ||
          !WritePng(page.png.Fd(), image, request.resolution, page.error) ||
          !page.png.Written(page.error)) {
        return;
      }
    }
    if (tiff) page.coded = EncodePage(image);
  };

  // Each PNG is whole here, under its temporary name, and on its way to
  // the disk; they are waited for and take their names once the TIFF has.
  std::vector<OutputFile> pngs;
  std::string error;
  // Which side error is on: an output's, unless the document failed.
  RenderFailure side = RenderFailure::OUTPUT;
  auto deliver = [&](PageResult& page) {
    if (!page.png.Name().empty()) pngs.push_back(std::move(page.png));
    if (!error.empty()) return;
    if (given_up()) {
      error = "given up at a stop after " + std::to_string(page.number - first) + " of " +
              std::to_string(count) + " pages";
    } else if (!page.error.empty()) {
      error = page.error;
    } else if (tiff) {
      PageTags tags{request.resolution, page.number, total, request.header.time,
                    request.header.station_id};
      tiff->Append(page.coded, page.rows, tags, error);
    }
    if (!error.empty()) failed = true;
    if (error.empty() && progress != nullptr) ++progress->done;
  };

  {
    unsigned workers = request.workers.value_or(DefaultWorkers(count));
    PagePipeline pipeline(std::min(workers, count), geometry.fine_rows, request.background, work,
                          deliver, first);
    PageSink sink(geometry.lines * TEXT_COLUMNS, [&](PageText text) {
      // A document that grew between the two readings would outrun its
      // headers' "P.n/N".
      if (text.number > pages) {
        if (error.empty()) {
          error = request.document + " changed while its pages were set";
          side = RenderFailure::INPUT;
        }
        failed = true;
        return;
      }
      if (!failed && text.number >= first && text.number <= last) pipeline.Submit(std::move(text));
    });
    TextLayout layout(geometry.lines, TEXT_COLUMNS);
    std::string read_error;
    Reading again;
    RenderFailure read_failure = RenderFailure::NONE;
    if (!ReadThrough(request, layout, sink, again, read_failure, read_error)) {
      if (error.empty()) {
        error = read_error;
        side = read_failure;
      }
      failed = true;
    }
    if (!failed) sink.End();
    pipeline.Finish();
    if (error.empty() && layout.Pages() != pages) {
      error = request.document + " changed while its pages were set";
      side = RenderFailure::INPUT;
    }
  }

  if (error.empty() && tiff) tiff->Close(error);
  if (error.empty() && tiff) tiff_file.Commit(error);
  for (auto& png : pngs) {
    if (error.empty()) png.Commit(error);
  }
  if (!error.empty()) {
    tiff.reset();
    // What took a name that was there before cannot be taken back; what
    // took a new one is taken away, with every temporary file.
    tiff_file.Discard();
    for (auto& png : pngs) png.Discard();
    failure = error;
    why = given_up() ? RenderFailure::GIVEN_UP : side;
    return std::nullopt;
  }
  why = RenderFailure::NONE;
  if (tiff) result.files.push_back(request.tiff);
  for (const auto& png : pngs) result.files.push_back(png.Name());
  result.pages = count;
  return result;
}

}  // namespace qxfax::pages
