// Everything faxboard holds while it serves, made from its options before
// the first poll: the memory image with its window claimed, the report, the
// incoming call, the outbox, the peers' folder and listener, the page
// setter. Nothing here answers the program; serve.cpp does that.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "emulator/fax_receive.h"
#include "emulator/fax_send.h"
#include "emulator/hylafax_line.h"
#include "emulator/iax2_line.h"
#include "emulator/image.h"
#include "emulator/inbox.h"
#include "emulator/incoming.h"
#include "emulator/options.h"
#include "emulator/outbox.h"
#include "emulator/page_setter.h"
#include "emulator/peers.h"
#include "emulator/relay_port.h"

namespace qxfax::emulator {

struct Setup {
  // The parts point at each other (the receiving context at the inbox, the
  // outbox's hook at the setter): a copy or a move would leave them pointing
  // into the old one.
  Setup() = default;
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  std::string path;          // the memory image
  std::string segment_text;  // "d000"
  Report report;             // empty with --quiet
  IncomingQueue queue;
  std::unique_ptr<BoardImage> image;   // none when the window is relayed
  std::unique_ptr<RelayPort> relay;    // the link to the relay in DOS, with --relay
  std::optional<Outbox> outbox;
  std::optional<PeerFolder> peers;
  // Received fax calls, kept when the board has a number on a fax line.
  std::optional<Inbox> inbox;
  FaxReceiveContext fax_receive;
  // What calls to peers on a fax line share; serve.cpp gives it the stop.
  FaxSendContext fax_send;
  std::unique_ptr<PeerListener> listener;
  // The IAX2 line, with --iax2-peer or --iax2-listen.
  std::unique_ptr<Iax2Line> iax2;
  // The pages of each fax are set after its call, on the setter's thread;
  // it outlives the board, so that a fax sent just before the stop still
  // gets its pages.
  std::optional<PageSetter> setter;
  // The HylaFAX line, with --hylafax: last, so that its threads end
  // first, before the inbox, queue and setter they use.
  std::unique_ptr<HylafaxLine> hylafax;
};

// Makes all of it; returns nullptr with error set when any part cannot be
// made (a file that is no image, a taken segment, an outbox that is not
// private, an --incoming file that cannot be read). The setup stays where
// it is made: the outbox's hook points at its setter.
std::unique_ptr<Setup> SetUp(const EmulatorOptions& options, std::string& error);

}  // namespace qxfax::emulator
