// Composites: the base state of every SWT composite family.
//
// CompositeImpl draws its ground, keeps the GC drawing of the composite
// between the ground and the children, places the children exactly at
// their host bounds (NoLayout: the renderer does no layout of its own) and
// publishes its background to them. A composite without children is a
// surface: it goes through the control chrome, takes focus on a primary
// press and tells the host FocusIn and FocusOut once each. A composite with
// children wears its own pointer chrome, which reports pointer input only
// where no child takes it (wrapCompositeInteractionChrome).
//
//   class GroupImpl : public CompositeImplOf<GroupSwt, VGroup> {
//     tk::WidgetPtr paintOverGround(tk::WidgetPtr ground, std::optional<tk::Color>) override;
//   };
//
// PanelEdge keeps the gaps of composites laid out as sash panels: in the
// band along such a composite's edge that no child covers, pointers pass
// through to what lies below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kestrel/src/controls/box_grid.h"
#include "kestrel/src/controls/control_tessel.h"
#include "toolkit/painting/color.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

namespace swt {
inline constexpr std::int64_t kHScroll = 0x100;
inline constexpr std::int64_t kVScroll = 0x200;
inline constexpr std::int64_t kNoFocus = 0x80000;
}  // namespace swt

// The background a composite publishes to its children: a colour when they
// inherit it, and the image that shows through them.
class ParentBackgroundScope final : public tk::InheritedWidget {
 public:
  ParentBackgroundScope(std::optional<tk::Color> background, std::shared_ptr<VImage> image, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)), background(background), image(std::move(image)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    const auto& before = static_cast<const ParentBackgroundScope&>(old);
    return before.background != background || before.image != image;
  }
  static std::optional<tk::Color> backgroundOf(tk::BuildContext& context);
  static std::shared_ptr<VImage> backgroundImageOf(tk::BuildContext& context);
  static std::shared_ptr<VImage> peekBackgroundImageOf(tk::BuildContext& context);

  const std::optional<tk::Color> background;
  const std::shared_ptr<VImage> image;
};

// Marks the children of a composite laid out as sash panels.
class SashPanelMarker final : public tk::InheritedWidget {
 public:
  SashPanelMarker(bool panel, tk::WidgetPtr child) : InheritedWidget(std::move(child)), panel(panel) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const SashPanelMarker&>(old).panel != panel;
  }
  static bool of(tk::BuildContext& context);
  const bool panel;
};

// Inside a panel's content; never asks its dependents to rebuild.
class PanelContent final : public tk::InheritedWidget {
 public:
  explicit PanelContent(tk::WidgetPtr child) : InheritedWidget(std::move(child)) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  static bool of(tk::BuildContext& context);
};

// The engine's registry of panel gaps by composite id.
class PanelEdge {
 public:
  // Registers the composite's gap (given and above 0), else removes it. A
  // gap counts only while the context that registered it is mounted.
  static void setGap(std::int64_t compositeId, std::optional<double> gap, tk::BuildContext& context);
  // The gap that lets a pointer through at a point in the model's
  // coordinates, if any.
  static std::optional<double> gapAt(const VWidget& model, tk::Offset point);
};

// Where a composite's layout last placed its children, in model order: a
// hit test that finds the point on none of these boxes need not look every
// child up. Current while the layout is clean and the registry unchanged.
struct PlacedChildren {
  std::vector<const VWidget*> models;
  std::vector<tk::Rect> boxes;
  BoxGrid grid;                // over the boxes
  const void* list = nullptr;  // the model's child list they were placed from
  std::int64_t version = -1;   // and the model's version then
  std::int64_t generation = -1;
  bool current = false;
};

// Lays a composite's children out at their host bounds, the first child on
// top. A child that only moves is placed again without a rebuild.
class NoLayout final : public tk::StatelessWidget {
 public:
  using ChildBuilder = std::function<tk::WidgetPtr(const std::shared_ptr<VControl>&)>;
  NoLayout(std::shared_ptr<const VComposite> model, ChildBuilder childBuilder = nullptr,
           std::shared_ptr<PlacedChildren> placed = nullptr)
      : model_(std::move(model)), childBuilder_(std::move(childBuilder)), placed_(std::move(placed)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  tk::WidgetPtr buildChild(const std::shared_ptr<VControl>& child, bool panels) const;
  std::shared_ptr<const VComposite> model_;
  ChildBuilder childBuilder_;
  std::shared_ptr<PlacedChildren> placed_;
};

struct TiledBackground;
// The child over a host image tiled from the top-left, over the colour.
tk::WidgetPtr tiledGround(std::shared_ptr<const TiledBackground> tiles, std::optional<tk::Color> color,
                          tk::WidgetPtr child);

// Whether a point in the composite's coordinates lies on a child that takes
// pointer input (enabled, visible, placed, outside a panel gap). `placed`,
// when current for these children, passes over those placed elsewhere.
bool hitsAnyChild(const VComposite& model, tk::Offset point, bool panels, const PlacedChildren* placed = nullptr);

// Stands for SWT's Scrollable.
class ScrollableImpl : public ControlImpl {};

class CompositeImpl : public ScrollableImpl {
 public:
  CompositeImpl();
  ~CompositeImpl() override;

  const VComposite& compositeModel() { return static_cast<const VComposite&>(*stateModel()); }

