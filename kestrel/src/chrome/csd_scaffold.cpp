/*
 * Builds the layers around a window's content and turns presses on them into requests to the
 * native window. CsdShellState picks the layers from the configured placement and look, and each
 * layer finds its CsdWindow through the build context. Drags, double clicks and edge presses go
 * out through VintraWindow or csdToggleMaximize; the maximized and title notifiers bring changes
 * back and rebuild just the border lines and the title. The overlay strip first settles its bar
 * colour, then derives from it a theme of its own for the controls inside.
 */
#include "kestrel/src/chrome/csd_scaffold.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/chrome/toolbar_controls.h"
#include "kestrel/src/chrome/translucent_chrome.h"
#include "kestrel/src/chrome/window_controls.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/theme/core/theme.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/scaling_scale_theme_extension.h"
#include "kestrel/src/theme/records/widget_utils.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// Thickness of the side handles and side length of the square corner handles.
constexpr double kHandle = 8;

tk::KeyPtr textKey(std::string text) { return std::make_shared<const tk::ValueKey<std::string>>(std::move(text)); }

// An unset csd_os counts as linux, and a value other than mac gets the same look as linux.
bool isMacLook() { return getConfigFlags()->csd_os.value_or(u"linux") == u"mac"; }

// ---- drag view ----

class CsdDragViewWidget final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::State> createState() const override;
};

// Tells a drag from a double click. A first press arms the drag through pressedAt_, while a second
// press in time sets togglePending_ instead, so one press never leads to both. Release and cancel
// both clear the state, but only a release carries out the toggle.
class CsdDragViewState final : public tk::StateOf<CsdDragViewWidget> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    // Kept for the pointer handlers, which run after build has returned and have no context; each
    // build refreshes it.
    window_ = &CsdWindow::of(context);
    tk::Listener::Callbacks callbacks;
    callbacks.onPointerDown = [this](const tk::PointerEvent& e) { onPointerDown(e); };
    callbacks.onPointerMove = [this](const tk::PointerEvent& e) { onPointerMove(e); };
    callbacks.onPointerUp = [this](const tk::PointerEvent&) { onPointerUp(); };
    callbacks.onPointerCancel = [this](const tk::PointerEvent&) {
      pressedAt_.reset();
      moving_ = false;
      togglePending_ = false;
    };
    return tk::make<tk::Listener>(std::move(callbacks), tk::SizedBox::expand(), tk::HitTestBehavior::translucent);
  }

 private:
  void onPointerDown(const tk::PointerEvent& e) {
    // Tests the whole button set, so a press with a second button held down is ignored too.
    if (e.buttons != tk::kPrimaryButton) return;
    const tk::Offset at = e.localPosition();
    if (clicks_.registerTap(e.timeStamp, std::nullopt, at) < 2) {
      pressedAt_ = at;
      moving_ = false;
    } else {
      // Without this reset a third quick press could count as another double click; now it starts
      // a new sequence.
      clicks_.reset();
      pressedAt_.reset();
      // The window changes size on release, not here, so a cancelled second press leaves it alone.
      togglePending_ = true;
    }
  }
  void onPointerMove(const tk::PointerEvent& e) {
    // moving_ stays true until the pointer is released, cancelled or pressed anew, so beginMove is
    // sent once per drag.
    if (!pressedAt_ || moving_) return;
    const tk::Offset at = e.localPosition();
    // Small jitter during a click must not move the window: from (10, 10) a move to (12, 13) is
    // about 3.6 away and ignored, while (13, 14) is 5 away and starts the move.
    if (std::hypot(at.dx - pressedAt_->dx, at.dy - pressedAt_->dy) >= 4) {
      moving_ = true;
      VintraWindow::beginMove(window_->channel());
    }
  }
  void onPointerUp() {
    pressedAt_.reset();
    moving_ = false;
    if (togglePending_) {
      togglePending_ = false;
      csdToggleMaximize(*window_);
    }
  }

  CsdWindow* window_ = nullptr;
  DoubleTapDetector clicks_{8, tk::Micros{500'000}};
  std::optional<tk::Offset> pressedAt_;
  bool moving_ = false;
  bool togglePending_ = false;
};

std::unique_ptr<tk::State> CsdDragViewWidget::createState() const { return std::make_unique<CsdDragViewState>(); }

// ---- resize handles ----

struct EdgeHandle {
  const char* edge;
  tk::SystemMouseCursor cursor;
  tk::Positioned::Edges at;
};

// The numbers in each place are left, top, right, bottom, width and height. Side handles stop
// kHandle short of both ends, which leaves the corners to the diagonal handles: TOP runs from 8 to
// width - 8, and TOP_LEFT covers the 8 by 8 square beside it. The edge names are sent to the
// native side as they are, so changing one changes the message.
const std::vector<EdgeHandle>& edgeHandles() {
  using C = tk::SystemMouseCursor;
  static const std::vector<EdgeHandle> kHandles = {
      {"TOP", C::resizeUpDown, {kHandle, 0.0, kHandle, std::nullopt, std::nullopt, kHandle}},
      {"BOTTOM", C::resizeUpDown, {kHandle, std::nullopt, kHandle, 0.0, std::nullopt, kHandle}},
      {"LEFT", C::resizeLeftRight, {0.0, kHandle, std::nullopt, kHandle, kHandle, std::nullopt}},
      {"RIGHT", C::resizeLeftRight, {std::nullopt, kHandle, 0.0, kHandle, kHandle, std::nullopt}},
      {"TOP_LEFT", C::resizeUpLeftDownRight, {0.0, 0.0, std::nullopt, std::nullopt, kHandle, kHandle}},
      {"TOP_RIGHT", C::resizeUpRightDownLeft, {std::nullopt, 0.0, 0.0, std::nullopt, kHandle, kHandle}},
      {"BOTTOM_LEFT", C::resizeUpRightDownLeft, {0.0, std::nullopt, std::nullopt, 0.0, kHandle, kHandle}},
      {"BOTTOM_RIGHT", C::resizeUpLeftDownRight, {std::nullopt, std::nullopt, 0.0, 0.0, kHandle, kHandle}},
  };
  return kHandles;
}

// Only a press of the primary button alone starts a resize, and none of a
// maximized window; the native side does the rest.
void beginResize(CsdWindow& window, const tk::PointerEvent& e, const std::string& edge) {
  if (e.buttons != tk::kPrimaryButton || window.maximized.value()) return;
  VintraWindow::beginResize(edge, window.channel());
}

class CsdResizeEdges final : public tk::StatelessWidget {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) const override {
    // The callbacks keep this pointer, and beginResize reads maximized at the moment of the press,
    // so the handles need no rebuild when the window is maximized.
    CsdWindow* const window = &CsdWindow::of(context);
    std::vector<tk::WidgetPtr> handles;
    for (const EdgeHandle& handleOf : edgeHandles()) {
      const std::string edge = handleOf.edge;
      tk::Listener::Callbacks press;
      press.onPointerDown = [window, edge](const tk::PointerEvent& e) { beginResize(*window, e, edge); };
      tk::WidgetPtr handle =
          tk::make<tk::Listener>(std::move(press), tk::SizedBox::expand(), tk::HitTestBehavior::opaque);
      handle = tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(handle), handleOf.cursor, true);
      handles.push_back(
          tk::make<tk::Positioned>(handleOf.at, std::move(handle), textKey(std::string("csd.edge.") + edge)));
    }
    return tk::make<tk::Stack>(std::move(handles), tk::Alignment::topLeft(), tk::StackFit::expand);
  }
};

