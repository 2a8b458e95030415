// RenderChildSizedBox: a box that lays its child out under constraints it
// works out from its own (the child's natural width, say, or room to keep a
// whole line) and takes the child's size, within its own constraints. A
// subclass says only how the child's constraints follow from the box's.
//
//   class RenderNaturalWidth final : public RenderChildSizedBox {
//     BoxConstraints childConstraints(const BoxConstraints& c) override {
//       return c.tighten(child()->getMaxIntrinsicWidth(c.maxHeight), std::nullopt);
//     }
//   };
#pragma once

#include "toolkit/rendering/box_constraints.h"
#include "toolkit/rendering/proxy_box.h"

namespace tk {

class RenderChildSizedBox : public RenderProxyBox {
 protected:
  // The child's constraints for the box's; asked only when there is a child.
  virtual BoxConstraints childConstraints(const BoxConstraints& constraints) = 0;

  void performLayout() override {
    RenderBox* c = child();
    if (c == nullptr) {
      setSize(constraints().smallest());
      return;
    }
    c->layout(childConstraints(constraints()), true);
    setSize(constraints().constrain(c->size()));
  }
  Size computeDryLayout(const BoxConstraints& constraints) override {
    RenderBox* c = child();
    if (c == nullptr) return constraints.smallest();
    return constraints.constrain(c->getDryLayout(childConstraints(constraints)));
  }
};

}  // namespace tk
