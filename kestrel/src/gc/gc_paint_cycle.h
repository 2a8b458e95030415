// The paint cycle of a GC that paints a control: what "gcDispose" commits
// into the retained scene, and the "GC/inFrame" acknowledgement.
//
// GcDispose is the record at the start of a "gcDispose" body. A commit is
// a full repaint (the scene starts again), a plain cycle (its opaque shapes
// drop the retained shapes they cover) or a damage layer (one RegionShape
// that repaints its rectangle from the ground up; retained shapes wholly
// inside it go). More than 16 layers weighing more than twice the scene of
// the last full repaint ask the control once for a full repaint.
//
//   RetainedScene scene;
//   const bool wantsFull = scene.commit(std::move(cycle), std::move(late), dispose);
//   InFrameAcks::report(gcId);   // sent as the next frame begins
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/gc/gc_shapes.h"

namespace kestrel {

// The "gcDispose" record.
struct GcDispose {
  static constexpr std::uint8_t kFull = 1, kDamage = 2, kSendPng = 4, kKeepAlive = 8, kContentKey = 0x10;
  std::uint8_t flags = 0;
  std::uint64_t remoteReference = 0;
  std::uint64_t contentKey = 0;
  // Only with a positive width and height.
  std::optional<tk::Rect> damage;

  bool full() const { return (flags & kFull) != 0; }
  bool sendPng() const { return (flags & kSendPng) != 0; }
  bool keepAlive() const { return (flags & kKeepAlive) != 0; }
  // An empty body is a cycle without flags; a body cut short throws FormatError.
  static GcDispose read(Bytes bytes, std::size_t start, std::size_t end);
};

// The ground under a scene's layers while it paints (transparent: cleared).
struct SceneGround {
  tk::Color color = tk::colors::transparent;
  static SceneGround& current();
};

// A damage layer: its rectangle repainted from the scene's ground up.
struct RegionShape final : Shape {
  tk::Rect rect;
  ShapeList shapes;
  void draw(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override { return rect; }
  bool holdsImages() const override;
  std::string_view typeName() const override { return "RegionShape"; }
  ShapeKind kind() const override { return ShapeKind::region; }
  // The shape as a layer, or null (no cast: scenes hold thousands of shapes).
  static const RegionShape* of(const Shape& shape) {
    return shape.kind() == ShapeKind::region ? static_cast<const RegionShape*>(&shape) : nullptr;
  }
};

// The scene's ground over a rectangle (what the host repaints after a copy).
struct EraseShape final : Shape {
  tk::Rect rect;
  void draw(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override { return rect; }
  std::string_view typeName() const override { return "EraseShape"; }
};

class RetainedScene {
 public:
  static constexpr std::size_t kLayerBudget = 16;

  const ShapeList& shapes() const { return *shapes_; }
  // The shapes as they stand, shared: later commits leave this list alone.
  std::shared_ptr<const ShapeList> shared() const { return shapes_; }
  // Changes with every commit, adoption and release.
  std::uint64_t generation() const { return generation_; }
  std::size_t baseCount() const { return baseCount_; }
  bool fullRepaintAsked() const { return fullRepaintAsked_; }
  void askFullRepaint() { fullRepaintAsked_ = true; }
  // What the commits changed since the last call.
  struct Damage {
    bool all = false;  // the whole scene
    std::optional<tk::Rect> area;
  };
  Damage takeDamage();

  // Commits a cycle (placeholders already gone) and the late shapes; true
  // when the layer budget now asks for a full repaint.
  bool commit(ShapeList cycle, ShapeList late, const GcDispose& dispose);
  // Replaces the scene (a kept painting taken over).
  void adopt(ShapeList shapes);
  // Hands the scene away, leaving it empty.
  ShapeList release();

 private:
  // What the passes over the scene read of each shape, kept beside it.
  struct Meta {
    tk::Rect bounds;
    bool hasBounds = false;
    std::size_t layerWeight = 0;  // a layer: 1 + its shapes
  };
  static Meta metaOf(const Shape& shape);
  void append(ShapePtr shape);
  void dropHidden(const std::optional<tk::Rect>& within, const std::vector<tk::Rect>& covers);
  // Keeps, in order, the shapes from `from` on whose index the test accepts
  // (it may replace the shape and its meta first).
  template <class Keep>
  void keepIf(std::size_t from, Keep keep) {
    ShapeList& shapes = own();
    std::size_t kept = from;
    for (std::size_t i = from; i < shapes.size(); ++i) {
      if (!keep(i)) continue;
      if (kept != i) {
        shapes[kept] = std::move(shapes[i]);
        meta_[kept] = meta_[i];
      }
      ++kept;
    }
    shapes.resize(kept);
    meta_.resize(kept);
  }
  // The list to change: copied first while a shared() holder keeps it.
  ShapeList& own();
  // Starts an empty list.
  void restart();
  // The layer without the shapes the damage erases (itself when none).
  static ShapePtr erasedIn(const RegionShape& layer, const ShapePtr& self, const tk::Rect& damage);
  void markAll() { damageAll_ = true; }
  void markDamage(const tk::Rect& rect);

  std::shared_ptr<ShapeList> shapes_ = std::make_shared<ShapeList>();
  std::vector<Meta> meta_;
  // The last damage pass: its rectangle, the shapes it left before the new
  // layer, and their layer count and weight.
  struct Checked {
    tk::Rect damage;
    std::size_t upTo = 0, layers = 0, weight = 0;
  };
  std::optional<Checked> checked_;
  std::uint64_t generation_ = 0;
  std::size_t baseCount_ = 0;
  bool fullRepaintAsked_ = false;
  bool damageAll_ = true;
  std::optional<tk::Rect> damage_;
};

// The acknowledgements due at the next frame's begin: each report is one
// "GC/inFrame" frame with the GC id, all of a frame in one message.
class InFrameAcks {
 public:
  static void report(std::int64_t gcId);
  // Reports not yet sent.
  static const std::vector<std::int64_t>& due();
};

}  // namespace kestrel
