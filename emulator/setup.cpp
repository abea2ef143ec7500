#include "emulator/setup.h"

#include <chrono>
#include <cstdio>

#include "board/phases.h"
#include "emulator/quoted.h"
#include "emulator/report_time.h"
#include "emulator/state_folder.h"
#include "emulator/unfinished_pages.h"
#include "platform/linux/file_io.h"
#include "platform/linux/memory_image.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

using linux::Beside;

// Returns the call --incoming offers, one stretch a file, or nothing with
// error set when a file cannot be read.
std::optional<IncomingCall> IncomingFrom(const EmulatorOptions& options, std::string& error) {
  IncomingCall call;
  call.caller = options.remote_id.value_or(MakeStationId(board::UNKNOWN_CALLER));
  const std::size_t files = options.incoming.size();
  call.from = "the line (" + std::to_string(files) + (files == 1 ? " stretch)" : " stretches)");
  for (const auto& file : options.incoming) {
    auto data = linux::ReadFile(file, {}, error);
    if (!data) return std::nullopt;
    call.stretches.push_back(std::move(*data));
  }
  return call;
}

// The HylaFAX line: its jobs' pages from the setter, the server's
// received faxes into the inbox, the names offered kept beside it.
// Returns whether it is made; when not, error says why.
bool SetUpHylafax(const EmulatorOptions& options, Setup& setup, std::string& error) {
  setup.hylafax = HylafaxLine::Make(options.hylafax, options.board.station_id,
                                    options.pages.resolution == pages::Resolution::FINE,
                                    setup.report, error);
  if (!setup.hylafax) return false;
  setup.hylafax->SendContext().set_pages = setup.fax_send.set_pages;
  if (options.hylafax.send_only) return true;
  if (!setup.inbox) {
    setup.inbox = Inbox::Prepare(options.line.inbox.empty() ? Beside(setup.outbox->Dir(), "inbox")
                                                            : options.line.inbox,
                                 error);
    if (!setup.inbox) return false;
    setup.fax_receive.inbox = &*setup.inbox;
  }
  return setup.hylafax->WatchReceived(*setup.inbox, setup.queue,
                                      Beside(setup.inbox->Dir(), "hylafax-offered"), error);
}

}  // namespace

