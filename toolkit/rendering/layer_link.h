// Layer links: something painted elsewhere in the tree (an overlay entry)
// follows where a leader was painted.
//
// The leader paints a LeaderLayer on a LayerLink; a follower paints its
// content into a FollowerLayer on the same link. On each composite the
// follower works out, from the layer tree, the transform from its own place
// to the leader's, so it moves with the leader (scrolling, relayout) without
// being painted again. While the link has no leader layer in the same layer
// tree, a follower shows nothing (or stays where it was painted when it is
// told to show when unlinked).
//
//   auto link = std::make_shared<LayerLink>();
//   CompositedTransformTarget(link, cell)            // widgets/layer_link.h
//   CompositedTransformFollower(link, copy, {.showWhenUnlinked = false})
//
// A render object of its own can lead too: after layout it sets the link's
// leader size; when painting it keeps one LeaderLayer, calls
// `layer->removeAllChildren()`, `layer->setLink(link)`, `layer->setOffset(offset)`
// and `context.pushLayer(layer, painter, offset)` (it must need compositing
// while it does).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "toolkit/painting/matrix.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/render_object.h"

namespace tk {

class FollowerLayer;
class LeaderLayer;

class LayerLink {
 public:
  LayerLink() = default;
  LayerLink(const LayerLink&) = delete;
  LayerLink& operator=(const LayerLink&) = delete;
  // The leader's size, as its render object last laid out (none: no leader).
  std::optional<Size> leaderSize() const { return leaderSize_; }
  void setLeaderSize(std::optional<Size> size) { leaderSize_ = size; }
  // The leader layer now on this link, if any.
  LeaderLayer* leader() const { return leader_; }

 private:
  friend class FollowerLayer;
  friend class LeaderLayer;
  std::optional<Size> leaderSize_;
  LeaderLayer* leader_ = nullptr;
  // The follower layers on this link, told when the leader changes.
  std::vector<FollowerLayer*> followers_;
};
using LayerLinkPtr = std::shared_ptr<LayerLink>;

// Composites its children at its offset and marks that place on its link.
class LeaderLayer final : public ContainerLayer {
 public:
  LeaderLayer(LayerLinkPtr link, Offset offset);
  ~LeaderLayer() override;
  const LayerLinkPtr& link() const { return link_; }
  void setLink(LayerLinkPtr link);
  Offset offset() const { return offset_; }
  void setOffset(Offset offset);
  void composite(Canvas& canvas) override;
  std::optional<Rect> bounds() const override;
  void applyChildTransform(Matrix& transform) const override {
    transform = transform.translated(offset_.dx, offset_.dy);
  }

 private:
  void tellFollowers() const;
  LayerLinkPtr link_;
  Offset offset_;
};

// Composites its children where the link's leader is, or nowhere.
class FollowerLayer final : public ContainerLayer {
 public:
  explicit FollowerLayer(LayerLinkPtr link);
  ~FollowerLayer() override;
  void setLink(LayerLinkPtr link);
  const LayerLinkPtr& link() const { return link_; }
  // Children are painted at `unlinkedOffset` (the follower's own place in
  // the parent layer); while linked they show at `linkedOffset` from the
  // leader's origin instead.
  void setOffsets(Offset linkedOffset, Offset unlinkedOffset, bool showWhenUnlinked);
  // The transform from this layer's children to its parent's coordinates as
  // the layer tree now stands; none when nothing is shown.
  std::optional<Matrix> currentTransform() const;
  void composite(Canvas& canvas) override;
  // Where it shows now (none while nothing is shown).
  std::optional<Rect> bounds() const override;
  // The leader was linked, unlinked, moved or composited: the containers
  // above drop what they keep of this layer's bounds.
  void leaderChanged() { boundsChanged(); }

 private:
  LayerLinkPtr link_;
  Offset linkedOffset_, unlinkedOffset_;
  bool showWhenUnlinked_ = false;
};

// The leader's render object: sizes like its child, sets the link's leader
// size after each layout and paints its child inside a LeaderLayer.
class RenderLeaderLayer final : public RenderProxyBox {
 public:
  explicit RenderLeaderLayer(LayerLinkPtr link) : link_(std::move(link)) {}
  const LayerLinkPtr& link() const { return link_; }
  void setLink(LayerLinkPtr link);
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(PaintingContext& context, Offset offset) override;
  void dispose() override;
  std::string typeName() const override { return "RenderLeaderLayer"; }

 protected:
  void performLayout() override;

 private:
  LayerLinkPtr link_;
  std::shared_ptr<LeaderLayer> layer_;
};

// The follower's render object: sizes like its child and paints it where
// the leader is, offset by `offset` plus the leader's size times the target
// anchor minus its own size times the follower anchor. Hit testing follows
// what is shown.
class RenderFollowerLayer final : public RenderProxyBox {
 public:
  struct Config {
    Offset offset;
    bool showWhenUnlinked = false;
    Alignment targetAnchor = Alignment::topLeft();
    Alignment followerAnchor = Alignment::topLeft();
    bool operator==(const Config&) const = default;
  };
  RenderFollowerLayer(LayerLinkPtr link, Config config) : link_(std::move(link)), config_(config) {}
  const LayerLinkPtr& link() const { return link_; }
  void setLink(LayerLinkPtr link);
  void setConfig(const Config& config);
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(HitTestResult& result, Offset position) override;
  // Its child lies where the leader is, not in this box.
  bool hitsOnlyInsideItsBox() const override { return false; }
  void applyPaintTransform(const RenderObject& child, Matrix& transform) const override;
  std::string typeName() const override { return "RenderFollowerLayer"; }

 private:
  // Child coordinates to this box's, as last composited (none: not shown).
  std::optional<Matrix> childTransform() const;
  LayerLinkPtr link_;
  Config config_;
  std::shared_ptr<FollowerLayer> layer_;
  Offset paintOffset_;
};

}  // namespace tk
