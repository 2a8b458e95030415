/*
 * Provides a small icon button, a collapsible row of optional controls, and a standalone form of
 * that row that shows only while no main tool bar is tracked. The registered controls, the tracked
 * tool bars and the notifier derived from them live in one state object per engine.
 * trackMainToolbar updates the set after a frame and sets the notifier, on which the standalone
 * form rebuilds. The row itself rebuilds on configuration and translucency changes and reads the
 * registry, flags and theme afresh each time.
 */
#include "kestrel/src/chrome/toolbar_controls.h"

#include <cmath>
#include <set>

#include "kestrel/src/chrome/scaling_scale_control.h"
#include "kestrel/src/chrome/translucent_chrome.h"
#include "kestrel/src/dialogs/hover_tip.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/scaling_scale_theme_extension.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

struct ToolbarControlsState {
  std::vector<ToolbarControl> controls;
  tk::ValueNotifier<bool> mainToolbarMounted{false};
  // Addresses used only as keys and never dereferenced. A set rather than a flag, so that when one
  // tool bar replaces another the order of mounting and unmounting does not matter: the notifier
  // stays true while any is left.
  std::set<const void*> mainToolbars;
};

ToolbarControlsState& state() { return tk::EngineContext::current().get<ToolbarControlsState>(); }

constexpr char32_t kChevronLeft = 0xE5CB, kChevronRight = 0xE5CC, kLightMode = 0xE518, kDarkMode = 0xE51C,
                   kBlurOn = 0xE3A5, kBlurOff = 0xE3A4;

std::u16string glyph(char32_t codePoint) { return IconGlyph{codePoint, IconFont::material}.text(); }

// Scales the alpha the colour already has: 0.16 of 255 gives 41, and 0.5 of 128 gives 64. The
// result is not clamped, so opacity must lie between 0 and 1.
tk::Color withOpacity(tk::Color color, double opacity) {
  const auto alpha = static_cast<tk::Color>(std::lround(opacity * ((color >> 24) & 0xFF)));
  return (color & 0x00FFFFFFu) | (alpha << 24);
}

// ---- the icon button ----

class ToolbarIconButtonState final : public tk::StateOf<ToolbarIconButtonWidget> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    const ToolbarIconButtonOptions& options = widget().options;
    const bool active = static_cast<bool>(options.onTap);
    // An inactive button has no mouse region or gesture detector to report the exit or release, so
    // a highlight left from before would stay. The fields are set directly because a build is
    // already running.
    if (!active) hovered_ = pressed_ = false;
    tk::TextStyle style;
    style.fontFamily = IconGlyph{0, IconFont::material}.family();
    style.fontSize = options.iconSize;
    style.color = options.iconColor;
    style.height = 1.0;
    tk::WidgetPtr icon = tk::make<tk::SizedBox>(options.iconSize, options.iconSize,
                                                tk::make<tk::Center>(tk::make<tk::Text>(options.icon, style)));
    // The ink's strength: a press over focus over hover, as the feedback goes.
    const double strength = pressed_ ? 0.16 : focused_ ? 0.12 : hovered_ ? 0.08 : 0.0;
    tk::BoxDecoration highlight;
    highlight.color = withOpacity(options.iconColor, strength);
    highlight.borderRadius = tk::BorderRadius::circular(options.cornerRadius);
    tk::WidgetPtr target = tk::make<tk::DecoratedBox>(
        highlight, tk::make<tk::Padding>(options.padding, tk::make<tk::Center>(std::move(icon))));
    // Without an action the target gets no handlers and no hand cursor, only its tooltip and the
    // focus node below.
    if (active) {
      tk::GestureDetector::Callbacks taps;
      taps.onTapDown = [this](const tk::TapDownDetails&) { setPressed(true); };
      taps.onTapCancel = [this] { setPressed(false); };
      taps.onTap = [this] {
        setPressed(false);
        // Read from the widget at the time of the tap, so after a rebuild the newest callback
        // runs, and none if it has been taken away.
        if (widget().options.onTap) widget().options.onTap();
      };
      target = tk::make<tk::GestureDetector>(std::move(taps), std::move(target), tk::HitTestBehavior::opaque);
      target = tk::make<tk::MouseRegion>(
          tk::MouseRegion::Callbacks{.onEnter = [this](const tk::PointerEvent&) { setHovered(true); },
                                     .onExit = [this](const tk::PointerEvent&) { setHovered(false); }},
          std::move(target), tk::SystemMouseCursor::hand, true);
    }
    // The focus widget wraps active and inactive buttons alike, so node_ stays in use when the
    // action comes or goes; only its right to take focus and its place in the traversal change.
    target = tk::make<tk::Focus>(
        tk::Focus::Options{.debugLabel = "ToolbarIconButton",
                           .focusNode = &node_,
                           .canRequestFocus = active,
                           .skipTraversal = !active,
                           .onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return onKey(e); },
                           .onFocusChange = [this](bool has) { setFocused(has); }},
        std::move(target));
    return tk::make<HoverTip>(options.tooltip, std::move(target), nullptr, ToolbarIconButtonWidget::kTooltipWait, true);
  }

 private:
  tk::KeyEventResult onKey(const tk::KeyEvent& event) {
    const bool activates = event.logicalKey == tk::LogicalKeyboardKey::enter ||
                           event.logicalKey == tk::LogicalKeyboardKey::numpadEnter ||
                           event.logicalKey == tk::LogicalKeyboardKey::space;
    // An inactive button leaves the key to others.
    if (!activates || !widget().options.onTap) return tk::KeyEventResult::ignored;
    // Only the first press runs the action. Repeats and the release are still reported as handled,
    // so holding Enter acts once and the key goes no further.
    if (event.type == tk::KeyEventType::down) widget().options.onTap();
    return tk::KeyEventResult::handled;
  }
  void setHovered(bool value) {
    if (value != hovered_ && mounted()) setState([&] { hovered_ = value; });
  }
  void setPressed(bool value) {
    if (value != pressed_ && mounted()) setState([&] { pressed_ = value; });
  }
  void setFocused(bool value) {
    if (value != focused_ && mounted()) setState([&] { focused_ = value; });
  }

  tk::FocusNode node_{"ToolbarIconButton"};
  bool hovered_ = false, pressed_ = false, focused_ = false;
};

