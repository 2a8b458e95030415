// The widgets of a layer link (rendering/layer_link.h): a target marks
// where something is painted, a follower (typically in an overlay entry)
// shows its child there and moves with it.
//
//   auto link = std::make_shared<LayerLink>();
//   make<CompositedTransformTarget>(link, cell);
//   overlay->insert(std::make_shared<OverlayEntry>([=](BuildContext&) {
//     return make<CompositedTransformFollower>(link, make<SizedBox>(w, h, copy));
//   }));
//
// The follower shows nothing while the target is not painted (unless
// showWhenUnlinked), and takes hits where it shows: for that it must lie
// at the entry's root (boxes above it that are only as big as the follower
// itself would turn away points outside their own place).
#pragma once

#include "toolkit/rendering/layer_link.h"
#include "toolkit/widgets/framework.h"

namespace tk {

class CompositedTransformTarget final : public SingleChildRenderObjectWidget {
 public:
  CompositedTransformTarget(LayerLinkPtr link, WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), link_(std::move(link)) {}
  const LayerLinkPtr& link() const { return link_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  LayerLinkPtr link_;
};

class CompositedTransformFollower final : public SingleChildRenderObjectWidget {
 public:
  using Config = RenderFollowerLayer::Config;
  CompositedTransformFollower(LayerLinkPtr link, WidgetPtr child = nullptr, Config config = {}, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), link_(std::move(link)), config_(config) {}
  const LayerLinkPtr& link() const { return link_; }
  const Config& config() const { return config_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  LayerLinkPtr link_;
  Config config_;
};

}  // namespace tk
