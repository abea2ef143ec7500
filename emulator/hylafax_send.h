// The far end of a fax the board hands to a HylaFAX server: the program's
// blocks are kept in the outbox as they come; at the last one the document
// is set as pages (one TIFF Class F, the outbox's fax-NNNN.tif), stored on
// the server and sent as a job of one dial and one try, which the line's
// own thread follows to its end while the board goes on polling. The
// program hears how it went once the job has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "emulator/fax_send.h"
#include "emulator/line.h"
#include "emulator/outbox.h"
#include "hylafax/client.h"

namespace qxfax::emulator {

// What every fax through the server shares.
struct HylafaxSendContext {
  hylafax::ServerSettings server;
  std::string modem;    // empty: the server's scheduler picks
  bool fine = true;     // 196 lines an inch, else 98
  StationId own_id{};   // asked for as the job's TSI
  SetSentPages set_pages;
  const std::atomic<bool>* stop = nullptr;
  Report report;
  // How often the job is asked how it stands: each asking is one short
  // exchange, a few milliseconds on a healthy server.
  std::chrono::milliseconds poll_every{1000};
  // The job's end is awaited this long at most: the server kills a job of
  // ours after five minutes, and says so.
  std::chrono::seconds longest{330};
};

// Returns the far end of a fax to number through the server, kept in copy.
std::unique_ptr<FarEnd> MakeHylafaxSend(std::string number, std::unique_ptr<StoredFax> copy,
                                        const HylafaxSendContext& context);

// Returns "host:port", as the report and the records name the server.
std::string ServerName(const hylafax::ServerSettings& server);

// Returns a client logged in to the server, or nullptr with error.
std::unique_ptr<hylafax::Client> ConnectToServer(const hylafax::ServerSettings& server,
                                                 std::string& error);

}  // namespace qxfax::emulator