  tk::WidgetPtr build(tk::BuildContext& context) override { return buildComposite(context); }
  virtual tk::WidgetPtr buildComposite(tk::BuildContext& context);
  // The decorations a family paints over its ground (the ground unchanged here).
  virtual tk::WidgetPtr paintOverGround(tk::WidgetPtr ground, std::optional<tk::Color> groundColor);
  virtual bool laysOutChildrenAsPanels() const { return false; }

  // Ground, GC and children, bottom to top; decorateGC frames the GC.
  tk::WidgetPtr stackGCUnderChildren(const std::function<tk::WidgetPtr(tk::WidgetPtr)>& paintBackground,
                                     tk::WidgetPtr children,
                                     const std::function<tk::WidgetPtr(tk::WidgetPtr)>& decorateGC = nullptr);
  tk::WidgetPtr wrapWithGCOverlay(tk::WidgetPtr child) override;
  tk::WidgetPtr wrapSurfaceFocus(tk::WidgetPtr child, bool canRequestFocus);
  void takeFocusOnPress() override;
  bool sizeIsLayoutOnly(const tk::Size& builtSize, double newHeight) override;
  bool drawsInOwnLayer() const override { return true; }
  tk::FocusNode* swtFocusNode() override { return &surfaceFocusNode_; }

  // The host's background, read by the GC drawer.
  std::shared_ptr<VColor> swtGround() { return compositeModel().background; }
  // What the composite itself painted under a GC in its last build.
  const std::optional<tk::Color>& paintedGround() const { return paintedGround_; }
  bool surfaceFocusInSent() const { return surfaceFocusInSent_; }
  std::set<std::int64_t>& ownPointers() { return ownPointers_; }
  tk::FocusNode& surfaceFocusNode() { return surfaceFocusNode_; }

  // The chrome's handlers (wrapCompositeInteractionChrome).
  tk::WidgetPtr interactionChrome(tk::BuildContext& context, tk::WidgetPtr child);
  bool hitsChild(tk::Offset point);
  // Ends when the state is disposed; panel gaps count while it lasts.
  tk::Lifetime::Watch lifeWatch() const { return life_.watch(); }

  void initState() override;
  void dispose() override;

 protected:
  // Where the layout last placed the children, read by the hit tests.
  const std::shared_ptr<PlacedChildren>& placedChildren() const { return placed_; }

 private:
  void onOwnPress(const tk::PointerEvent& press);
  void onOwnMove(const tk::PointerEvent& move);
  void onOwnRelease(const tk::PointerEvent& release);
  void onOwnHover(const tk::PointerEvent& hover);
  bool isSurface();
  tk::WidgetPtr buildShown(tk::BuildContext& context, tk::WidgetPtr scope,
                           const std::function<tk::WidgetPtr(tk::WidgetPtr)>& paintBackground, bool panel,
                           bool tabStop);
  tk::WidgetPtr gcSurface(bool& exists);
  void handleSurfaceFocusChange();
  void reportSurfaceFocusIn();

  std::optional<tk::Color> paintedGround_;
  tk::FocusNode surfaceFocusNode_{"CompositeSurface"};
  tk::FocusNode childrenFocusNode_{"CompositeChildren"};
  bool surfaceFocusInSent_ = false;
  std::set<std::int64_t> ownPointers_;
  std::shared_ptr<PlacedChildren> placed_ = std::make_shared<PlacedChildren>();
  std::optional<tk::FocusNode::ListenerId> focusListener_;
  tk::Lifetime life_;
};

// The pointer chrome of a composite: its own ground's presses, moves,
// hovers and wheels become its SWT events; a child's stay the child's.
tk::WidgetPtr wrapCompositeInteractionChrome(CompositeImpl& composite, tk::BuildContext& context, tk::WidgetPtr child);

// A composite state typed on its live widget class W and model class V.
template <class W, class V>
class CompositeImplOf : public CompositeImpl {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
  const V& state() { return static_cast<const V&>(*stateModel()); }

 protected:
  bool acceptsModel(const VWidget& model) const override { return dynamic_cast<const V*>(&model) != nullptr; }
};

// Browsers survive being hidden: a hidden subtree that holds one stays
// built but out of sight; any other hidden subtree is not built.
namespace out_of_sight {
// A Browser lies at or below the model (asked of the registry's models).
bool holdsBrowser(const VWidget& model);
tk::WidgetPtr keepBrowserOutOfSight(const VWidget& model, bool hidden, const std::function<tk::WidgetPtr()>& builder);
// Only the page at the index shows; every page stays built and laid out.
tk::WidgetPtr pageStack(std::vector<tk::WidgetPtr> pages, std::size_t index);
}  // namespace out_of_sight

// Keeps a web view at its last non-empty size while its box is empty (the
// native view would collapse); before any such size it builds nothing.
class NonEmptySize final : public tk::StatefulWidget {
 public:
  explicit NonEmptySize(tk::WidgetPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::WidgetPtr child;
};

// The child laid out at the size (the incoming constraints when none),
// clipped to this box.
tk::WidgetPtr clippedAtSize(std::optional<tk::Size> size, tk::WidgetPtr child);

// No paint, hits, focus or semantics while hidden; the layout stays.
class OutOfSight final : public tk::StatelessWidget {
 public:
  OutOfSight(bool hidden, tk::WidgetPtr child) : hidden_(hidden), child_(std::move(child)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  bool hidden_;
  tk::WidgetPtr child_;
};

}  // namespace kestrel
