#include "kestrel/src/workbench/toolbar_composite.h"

#include <algorithm>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/workbench/workbench_bars.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

std::unique_ptr<tk::State> ToolbarComposite::createState() const {
  return std::make_unique<MainToolbarCompositeImpl>();
}

tk::WidgetPtr MainToolbarCompositeImpl::build(tk::BuildContext& context) { return buildComposite(context); }

tk::WidgetPtr MainToolbarCompositeImpl::buildComposite(tk::BuildContext& context) {
  return CompositeImpl::buildComposite(context);
}

tk::WidgetPtr withFrameGC(CompositeImpl& composite, tk::BuildContext& context, tk::Color ground,
                          const std::function<tk::WidgetPtr(bool groundPainted)>& builder) {
  (void)ground;
  return wrapCompositeInteractionChrome(composite, context, builder(false));
}

tk::WidgetPtr centredOverPanelGap(tk::BuildContext& context, tk::WidgetPtr child, GapDirection direction,
                                  double slack) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  const bool hasRecord =
      (theme == nullptr ? baselineRecords() : theme->data().extensions).get<CompositeThemeExtension>() != nullptr;
  const double gap = hasRecord ? 3.0 : 0.0;
  const double shift = std::min(gap / 2, slack);
  if (!(shift > 0)) return child;
  double dx = 0;
  double dy = 0;
  switch (direction) {
    case GapDirection::up: dy = -shift; break;
    case GapDirection::right: dx = shift; break;
    case GapDirection::down: dy = shift; break;
    case GapDirection::left: dx = -shift; break;
  }
  return tk::make<tk::Transform>(tk::Matrix::translation(dx, dy), std::move(child));
}

}  // namespace kestrel
