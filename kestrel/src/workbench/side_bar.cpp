/*
 * Builds the side bar as a rail or as a column of controls, and draws lines between the column's
 * children. The lines need a round trip: buildBar tags each shown child with a global key and
 * schedules a measurement, measureSeparators reads the laid-out boxes after the frame, and a
 * changed result triggers a rebuild that paints it. Listeners on the view rails and on the
 * children's registry keys cause the other rebuilds. Nested composites and canvases become side
 * bars of their own, so the same code runs at each level.
 */
#include "kestrel/src/workbench/side_bar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "kestrel/src/workbench/toolbar_composite.h"
#include "kestrel/src/workbench/view_rail.h"
#include "kestrel/src/workbench/workbench_bars.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

// SWT.RIGHT: the side of a right rail.
constexpr std::int64_t kRightSide = 0x20000;
// A control's visible property.
constexpr std::int64_t kVisibleTag = 1169;
// Room a canvas gets above and below it in the bar.
constexpr double kCanvasRoom = 6;

// The registry's current object of a model that a list refers to.
template <class T>
std::shared_ptr<T> currentOf(const std::shared_ptr<T>& model) {
  // Falls back to the given object when the registry has nothing under the key or holds an object
  // of another type; null stays null.
  if (!model) return model;
  if (auto live = std::dynamic_pointer_cast<T>(VRegistry::instance().valueAt(VRegistry::keyOf(*model)))) return live;
  return model;
}

// The children whose visible is not false, in model order.
std::vector<std::shared_ptr<VControl>> shownChildren(const VComposite& model) {
  std::vector<std::shared_ptr<VControl>> shown;
  if (!model.children) return shown;
  for (const auto& entry : *model.children) {
    std::shared_ptr<VControl> child = currentOf(entry);
    if (child && child->visible != false) shown.push_back(std::move(child));
  }
  return shown;
}

// The bar's height: the host's when it has one, else what the bar is given.
std::optional<double> barHeight(const VComposite& model) {
  // A host height below 1 counts as none, which leaves the height to the layout.
  if (model.bounds && model.bounds->height >= 1) return static_cast<double>(model.bounds->height);
  return std::nullopt;
}

// A child with host bounds stands at its host x with its host width.
tk::WidgetPtr atHostColumn(const VControl& model, tk::WidgetPtr child) {
  if (!model.bounds) return child;
  // Insets and widths must not be negative, so both are clamped: x -4 with width 30 gives inset 0
  // and width 30. The host's y is not used, since the column sets the vertical order.
  const double x = std::max<double>(0, static_cast<double>(model.bounds->x));
  const double width = std::max<double>(0, static_cast<double>(model.bounds->width));
  return tk::make<tk::Padding>(tk::EdgeInsets{x, 0, 0, 0}, tk::make<tk::SizedBox>(width, std::nullopt, child));
}

// The lines between the children, across the bar, over its content.
class SeparatorPainter final : public tk::CustomPainter {
 public:
  SeparatorPainter(std::vector<double> positions, tk::Color color) : positions_(std::move(positions)), color_(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    tk::Paint paint;
    paint.color = color_;
    // Half a unit up centres the line on its position: y 40 fills 39.5 to 40.5.
    for (const double y : positions_) canvas.drawRect(tk::Rect::fromLTWH(0, y - 0.5, size.width, 1), paint);
  }
  bool shouldRepaint(const tk::CustomPainter& oldPainter) const override {
    const auto* old = dynamic_cast<const SeparatorPainter*>(&oldPainter);
    return old == nullptr || old->positions_ != positions_ || old->color_ != color_;
  }
  // The lines lie over the children, so they must let the pointer through to them.
  bool hitTest(tk::Offset) const override { return false; }

 private:
  std::vector<double> positions_;
  tk::Color color_;
};

// The box of a keyed child once laid out, else null.
tk::RenderBox* laidOutBox(const tk::GlobalKey& key) {
  // A box that still needs layout has a stale size and position, so it counts as not laid out.
  auto* box = dynamic_cast<tk::RenderBox*>(key.currentRenderObject());
  if (box == nullptr || !box->attached() || !box->hasSize() || box->needsLayout()) return nullptr;
  return box;
}

}  // namespace

std::unique_ptr<tk::State> SideBarComposite::createState() const { return std::make_unique<SideBarCompositeImpl>(); }

