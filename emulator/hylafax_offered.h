// The received faxes of a HylaFAX server that the board has offered its
// program, by their names in the server's recvq: one name a line in a
// small file of the board's state, so that a fax is offered once, also
// across restarts of faxboard.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace qxfax::emulator {

class OfferedFaxes {
 public:
  // Returns the names the file at path holds (none when it is missing), or
  // nothing with error when it cannot be read or is not this user's own
  // private file.
  static std::optional<OfferedFaxes> Load(std::string path, std::string& error);

  // Returns whether name was offered.
  bool Has(const std::string& name) const { return names_.count(name) > 0; }
  // Adds name, on disk first (the file made 0600 when it is missing).
  // Returns whether it is kept there; when not, error says why (the name is
  // still taken as offered for as long as this board runs).
  bool Add(const std::string& name, std::string& error);

  const std::string& Path() const { return path_; }

 private:
  explicit OfferedFaxes(std::string path) : path_(std::move(path)) {}
  std::string path_;
  std::set<std::string> names_;
};

}  // namespace qxfax::emulator
