// A document set as fax pages: the text laid out in the font, the header
// line on every page, and the pages written as one TIFF and a PNG each.
//
// The document is read twice, once to count its pages (every header says
// "P.n/N") and once to set them; only a few pages are held at any time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emulator/pages/font.h"
#include "emulator/pages/geometry.h"
#include "emulator/pages/header_line.h"
#include "emulator/pages/output_files.h"

namespace qxfax::pages {

struct RenderRequest {
  std::string document;        // the text to set, a file
  const Font* font = nullptr;  // nullptr: the built-in font
  HeaderFields header;
  Resolution resolution = Resolution::FINE;
  Paper paper = Paper::A4;
  std::string tiff;            // the TIFF to write; empty: none
  std::string png_stem;        // page n as "<png_stem>-n.png"; empty: none
  OutputMode mode = OutputMode::REPLACE;
  std::optional<unsigned> workers;  // nothing: DefaultWorkers; 0: all on this thread
  bool background = false;     // the workers yield to everything else
};

// What a document made.
struct RenderResult {
  unsigned pages = 0;
  std::vector<std::string> files;  // what was written, the TIFF first
};

// Sets the document as the request says. Returns what it made, or nothing
// when it failed: then nothing it wrote is left behind, and error says why.
std::optional<RenderResult> RenderDocument(const RenderRequest& request, std::string& error);

// Returns the name of page n's PNG for stem.
std::string PngName(const std::string& stem, unsigned page);

}  // namespace qxfax::pages
