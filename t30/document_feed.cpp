#include "t30/document_feed.h"

#include <utility>

namespace qxfax::t30 {

void DocumentFeed::Give(std::string path) {
  std::lock_guard lock(mutex_);
  given_.push_back(std::move(path));
}

std::optional<std::string> DocumentFeed::Take() {
  std::lock_guard lock(mutex_);
  if (given_.empty()) return std::nullopt;
  std::string path = std::move(given_.front());
  given_.pop_front();
  return path;
}

}  // namespace qxfax::t30
