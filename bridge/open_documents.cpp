#include "bridge/open_documents.h"

#include <utility>

namespace quillon {

OpenDocuments& OpenDocuments::shared() {
  static OpenDocuments documents;
  return documents;
}

void OpenDocuments::deliver(const std::vector<std::string>& paths) {
  pending_.insert(pending_.end(), paths.begin(), paths.end());
}

std::vector<std::string> OpenDocuments::take() { return std::exchange(pending_, {}); }

void OpenDocuments::putBack(std::vector<std::string> paths) {
  paths.insert(paths.end(), pending_.begin(), pending_.end());
  pending_ = std::move(paths);
}

}  // namespace quillon
