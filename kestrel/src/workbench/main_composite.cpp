/*
 * Builds the main composite's widget tree: a ground colour, the children at their host bounds over
 * it, then the GC overlay and the pointer chrome. Each build settles whether the children stand as
 * panels and publishes the answer through SashPanelMarker, which a main composite further down
 * reads to decide the same for itself. laysOutChildrenAsPanels gives that answer outside a build.
 */
#include "kestrel/src/workbench/main_composite.h"

#include "kestrel/src/chrome/translucent_chrome.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/settings/composite_theme_settings.h"
#include "kestrel/src/workbench/workbench_bars.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

bool hasChildren(const VComposite& model) { return model.children && !model.children->empty(); }

// Collects what the colour depends on (control class, colour scope, parent background, translucent
// chrome) and leaves the choice to getCompositeBackgroundColor, with isMain set.
tk::Color mainGround(tk::BuildContext& context, const VComposite& model, const CompositeThemeExtension& record,
                     bool enabled) {
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  place.insideColorScope = SwtColorScope::isActive(context);
  CompositeGround ground;
  ground.isMain = true;
  ground.parentBackground = ParentBackgroundScope::backgroundOf(context);
  ground.chrome = translucentChromePlace(context, PanelContent::of(context));
  return getCompositeBackgroundColor(place, model, record, enabled, ground);
}

}  // namespace

std::unique_ptr<tk::State> MainComposite::createState() const { return std::make_unique<MainCompositeImpl>(); }

tk::WidgetPtr MainCompositeImpl::buildComposite(tk::BuildContext& context) { return buildMainCompositeLayout(context); }

bool MainCompositeImpl::laysOutChildrenAsPanels() const {
  // Asked by hit tests between builds: no dependency from here.
  if (!mounted()) return false;
  // No marker above means that no panels enclose this composite, which counts the same as a marker
  // that says false.
  const auto* marker = context().getInheritedWidgetOfExactType<SashPanelMarker>();
  return marker == nullptr || !marker->panel;
}

tk::WidgetPtr MainCompositeImpl::buildMainCompositeLayout(tk::BuildContext& context) {
  const VComposite& model = compositeModel();
  const auto& record = themeRecordOf<CompositeThemeExtension>(context);
  const bool enabled = model.enabled.value_or(true);
  const tk::Color ground = mainGround(context, model, record, enabled);
  // Rebuilds when the composite moves into or out of panels.
  const bool panels = !SashPanelMarker::of(context);
  builtAtBounds();

  // Tested before visibility, so a composite without children takes this path even when it is
  // hidden.
  if (!hasChildren(model)) {
    tk::WidgetPtr surface = wrap(context, tk::make<tk::ColoredBox>(ground, tk::SizedBox::expand()));
    return wrapCompositeInteractionChrome(*this, context, std::move(surface));
  }
  // Hidden, nothing of the children is kept.
  if (model.visible == false) return tk::make<tk::SizedBox>(0.0, 0.0);

  const auto shared = std::static_pointer_cast<const VComposite>(stateModel());
  tk::WidgetPtr layout = tk::make<NoLayout>(shared, nullptr, placedChildren());
  // The marker must enclose the children only: this composite reads the one above it, its
  // descendants read this one.
  layout = tk::make<SashPanelMarker>(panels, std::move(layout));
  layout = wrapWithGCOverlay(tk::make<tk::ColoredBox>(ground, std::move(layout)));
  return inOwnLayer(wrapCompositeInteractionChrome(*this, context, std::move(layout)));
}

}  // namespace kestrel