// ---- the row ----

class OptionalControlsRow final : public tk::StatefulWidget {
 public:
  explicit OptionalControlsRow(bool showControls) : showControls(showControls) {}
  std::unique_ptr<tk::State> createState() const override;
  const bool showControls;
};

class OptionalControlsRowState final : public tk::StateOf<OptionalControlsRow> {
 public:
  void initState() override {
    // The row follows the configuration and the user's translucency choice.
    configListener_ = configFlagsVersion().addListener([this] { rebuild(); });
    translucencyListener_ = translucentOverride().addListener([this] { rebuild(); });
  }
  void dispose() override {
    configFlagsVersion().removeListener(configListener_);
    translucentOverride().removeListener(translucencyListener_);
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const bool show = widget().showControls;
    const std::shared_ptr<const ConfigFlags> flags = getConfigFlags();
    // These point into the registry's vector, so a control's visible and build callbacks must not
    // add or remove controls while this build runs. A control without either callback is left out.
    std::vector<const ToolbarControl*> registered;
    if (show)
      for (const ToolbarControl& control : toolbarControls())
        if (control.visible && control.build && control.visible(*flags)) registered.push_back(&control);
    // Unset flags count as false, which hides the scale control but shows the appearance switches.
    const bool scaling = show && flags->show_scaling_control.value_or(false);
    const bool themeSwitch = show && !flags->disable_appearance_toggles.value_or(false);
    // Tied to the theme switch, so disable_appearance_toggles hides both.
    const bool translucencySwitch = themeSwitch && !translucencyUnsupported();
    // Only registered controls and the scale control fold away; the two switches stay visible in
    // either state.
    const bool collapse = !registered.empty() || scaling;
    // The translucency switch need not be tested, as it never appears without the theme switch.
    if (!collapse && !themeSwitch) return tk::SizedBox::shrink();

    const std::optional<ThemeData> theme = Theme::maybeOf(context);
    const bool dark = theme && theme->dark;
    const auto* record = theme ? theme->extensions.get<ScalingScaleThemeExtension>() : nullptr;
    const auto button = [&](char32_t icon, std::string_view tooltip, std::function<void()> onTap) {
      ToolbarIconButtonOptions options;
      options.icon = glyph(icon);
      // Copies byte by byte, which is right only for ASCII text such as the literals passed below.
      options.tooltip = std::u16string(tooltip.begin(), tooltip.end());
      options.onTap = std::move(onTap);
      options.iconSize = record ? record->optionalIconSize : 16;
      options.padding = record ? record->optionalPadding : tk::EdgeInsets::all(4);
      options.iconColor = record ? record->optionalIconColor : AppColors::getColor(true);
      options.cornerRadius = 4;
      return ToolbarIconButton(std::move(options));
    };

    std::vector<tk::WidgetPtr> children;
    // While collapsed, the controls are not built at all rather than hidden, so their widget state
    // starts anew when the row expands again.
    if (expanded_) {
      for (const ToolbarControl* control : registered) children.push_back(control->build(context));
      if (scaling) children.push_back(ScalingScaleControl());
    }
    if (collapse) {
      children.push_back(
          button(expanded_ ? kChevronRight : kChevronLeft, expanded_ ? "Collapse controls" : "Expand controls", [this] {
            if (mounted()) setState([this] { expanded_ = !expanded_; });
          }));
    }
    if (themeSwitch) {
      // Fixed at build time, so a tap does what the icon and tooltip promised. Without a theme
      // dark is false and the button offers the dark theme.
      const ThemeMode wanted = dark ? ThemeMode::light : ThemeMode::dark;
      children.push_back(button(dark ? kLightMode : kDarkMode, dark ? "Switch to light theme" : "Switch to dark theme",
                                [wanted] { ThemeCore::instance().themeModeOverride.setValue(wanted); }));
    }
    if (translucencySwitch) {
      const bool translucent = translucentChrome();
      children.push_back(button(translucent ? kBlurOff : kBlurOn,
                                translucent ? "Make the window opaque" : "Make the window translucent",
                                [translucent] { translucentOverride().setValue(!translucent); }));
    }
    return tk::make<tk::Row>(std::move(children),
                             tk::RenderFlex::Config{.mainAxisSize = tk::MainAxisSize::min,
                                                    .crossAxisAlignment = tk::CrossAxisAlignment::stretch});
  }