// ---- border lines ----

std::vector<tk::WidgetPtr> borderLines(CsdWindow& window) {
  // The side lines start and end 1 short of the corners that the top and bottom lines already
  // cover. The colours are translucent, so a corner painted twice would stand out.
  const std::vector<tk::Positioned::Edges> places = {
      {0.0, 0.0, 0.0, std::nullopt, std::nullopt, 1.0},
      {0.0, std::nullopt, 0.0, 0.0, std::nullopt, 1.0},
      {0.0, 1.0, std::nullopt, 1.0, 1.0, std::nullopt},
      {std::nullopt, 1.0, 0.0, 1.0, 1.0, std::nullopt},
  };
  std::vector<tk::WidgetPtr> lines;
  for (const auto& place : places) {
    tk::WidgetPtr line =
        tk::make<tk::ListenableBuilder>(tk::borrowed(window.maximized), [&window](tk::BuildContext& context) {
          // A maximized window and translucent chrome show no line. The builder listens to
          // maximized, so the lines come and go without rebuilding the shell.
          if (window.maximized.value() || TranslucentChrome::of(context)) return tk::WidgetPtr(tk::SizedBox::shrink());
          const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
          const bool dark = theme != nullptr ? theme->data().dark : ThemeCore::instance().darkModeActive;
          return tk::WidgetPtr(tk::make<tk::ColoredBox>(dark ? 0x40FFFFFF : 0x26000000, tk::SizedBox::expand()));
        });
    // The lines are stacked above the resize handles, and IgnorePointer lets a press on the
    // outermost pixel reach the handle below.
    lines.push_back(tk::make<tk::Positioned>(place, tk::make<tk::IgnorePointer>(std::move(line))));
  }
  return lines;
}