std::unique_ptr<Setup> SetUp(const EmulatorOptions& options, std::string& error) {
  auto setup = std::make_unique<Setup>();
  linux::ImagePath image_path = options.memory.empty() ? linux::MemoryImagePath()
                                                       : linux::ImagePath{options.memory, false};
  setup->path = image_path.path;
  // Only the default image lives in a folder of ours; a path the user
  // named lies in a folder that is the user's business.
  bool default_path = image_path.is_default;

  std::optional<IncomingCall> incoming;
  if (!options.incoming.empty()) {
    incoming = IncomingFrom(options, error);
    if (!incoming) return nullptr;
  }

  if (!options.relay.empty()) {
    // The window lies in DOS, at the relay's segment; no image is claimed.
    setup->relay = RelayPort::Make(options.relay, error);
    if (!setup->relay) return nullptr;
  } else {
    setup->image = BoardImage::Open(setup->path, default_path, options.segment, error);
    if (!setup->image) return nullptr;
  }

  char segment_text[8];
  std::snprintf(segment_text, sizeof segment_text, "%04x", options.segment);
  setup->segment_text = segment_text;
  if (!options.quiet) {
    std::string prefix = std::string("faxboard ") + segment_text + ": ";
    const bool timed = options.report_time == ReportTime::ISO;
    setup->report = [prefix, timed](const std::string& line) {
      std::string time = timed ? IsoTime(std::chrono::system_clock::now()) + " " : "";
      std::fprintf(stderr, "%s%s%s\n", time.c_str(), prefix.c_str(), Printable(line).c_str());
    };
  }

  // The outbox (and the inbox beside it) outlive the session: they are kept
  // in the state folder, not beside the image in the runtime folder that is
  // emptied at logout.
  std::string outbox_dir = options.outbox;
  if (outbox_dir.empty()) {
    auto state = PrepareStateFolder(error);
    if (!state) return nullptr;
    outbox_dir = *state + "/outbox";
  }
  setup->outbox = Outbox::Prepare(outbox_dir, error);
  if (!setup->outbox) return nullptr;
  // Before the setter starts: what a board that died left is then all of
  // what is unfinished here, but for a live board's sharing the outbox,
  // which its locks keep out.
  if (std::string found = MarkUnfinishedPages(setup->outbox->Dir());
      !found.empty() && setup->report) {
    setup->report(found);
  }
  // A call that came with the board is a fax it received: kept in the inbox
  // as a line's call is, then offered to the program.
  if (incoming) {
    setup->inbox = Inbox::Prepare(options.line.inbox.empty()
                                      ? Beside(setup->outbox->Dir(), "inbox")
                                      : options.line.inbox,
                                  error);
    if (!setup->inbox) return nullptr;
    auto kept = setup->inbox->KeepIncoming(*incoming, error);
    if (!kept) {
      error = "cannot keep the incoming call: " + error;
      return nullptr;
    }
    if (setup->report) setup->report("kept the incoming call in " + *kept);
    setup->queue.Add(std::move(*incoming));
  }
  setup->peers.emplace(options.peers.empty() ? Beside(setup->path, "peers") : options.peers);
  bool fax_line = options.line.kind != LineKind::BYTES;
  if (fax_line && !options.line.wav_dir.empty() &&
      !linux::EnsurePrivateDirectory(options.line.wav_dir, error)) {
    error = "--wav: " + error;
    return nullptr;
  }
  setup->fax_receive.line = setup->fax_send.line = options.line;
  setup->fax_receive.own_id = setup->fax_send.own_id = options.board.station_id;
  setup->fax_send.report = setup->report;
  if (!options.number.empty()) {
    if (!setup->peers->Prepare(error)) return nullptr;
    if (fax_line) {
      setup->inbox = Inbox::Prepare(options.line.inbox.empty()
                                        ? Beside(setup->outbox->Dir(), "inbox")
                                        : options.line.inbox,
                                    error);
      if (!setup->inbox) return nullptr;
      setup->fax_receive.inbox = &*setup->inbox;
    }
    setup->listener = std::make_unique<PeerListener>(setup->peers->SocketPath(options.number),
                                                     options.board.station_id, setup->queue,
                                                     setup->report);
    if (fax_line) setup->listener->SetFaxLine(&setup->fax_receive);
    if (!setup->listener->Start(error)) return nullptr;
  }

  if (options.iax2.enabled) {
    if (options.iax2.listen && !setup->inbox) {
      setup->inbox = Inbox::Prepare(options.line.inbox.empty()
                                        ? Beside(setup->outbox->Dir(), "inbox")
                                        : options.line.inbox,
                                    error);
      if (!setup->inbox) return nullptr;
      setup->fax_receive.inbox = &*setup->inbox;
    }
    setup->iax2 = Iax2Line::Start(options.iax2, options.line.max_call_seconds,
                                  options.iax2.listen ? &setup->fax_receive : nullptr,
                                  setup->queue, setup->report, error);
    if (!setup->iax2) return nullptr;
  }

  // A fax line sets each fax's pages before its call, with --pages none too.
  if (options.pages.Wanted() || fax_line || !options.hylafax.server.empty()) {
    setup->setter.emplace(options.pages, options.board.station_id, setup->report);
    auto& setter = setup->setter;
    setup->outbox->SetOnStored([&setter](const StoredDocument& stored) {
      if (stored.kind == StoredKind::FONT) {
        setter->FontStored(stored.stem);
      } else {
        setter->FaxStored(stored.stem, stored.header, stored.started);
      }
    });
    setup->fax_send.set_pages = [&setter](auto&&... ask) {
      return setter->SetSentPages(std::forward<decltype(ask)>(ask)...);
    };
  }
  if (!options.hylafax.server.empty() && !SetUpHylafax(options, *setup, error)) return nullptr;
  return setup;
}

}  // namespace qxfax::emulator
