// The faxes HylaFAX has received (its recvq): a listing in a format this
// client sets, and a received file fetched to this machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hylafax/client.h"

namespace qxfax::hylafax {

struct ReceivedFax {
  std::string name;    // the file's name in recvq, as Fetch takes it
  std::string sender;  // the sender's TSI, as the sender gave it
  unsigned pages = 0;
  std::string time;    // HylaFAX's compact time of the receive
  bool receiving = false;  // still coming in: fetch it once this is false
};

// The listing's format: the sender's TSI last, since it is the one field the
// far end writes and may hold the separator.
inline constexpr std::string_view RECEIVED_FORMAT = "\"%z|%p|%t|%f|%s\"";

// Returns the faxes in a listing made with RECEIVED_FORMAT, or nothing with
// error when a line is not of that form.
std::optional<std::vector<ReceivedFax>> ParseReceivedListing(std::string_view listing,
                                                             std::string& error);

// Returns whether name is a plain file name in recvq: no folder, no "..",
// nothing but letters, digits, '.', '_' and '-'.
bool ValidReceivedName(std::string_view name);

class ReceivedQueue {
 public:
  explicit ReceivedQueue(Client& client) : client_(client) {}

  // Returns the received faxes after one listing, or nothing with error.
  std::optional<std::vector<ReceivedFax>> List(std::string& error);
  // Returns whether recvq's file name is now at path.
  bool Fetch(const std::string& name, const std::string& path, std::string& error);

 private:
  Client& client_;
  bool format_set_ = false;
};

}  // namespace qxfax::hylafax
