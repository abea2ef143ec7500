#include "t30/private/page_copy.h"

#include <tiffio.h>

#include <memory>

#include "pages/fax_page_copy.h"

namespace qxfax::t30 {
namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

}  // namespace

bool CopyTiffPage(const std::string& from, unsigned index, const std::string& to,
                  const std::string& sender, std::string& error) {
  TiffFile in(TIFFOpen(from.c_str(), "r"));
  if (!in || !TIFFSetDirectory(in.get(), static_cast<tdir_t>(index))) {
    error = "page " + std::to_string(index + 1) + " is not in " + from;
    return false;
  }
  // SpanDSP wrote the file from this call's own DCS: its size and
  // resolution go over as they are.
  pages::FaxPageCopy how;
  how.page = "page " + std::to_string(index + 1);
  how.sender = sender;
  return pages::CopyFaxPage(in.get(), to, how, error);
}

}  // namespace qxfax::t30
