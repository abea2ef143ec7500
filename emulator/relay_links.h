// Several relayed windows in one faxboard: each --relay names a link to a
// resident relay in DOS (a DOSBox of its own, or a PC on a cable), and each
// window is a board with a number of its own, its own calls waiting and its
// own identifier, on the outbox, inbox, pages and lines they all share.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "emulator/options.h"
#include "emulator/setup.h"

namespace qxfax::emulator {

// Each --relay as written: "LINK" or "LINK,number=N". Returns whether
// every one is good, with links filled in order; when not, error says what
// is wrong. The first link keeps board_number (--number) when it names
// none; each further link must name a number, and no two windows share a
// number or a link.
bool ParseRelayLinks(const std::vector<std::string>& values, const std::string& board_number,
                     std::vector<RelayLink>& links, std::string& error);

class RelayWindows {
 public:
  // Makes every window of options.relays: the first is setup's own (its
  // port, queue, listener and contexts), each further one gets its port,
  // queue, contexts and a listener on its number. Returns nullptr with
  // error set when a link names no port or a number cannot be listened on.
  static std::unique_ptr<RelayWindows> Make(const EmulatorOptions& options, Setup& setup,
                                            std::string& error);
  ~RelayWindows();

  // Serves every window on a thread of its own until stop, each as
  // ServeRelayed serves one. Returns once all have ended.
  void Serve(const std::atomic<bool>& stop);
  // Returns the links' names, by spaces, as the ready line gives them.
  std::string Names() const;
  // Returns the page setters of the windows after the first (the first's
  // is setup's), for their pages to be set before faxboard goes.
  std::vector<PageSetter*> OwnSetters();

 private:
  struct Window;
  RelayWindows(const EmulatorOptions& options, Setup& setup);

  const EmulatorOptions& options_;
  Setup& setup_;
  std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace qxfax::emulator
