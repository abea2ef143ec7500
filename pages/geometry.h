// Where everything stands on a fax page: the page's dots and lines at each
// resolution and paper size, and the text's columns and lines for a font.
//
// Every page is laid out in rows of fine resolution (196 lines per inch);
// a page at normal resolution (98) is the fine page with each two rows made
// one, so that glyphs keep their shape at half height.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pages/font.h"

namespace qxfax::pages {

enum class Resolution { FINE, NORMAL };
enum class Paper { A4, LETTER };

// The width of every Group 3 fax page: 1728 dots, 215 mm at 204 per inch.
constexpr unsigned PAGE_DOTS = 1728;
constexpr unsigned PAGE_BYTES = PAGE_DOTS / 8;
constexpr unsigned TEXT_COLUMNS = 80;

// Lines per inch: 204 dots across, 196 or 98 rows down.
constexpr double DOTS_PER_INCH = 204.0;
double RowsPerInch(Resolution resolution);

// Returns a page's length in rows of fine resolution: A4's 297 mm is 2287
// rows as fax machines count them, letter's 11 inches 2156.
unsigned FineRows(Paper paper);

// Returns "fine" or "normal", "A4" or "letter", for records and reports.
const char* Name(Resolution resolution);
const char* Name(Paper paper);

// faxboard's and faxrender's --resolution and --paper take the same names,
// from one table each: "fine" and "normal", "a4" and "letter".
// Returns the name an option takes for resolution or paper.
const char* OptionName(Resolution resolution);
const char* OptionName(Paper paper);
// Returns the names an option takes as its help lists them: "{fine,normal}",
// "{a4,letter}".
std::string ResolutionChoices();
std::string PaperChoices();
// Returns the resolution or paper name names, or nothing when it names
// none; error then says so as an option's check does: "superfine not in
// {fine,normal}".
std::optional<Resolution> ParseResolution(std::string_view name, std::string& error);
std::optional<Paper> ParsePaper(std::string_view name, std::string& error);

struct PageGeometry {
  Resolution resolution = Resolution::FINE;
  unsigned fine_rows = 0;   // the page's length at fine resolution
  unsigned rows = 0;        // its length at its own resolution
  unsigned scale = 1;       // each glyph dot as scale x scale fine dots
  unsigned cell_dots = 0;   // a column's width in dots
  unsigned cell_rows = 0;   // a line's height in fine rows
  unsigned text_left = 0;   // the first dot of column 0
  unsigned header_top = 0;  // the header line's first fine row
  unsigned header_left = 0; // the header line's first dot
  unsigned header_columns = 0;
  unsigned text_top = 0;    // line 0's first fine row
  unsigned lines = 0;       // text lines on a page

  // Returns the first dot of column and the first fine row of line.
  unsigned ColumnDot(unsigned column) const { return text_left + column * cell_dots; }
  unsigned LineRow(unsigned line) const { return text_top + line * cell_rows; }
};

// Returns the layout of a page for font: 80 columns centred between even
// margins, the header line on top, as many lines as fit below it.
PageGeometry MakeGeometry(const Font& font, Resolution resolution, Paper paper);

}  // namespace qxfax::pages