void SideBarCompositeImpl::initState() {
  CompositeImpl::initState();
  // The guard ties the callback to sideBarLife_, which dispose ends; the listener itself is
  // removed there too.
  railsListener_ = ViewRails::current().addListener(sideBarLife_.guard([this] { railsChanged(); }));
  children_.setListener(makeListener(sideBarLife_.guard([this](const VChange& change) {
    // Of a child's own changes only bounds and visibility alter the bar's arrangement, so the
    // others cause no rebuild here.
    if (!change.fromReference && (change.touchesBounds() || change.touches(kVisibleTag)) && mounted()) rebuildWith({});
  })));
}

void SideBarCompositeImpl::dispose() {
  if (railsListener_) ViewRails::current().removeListener(*railsListener_);
  railsListener_.reset();
  children_.clear();
  sideBarLife_.end();
  CompositeImpl::dispose();
}

void SideBarCompositeImpl::railsChanged() {
  if (mounted()) rebuildWith({});
}

// Takes the keys of hidden children as well: one that becomes visible must trigger the rebuild
// that adds it.
void SideBarCompositeImpl::watchChildren(const VComposite& model) {
  std::vector<std::int64_t> keys;
  if (model.children) {
    for (const auto& child : *model.children) {
      if (child) keys.push_back(VRegistry::keyOf(*child));
    }
  }
  children_.watch(std::move(keys));
}

tk::WidgetPtr SideBarCompositeImpl::buildComposite(tk::BuildContext& context) {
  const auto& look = themeRecordOf<ToolBarThemeExtension>(context);
  const VComposite& model = compositeModel();
  // A hidden bar takes no room, as a hidden control does.
  if (model.visible == false) return tk::make<tk::SizedBox>(0.0, 0.0);
  // Stands before the choice of mode, so a rail follows its children just as a bar does.
  watchChildren(model);
  if (const std::optional<std::int64_t> side = ViewRails::current().value().railSide(model.id))
    return buildRail(context, *side, look);
  return buildBar(context, look);
}

// Makes the key on first use and then keeps it. It belongs to the position among the shown
// children, not to a model: when the first child is hidden, the next one takes over key 0.
const tk::GlobalKeyPtr& SideBarCompositeImpl::childKey(std::size_t position) {
  tk::GlobalKeyPtr& key = childKeys_[position];
  if (!key) key = std::make_shared<const tk::GlobalKey>();
  return key;
}

