// The root of a view's render tree: takes the view's logical size, lays its
// child out tightly at that size and is the outermost repaint boundary.
#pragma once

#include "toolkit/rendering/proxy_box.h"

namespace tk {

class RenderView final : public RenderProxyBox {
 public:
  explicit RenderView(Size size) : viewSize_(size) {}
  void setViewSize(Size size);
  Size viewSize() const { return viewSize_; }
  bool isRepaintBoundary() const override { return true; }
  // Hit-tests from the root in logical coordinates; the path is innermost first.
  HitTestResult hitTestAt(Offset position);
  void hitTestAt(HitTestResult& result, Offset position);

 protected:
  void performLayout() override;

 private:
  Size viewSize_;
};

}  // namespace tk
