// Documents handed to the running program to open: their absolute paths,
// collected in the order they came, until the host takes them
// (TakeOpenedDocuments). Platform thread only.
#pragma once

#include <string>
#include <vector>

namespace quillon {

class OpenDocuments {
 public:
  static OpenDocuments& shared();

  void deliver(const std::vector<std::string>& paths);
  // Everything waiting, in order; nothing waits afterwards.
  std::vector<std::string> take();
  // Paths taken that could not be handed over go back, ahead of later ones.
  void putBack(std::vector<std::string> paths);
  const std::vector<std::string>& pending() const { return pending_; }

 private:
  std::vector<std::string> pending_;
};

}  // namespace quillon
