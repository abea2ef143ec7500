/*
 * Turns the --relay options into windows and runs a board on each. ParseRelayLinks checks the
 * settings and numbers, RelayWindows::Make gives each link its port, queue, outbox and contexts,
 * and Serve runs one thread per window and returns when all have ended. The first window borrows
 * setup's parts, so setup must outlive the object; further windows own theirs and take calls to
 * their number through a PeerListener.
 */
#include "emulator/relay_links.h"

#include <set>
#include <thread>

#include "emulator/peers.h"
#include "emulator/relay_serve.h"
#include "emulator/world_line.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

constexpr const char* NUMBER_KEY = ",number=";

using linux::Beside;

}  // namespace

bool ParseRelayLinks(const std::vector<std::string>& values, const std::string& board_number,
                     std::vector<RelayLink>& links, std::string& error) {
  // After a failure links holds the entries accepted so far, so it is of use only when the result
  // is true.
  links.clear();
  std::set<std::string> numbers;
  std::set<std::string> settings;
  for (const auto& value : values) {
    RelayLink link;
    // A device's path or a TCP address never holds ",number=", so the
    // last one found splits the setting from the window's number.
    auto key = value.rfind(NUMBER_KEY);
    // Without the key, rfind gives npos and substr takes the whole value. In
    // "tcp:localhost:7000,number=12" the key is at 18, so the setting is the first 18 characters
    // and the number starts at 18 + 8 = 26.
    link.setting = value.substr(0, key);
    if (key != std::string::npos) {
      link.number = value.substr(key + std::string(NUMBER_KEY).size());
      if (!IsPeerNumber(link.number)) {
        error = "--relay " + value + ": the number is 1 to 40 of the characters 0-9 A-Z a-z + - # *";
        return false;
      }
    } else if (links.empty()) {
      link.number = board_number;
    } else {
      error = "--relay " + value + ": each window after the first needs its own number "
              "(LINK,number=N)";
      return false;
    }
    // A comma still in the setting means that what follows it was not a number option, as in
    // "/dev/ttyS0,num=3".
    if (link.setting.empty() || link.setting.find(',') != std::string::npos) {
      error = "--relay " + value + ": tcp:HOST:PORT or a serial device, then ,number=N if wanted";
      return false;
    }
    if (links.empty() && !board_number.empty() && link.number != board_number) {
      error = "--relay " + value + ": the first window's number is the board's --number " +
              board_number + "; give it once";
      return false;
    }
    // One relay answers one faxboard: a second connection to the same
    // DOSBox or device would only fight the first for its window.
    if (!settings.insert(link.setting).second) {
      error = "--relay " + value + ": " + link.setting + " is the link of another window";
      return false;
    }
    // Only the first window can have an empty number here, and it takes no place in the set.
    if (!link.number.empty() && !numbers.insert(link.number).second) {
      error = "--relay " + value + ": " + link.number + " is the number of another window";
      return false;
    }
    links.push_back(std::move(link));
  }
  return true;
}

// What one window holds of its own. The first's parts are setup's; a
// further window keeps its own queue, contexts, outbox handle and page
// setter, so that its INIT and fonts leave the others' pages alone.
struct RelayWindows::Window {
  // Serve works through the plain pointers, which lead into setup or to this struct's own_
  // members. Because of the second case a Window must stay at one address, which the unique_ptr
  // holding it ensures.
  RelayPort* port = nullptr;
  std::unique_ptr<RelayPort> own_port;
  StationId own_id{};
  BoardOptions board;
  IncomingQueue own_queue;
  IncomingQueue* queue = nullptr;
  Outbox* outbox = nullptr;
  std::optional<Outbox> own_outbox;
  std::optional<PageSetter>* setter = nullptr;
  std::optional<PageSetter> own_setter;
  FaxSendContext own_send;
  FaxSendContext* fax_send = nullptr;
  FaxReceiveContext fax_receive;
  // Declared after own_queue and fax_receive, which its thread uses, and so destroyed before them.
  std::unique_ptr<PeerListener> listener;
  Report report;
};

