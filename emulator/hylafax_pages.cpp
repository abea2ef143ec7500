#include "emulator/hylafax_pages.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "pages/fax_page_copy.h"

namespace qxfax::emulator {

namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's complaints about HylaFAX's own tags would go to standard
// error from the line's thread; what matters comes back as a failed read.
// The handlers are this file's own, not the process's, which other threads
// set pages with at the same time.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TiffFile OpenQuietly(const std::string& path, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TiffFile tiff(TIFFOpenExt(path.c_str(), mode, options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

}  // namespace

std::optional<std::vector<std::string>> SplitReceivedPages(const std::string& from,
                                                           const std::string& folder,
                                                           std::string& error) {
  std::vector<std::string> files;
  bool good = true;
  TiffFile in = OpenQuietly(from, "r");
  if (!in) {
    error = from + " is no TIFF libtiff can read";
    good = false;
  }
  for (unsigned index = 0; good; ++index) {
    if (index == MOST_RECEIVED_PAGES) {
      error = "more than " + std::to_string(MOST_RECEIVED_PAGES) + " pages";
      good = false;
      break;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/page-%03u.tif", index + 1);
    std::string to = folder + name;
    // The file came from a server, whatever the far end sent: each page
    // is checked, and filed in inches as the board's pages are.
    pages::FaxPageCopy how;
    how.page = "page " + std::to_string(index + 1);
    how.check_fax_page = true;
    how.in_inches = true;
    good = pages::CopyFaxPage(in.get(), to, how, error);
    if (good) files.push_back(to);
    if (!TIFFReadDirectory(in.get())) break;
  }
  if (!good) {
    for (const auto& file : files) unlink(file.c_str());
    return std::nullopt;
  }
  return files;
}

}  // namespace qxfax::emulator
