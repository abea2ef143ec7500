/*
 * Writes each document and screen the resident copy holds to a file of its own, and a text record
 * that describes them. WriteReceived drives it all and keeps the record open throughout; its text
 * gathers in a small buffer and reaches the file only at a Flush, so each Describe function ends
 * with one. A failed write is counted, and the rest of the files are still tried.
 */
#include "emulator/dos/dump.h"

#include "emulator/dos/text_buffer.h"

namespace qxfax::boardtsr {

namespace {

constexpr char RECORD_NAME[] = "BOARD.TXT";
constexpr std::size_t NAME_ROOM = 16;

// Returns whether the whole of bytes went into a new file of that name.
bool WriteFile(platform::Files& files, const char* name, std::span<const uint8_t> bytes) {
  int handle = files.Create(name);
  if (handle < 0) return false;
  // Empty bytes skip the write and count as whole, leaving an empty file; a short write, as on a
  // full disk, does not.
  bool whole = bytes.empty() || files.Write(handle, bytes) == static_cast<int32_t>(bytes.size());
  files.Close(handle);
  return whole;
}

// The record, put together a line at a time in a small buffer: the
// resident part is all the memory this program may count on.
class Record {
 public:
  Record(platform::Files& files, const char* name) : files_(files), handle_(files.Create(name)) {}
  ~Record() { files_.Close(handle_); }

  TextBuffer& Line() { return line_; }
  // Writes what the line holds; returns false once any write has failed.
  bool Flush() {
    std::span<const char> text = line_.Written();
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (handle_ < 0 || files_.Write(handle_, bytes) != static_cast<int32_t>(bytes.size())) {
      // This never goes back to true, so one look at Whole() after the last Flush covers every
      // line.
      whole_ = false;
    }
    line_.Clear();
    return whole_;
  }
  bool Whole() const { return whole_; }

 private:
  platform::Files& files_;
  int handle_;
  bool whole_ = true;
  char room_[160];
  TextBuffer line_{room_};
};

// FAX1.BIN, FONT1.BIN, SCREEN1.BIN: numbered by kind, NUL-ended for DOS.
const char* FileName(char (&name)[NAME_ROOM], const char* stem, unsigned number) {
  // One byte is held back for the NUL: "FAX" and 1 give the eight characters FAX1.BIN, and the NUL
  // goes to name[8].
  TextBuffer text(std::span(name, NAME_ROOM - 1));
  std::size_t length = text.Text(stem).Decimal(number).Text(".BIN").Written().size();
  name[length] = '\0';
  return name;
}

const char* KindName(DocumentKind kind) { return kind == DocumentKind::FAX ? "fax" : "font"; }

const char* StateName(DocumentState state) {
  switch (state) {
    case DocumentState::COMPLETE: return "complete";
    case DocumentState::ABANDONED: return "abandoned";
    default: return "in progress";
  }
}

// The number as dialled: TEXT_AREA up to its first zero.
std::span<const uint8_t> Dialled(const Document& document) {
  // A number that fills the area has no zero, so the length is tested before the byte is read.
  std::size_t length = 0;
  while (length < board::TEXT_AREA_LENGTH && document.number[length] != 0) ++length;
  return {document.number, length};
}

// Only a fax gets number and header lines; the closing blank line sets the entry off from the
// next.
void Describe(Record& record, const Document& document, const char* data_name) {
  record.Line().Text("kind: ").Text(KindName(document.kind)).Text("\r\n");
  record.Line().Text("data: ").Text(data_name).Text("\r\n");
  record.Flush();
  if (document.kind == DocumentKind::FAX) {
    record.Line().Text("number: ").Quoted(Dialled(document)).Text("\r\n");
    record.Flush();
    record.Line().Text("header: ");
    if (document.has_header) {
      record.Line().Quoted(document.header);
    } else {
      record.Line().Text("(none)");
    }
    record.Line().Text("\r\n");
    record.Flush();
  }
  record.Line().Text("bytes: ").Decimal(document.length).Text("\r\n");
  record.Line().Text("blocks: ").Decimal(document.blocks).Text("\r\n");
  record.Line().Text("state: ").Text(StateName(document.state)).Text("\r\n");
  record.Line().Text("result: ").HexByte(document.result).Text("\r\n\r\n");
  record.Flush();
}

// The phases the board went through, by name, as faxboard's Board names them.
void DescribePhases(Record& record, const BoardRecord& board) {
  record.Line().Text("phases:");
  // The count can exceed the array; only entries that exist are read, and " ..." marks a list cut
  // short.
  uint16_t kept = board.phase_count < PHASE_ENTRIES ? board.phase_count : PHASE_ENTRIES;
  for (uint16_t i = 0; i < kept; ++i) {
    record.Line().Text(" ").Text(board::PhaseName(board.phases[i]));
    // A flush adds no line end, so the names stay on one line of the file while the buffer is
    // emptied every six.
    if (i % 6 == 5) record.Flush();
  }
  if (board.phase_count > kept) record.Line().Text(" ...");
  record.Line().Text("\r\n");
  record.Flush();
}

// Lists the trace like the phases, emptying the buffer every eight entries; an event other than
// TOOK shows as wrote.
void DescribeCodes(Record& record, const BoardRecord& board) {
  record.Line().Text("codes:");
  uint16_t kept = board.trace_count < TRACE_ENTRIES ? board.trace_count : TRACE_ENTRIES;
  for (uint16_t i = 0; i < kept; ++i) {
    const TraceEntry& entry = board.trace[i];
    record.Line().Text(entry.event == TraceEvent::TOOK ? " took " : " wrote ").HexByte(entry.code);
    if (i % 8 == 7) record.Flush();
  }
  if (board.trace_count > kept) record.Line().Text(" ...");
  record.Line().Text("\r\n");
  record.Flush();
}

}  // namespace

int WriteReceived(const Resident& copy, platform::Files& files, platform::Console& console) {
  int failed = 0;
  char name[NAME_ROOM];
  Record record(files, RECORD_NAME);

  const Store& store = copy.board.store;
  unsigned faxes = 0, fonts = 0;
  for (uint8_t i = 0; i < store.count; ++i) {
    const Document& document = store.documents[i];
    bool fax = document.kind == DocumentKind::FAX;
    // Faxes and fonts are numbered apart, from 1, in the order stored: a fax, a font and a fax
    // become FAX1.BIN, FONT1.BIN and FAX2.BIN.
    FileName(name, fax ? "FAX" : "FONT", fax ? ++faxes : ++fonts);
    if (!WriteFile(files, name, std::span(store.bytes + document.start, document.length))) ++failed;
    Describe(record, document, name);
  }

  const Screens& screens = copy.screens;
  for (uint8_t i = 0; i < screens.count; ++i) {
    if (!WriteFile(files, FileName(name, "SCREEN", i + 1u), screens.cells[i])) ++failed;
  }

  record.Line().Text("keys handed: ").Decimal(copy.keys.next).Text(" of ").Decimal(copy.keys.count);
  record.Line().Text("\r\nscreens: ").Decimal(screens.count).Text("\r\n");
  record.Flush();
  DescribePhases(record, copy.board);
  DescribeCodes(record, copy.board);
  // The record counts as one file however many of its writes failed, so it is asked once, after
  // the last flush.
  if (!record.Whole()) ++failed;

  char say_room[80];
  TextBuffer say(say_room);
  say.Text("boardtsr: ").Decimal(store.count).Text(" documents and ").Decimal(screens.count);
  say.Text(" screens written\r\n");
  console.Write(say.Written());
  return failed;
}

}  // namespace qxfax::boardtsr
