/*
 * Places the status bar's children at their host positions in a stack over the toolbar ground, and
 * adds the menu button and window controls when the menu belongs in this bar. Each build with
 * children records which of them the view rails have taken as trims and watches the registry keys
 * of them all. The listeners set up in initState compare later changes with that record, or filter
 * them by kind, and rebuild only when the arrangement can differ. The bar grows beyond its host
 * height if a child reaches lower.
 */
#include "kestrel/src/workbench/status_bar.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "kestrel/src/chrome/toolbar_controls.h"
#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/shells/decorations_tessel.h"
#include "kestrel/src/shells/vertical_menu_button.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "kestrel/src/workbench/toolbar_composite.h"
#include "kestrel/src/workbench/workbench_bars.h"
#include "toolkit/foundation/stable_sort.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

constexpr std::int64_t kVisibleTag = 1169;  // a control's visible

struct ShownChild {
  std::shared_ptr<VControl> model;
  double x = 0;
};

// The children that show: visible and not the rails' trims, by x.
std::vector<ShownChild> shownChildren(const VComposite& model, const ViewRails& rails,
                                      std::set<std::int64_t>& trimmed) {
  // The caller must have checked that model.children is set. The trimmed set is refilled here for
  // railsChanged to compare with later.
  std::vector<ShownChild> shown;
  trimmed.clear();
  for (const auto& child : *model.children) {
    if (!child || child->visible == false) continue;
    if (rails.isTrim(child->id)) {
      trimmed.insert(child->id);
      continue;
    }
    shown.push_back({child, child->bounds ? static_cast<double>(child->bounds->x) : 0.0});
  }
  // The order decides which child is painted on top where two overlap: the one further right. The
  // sort is stable, so children with equal x, or without bounds and thus at 0, keep their model
  // order.
  tk::stableSort(shown, [](const ShownChild& a, const ShownChild& b) { return a.x < b.x; });
  return shown;
}

tk::WidgetPtr placed(const ShownChild& child) {
  tk::WidgetPtr widget = mapWidgetFromValue(child.model);
  const std::shared_ptr<VRectangle>& b = child.model->bounds;
  // Without bounds the child goes to the top left corner at its own size.
  if (!b) return tk::make<tk::Positioned>(tk::Positioned::Edges{.left = 0.0, .top = 0.0}, std::move(widget));
  return tk::make<tk::Positioned>(tk::Positioned::Edges{.left = static_cast<double>(b->x),
                                                        .top = static_cast<double>(b->y),
                                                        .width = static_cast<double>(std::max<int64_t>(b->width, 0)),
                                                        .height = static_cast<double>(std::max<int64_t>(b->height, 0))},
                                  std::move(widget));
}

// An unset placement counts as toolbar, so only an explicit overlay returns true.
bool overlayPlacement() { return getConfigFlags()->csd_placement.value_or(u"toolbar") == u"overlay"; }

}  // namespace

std::unique_ptr<tk::State> StatusBarComposite::createState() const {
  return std::make_unique<StatusBarCompositeImpl>();
}

void StatusBarCompositeImpl::initState() {
  CompositeImpl::initState();
  children_.setListener(makeListener(statusLife_.guard([this](const VChange& change) {
    // A child's other changes do not move anything in the bar, so they are left out here.
    if (!change.fromReference && (change.touchesBounds() || change.touches(kVisibleTag)) && mounted()) rebuildWith({});
  })));
  railsListener_ = ViewRails::current().addListener(statusLife_.guard([this] { railsChanged(); }));
}

// The listeners go before the base class is disposed, and ending statusLife_ closes the guarded
// callbacks.
void StatusBarCompositeImpl::dispose() {
  if (railsListener_) ViewRails::current().removeListener(*railsListener_);
  railsListener_.reset();
  children_.clear();
  statusLife_.end();
  CompositeImpl::dispose();
}

// Only a change of which children are trims changes the bar.
void StatusBarCompositeImpl::railsChanged() {
  if (!mounted()) return;
  const VComposite& model = compositeModel();
  if (!model.children) return;
  const ViewRails& rails = ViewRails::current().value();
  for (const auto& child : *model.children) {
    // True when a child has become a trim or stopped being one since the last build. One such
    // child is enough, as the rebuild sorts them all out again.
    if (child && rails.isTrim(child->id) != (trimmed_.count(child->id) != 0)) {
      rebuildWith({});
      return;
    }
  }
}