tk::WidgetPtr SideBarCompositeImpl::buildBar(tk::BuildContext& context, const ToolBarThemeExtension& look) {
  const VComposite& model = compositeModel();
  if (!model.children || model.children->empty()) {
    // No child is tagged in this build, so a measurement still pending has no pairs to look at.
    tagged_ = 0;
    return wrap(context, tk::make<tk::SizedBox>(0.0, 0.0));
  }
  const tk::Color ground = look.toolbarAreaBackgroundColor;
  const tk::Color line = look.separatorColor;
  const double border = look.borderWidth;
  const std::optional<double> height = barHeight(model);

  const std::vector<std::shared_ptr<VControl>> shown = shownChildren(model);
  std::vector<tk::WidgetPtr> tagged;
  tagged.reserve(shown.size());
  bool allPlaced = true;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    tagged.push_back(tk::make<tk::KeyedSubtree>(buildMapWidgetFromValue(shown[i]), childKey(i)));
    allPlaced = allPlaced && shown[i]->bounds != nullptr;
  }
  tagged_ = shown.size();
  // Host positions are used only if the bar has a real size and each shown child has bounds. One
  // child without bounds sends the whole bar to the column.
  const bool absolute = model.bounds && model.bounds->width >= 1 && model.bounds->height >= 1 && allPlaced;
  // Boxes have no valid positions during a build, so the lines are measured after the frame.
  scheduleMeasure();

  // withFrameGC says through groundPainted whether the ground is already there. The lambda
  // captures this function's locals by reference, so it is valid only while buildBar runs.
  const auto builder = [&](bool groundPainted) -> tk::WidgetPtr {
    tk::WidgetPtr content;
    if (groundPainted && absolute) {
      std::vector<tk::WidgetPtr> placed;
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const VRectangle& b = *shown[i]->bounds;
        // Left, top, width and height come from the host, with right and bottom left open; a
        // negative size becomes 0.
        placed.push_back(tk::make<tk::Positioned>(
            tk::Positioned::Edges{static_cast<double>(b.x), static_cast<double>(b.y), std::nullopt, std::nullopt,
                                  std::max<double>(0, static_cast<double>(b.width)),
                                  std::max<double>(0, static_cast<double>(b.height))},
            tagged[i]));
      }
      content = tk::make<tk::Stack>(std::move(placed), tk::Alignment::topLeft(), tk::StackFit::expand);
    } else {
      std::vector<tk::WidgetPtr> entries;
      for (std::size_t i = 0; i < shown.size(); ++i) entries.push_back(atHostColumn(*shown[i], tagged[i]));
      tk::RenderFlex::Config column;
      column.mainAxisAlignment = tk::MainAxisAlignment::start;
      column.mainAxisSize = tk::MainAxisSize::max;
      column.crossAxisAlignment = tk::CrossAxisAlignment::start;
      content = overPanelGap(context, tk::make<tk::Column>(std::move(entries), column));
    }
    // separators_ holds the last measurement, so after a change the lines follow one rebuild later
    // than the children.
    content = tk::make<tk::CustomPaint>(nullptr, tk::make<tk::ClipRect>(std::move(content)),
                                        std::make_shared<SeparatorPainter>(separators_, line));
    tk::BoxDecoration frame;
    tk::Border top;
    top.top = tk::BorderSide{line, border};
    frame.border = top;
    // A ground that is already painted must not be covered again. The frame then adds only its top
    // line, drawn in the foreground over the content.
    if (!groundPainted) frame.color = ground;
    content = tk::make<tk::DecoratedBox>(
        std::move(frame), std::move(content),
        groundPainted ? tk::DecorationPosition::foreground : tk::DecorationPosition::background);
    // Positioned children give a stack no width of their own, so the absolute layout takes the
    // host's width. The column's width stays open.
    const std::optional<double> width =
        groundPainted && absolute ? std::optional(static_cast<double>(model.bounds->width)) : std::nullopt;
    // containerKey_ marks the box whose coordinates measureSeparators uses. The decoration and the
    // painter inside it add no offset, so the measured positions can be painted as they are.
    return tk::make<ToolbarAreaMarker>(ground, model.background,
                                       tk::make<tk::SizedBox>(width, height, std::move(content), containerKey_));
  };
  return withFrameGC(*this, context, ground, builder);
}

tk::WidgetPtr SideBarCompositeImpl::buildRail(tk::BuildContext& context, std::int64_t side,
                                              const ToolBarThemeExtension& look) {
  const VComposite& model = compositeModel();
  const ViewRails& rails = ViewRails::current().value();
  std::vector<tk::WidgetPtr> children;
  for (const auto& child : shownChildren(model)) {
    if (!rails.isTrim(child->id)) children.push_back(atHostColumn(*child, buildMapWidgetFromValue(child)));
  }
  // Rail children carry no position keys, so there is nothing to draw lines between.
  tagged_ = 0;
  const tk::Color ground = look.toolbarAreaBackgroundColor;
  tk::BoxDecoration box;
  box.color = ground;
  // The line goes on the rail's inner edge: the left edge of a right rail, the right edge of any
  // other.
  tk::Border inner;
  (side == kRightSide ? inner.left : inner.right) = tk::BorderSide{look.separatorColor, look.borderWidth};
  box.border = inner;
  tk::WidgetPtr rail =
      tk::make<ViewRail>(side, std::static_pointer_cast<const VComposite>(stateModel()), std::move(children));
  return tk::make<tk::SizedBox>(
      rails.railWidth(context), barHeight(model),
      tk::make<tk::DecoratedBox>(std::move(box), tk::make<ToolbarAreaMarker>(ground, model.background, rail)));
}

// Applies to the outer bar alone, since nested bars have other widget names. The slack is the free
// room on each side of the widest icon: a bar 48 wide with a 24 wide icon has (48 - 24) / 2 = 12.
// A bar at x 0 has its gap on the right, one further in has it on the left.
tk::WidgetPtr SideBarCompositeImpl::overPanelGap(tk::BuildContext& context, tk::WidgetPtr column) {
  const VComposite& model = compositeModel();
  if (model.widgetName != "SideBar" || !model.bounds || model.bounds->width <= 0) return column;
  const double widest = widestIcon(model);
  // Without a known icon width there is no slack to work out, so the column stays where it is.
  if (!(widest > 0)) return column;
  const double slack = std::max(0.0, (static_cast<double>(model.bounds->width) - widest) / 2);
  const GapDirection direction = model.bounds->x != 0 ? GapDirection::left : GapDirection::right;
  return centredOverPanelGap(context, std::move(column), direction, slack);
}

