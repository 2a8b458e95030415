// Hit testing's result: the path of targets under a pointer, innermost first,
// each with the transform from global to its local coordinates (absent: the
// identity). Render objects, listeners, mouse regions and the dispatcher are
// targets. A target that dies before the pointer's sequence ends is skipped,
// never called.
//
// A result may also note what its answer rests on (the tree's change
// counter, the answers of callbacks that decide a hit), so that a caller
// holding it can tell whether hit-testing the same position again would
// give the same path, and skip the walk.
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

  // For a target noted by HitTestResult::dependOn: the state its hit answer
  // rests on, as it is now, at `position` (its own coordinates).
  virtual std::uint64_t hitTestKey(Offset /*position*/) const { return 0; }

 protected:
  // Only the class that a kind names passes it.
  explicit HitTestTarget(HitTestTargetKind kind) : kind_(kind) {}

 private:
  friend class HitTestEntry;
  friend class HitTestResult;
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

  // Notes that this result rests on what `target` answers for hitTestKey at
  // `position`, and answers that key as it is now.
  std::uint64_t dependOn(const HitTestTarget& target, Offset position) {
    const std::uint64_t key = target.hitTestKey(position);
    dependencies_.push_back({&target, target.life_.watch(), position, key});
    return key;
  }
  // Whether the same position hit-tested again would give this very path:
  // something noted what the result rests on (a tree root does), every
  // noted target lives and answers the same key, every target on the path
  // lives.
  bool stillHolds() const;

 private:
  struct Dependency {
    const HitTestTarget* target;
    Lifetime::Watch watch;
    Offset position;
    std::uint64_t key;
  };

  std::optional<Matrix> current() const {
    if (transforms_.empty()) return std::nullopt;
    return transforms_.back();
  }

  std::vector<HitTestEntry> path_;
  std::vector<Matrix> transforms_;
  std::vector<Dependency> dependencies_;
};

inline bool HitTestResult::stillHolds() const {
  if (dependencies_.empty()) return false;
  for (const Dependency& d : dependencies_) {
    if (!d.watch.alive() || d.target->hitTestKey(d.position) != d.key) return false;
  }
  for (const HitTestEntry& entry : path_) {
    if (!entry.watch_.alive()) return false;
  }
  return true;
}

}  // namespace tk