tk::WidgetPtr StatusBarCompositeImpl::buildComposite(tk::BuildContext& context) {
  const VComposite& model = compositeModel();
  builtAtBounds();
  if (model.visible == false) {
    // A hidden bar shows no children, so their changes need not wake it; the build that shows it
    // again starts watching anew.
    children_.clear();
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
  if (!model.children || model.children->empty()) {
    // With no children there are no trims, so the record of an earlier build must not linger.
    trimmed_.clear();
    children_.clear();
    return wrap(context, tk::make<tk::SizedBox>(0.0, 0.0));
  }
  const auto& look = themeRecordOf<ToolBarThemeExtension>(context);
  const tk::Color ground = look.toolbarAreaBackgroundColor;
  const std::vector<ShownChild> shown = shownChildren(model, ViewRails::current().value(), trimmed_);

  // Hidden children too: one that shows needs the bar to place it.
  std::vector<std::int64_t> keys;
  for (const auto& child : *model.children)
    if (child) keys.push_back(VRegistry::keyOf(*child));
  children_.watch(std::move(keys));

  std::vector<tk::WidgetPtr> layers;
  // Two more than the children, for the menu button and the window controls.
  layers.reserve(shown.size() + 2);
  double smallestTop = std::numeric_limits<double>::infinity();
  double lowestBottom = 0;
  for (const ShownChild& child : shown) {
    layers.push_back(placed(child));
    const std::shared_ptr<VRectangle>& b = child.model->bounds;
    const double top = b ? static_cast<double>(b->y) : 0.0;
    // The smallest top is the free room above the highest child, and is later passed as the slack
    // for centring over the gap. A child without bounds stands at 0 and so leaves none.
    smallestTop = std::min(smallestTop, top);
    if (b) lowestBottom = std::max(lowestBottom, static_cast<double>(b->y + b->height));
  }
  double height =
      model.bounds && model.bounds->height >= 1 ? static_cast<double>(model.bounds->height) : kDefaultHeight;
  // Keeps low children inside the bar: with a host height of 22, a child at y 4 that is 24 high
  // ends at 28, so the bar becomes 28 high.
  if (lowestBottom > 0 && lowestBottom > height) height = lowestBottom;

  const DecorationsMenuData* menu = DecorationsMenuData::of(context);
  // These layers are added after the children and so lie above them. Top and bottom at 0 stretch
  // each over the bar's height, in which its content is centred.
  if (menu != nullptr && menu->menuInStatusBar) {
    layers.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{.left = 0.0, .top = 0.0, .bottom = 0.0},
        tk::make<tk::Align>(
            tk::Alignment::centerLeft(),
            tk::make<tk::SizedBox>(kMenuButtonSize, kMenuButtonSize, tk::make<VerticalMenuButton>(true, true)), 1.0)));
    // With overlay placement the bar leaves the window controls out and shows the menu button
    // alone.
    if (!overlayPlacement()) {
      layers.push_back(tk::make<tk::Positioned>(
          tk::Positioned::Edges{.top = 0.0, .right = 0.0, .bottom = 0.0},
          tk::make<tk::Align>(tk::Alignment::centerRight(), StandaloneToolbarControls(), 1.0)));
    }
  }

  tk::WidgetPtr content =
      tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::none);
  // Only the stack is shifted towards the gap; the frame is added outside it, so the ground and
  // the top line stay in place.
  content = centredOverPanelGap(context, std::move(content), GapDirection::up, smallestTop);
  content = tk::make<ParentBackgroundScope>(ground, nullptr, std::move(content));
  content = tk::make<ToolbarAreaMarker>(ground, model.background, std::move(content));
  tk::BoxDecoration frame;
  frame.color = ground;
  // Only the top edge gets a line; the other three sides have width 0 and no style.
  frame.border =
      tk::Border::sides({look.separatorColor, look.borderWidth}, {tk::colors::black, 0, tk::BorderStyle::none},
                        {tk::colors::black, 0, tk::BorderStyle::none}, {tk::colors::black, 0, tk::BorderStyle::none});
  // Infinite width makes the bar fill whatever width its parent allows.
  return tk::make<tk::SizedBox>(tk::kInfinity, height,
                                tk::make<tk::DecoratedBox>(std::move(frame), std::move(content)));
}

}  // namespace kestrel
