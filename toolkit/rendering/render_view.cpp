#include "toolkit/rendering/render_view.h"

namespace tk {

void RenderView::setViewSize(Size size) {
  if (size == viewSize_) return;
  viewSize_ = size;
  markNeedsLayout();
}

void RenderView::performLayout() {
  setSize(viewSize_);
  if (RenderBox* c = child()) c->layout(BoxConstraints::tight(viewSize_));
}

HitTestResult RenderView::hitTestAt(Offset position) {
  HitTestResult result;
  hitTestAt(result, position);
  return result;
}

void RenderView::hitTestAt(HitTestResult& result, Offset position) {
  // Before the walk: a change made while walking leaves the result stale.
  result.dependOn(*this, position);
  if (RenderBox* c = child()) c->hitTest(result, position);
  result.add(*this);
}

}  // namespace tk
