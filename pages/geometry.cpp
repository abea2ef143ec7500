#include "pages/geometry.h"

#include <algorithm>

namespace qxfax::pages {

namespace {

// Above the header line about 4 mm, as fax machines leave it; below the
// last line at least 8 mm, where a receiving machine may cut the page.
constexpr unsigned TOP_MARGIN_ROWS = 32;
constexpr unsigned BOTTOM_MARGIN_ROWS = 64;
// The header line runs nearly across the page, 8 mm from either edge.
constexpr unsigned HEADER_MARGIN_DOTS = 64;

template <typename Value>
struct NamedValue {
  const char* name;
  Value value;
};

// In the order the options' help lists them.
constexpr NamedValue<Resolution> RESOLUTION_NAMES[] = {{"fine", Resolution::FINE},
                                                       {"normal", Resolution::NORMAL}};
constexpr NamedValue<Paper> PAPER_NAMES[] = {{"a4", Paper::A4}, {"letter", Paper::LETTER}};

// Returns the name of value in table; every value has a row.
template <typename Value, std::size_t N>
const char* NameIn(const NamedValue<Value> (&table)[N], Value value) {
  for (const auto& row : table) {
    if (row.value == value) return row.name;
  }
  return "?";
}

// Returns table's names between braces, by commas, as CLI11 lists a set.
template <typename Value, std::size_t N>
std::string ChoicesIn(const NamedValue<Value> (&table)[N]) {
  std::string text = "{";
  for (const auto& row : table) text += (text.size() > 1 ? "," : "") + std::string(row.name);
  return text + "}";
}

// Returns the value of name in table, or nothing with error set.
template <typename Value, std::size_t N>
std::optional<Value> ParseIn(const NamedValue<Value> (&table)[N], std::string_view name,
                             std::string& error) {
  for (const auto& row : table) {
    if (name == row.name) return row.value;
  }
  error = std::string(name) + " not in " + ChoicesIn(table);
  return std::nullopt;
}

}  // namespace

double RowsPerInch(Resolution resolution) { return resolution == Resolution::FINE ? 196.0 : 98.0; }

unsigned FineRows(Paper paper) { return paper == Paper::A4 ? 2287 : 2156; }

// Records and reports say the resolution as the option names it.
const char* Name(Resolution resolution) { return OptionName(resolution); }

const char* Name(Paper paper) { return paper == Paper::A4 ? "A4" : "letter"; }

const char* OptionName(Resolution resolution) { return NameIn(RESOLUTION_NAMES, resolution); }

const char* OptionName(Paper paper) { return NameIn(PAPER_NAMES, paper); }

std::string ResolutionChoices() { return ChoicesIn(RESOLUTION_NAMES); }

std::string PaperChoices() { return ChoicesIn(PAPER_NAMES); }

std::optional<Resolution> ParseResolution(std::string_view name, std::string& error) {
  return ParseIn(RESOLUTION_NAMES, name, error);
}

std::optional<Paper> ParsePaper(std::string_view name, std::string& error) {
  return ParseIn(PAPER_NAMES, name, error);
}

PageGeometry MakeGeometry(const Font& font, Resolution resolution, Paper paper) {
  PageGeometry g;
  g.resolution = resolution;
  g.fine_rows = FineRows(paper);
  g.rows = resolution == Resolution::FINE ? g.fine_rows : g.fine_rows / 2;
  // A small font grows by whole dots, the same across and down (204 x 196
  // is near enough square), as far as 80 columns and a 64-row line allow.
  g.scale = std::max(1u, std::min(FONT_MAX_WIDTH / font.width, FONT_MAX_HEIGHT / font.height));
  g.cell_dots = font.width * g.scale;
  g.cell_rows = font.height * g.scale;
  g.text_left = (PAGE_DOTS - TEXT_COLUMNS * g.cell_dots) / 2;
  g.header_top = TOP_MARGIN_ROWS;
  g.header_left = HEADER_MARGIN_DOTS;
  g.header_columns = (PAGE_DOTS - 2 * HEADER_MARGIN_DOTS) / g.cell_dots;
  // The header line, then one blank line, then the text.
  g.text_top = g.header_top + 2 * g.cell_rows;
  g.lines = (g.fine_rows - g.text_top - BOTTOM_MARGIN_ROWS) / g.cell_rows;
  return g;
}

}  // namespace qxfax::pages