// ---- the scaffold ----

class CsdShellWidget final : public tk::StatefulWidget {
 public:
  explicit CsdShellWidget(tk::WidgetPtr content) : content(std::move(content)) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::WidgetPtr content;
};

class CsdShellState final : public tk::StateOf<CsdShellWidget> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    // An unset placement means toolbar, which counts as decorated but adds neither strip nor
    // floating controls here. Only the exact value false hands decorating back to the window
    // manager.
    const std::u16string placement = getConfigFlags()->csd_placement.value_or(u"toolbar");
    const bool decorated = placement != u"false";
    const bool mac = isMacLook();
    CsdWindow& window = CsdWindow::of(context);
    tellWindowManager(window, !decorated);

    // The content keeps its place in the tree whatever the placement.
    tk::WidgetPtr strip = placement == u"overlay" ? tk::WidgetPtr(tk::make<CsdOverlayStrip>(mac))
                                                  : tk::WidgetPtr(tk::make<tk::SizedBox>(std::nullopt, 0.0));
    std::vector<tk::WidgetPtr> layers;
    layers.push_back(tk::make<tk::Column>(
        std::vector<tk::WidgetPtr>{std::move(strip),
                                   tk::make<tk::Expanded>(tk::make<tk::RepaintBoundary>(widget().content))},
        tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::stretch}));
    if (decorated && placement == u"floating") {
      // Only the top and one side are set, so the controls keep their natural size: left corner in
      // the mac look, right corner otherwise.
      tk::Positioned::Edges at{std::nullopt, 4.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
      (mac ? at.left : at.right) = 4.0;
      layers.push_back(tk::make<tk::Positioned>(at, WindowControls(), textKey("csd.floatingControls")));
    }
    // The mac look gets neither resize handles nor border lines. For the others the order matters:
    // handles go over the content and floating controls, lines over the handles.
    if (decorated && !mac) {
      layers.push_back(tk::Positioned::fill(tk::make<CsdResizeEdges>()));
      for (auto& line : borderLines(window)) layers.push_back(std::move(line));
    }
    return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge);
  }

 private:
  // The window manager's own decorations go while the renderer draws them;
  // told again only when that changes.
  void tellWindowManager(CsdWindow& window, bool managerDecorates) {
    // build can run many times, so the last message is remembered. The window is compared as well,
    // since another window has not been told yet; toldWindow_ starts null, so the first build
    // always sends.
    if (toldWindow_ == &window && told_ == managerDecorates) return;
    toldWindow_ = &window;
    told_ = managerDecorates;
    VintraWindow::setDecorated(managerDecorates, window.channel());
  }

  const CsdWindow* toldWindow_ = nullptr;
  std::optional<bool> told_;
};

std::unique_ptr<tk::State> CsdShellWidget::createState() const { return std::make_unique<CsdShellState>(); }

}  // namespace

// ---- overlay strip ----

std::optional<tk::Color> CsdOverlayStrip::explicitBarColor(bool dark) {
  const auto flags = getConfigFlags();
  // The configured colour wins in light and dark themes alike. The named theme supplies one only
  // when its name is not blank and the theme is dark, so a light theme without a configured colour
  // returns nothing and the caller uses the surface colour.
  if (auto parsed = parseThemeColor(flags->csd_titlebar_color)) return parsed;
  if (flags->theme_name && !trimmedText(*flags->theme_name).empty() && dark) {
    return namedThemeFor(flags->theme_name).darkBarColor;
  }
  return std::nullopt;
}

bool CsdOverlayStrip::darkGround(tk::Color color) {
  const double l = widget_utils::relativeLuminance(widget_utils::fromColor(color));
  // The square turns at a luminance of about 0.337: 0.2 gives 0.0625 and counts as dark, 0.4 gives
  // 0.2025 and counts as light.
  return !((l + 0.05) * (l + 0.05) > 0.15);
}

tk::Color CsdOverlayStrip::readableOn(tk::Color bar, std::optional<tk::Color> preferred) {
  // At 4.5 or more the preferred colour stays; below that, or with none given, the bar's
  // brightness alone decides.
  if (preferred &&
      widget_utils::contrastRatio(widget_utils::fromColor(*preferred), widget_utils::fromColor(bar)) >= 4.5)
    return *preferred;
  return darkGround(bar) ? 0xFFFFFFFF : 0xDD000000;
}