// Expects setup to hold the first link's port and an outbox, and the peers folder when there are
// further links. On failure the windows made so far are destroyed, which stops their listeners.
std::unique_ptr<RelayWindows> RelayWindows::Make(const EmulatorOptions& options, Setup& setup,
                                                 std::string& error) {
  std::unique_ptr<RelayWindows> windows(new RelayWindows(options, setup));
  const bool several = options.relays.size() > 1;
  const bool fax_line = options.line.kind != LineKind::BYTES;
  for (std::size_t i = 0; i < options.relays.size(); ++i) {
    const RelayLink& link = options.relays[i];
    auto window = std::make_unique<Window>();
    window->board = options.board;
    if (i == 0) {
      window->port = setup.relay.get();
      window->own_id = options.board.station_id;
      window->queue = &setup.queue;
      window->outbox = &*setup.outbox;
      window->setter = &setup.setter;
      window->fax_send = &setup.fax_send;
      window->report = setup.report;
    } else {
      window->own_port = RelayPort::Make(link.setting, error);
      if (!window->own_port) return nullptr;
      window->port = window->own_port.get();
      // The window calls itself by its number: --station-id is the first's.
      window->own_id = window->board.station_id = MakeStationId(link.number);
      window->queue = &window->own_queue;
      window->own_outbox = Outbox::Prepare(setup.outbox->Dir(), error);
      if (!window->own_outbox) return nullptr;
      window->outbox = &*window->own_outbox;
      // Starts as a copy of the first window's context; the identifier, report and page setting
      // are then replaced with this window's own.
      window->own_send = setup.fax_send;
      window->own_send.own_id = window->own_id;
      window->fax_send = &window->own_send;
      window->setter = &window->own_setter;
    }
    if (several && setup.report) {
      // Several windows report into one stream: each line says whose it is.
      window->report = [report = setup.report, name = link.setting](const std::string& line) {
        report("[" + name + "] " + line);
      };
    }
    if (i > 0) {
      window->own_send.report = window->report;
      if (setup.setter) {
        // The callbacks below keep this reference; it stays good because moving the unique_ptr
        // into windows_ does not move the Window.
        auto& setter = window->own_setter;
        setter.emplace(options.pages, window->own_id, window->report);
        window->own_outbox->SetOnStored([&setter](const StoredDocument& stored) {
          if (stored.kind == StoredKind::FONT) {
            setter->FontStored(stored.stem);
          } else {
            setter->FaxStored(stored.stem, stored.header, stored.started);
          }
        });
        window->own_send.set_pages = [&setter](auto&&... ask) {
          return setter->SetSentPages(std::forward<decltype(ask)>(ask)...);
        };
      }
      // Calls to this window's number come to its own queue.
      if (!setup.peers->Prepare(error)) return nullptr;
      // Made once, by the first further window on a fax line, and then shared. It goes into
      // setup.fax_receive before the copy below, so that the copy has the inbox pointer.
      if (fax_line && !setup.inbox) {
        setup.inbox = Inbox::Prepare(options.line.inbox.empty()
                                         ? Beside(setup.outbox->Dir(), "inbox")
                                         : options.line.inbox,
                                     error);
        if (!setup.inbox) return nullptr;
        setup.fax_receive.inbox = &*setup.inbox;
      }
      window->fax_receive = setup.fax_receive;
      window->fax_receive.own_id = window->own_id;
      window->listener = std::make_unique<PeerListener>(setup.peers->SocketPath(link.number),
                                                        window->own_id, window->own_queue,
                                                        window->report);
      if (fax_line) window->listener->SetFaxLine(&window->fax_receive);
      // Calls can arrive as soon as the listener starts, so the queue, context and line kind are
      // set first.
      if (!window->listener->Start(error)) return nullptr;
    }
    windows->windows_.push_back(std::move(window));
  }
  return windows;
}

RelayWindows::RelayWindows(const EmulatorOptions& options, Setup& setup)
    : options_(options), setup_(setup) {}

RelayWindows::~RelayWindows() {
  // The listeners go before the queues and contexts they fill.
  for (auto& window : windows_) {
    if (window->listener) window->listener->Stop();
  }
}

// Leaves out the first window's setter, which setup holds. The pointers are good only while this
// object lives.
std::vector<PageSetter*> RelayWindows::OwnSetters() {
  std::vector<PageSetter*> setters;
  for (auto& window : windows_) {
    if (window->own_setter) setters.push_back(&*window->own_setter);
  }
  return setters;
}

void RelayWindows::Serve(const std::atomic<bool>& stop) {
  std::vector<std::thread> threads;
  for (auto& owned : windows_) {
    Window* window = owned.get();
    threads.emplace_back([this, window, &stop] {
      WorldLine line(*window->outbox, *setup_.peers, *window->queue, window->own_id,
                     options_.remote_id, window->report, &stop);
      std::optional<PageSetter>& setter = *window->setter;
      if (setter) {
        line.KeepPeerCopies(true);
        line.SetOnReset([&setter] { setter->Reset(); });
      }
      window->fax_send->stop = &stop;
      if (options_.line.kind != LineKind::BYTES) line.SetFaxLine(window->fax_send);
      // The IAX2 and HylaFAX lines are one each: every window dials on them,
      // a HylaFAX job with the window's own pages and TSI.
      line.SetIax2Line(setup_.iax2.get());
      line.SetHylafaxLine(setup_.hylafax.get(), window->fax_send);
      // Boards made by this function share the thread's line, which is declared outside it, and
      // take the window's own options, station identifier included.
      ServeRelayed(*window->port, [&](emulator::Window& board_window) {
        return std::make_unique<Board>(board_window, line, window->board, window->report);
      }, stop, window->report);
    });
  }
  // The threads use this object, setup and stop, so Serve may not return before the last one ends.
  for (auto& thread : threads) thread.join();
}

std::string RelayWindows::Names() const {
  std::string names;
  for (const auto& window : windows_) {
    names += (names.empty() ? "" : " ") + window->port->Name();
  }
  return names;
}

}  // namespace qxfax::emulator
