// The top-right area of a CTabFolder's bar: the chevron that asks the host
// for the list of tabs, the host's top-right composite (a tool-bar
// composite in a box that follows its host width), and the minimize,
// maximize and (in view-stack headers) close buttons.
//
// With auto-hide (the default) the area fades in over 250 ms while the
// pointer is over the bar or the folder (or the overlay controls, or a
// Tracker runs) and out over 500 ms; it stays shown when configured so,
// without auto-hide, or while the strip overflows. While hidden it takes
// no pointer and its buttons do nothing.
//
// A composite the host wrapped onto a row of its own (SWT.WRAP) is placed
// from the host's bounds in a row below (or above) the tabs. A narrow
// view-stack header whose composite lies outside the folder hangs its
// controls in the overlay from the bar's left or right corner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/tabs/ctab_bar.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/layer_link.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

inline constexpr double kChevronWidth = 18;

// What the area is built from; the notifiers are the bar's.
struct TopRightArea {
  std::shared_ptr<VCTabFolder> model;
  std::shared_ptr<VComposite> composite;  // none: not in the area (absent or wrapped)
  std::int64_t alignment = 131072;        // SWT.RIGHT
  bool isViewStack = false;
  bool overflowing = false;
  std::shared_ptr<const std::vector<CTabItem>> items;  // after a pending reorder; none: no tabs
  std::int64_t selectedIndex = 0;                      // the effective one
  double cutHeight = 0;
  bool bottom = false;
  std::shared_ptr<tk::ValueNotifier<bool>> barHovered, folderHovered, overlayHovered;
  std::shared_ptr<tk::ValueNotifier<bool>> minimizeHovered, maximizeHovered, closeHovered;
  bool chevronHovered = false;
  std::function<void(bool hovered)> onChevronHover;  // the bar rebuilds
  std::function<void()> onMinimize, onMaximize;
  std::function<void(const std::shared_ptr<VCTabItem>& item)> onTabClose;
  std::function<void(tk::BuildContext& chevron, const CTabFolderThemeExtension& theme)> onShowList;
};

// ---- visibility
bool topRightAutoHide();      // unless "ctabfolder_topright_auto_hide" is false
bool reserveTopRightSpace();  // "ctabfolder_topright_auto_hide" false
bool controlsAlwaysVisible(const TopRightArea& area);
bool controlsShown(const TopRightArea& area);
// Merges every source of controlsShown; owned by the caller.
std::shared_ptr<tk::Listenable> controlsShownListenable(const TopRightArea& area);

// ---- chevron
bool showsChevron(const TopRightArea& area);
double overflowChevronWidth(const TopRightArea& area);  // the compressed row's reserve
// The chevron button, padded to the shown strip and claiming its pointer.
tk::WidgetPtr buildChevron(const TopRightArea& area, const CTabFolderThemeExtension& theme);

// ---- the area
std::optional<std::int64_t> headerCloseIndex(const TopRightArea& area);
double javaTrailingWidth(const VCTabFolder& model, const VComposite* composite, std::int64_t alignment);
// 1: hang from the left corner, -1: from the right, 0: stay in the bar.
int headerOverflow(const TopRightArea& area);
// The area (an empty box when it holds nothing); `trailingWidth` as the
// bar found it (0 while the controls hang in the overlay).
tk::WidgetPtr buildTopRightControls(const TopRightArea& area, const CTabFolderThemeExtension& theme,
                                    double trailingWidth);
// The overlay entry's content for an overflowing view-stack header.
tk::WidgetPtr overflowingControls(tk::WidgetPtr area, bool anchoredLeft, double height,
                                  std::shared_ptr<tk::LayerLink> link,
                                  std::shared_ptr<tk::ValueNotifier<bool>> overlayHovered);

// ---- wrapped composite
std::optional<tk::Rect> wrappedTopRightBounds(const VCTabFolder& model, const VComposite* composite,
                                              std::int64_t alignment, double shownHeight);
struct WrappedRow {
  tk::WidgetPtr row;
  double height = 0;
};
WrappedRow buildWrappedTopRightRow(const VCTabFolder& model, const std::shared_ptr<VComposite>& composite,
                                   tk::Rect bounds, bool bottom, tk::Color ground, double shownHeight);

// Fades its child in over 250 ms when shown, out over 500 ms when not; a
// new one starts where `shown` puts it, without a fade.
class HoverReveal final : public tk::StatefulWidget {
 public:
  HoverReveal(bool shown, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), shown(shown), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const bool shown;
  const tk::WidgetPtr child;
};

}  // namespace kestrel
