#include "toolkit/rendering/layer_link.h"

#include "toolkit/rendering/painting_context.h"

namespace tk {

namespace {

// The move from `layer`'s own coordinates (those of its parent's children)
// to its root's, and that root.
struct RootPath {
  Matrix toRoot;
  const Layer* root = nullptr;
};

RootPath pathToRoot(const Layer& layer) {
  // Applied from the root down: collect the containers first.
  std::vector<const ContainerLayer*> chain;
  for (const ContainerLayer* p = layer.parentLayer(); p != nullptr; p = p->parentLayer()) chain.push_back(p);
  RootPath path;
  path.root = chain.empty() ? &layer : chain.back();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->applyChildTransform(path.toRoot);
  return path;
}

Offset anchorPoint(Alignment anchor, Size size) {
  return {(anchor.x + 1) / 2 * size.width, (anchor.y + 1) / 2 * size.height};
}

}  // namespace

// ---------------------------------------------------------------- leader layer

LeaderLayer::LeaderLayer(LayerLinkPtr link, Offset offset) : offset_(offset) { setLink(std::move(link)); }

LeaderLayer::~LeaderLayer() {
  if (link_ && link_->leader_ == this) {
    link_->leader_ = nullptr;
    tellFollowers();
  }
}

void LeaderLayer::setLink(LayerLinkPtr link) {
  if (link == link_ && (!link_ || link_->leader_ == this)) return;
  if (link_ && link_->leader_ == this) {
    link_->leader_ = nullptr;
    tellFollowers();
  }
  link_ = std::move(link);
  if (link_) {
    link_->leader_ = this;
    tellFollowers();
  }
}

void LeaderLayer::tellFollowers() const {
  for (FollowerLayer* follower : link_->followers_) follower->leaderChanged();
}

void LeaderLayer::setOffset(Offset offset) {
  if (offset == offset_) return;
  offset_ = offset;
  boundsChanged();
  if (link_ && link_->leader_ == this) tellFollowers();
}

void LeaderLayer::composite(Canvas& canvas) {
  // The followers, composited later, work out their place afresh (the
  // leader may have moved with a container above it).
  if (link_ && link_->leader_ == this) tellFollowers();
  canvas.save();
  canvas.translate(offset_.dx, offset_.dy);
  compositeChildren(canvas);
  canvas.restore();
}

std::optional<Rect> LeaderLayer::bounds() const {
  // The leader's own box counts even when nothing is drawn in it (a cell
  // whose copy shows elsewhere): a layer without bounds is never composited
  // and so could not tell its followers.
  std::optional<Rect> b = childBounds();
  if (b) b = b->shift(offset_);
  const std::optional<Size> size = link_ && link_->leader_ == this ? link_->leaderSize() : std::nullopt;
  if (size) {
    const Rect own = Rect::fromLTWH(offset_.dx, offset_.dy, size->width, size->height);
    b = b ? b->expandToInclude(own) : own;
  }
  return b;
}

// ---------------------------------------------------------------- follower layer

FollowerLayer::FollowerLayer(LayerLinkPtr link) { setLink(std::move(link)); }

FollowerLayer::~FollowerLayer() { setLink(nullptr); }

void FollowerLayer::setLink(LayerLinkPtr link) {
  if (link == link_) return;
  if (link_) std::erase(link_->followers_, this);
  link_ = std::move(link);
  if (link_) link_->followers_.push_back(this);
  boundsChanged();
}

void FollowerLayer::setOffsets(Offset linkedOffset, Offset unlinkedOffset, bool showWhenUnlinked) {
  if (linkedOffset == linkedOffset_ && unlinkedOffset == unlinkedOffset_ && showWhenUnlinked == showWhenUnlinked_) {
    return;
  }
  linkedOffset_ = linkedOffset;
  unlinkedOffset_ = unlinkedOffset;
  showWhenUnlinked_ = showWhenUnlinked;
  boundsChanged();
}

std::optional<Matrix> FollowerLayer::currentTransform() const {
  const LeaderLayer* leader = link_ ? link_->leader() : nullptr;
  if (leader != nullptr) {
    RootPath toLeader = pathToRoot(*leader);
    const RootPath toFollower = pathToRoot(*this);
    // A leader in another tree (another window, or one no longer composited
    // under this root) is not linked.
    if (toLeader.root == toFollower.root && toLeader.root != leader) {
      leader->applyChildTransform(toLeader.toRoot);
      if (const auto fromRoot = toFollower.toRoot.invert()) {
        const Offset shift = linkedOffset_ - unlinkedOffset_;
        return *fromRoot * toLeader.toRoot * Matrix::translation(shift.dx, shift.dy);
      }
    }
  }
  if (showWhenUnlinked_) return Matrix();
  return std::nullopt;
}

void FollowerLayer::composite(Canvas& canvas) {
  if (const auto transform = currentTransform()) {
    canvas.save();
    canvas.transform(*transform);
    compositeChildren(canvas);
    canvas.restore();
  }
  // Where this shows moves with the leader, which this subtree does not
  // see: the containers above keep neither its bounds nor an image of it.
  boundsChanged();
}

std::optional<Rect> FollowerLayer::bounds() const {
  const auto transform = currentTransform();
  if (!transform) return std::nullopt;
  auto b = childBounds();
  if (b) b = transform->mapRect(*b);
  return b;
}

// ---------------------------------------------------------------- leader render box

void RenderLeaderLayer::setLink(LayerLinkPtr link) {
  if (link == link_) return;
  if (link_) link_->setLeaderSize(std::nullopt);
  link_ = std::move(link);
  if (link_ && hasSize()) link_->setLeaderSize(size());
  markNeedsPaint();
}

void RenderLeaderLayer::performLayout() {
  RenderProxyBox::performLayout();
  if (link_) link_->setLeaderSize(size());
}

void RenderLeaderLayer::paint(PaintingContext& context, Offset offset) {
  if (!layer_) {
    layer_ = std::make_shared<LeaderLayer>(link_, offset);
  } else {
    layer_->setLink(link_);
    layer_->setOffset(offset);
  }
  layer_->removeAllChildren();
  RenderBox* c = child();
  context.pushLayer(
      layer_,
      [c](PaintingContext& inner, Offset) {
        if (c != nullptr) inner.paintChild(*c, c->offset());
      },
      Offset());
}

void RenderLeaderLayer::dispose() {
  // Followers stop showing at once, not when the layer tree drops the layer.
  if (layer_) layer_->setLink(nullptr);
  layer_.reset();
  if (link_) link_->setLeaderSize(std::nullopt);
  RenderProxyBox::dispose();
}

// ---------------------------------------------------------------- follower render box

void RenderFollowerLayer::setLink(LayerLinkPtr link) {
  if (link == link_) return;
  link_ = std::move(link);
  markNeedsPaint();
}

void RenderFollowerLayer::setConfig(const Config& config) {
  if (config == config_) return;
  config_ = config;
  markNeedsPaint();
}

void RenderFollowerLayer::paint(PaintingContext& context, Offset offset) {
  paintOffset_ = offset;
  const Size leaderSize = link_ ? link_->leaderSize().value_or(Size()) : Size();
  const Offset linked =
      config_.offset + anchorPoint(config_.targetAnchor, leaderSize) - anchorPoint(config_.followerAnchor, size());
  if (!layer_) layer_ = std::make_shared<FollowerLayer>(link_);
  layer_->setLink(link_);
  layer_->setOffsets(linked, offset, config_.showWhenUnlinked);
  layer_->removeAllChildren();
  RenderBox* c = child();
  context.pushLayer(
      layer_,
      [c](PaintingContext& inner, Offset at) {
        if (c != nullptr) inner.paintChild(*c, at + c->offset());
      },
      offset);
}

std::optional<Matrix> RenderFollowerLayer::childTransform() const {
  if (!layer_) return std::nullopt;
  const auto transform = layer_->currentTransform();
  if (!transform) return std::nullopt;
  // The child is painted at the paint offset inside the layer.
  return Matrix::translation(-paintOffset_.dx, -paintOffset_.dy) * *transform *
         Matrix::translation(paintOffset_.dx, paintOffset_.dy);
}

bool RenderFollowerLayer::hitTest(HitTestResult& result, Offset position) {
  RenderBox* c = child();
  const auto transform = childTransform();
  if (c == nullptr || !transform) return false;
  const auto inverse = transform->invert();
  if (!inverse) return false;
  result.pushTransform(*inverse);
  const bool hit = c->hitTest(result, inverse->mapPoint(position));
  result.popTransform();
  if (hit) result.add(*this);
  return hit;
}

void RenderFollowerLayer::applyPaintTransform(const RenderObject& child, Matrix& transform) const {
  if (const auto m = childTransform()) transform = transform * *m;
  RenderProxyBox::applyPaintTransform(child, transform);
}

}  // namespace tk
