// LayoutBuilder: builds its child during layout, from the constraints its
// parent gives, so the child can depend on the space available.
#pragma once

#include <functional>

#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/framework.h"

namespace tk {

class LayoutBuilder final : public RenderObjectWidget {
 public:
  using Build = std::function<WidgetPtr(BuildContext&, const BoxConstraints&)>;
  explicit LayoutBuilder(Build builder, KeyPtr key = nullptr)
      : RenderObjectWidget(std::move(key)), builder_(std::move(builder)) {}
  const Build& builder() const { return builder_; }
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;

 private:
  Build builder_;
};

}  // namespace tk
