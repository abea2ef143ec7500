// Documents given to a call while it runs, from another thread than the
// one the call runs on: a board that sends a long fax as the program hands
// it over sets its pages a stretch at a time and gives each stretch here.
// T.30 asks for the next document as the last page of the one on the line
// ends, and cannot be made to wait: what has been given by then goes on
// the call, and a feed found empty ends it. Each document costs the call a
// phase B of its own (about 14 s after EOM), so a document not yet taken
// may be replaced by a longer one that holds its pages and more.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace qxfax::t30 {

class DocumentFeed {
 public:
  // One more document, a TIFF Class F file of one or more pages.
  void Give(std::string path);
  // Puts with in the place of given, a document not yet taken. Returns
  // false, changing nothing, when it has been taken.
  bool Replace(const std::string& given, std::string with);
  // Returns whether a document given waits to be taken.
  bool Waiting() const;
  // Returns the document given first and not yet taken, or nothing.
  std::optional<std::string> Take();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> given_;
};

}  // namespace qxfax::t30
