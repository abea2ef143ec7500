/*
 * Takes a fax call from a peer board and hands it to the program through the incoming queue.
 * ReceiveFax waits for the caller's start byte, gets a folder from the inbox and runs the
 * answerer's end of the call, whose events and pages gather in a CallLog. KeepReceivedFax then
 * reads the pages back from disk, settles one result code, writes the record and queues the call.
 * It takes the kind of line as an argument and does not touch the connection.
 */
#include "emulator/fax_receive.h"

#include "board/results.h"
#include "emulator/call_log.h"
#include "emulator/fax_link.h"
#include "emulator/outbox.h"
#include "emulator/quoted.h"
#include "emulator/record_file.h"
#include "emulator/t30_result.h"
#include "platform/linux/file_io.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

// A page file is the library's own, in our own private folder; a page
// larger than this is no page it wrote.
constexpr std::size_t MOST_PAGE_BYTES = std::size_t{64} << 20;

using linux::BaseName;

// Returns the page file at path, or nothing when it cannot be read or is
// no page of the library's.
std::optional<std::vector<uint8_t>> ReadPage(const std::string& path) {
  linux::ReadRules rules;
  rules.most = MOST_PAGE_BYTES;
  rules.follow_links = false;
  // The reason for a failed read is dropped; KeepReceivedFax reports the page by its path.
  std::string unused;
  return linux::ReadFile(path, rules, unused);
}

// Returns who called, as the report and the record name them: the line,
// then the identifier without the blanks that pad it to 20.
std::string CallerName(CallLine line, std::string_view id) {
  // Only blanks at the end go: "555 1234" padded to 20 keeps 8 characters, its inner blank
  // included.
  std::size_t end = id.find_last_not_of(' ');
  return std::string(CallLineName(line)) + " " +
         Quoted(end == std::string_view::npos ? std::string_view() : id.substr(0, end + 1));
}

}  // namespace

const char* CallLineName(CallLine line) {
  switch (line) {
    case CallLine::PEER: return "peer";
    case CallLine::IAX2: return "IAX2";
  }
  return "peer";
}

// Has no early return: a call that failed or never started is queued too, with its failure set, so
// the program learns of it. context.inbox must be set.
void KeepReceivedFax(const std::string& folder, IncomingCall call, const CallLog& log, bool ran,
                     const std::string& started, CallLine line,
                     const FaxReceiveContext& context, IncomingQueue& queue,
                     const Report& report) {
  auto say = [&report](const std::string& text) { if (report) report(text); };
  call.from = CallerName(
      line, std::string_view(reinterpret_cast<const char*>(call.caller.data()), call.caller.size()));
  std::string error;
  // Taken before the pages are read, so that the time spent on the files does not count as part of
  // the call.
  std::string ended = RecordTime();
  Inbox::MakePrivate(folder);

  std::string files;
  for (const auto& page : log.Pages()) {
    if (page.file.empty()) continue;
    auto bytes = ReadPage(page.file);
    if (!bytes) {
      say("cannot read the received page " + page.file + "; the program does not get it");
      continue;
    }
    // The bytes and the file name are added together, so the record lists the files in the order
    // of the stretches. A page that could not be read is in neither, nor in the record's count of
    // pages.
    call.stretches.push_back(std::move(*bytes));
    files += (files.empty() ? "" : " ") + BaseName(folder) + "/" + BaseName(page.file);
  }
  // The identifier agreed in the fax call itself replaces the one the call came with, which stands
  // when nothing was agreed.
  if (log.Agreed()) {
    call.caller = MakeStationId(log.Agreed()->far_ident);
    call.from = CallerName(line, log.Agreed()->far_ident);
  }
  const auto& end = log.End();
  uint8_t result = board::RESULT_RECEIVE_OK;
  // Checked first, since the later branches read end. A call that ended well but left no readable
  // page counts as no data; with one of two pages readable it is still a good receive, of one
  // page.
  if (!ran || !end) {
    result = board::RESULT_NO_DATA;
  } else if (end->code != t30::Completion::OK) {
    result = T30Result(end->code, t30::Role::ANSWERER).value_or(board::RESULT_NO_DATA);
  } else if (call.stretches.empty()) {
    result = board::RESULT_NO_DATA;
  }
  // Pages that came before a failure stay in the call beside the failure code.
  if (result != board::RESULT_RECEIVE_OK) call.failure = result;

  std::string record = "kind: received fax\nfrom: " + call.from + "\n" + log.RecordLines() +
                       "pages: " + std::to_string(call.stretches.size()) + "\npage files: " +
                       (files.empty() ? std::string("(none)") : files) +
                       "\nresult: " + ResultText(result) + "\nstarted: " + started +
                       "\nended: " + ended + "\n";
  // A record that cannot be written is only reported; the call still reaches the program.
  if (!context.inbox->WriteRecord(folder, record, error)) {
    say("cannot write the record " + BaseName(folder) + ".txt: " + error);
  }
  const std::size_t pages = call.stretches.size();
  say("took a fax call of " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " from " +
      call.from + " (" + ResultText(result) + "); it waits for the program");
  // Last, because the move gives the call away and the report above still reads call.from.
  queue.Add(std::move(call));
}

void ReceiveFax(int fd, IncomingCall call, const FaxReceiveContext& context, IncomingQueue& queue,
                const Report& report, const std::atomic<bool>* stop) {
  auto say = [&report](const std::string& text) { if (report) report(text); };
  call.from = CallerName(CallLine::PEER, std::string_view(reinterpret_cast<const char*>(
                                                              call.caller.data()),
                                                          call.caller.size()));
  // The caller's program hands its blocks over first, at its own pace.
  char start = 0;
  // Comes before the folder is made, so a caller that leaves early adds nothing to the inbox or
  // the queue.
  if (!ReadAll(fd, &start, 1, peer::BLOCK_WAIT_MS, stop) || start != peer::FAX_START) {
    say(call.from + " hung up before the fax call; nothing kept");
    return;
  }
  std::string error;
  std::optional<std::string> folder = context.inbox ? context.inbox->NewCall(error) : std::nullopt;
  if (!folder) {
    say("cannot take the fax call from " + call.from + ": " +
        (context.inbox ? error : std::string("no inbox")));
    return;
  }
  say("answered " + call.from + " (" + LineKindName(context.line.kind) + "); pages into " +
      *folder);
  t30::CallSettings settings = CallSettingsFor(
      context.line, t30::Role::ANSWERER, std::string(context.own_id.begin(), context.own_id.end()));
  // CallSettingsFor does not fill this in, as the folder is new for each call.
  settings.receive_folder = *folder;
  std::string started = RecordTime();
  CallLog log(t30::Role::ANSWERER, report);
  // False means only that the call could not start. A line that breaks midway still returns true,
  // and log.End() tells how the call went. The WAV path is empty because only the caller's end
  // writes one.
  bool ran = RunFaxLink(fd, settings, context.line, log, stop, "", error);
  if (!ran) say("the fax call cannot start: " + error);
  KeepReceivedFax(*folder, std::move(call), log, ran, started, CallLine::PEER, context, queue,
                  report);
}

}  // namespace qxfax::emulator
