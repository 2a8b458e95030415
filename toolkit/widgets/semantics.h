// Whether the engine builds semantics (the accessibility tree): on while
// any SemanticsHandle is held. The tree itself comes with accessibility
// support; this is the switch that the renderer's binding controls.
#pragma once

#include <memory>

namespace tk {

class SemanticsBinding;

class SemanticsHandle {
 public:
  ~SemanticsHandle() { dispose(); }
  SemanticsHandle(const SemanticsHandle&) = delete;
  SemanticsHandle& operator=(const SemanticsHandle&) = delete;
  void dispose();

 private:
  friend class SemanticsBinding;
  explicit SemanticsHandle(std::weak_ptr<int> count) : count_(std::move(count)) {}
  std::weak_ptr<int> count_;
};

class SemanticsBinding {
 public:
  static SemanticsBinding& instance();

  std::unique_ptr<SemanticsHandle> ensureSemantics();
  bool semanticsEnabled() const { return *outstanding_ > 0; }
  int outstandingHandles() const { return *outstanding_; }

 private:
  std::shared_ptr<int> outstanding_ = std::make_shared<int>(0);
};

}  // namespace tk
