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

}  // namespace

double RowsPerInch(Resolution resolution) { return resolution == Resolution::FINE ? 196.0 : 98.0; }

unsigned FineRows(Paper paper) { return paper == Paper::A4 ? 2287 : 2156; }

const char* Name(Resolution resolution) { return resolution == Resolution::FINE ? "fine" : "normal"; }

const char* Name(Paper paper) { return paper == Paper::A4 ? "A4" : "letter"; }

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