 private:
  void rebuild() {
    if (mounted()) setState();
  }

  // The row starts collapsed, and starts so again whenever its state is created anew.
  bool expanded_ = false;
  tk::ListenerId configListener_ = 0, translucencyListener_ = 0;
};

std::unique_ptr<tk::State> OptionalControlsRow::createState() const {
  return std::make_unique<OptionalControlsRowState>();
}

// ---- the row where no main tool bar is ----

class StandaloneControls final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::State> createState() const override;
};

class StandaloneControlsState final : public tk::StateOf<StandaloneControls> {
 public:
  void initState() override {
    listener_ = mainToolbarMounted().addListener([this] {
      if (mounted()) setState();
    });
  }
  void dispose() override { mainToolbarMounted().removeListener(listener_); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    // Taking the row out of the tree discards its state, so it comes back collapsed once the last
    // main tool bar is gone.
    if (mainToolbarMounted().value()) return tk::SizedBox::shrink();
    return ToolbarOptionalControlsRow(true);
  }

 private:
  tk::ListenerId listener_ = 0;
};

std::unique_ptr<tk::State> StandaloneControls::createState() const {
  return std::make_unique<StandaloneControlsState>();
}

}  // namespace

// A plain vector that notifies nobody: a control registered later appears at the row's next
// rebuild.
std::vector<ToolbarControl>& toolbarControls() { return state().controls; }
tk::ValueNotifier<bool>& mainToolbarMounted() { return state().mainToolbarMounted; }

// Records a tool bar as mounted or gone. The change waits until the frame is done, because setting
// the notifier makes StandaloneControls call setState, which must not happen while the tree is
// being built.
void trackMainToolbar(const void* toolbar, bool mounted) {
  auto& binding = tk::WidgetsBinding::instance();
  // The state is only a key here: it may be gone when the callback runs.
  binding.addPostFrameCallback([toolbar, mounted](tk::Micros) {
    ToolbarControlsState& controls = state();
    if (mounted) {
      controls.mainToolbars.insert(toolbar);
    } else {
      controls.mainToolbars.erase(toolbar);
    }
    // Derived from the whole set, so removing one of two tool bars leaves the value true.
    controls.mainToolbarMounted.setValue(!controls.mainToolbars.empty());
  });
  // Adding a post-frame callback does not request a frame; without this, an idle window would not
  // run it until something else caused one.
  binding.scheduleFrame();
}

tk::WidgetPtr ToolbarOptionalControlsRow(bool showControls) { return tk::make<OptionalControlsRow>(showControls); }
tk::WidgetPtr StandaloneToolbarControls() { return tk::make<StandaloneControls>(); }
tk::WidgetPtr ToolbarIconButton(ToolbarIconButtonOptions options) {
  return tk::make<ToolbarIconButtonWidget>(std::move(options));
}

std::unique_ptr<tk::State> ToolbarIconButtonWidget::createState() const {
  return std::make_unique<ToolbarIconButtonState>();
}

}  // namespace kestrel
