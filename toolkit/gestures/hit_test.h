// Hit testing's result: the path of targets under a pointer, innermost first,
// each with the transform from global to its local coordinates (absent: the
// identity). Render objects, listeners, mouse regions and the dispatcher are
// targets. A target that dies before the pointer's sequence ends is skipped,
// never called.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/painting/matrix.h"

namespace tk {

class HitTestEntry;

// What a target is, for the walks over a path that look for one kind: the
// entry copies it when it is added, so that a walk per pointer event finds
// its targets by a compare instead of a cast down the class tree.
enum class HitTestTargetKind : std::uint8_t {
  other,
  mouseRegion,  // a MouseTrackerAnnotation
};

class HitTestTarget {
 public:
  HitTestTarget() = default;
  HitTestTarget(const HitTestTarget& other) : kind_(other.kind_) {}
  HitTestTarget& operator=(const HitTestTarget&) { return *this; }
  virtual ~HitTestTarget() = default;

  virtual void handleEvent(const PointerEvent& event, const HitTestEntry& entry) = 0;

 protected:
  // Only the class that a kind names passes it.
  explicit HitTestTarget(HitTestTargetKind kind) : kind_(kind) {}

 private:
  friend class HitTestEntry;
  Lifetime life_;
  HitTestTargetKind kind_ = HitTestTargetKind::other;
};

class HitTestEntry {
 public:
  HitTestEntry(HitTestTarget& target, std::optional<Matrix> transform = std::nullopt)
      : target_(&target), watch_(target.life_.watch()), transform_(transform), kind_(target.kind_) {}

  // Null once the target is gone.
  HitTestTarget* target() const { return watch_.alive() ? target_ : nullptr; }
  const std::optional<Matrix>& transform() const { return transform_; }
  // The target's kind as it was added.
  HitTestTargetKind kind() const { return kind_; }

 private:
  friend class HitTestResult;
  HitTestTarget* target_;
  Lifetime::Watch watch_;
  std::optional<Matrix> transform_;
  HitTestTargetKind kind_;
};

class HitTestResult {
 public:
  const std::vector<HitTestEntry>& path() const { return path_; }

  // Adds a target with the transform currently pushed (if any).
  void add(HitTestTarget& target) { path_.emplace_back(target, current()); }
  void add(HitTestEntry entry) { path_.push_back(std::move(entry)); }

  // While hit testing a child: its transform from the parent's coordinates.
  void pushTransform(const Matrix& parentToChild) {
    const auto base = current();
    transforms_.push_back(base ? parentToChild * *base : parentToChild);
  }
  void pushOffset(Offset childOrigin) { pushTransform(Matrix::translation(-childOrigin.dx, -childOrigin.dy)); }
  void popTransform() {
    if (!transforms_.empty()) transforms_.pop_back();
  }
  // Global to the coordinates of what is being hit-tested now.
  Matrix currentTransform() const { return transforms_.empty() ? Matrix() : transforms_.back(); }

 private:
  std::optional<Matrix> current() const {
    if (transforms_.empty()) return std::nullopt;
    return transforms_.back();
  }

  std::vector<HitTestEntry> path_;
  std::vector<Matrix> transforms_;
};

}  // namespace tk