// Searches tool bars at any depth below the model and returns the greatest image width, or 0 when
// there is none. Hidden children and items count too, so hiding one does not change the result.
double SideBarCompositeImpl::widestIcon(const VWidget& model) {
  double widest = 0;
  if (const auto* bar = dynamic_cast<const VToolBar*>(&model)) {
    if (!bar->items) return 0;
    for (const auto& entry : *bar->items) {
      const std::shared_ptr<VToolItem> item = currentOf(entry);
      if (item && item->image && item->image->imageData && item->image->imageData->width)
        widest = std::max(widest, static_cast<double>(*item->image->imageData->width));
    }
    return widest;
  }
  const auto* composite = dynamic_cast<const VComposite*>(&model);
  if (composite == nullptr || !composite->children) return 0;
  for (const auto& entry : *composite->children) {
    if (const std::shared_ptr<VControl> child = currentOf(entry)) widest = std::max(widest, widestIcon(*child));
  }
  return widest;
}

tk::WidgetPtr SideBarCompositeImpl::buildMapWidgetFromValue(const std::shared_ptr<VControl>& model) {
  // Keyed by model id, so a nested bar's state is not reused for another model that moves into its
  // position.
  const auto key = [&model] { return std::make_shared<const tk::ValueKey<std::int64_t>>(model->id); };
  if (auto composite = std::dynamic_pointer_cast<VComposite>(model); composite && composite->widgetName == "Composite")
    return tk::make<SideBarComposite>(std::move(composite), key());
  // CLabels too: the bar draws every canvas as a nested bar.
  if (auto canvas = std::dynamic_pointer_cast<VCanvas>(model)) {
    // The room lies outside the nested bar, so it adds to the canvas's height in the column: a
    // canvas 20 high takes 6 + 20 + 6 = 32.
    return tk::make<tk::Padding>(tk::EdgeInsets{0, kCanvasRoom, 0, kCanvasRoom},
                                 tk::make<SideBarComposite>(std::move(canvas), key()));
  }
  return mapWidgetFromValue(model);
}

// ---- separators ----

void SideBarCompositeImpl::scheduleMeasure() {
  // Several builds before the callback runs share one measurement.
  if (measureScheduled_) return;
  measureScheduled_ = true;
  tk::WidgetsBinding::instance().addPostFrameCallback(sideBarLife_.guard([this](tk::Micros) { measureSeparators(); }));
}

void SideBarCompositeImpl::measureSeparators() {
  // Cleared before the early returns; otherwise one failed measurement would block all later ones.
  measureScheduled_ = false;
  if (!mounted()) return;
  tk::RenderBox* container = laidOutBox(*containerKey_);
  if (container == nullptr) return;
  std::vector<double> next;
  // Pairs each tagged child with the next, so n children give at most n - 1 lines, and none or one
  // gives no line.
  for (std::size_t i = 0; i + 1 < tagged_; ++i) {
    tk::RenderBox* upper = laidOutBox(*childKey(i));
    tk::RenderBox* lower = laidOutBox(*childKey(i + 1));
    // Only this pair is left out; the others still get their lines.
    if (upper == nullptr || lower == nullptr) continue;
    // Both edges are mapped into the container's coordinates, and the line goes halfway between
    // them: a bottom at 40 and a top at 46 give 43.
    const double bottom = upper->getTransformTo(container).mapPoint({0, upper->size().height}).dy;
    const double top = lower->getTransformTo(container).mapPoint({0, 0}).dy;
    const double y = (bottom + top) / 2;
    // A degenerate transform can give NaN or infinity, which must not reach the painter. NaN would
    // also never compare equal below, and the rebuilds would not stop.
    if (std::isfinite(y)) next.push_back(y);
  }
  // This ends the cycle: the rebuild below schedules another measurement, which stops here once
  // the positions repeat.
  if (next == separators_) return;
  separators_ = std::move(next);
  rebuildWith({});
}

}  // namespace kestrel