tk::WidgetPtr CsdOverlayStrip::build(tk::BuildContext& context) const {
  const auto* shown = context.dependOnInheritedWidgetOfExactType<Theme>();
  ThemeData theme = shown != nullptr ? shown->data() : ThemeData{};
  // Must be asked while theme.dark still describes the surrounding theme, because the flag is
  // overwritten below with the bar's own brightness.
  const std::optional<tk::Color> explicitColor = explicitBarColor(theme.dark);
  const tk::Color bar = explicitColor.value_or(theme.scheme.surfaceContainerHigh());
  // onSurface is matched to the theme's surfaces, so it is offered only when the bar is one of
  // them. On an explicit colour the text is plain white or near-black.
  const std::optional<tk::Color> preferred =
      explicitColor ? std::nullopt : std::optional<tk::Color>(theme.scheme.onSurface());
  const tk::Color text = readableOn(bar, preferred);
  // The controls in the strip take their colours from the bar.
  theme.dark = darkGround(bar);
  theme.scheme.dark = theme.dark;
  // On a bar of the host's colour the optional controls' glyphs read as the
  // title does: the theme's own icon colours are for its own grounds.
  if (const auto* scaling = theme.extensions.get<ScalingScaleThemeExtension>(); scaling != nullptr && explicitColor) {
    // The changed colours go into a copy, which replaces the extension in the strip's own
    // ThemeData, so the extension found in the theme keeps its values.
    auto onBar = std::make_shared<ScalingScaleThemeExtension>(*scaling);
    onBar->optionalIconColor = text;
    onBar->scalingIconColor = text;
    onBar->scalingFieldTextColor = text;
    onBar->scalingIconDisabledColor = tk::colorWithOpacity(text, 0.38);
    theme.extensions.put(std::move(onBar));
  }

  tk::TextStyle style = theme.textTheme.bodyMedium;
  // The strip sets its own size and colour but keeps the theme's font, with the Inter scale's
  // family filling in when the theme names none.
  if (!style.fontFamily) style.fontFamily = TextTheme::interScale().bodyMedium.fontFamily;
  style.fontSize = 12;
  style.color = text;
  CsdWindow& window = CsdWindow::of(context);
  // The title lies over the drag area's left end, so that a long title
  // gives way to the controls and a press on it drags the window too.
  tk::WidgetPtr title =
      tk::make<tk::ListenableBuilder>(tk::borrowed(window.title), [&window, style](tk::BuildContext&) {
        return tk::make<tk::Padding>(
            tk::EdgeInsets{8, 0, 8, 0},
            tk::make<tk::Text>(window.title.value(), style,
                               tk::TextOptions{.maxLines = 1, .ellipsis = std::u16string(u"\u2026"), .softWrap = false},
                               textKey("csd.title")));
      });
  tk::WidgetPtr dragArea = tk::make<tk::Stack>(
      std::vector<tk::WidgetPtr>{tk::Positioned::fill(CsdDragView()),
                                 tk::make<tk::Align>(tk::Alignment::centerLeft(), tk::make<tk::IgnorePointer>(title))},
      tk::Alignment::topLeft(), tk::StackFit::expand);
  // Window controls come first in the mac look and last otherwise. The expanded drag area takes
  // the width the controls leave over, so the title is cut off before they are.
  std::vector<tk::WidgetPtr> children;
  if (mac) children.push_back(WindowControls());
  children.push_back(tk::make<tk::Expanded>(std::move(dragArea)));
  children.push_back(StandaloneToolbarControls());
  if (!mac) children.push_back(WindowControls());
  // The row is wrapped below in a Theme made from the adjusted copy, which is how the controls get
  // colours that suit the bar instead of the window's.
  const tk::WidgetPtr row = tk::make<tk::Row>(
      std::move(children), tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::center});
  // The title and the controls repaint apart from the window's content.
  return tk::make<tk::RepaintBoundary>(tk::make<tk::SizedBox>(
      std::nullopt, kHeight, tk::make<tk::ColoredBox>(bar, tk::make<Theme>(theme, row)), textKey("csd.overlayStrip")));
}

tk::WidgetPtr CsdShell(tk::WidgetPtr content) { return tk::make<CsdShellWidget>(std::move(content)); }

tk::WidgetPtr CsdDragView() { return tk::make<CsdDragViewWidget>(); }

}  // namespace kestrel
