#include "pages/tiff_pages.h"

#include <tiffio.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pages/fax_page_copy.h"
#include "qxfax/version.h"

namespace qxfax::pages {

namespace {

// libtiff's complaints go to the TIFF they belong to, never to standard
// error: faxboard reports a failure in one line of its own.
int KeepMessage(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  auto* message = static_cast<std::string*>(user_data);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  if (message->empty()) *message = std::string(module != nullptr ? module : "libtiff") + ": " + text;
  return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's options with both handlers set, for one TIFF. Neither copied
// nor moved: two would free the options twice.
struct Options {
  explicit Options(std::string& message) : options(TIFFOpenOptionsAlloc()) {
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepMessage, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  }
  ~Options() { TIFFOpenOptionsFree(options); }
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
  TIFFOpenOptions* options;
};

int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// The file a TiffWriter writes: the caller's descriptor, and the system's
// reason for the first write that failed, which libtiff's message lacks.
struct DiskFile {
  int fd = -1;
  int write_error = 0;
};

tmsize_t DiskRead(thandle_t handle, void* data, tmsize_t size) {
  auto* file = static_cast<DiskFile*>(handle);
  ssize_t n;
  do n = read(file->fd, data, static_cast<std::size_t>(size));
  while (n < 0 && errno == EINTR);
  // A failed read is told as one that got nothing: libtiff 4.5 takes -1 for
  // a count of bytes read and clears from one byte before its buffer.
  return n < 0 ? 0 : n;
}
tmsize_t DiskWrite(thandle_t handle, void* data, tmsize_t size) {
  auto* file = static_cast<DiskFile*>(handle);
  auto* bytes = static_cast<const uint8_t*>(data);
  tmsize_t done = 0;
  while (done < size) {
    ssize_t n = write(file->fd, bytes + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (file->write_error == 0) file->write_error = n < 0 ? errno : EIO;
      return -1;
    }
    done += n;
  }
  return done;
}
toff_t DiskSeek(thandle_t handle, toff_t offset, int whence) {
  off_t at = lseek(static_cast<DiskFile*>(handle)->fd, static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}
// The descriptor stays open: its owner syncs and closes it, and sees how.
int DiskClose(thandle_t) { return 0; }
toff_t DiskSize(thandle_t handle) {
  struct stat st {};
  return fstat(static_cast<DiskFile*>(handle)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

constexpr std::size_t TIFF_TIME_LENGTH = 19;

// Returns time as the DateTime tag has it; longer than TIFF_TIME_LENGTH for
// a year past 9999, empty for a time the system cannot put in local time.
std::string TiffTime(std::time_t time) {
  tm local{};
  if (localtime_r(&time, &local) == nullptr) return "";
  char text[64];
  if (std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) == 0) return "";
  return text;
}

}  // namespace

// Stays where it is made: libtiff holds the address of its file, and its
// options the address of its message.
struct TiffWriter::Handle {
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  std::string message;
  Options options{message};
  DiskFile file;
  TIFF* tif = nullptr;

  // Returns libtiff's complaint, or fallback, with the system's reason for
  // a write that failed.
  std::string Complaint(const std::string& fallback) const {
    std::string text = message.empty() ? fallback : message;
    if (file.write_error != 0) text += ": " + std::string(std::strerror(file.write_error));
    return text;
  }
};

TiffWriter::~TiffWriter() {
  if (handle_ && handle_->tif != nullptr) TIFFClose(handle_->tif);
}

std::unique_ptr<TiffWriter> TiffWriter::Open(int fd, const std::string& name, std::string& error) {
  std::unique_ptr<TiffWriter> writer(new TiffWriter);
  writer->handle_ = std::make_unique<Handle>();
  Handle& handle = *writer->handle_;
  handle.file.fd = fd;
  handle.tif = TIFFClientOpenExt(name.c_str(), "w", &handle.file, DiskRead, DiskWrite, DiskSeek,
                                 DiskClose, DiskSize, NoMap, NoUnmap,
                                 handle.options.options);
  if (handle.tif == nullptr) {
    error = handle.Complaint("libtiff cannot open " + name);
    return nullptr;
  }
  return writer;
}

bool TiffWriter::Append(std::span<const uint8_t> coded, unsigned rows, const PageTags& tags,
                        std::string& error) {
  TIFF* tif = handle_->tif;
  std::string time = TiffTime(tags.time);
  // A total of 0 is TIFF's "not known": pages sent as they are set.
  if (tags.page < 1 || tags.page > MAX_TIFF_PAGES || (tags.pages != 0 && tags.page > tags.pages) ||
      tags.pages > MAX_TIFF_PAGES) {
    error = "page " + std::to_string(tags.page) + " of " + std::to_string(tags.pages) +
            " does not fit a TIFF, which counts at most " + std::to_string(MAX_TIFF_PAGES);
    return false;
  }
  // "YYYY:MM:DD HH:MM:SS" exactly: a year past 9999 would not fit the tag.
  if (time.size() != TIFF_TIME_LENGTH) {
    error = "the time " + std::to_string(tags.time) + " is no TIFF DateTime";
    return false;
  }
  // How EncodePage codes a page.
  SetClassFCoding(tif, PAGE_DOTS, rows, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, DOTS_PER_INCH);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, RowsPerInch(tags.resolution));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_PAGENUMBER, tags.page - 1, tags.pages);
  TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "qxfax " QXFAX_VERSION);
  TIFFSetField(tif, TIFFTAG_DATETIME, time.c_str());
  if (!tags.sender.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, tags.sender.c_str());
  // The strip is EncodePage's, as libtiff would have coded it, handed over
  // as it is.
  bool ok = TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(coded.data()),
                              static_cast<tmsize_t>(coded.size())) >= 0 &&
            TIFFWriteDirectory(tif) == 1;
  if (!ok) {
    error = handle_->Complaint("libtiff cannot write page " + std::to_string(tags.page));
  }
  return ok;
}

bool TiffWriter::Close(std::string& error) {
  TIFF* tif = handle_->tif;
  handle_->tif = nullptr;
  // TIFFClose flushes what is left; a write that fails there shows in the
  // message only. The descriptor stays open for its owner.
  TIFFClose(tif);
  if (!handle_->message.empty() || handle_->file.write_error != 0) {
    error = handle_->Complaint("libtiff cannot finish the file");
    return false;
  }
  return true;
}

}  // namespace qxfax::pages
