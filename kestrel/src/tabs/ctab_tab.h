// One tab of a CTabFolder's bar, as its state shows it: selected or not,
// hovered, enabled, in an active highlighting folder; in the classic look
// (a ground, hairline sides, a selection bar and a highlight line) or as a
// pill; with the host's selection colours and selection image; the item's
// content and its close or dirty mark; the focus ring.
//
// The bar resolves a TabLook per tab from its context and builds the tab
// only when the look or the entry changed, so a selection change costs the
// two tabs it touches:
//
//   const TabLook look = tabLook(context, theme, model, strip, {hovered, selected, closeAvailable}, entry.dirty);
//   tk::WidgetPtr tab = buildAdvancedTab(look, entry, actions, glowPoint, key);
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "kestrel/src/tabs/ctab_bar.h"
#include "kestrel/src/tabs/tab_item_context.h"
#include "kestrel/src/theme/settings/pill_tab.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// Paints `sides` along the painter's box deflated by `insets`, then `ring`
// on all four edges over them. Each side lies inside its edge; a side of
// width 0 is a hairline, one device pixel wide.
class RectangularSides final : public tk::CustomPainter {
 public:
  RectangularSides(tk::Border sides, std::optional<tk::BorderSide> ring, tk::EdgeInsets insets)
      : sides_(sides), ring_(ring), insets_(insets) {}
  void paint(tk::Canvas& canvas, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;

 private:
  tk::Border sides_;
  std::optional<tk::BorderSide> ring_;
  tk::EdgeInsets insets_;
};

// What every tab of one bar shares.
struct TabStrip {
  double tabHeight = 32;
  double cutHeight = 0;
  bool bottom = false;  // the body lies above the strip
  std::optional<tk::BorderSide> outlineSide;
  // The folder's host background where it colours the bar (no minimize or maximize).
  std::shared_ptr<VColor> rowBackground;
  // The folder's selection image, decoded once per build of the bar.
  std::optional<tk::DecorationImage> selectionImage;
  ColorScheme scheme;  // of the bar's theme, for the pills
};

// The strip is built at least 32 high; a lower host tab height is met by
// cutting its body side away.
// Insets of the cut on the body side: the top of bottom tabs, else the bottom.
tk::EdgeInsets clippedEdge(double cut, bool bottom);
// Half the cut away from the body: content sits in the middle of the shown part.
tk::Offset clippedEdgeShift(double cut, bool bottom);
// The child laid out `height` high with the body-side `cut` pixels cut away.
tk::WidgetPtr clipToShownHeight(tk::WidgetPtr child, double cut, bool bottom, double height);

// The pieces a tab's sides are made of.
struct TabSideParts {
  tk::BorderSide barSide;        // in the tab's ground: the selected tab merges into the body
  tk::BorderSide hairline;       // in the edge colour, width 0
  tk::BorderSide highlightSide;  // the highlight line
};
// The classic sides of a tab; the far side is the edge away from the body.
tk::Border tabSides(bool selected, bool enabled, bool highlightOn, bool bottom,
                    const std::optional<tk::BorderSide>& outline, const TabSideParts& parts);

// Everything a tab is drawn from. Tabs of equal looks and entries are one widget.
struct TabLook {
  bool pill = false;
  bool enabled = false;
  bool hovered = false;
  double height = 32;
  tk::BoxDecoration box;  // ground, selection image and far corners; plain for a pill
  std::optional<tk::BoxDecoration> pillDecoration;
  tk::EdgeInsets pillInsets;
  tk::EdgeInsets padding;
  tk::Offset contentShift;
  tk::Border sides;
  std::optional<tk::BorderSide> ring;
  tk::EdgeInsets sideInsets;
  TabItemContext context;
  bool closeShown = false;
  bool dirty = false;
  double markSize = 16;
  double markGap = 4;
  tk::Color closeColor = 0;
  tk::Color dirtyColor = 0;
  bool operator==(const TabLook&) const = default;
};

struct TabState {
  bool hovered = false;
  bool selected = false;
  bool closeAvailable = false;  // the bar gives the tab a close action
};

TabLook tabLook(tk::BuildContext& context, const CTabFolderThemeExtension& theme, const VCTabFolder& model,
                const TabStrip& strip, const TabState& state, bool dirty);

struct TabActions {
  std::function<void()> onSelect;
  std::function<void()> onClose;
  std::function<void(const tk::PointerEvent&)> onEnter, onHover, onExit;
};

// The tab, its own repaint boundary. `glowPoint` is what the pill's glow follows.
tk::WidgetPtr buildAdvancedTab(const TabLook& look, const CTabItem& entry, TabActions actions,
                               std::shared_ptr<GlobalPointNotifier> glowPoint, tk::KeyPtr key);

// The folder's selectionBgImage decoded by the image service (its decoders
// and size caps); none without one or when it does not decode.
std::optional<tk::DecorationImage> buildSelectionBgImage(const VCTabFolder& model);

}  // namespace kestrel
