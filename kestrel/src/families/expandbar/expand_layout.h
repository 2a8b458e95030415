// Layout pieces of the expand bar.
//
//   LazyItemList   a vertical scrolling list of widgets of any height with
//                  padding around them and a gap between neighbours; only
//                  the items that meet the viewport are built
//   IntrinsicSize  its child at the child's intrinsic width and height
//   SizeReveal     its child shown from the top down to the animation's
//                  fraction of its height (0 hides it, 1 shows all of it)
//   Turning        its child turned about its centre by the animation's
//                  fraction of `turns`, in paint alone
//
//   make<SteadyScrollbar>(make<LazyItemList>(items, 4.0, 4.0, controller), controller)
//   make<SizeReveal>(controller, content)
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// An item's height is known once it has been laid out; until then it counts
// as the mean of the known ones. Items are laid out at the list's width less
// the padding and at their own height, and keep their elements by key when
// the list gets new widgets. A list given an unbounded height is as high as
// its content. A list given no controller adopts the PrimaryScrollController
// of its context.
class LazyItemList final : public tk::StatefulWidget {
 public:
  LazyItemList(std::vector<tk::WidgetPtr> items, double padding, double gap,
               std::shared_ptr<tk::ScrollController> controller = nullptr, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        items(std::move(items)),
        padding(padding),
        gap(gap),
        controller(std::move(controller)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::vector<tk::WidgetPtr> items;
  const double padding;
  const double gap;
  const std::shared_ptr<tk::ScrollController> controller;
};

class IntrinsicSize final : public tk::SingleChildRenderObjectWidget {
 public:
  // Along an axis that is not asked for the child takes the incoming constraints.
  IntrinsicSize(tk::WidgetPtr child, bool width = true, bool height = true)
      : SingleChildRenderObjectWidget(std::move(child)), width_(width), height_(height) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  bool width_, height_;
};

// The child is laid out at its own height; the box is that height times the
// animation's value, the child's top at its top and the rest clipped. Each
// step of the animation lays the box out again, with no rebuild.
class SizeReveal final : public tk::SingleChildRenderObjectWidget {
 public:
  SizeReveal(std::shared_ptr<tk::AnimationController> animation, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), animation_(std::move(animation)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  std::shared_ptr<tk::AnimationController> animation_;
};

class Turning final : public tk::SingleChildRenderObjectWidget {
 public:
  Turning(std::shared_ptr<tk::AnimationController> animation, double turns, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), animation_(std::move(animation)), turns_(turns) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  std::shared_ptr<tk::AnimationController> animation_;
  double turns_;
};

}  // namespace kestrel
