/*
 * Reads HylaFAX's recvq listing into ReceivedFax records and fetches single files from it. List
 * sets the listing format on the connection, asks for recvq and hands the text to
 * ParseReceivedListing, which relies on that format's field order. ValidReceivedName checks names
 * in both directions: those the server lists and those a caller passes to Fetch.
 */
#include "hylafax/received_queue.h"

#include <charconv>

namespace qxfax::hylafax {

bool ValidReceivedName(std::string_view name) {
  // Refusing a leading dot rules out "." and "..", and the character set below has no slash, so
  // "recvq/" + name cannot climb out of recvq.
  if (name.empty() || name.size() > 255 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::optional<std::vector<ReceivedFax>> ParseReceivedListing(std::string_view listing,
                                                             std::string& error) {
  std::vector<ReceivedFax> faxes;
  while (!listing.empty()) {
    size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    // The last line may have no '\n'. Without the npos case, end + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    // Only four fields are cut at bars; what remains is the sender, bars included. From "*|
    // 3|t|f.tif|A|B" the sender is "A|B".
    std::string_view fields[4];
    for (std::string_view& field : fields) {
      size_t bar = line.find('|');
      if (bar == std::string_view::npos) {
        error = "a received fax's line without its five fields: \"" + std::string(line) + "\"";
        // One bad line drops the whole listing, the faxes already read included.
        return std::nullopt;
      }
      field = line.substr(0, bar);
      line.remove_prefix(bar + 1);
    }
    ReceivedFax fax;
    fax.receiving = fields[0] == "*";
    std::string_view pages = fields[1];
    while (!pages.empty() && pages.front() == ' ') pages.remove_prefix(1);
    auto [next, failed] = std::from_chars(pages.data(), pages.data() + pages.size(), fax.pages);
    // Both checks are needed: from_chars reads "3x" as 3 without failing and merely stops at the
    // x. An empty, negative or overflowing count fails by itself.
    if (failed != std::errc() || next != pages.data() + pages.size()) {
      error = "a received fax's page count is not a number: \"" + std::string(fields[1]) + "\"";
      return std::nullopt;
    }
    fax.time = std::string(fields[2]);
    fax.name = std::string(fields[3]);
    if (!ValidReceivedName(fax.name)) {
      error = "a received fax's name is not a plain file name: \"" + fax.name + "\"";
      return std::nullopt;
    }
    fax.sender = std::string(line);
    while (!fax.sender.empty() && fax.sender.back() == ' ') fax.sender.pop_back();
    faxes.push_back(std::move(fax));
  }
  return faxes;
}

std::optional<std::vector<ReceivedFax>> ReceivedQueue::List(std::string& error) {
  if (!format_set_) {
    if (!client_.Exchange(Command::RCVFMT, RECEIVED_FORMAT, error)) return std::nullopt;
    // Set only after success, so a refused RCVFMT is tried again at the next List.
    format_set_ = true;
  }
  std::optional<std::string> listing = client_.List("recvq", error);
  if (!listing) return std::nullopt;
  return ParseReceivedListing(*listing, error);
}

bool ReceivedQueue::Fetch(const std::string& name, const std::string& path, std::string& error) {
  if (!ValidReceivedName(name)) {
    error = "\"" + name + "\" is not a received fax's name";
    return false;
  }
  return client_.Retrieve("recvq/" + name, path, error);
}

}  // namespace qxfax::hylafax
