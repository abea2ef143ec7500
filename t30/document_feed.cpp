/*
 * A queue of paths shared between threads: each method holds mutex_ for its whole run, so Replace
 * and Take cannot both get hold of the same entry.
 */
#include "t30/document_feed.h"

#include <algorithm>
#include <utility>

namespace qxfax::t30 {

void DocumentFeed::Give(std::string path) {
  std::lock_guard lock(mutex_);
  given_.push_back(std::move(path));
}

bool DocumentFeed::Replace(const std::string& given, std::string with) {
  std::lock_guard lock(mutex_);
  auto it = std::find(given_.begin(), given_.end(), given);
  if (it == given_.end()) return false;
  *it = std::move(with);
  return true;
}

bool DocumentFeed::Waiting() const {
  std::lock_guard lock(mutex_);
  // The answer may be out of date once the lock is released.
  return !given_.empty();
}

std::optional<std::string> DocumentFeed::Take() {
  std::lock_guard lock(mutex_);
  if (given_.empty()) return std::nullopt;
  std::string path = std::move(given_.front());
  given_.pop_front();
  return path;
}

}  // namespace qxfax::t30
