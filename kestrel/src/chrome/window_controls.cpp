/*
 * Builds the minimize, maximize or restore, and close buttons of a window in a mac, Windows or
 * GNOME look, and draws their glyphs as strokes. The outer widget listens to the window's full
 * screen, maximized and active flags and rebuilds the look named by the configuration when one of
 * them changes. The looks get plain values and a set of closures, which act on the window when
 * tapped. The only state the looks keep themselves is whether the pointer is over them.
 */
#include "kestrel/src/chrome/window_controls.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/dialogs/hover_tip.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// In microseconds, so 0.6 seconds.
constexpr tk::Micros kTipWait = 600'000;

tk::KeyPtr textKey(std::string text) { return std::make_shared<const tk::ValueKey<std::string>>(std::move(text)); }

// The lookup makes the context depend on the theme, so a switch between light and dark rebuilds
// the controls. Outside any Theme the flag of ThemeCore decides.
bool darkAt(tk::BuildContext& context) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  return theme != nullptr ? theme->data().dark : ThemeCore::instance().darkModeActive;
}

tk::WidgetPtr glyphBox(WindowGlyph glyph, tk::Color color, double stroke, double inset, tk::WidgetPtr child = nullptr) {
  return tk::make<tk::CustomPaint>(nullptr, std::move(child),
                                   std::make_shared<GlyphPainter>(glyph, color, stroke, inset));
}

// Opaque hit testing lets the transparent parts of the child take the tap as well. An empty action
// makes the tap do nothing, but the target still receives it.
tk::WidgetPtr tapTarget(std::function<void()> onTap, tk::WidgetPtr child) {
  return tk::make<tk::GestureDetector>(tk::GestureDetector::Callbacks{.onTap =
                                                                          [onTap = std::move(onTap)] {
                                                                            if (onTap) onTap();
                                                                          }},
                                       std::move(child), tk::HitTestBehavior::opaque);
}

// Sets a hovered flag on enter and clears it on exit; the cursor stays what
// lies beneath chooses, and nothing beneath sees the hover.
tk::WidgetPtr hoverRegion(std::function<void(bool)> hovered, tk::WidgetPtr child) {
  tk::MouseRegion::Callbacks callbacks;
  callbacks.onEnter = [hovered](const tk::PointerEvent&) { hovered(true); };
  callbacks.onExit = [hovered](const tk::PointerEvent&) { hovered(false); };
  return tk::make<tk::MouseRegion>(std::move(callbacks), std::move(child), std::nullopt, true);
}

tk::WidgetPtr paddedRow(std::vector<tk::WidgetPtr> children, double gap) {
  std::vector<tk::WidgetPtr> spaced;
  for (auto& child : children) {
    // The gap goes in front of each child but the first. Three lights of 13 with gaps of 8 and the
    // side padding of 8 make a row 71 wide; three GNOME buttons of 24 make one of 104.
    if (!spaced.empty() && gap > 0) spaced.push_back(tk::make<tk::SizedBox>(gap, std::nullopt));
    spaced.push_back(std::move(child));
  }
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  row.crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::make<tk::Padding>(tk::EdgeInsets{8, 0, 8, 0}, tk::make<tk::Row>(std::move(spaced), row));
}

// A look's hovered flag, set only by the pointer entering and leaving.
template <class W>
class HoveredState : public tk::StateOf<W> {
 protected:
  void setHovered(bool hovered) {
    // An unchanged value causes no rebuild, and a pointer event that comes after the state has
    // left the tree is dropped, since setState is not allowed there.
    if (hovered != hovered_ && this->mounted()) this->setState([&] { hovered_ = hovered; });
  }
  std::function<void(bool)> hoverSetter() {
    // Captures this state by pointer, so it belongs only in widgets that the state itself builds.
    return [this](bool hovered) { setHovered(hovered); };
  }
  bool hovered_ = false;
};

// ---- mac ----

struct Actions {
  std::function<void()> minimize;
  std::function<void()> toggle;  // full screen (mac) or maximize and restore
  std::function<void()> close;
};

class MacTrafficLights final : public tk::StatefulWidget {
 public:
  MacTrafficLights(bool maximized, bool active, Actions actions)
      : maximized(maximized), active(active), actions(std::move(actions)) {}
  std::unique_ptr<tk::State> createState() const override;
  const bool maximized;
  const bool active;
  const Actions actions;
};

// One hovered flag serves all three lights: entering any of them, a gap or the side padding shows
// every glyph at once.
class MacTrafficLightsState final : public HoveredState<MacTrafficLights> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    // Set before the calls to light below, which read it for the unlit face.
    grey_ = darkAt(context) ? 0xFF565656 : 0xFFCDCDCD;
    const MacTrafficLights& w = widget();
    const bool maximized = w.maximized;
    std::vector<tk::WidgetPtr> lights;
    lights.push_back(light(0xFFFF5F57, WindowGlyph::close, w.actions.close, "Close"));
    lights.push_back(light(0xFFFEBC2E, WindowGlyph::minimize, w.actions.minimize, "Minimize"));
    lights.push_back(light(0xFF28C840, maximized ? WindowGlyph::restore : WindowGlyph::maximize, w.actions.toggle,
                           maximized ? "Exit Full Screen" : "Enter Full Screen"));
    return hoverRegion(hoverSetter(), paddedRow(std::move(lights), 8));
  }

 private:
  tk::WidgetPtr light(tk::Color color, WindowGlyph glyph, std::function<void()> action, const char* key) {
    // Hovering lights up the colours of an inactive window too. Without focus and hover, the three
    // lights are the same grey, with no glyph.
    const bool lit = widget().active || hovered_;
    tk::BoxDecoration circle;
    circle.color = lit ? color : grey_;
    circle.shape = tk::BoxShape::circle;
    circle.border = tk::Border::all(0x1A000000, 1);
    // An inset of 3.5 on each side of the 13 wide light leaves 6 for the glyph.
    tk::WidgetPtr face = hovered_ ? glyphBox(glyph, 0xCC000000, 1, 3.5) : nullptr;
    return tapTarget(
        std::move(action),
        tk::make<tk::SizedBox>(13.0, 13.0, tk::make<tk::DecoratedBox>(circle, std::move(face)), textKey(key)));
  }
  tk::Color grey_ = 0;
};

std::unique_ptr<tk::State> MacTrafficLights::createState() const { return std::make_unique<MacTrafficLightsState>(); }

// ---- Windows ----

class WinButton final : public tk::StatefulWidget {
 public:
  // Keyed by the glyph's name, so the middle button has a different key once maximize gives way to
  // restore and is not matched with the button it replaces.
  WinButton(WindowGlyph glyph, tk::Color glyphColor, tk::Color hoverBackground, std::optional<tk::Color> hoverGlyph,
            std::function<void()> onTap, std::u16string tooltip)
      : StatefulWidget(textKey(toString(glyph))),
        glyph(glyph),
        glyphColor(glyphColor),
        hoverBackground(hoverBackground),
        hoverGlyph(hoverGlyph),
        onTap(std::move(onTap)),
        tooltip(std::move(tooltip)) {}
  std::unique_ptr<tk::State> createState() const override;
  const WindowGlyph glyph;
  const tk::Color glyphColor;
  const tk::Color hoverBackground;
  const std::optional<tk::Color> hoverGlyph;
  const std::function<void()> onTap;
  const std::u16string tooltip;
};

class WinButtonState final : public HoveredState<WinButton> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    const WinButton& w = widget();
    // Only the close button passes a hover glyph colour, for contrast with its red ground; the
    // others keep their colour under the pointer.
    const tk::Color glyph = hovered_ && w.hoverGlyph ? *w.hoverGlyph : w.glyphColor;
    // Align loosens the fixed width of 46 set further out, which would otherwise stretch the 10
    // wide glyph box. With the inset of 0.5, outlines run from 0.5 to 9.5, so a stroke of width 1
    // stays inside the box.
    tk::WidgetPtr face = tk::make<tk::Align>(tk::Alignment::center(),
                                             tk::make<tk::SizedBox>(10.0, 10.0, glyphBox(w.glyph, glyph, 1, 0.5)));
    face = tk::make<tk::ColoredBox>(hovered_ ? w.hoverBackground : tk::Color{0}, std::move(face));
    // The width is fixed at 46, while the height is at least 30 and may grow with the bar. The
    // coloured ground lies inside and fills the whole button.
    face = tk::make<tk::SizedBox>(
        46.0, std::nullopt,
        tk::make<tk::ConstrainedBox>(tk::BoxConstraints{46, tk::kInfinity, 30, tk::kInfinity}, std::move(face)));
    face = tk::make<HoverTip>(w.tooltip, tapTarget(w.onTap, std::move(face)), nullptr, kTipWait, true);
    return hoverRegion(hoverSetter(), std::move(face));
  }
};

std::unique_ptr<tk::State> WinButton::createState() const { return std::make_unique<WinButtonState>(); }

// ---- GNOME ----

class GnomeButton final : public tk::StatefulWidget {
 public:
  GnomeButton(WindowGlyph glyph, tk::Color glyphColor, tk::Color background, tk::Color hoverBackground,
              std::function<void()> onTap, std::u16string tooltip)
      : StatefulWidget(textKey(toString(glyph))),
        glyph(glyph),
        glyphColor(glyphColor),
        background(background),
        hoverBackground(hoverBackground),
        onTap(std::move(onTap)),
        tooltip(std::move(tooltip)) {}
  std::unique_ptr<tk::State> createState() const override;
  const WindowGlyph glyph;
  const tk::Color glyphColor;
  const tk::Color background;
  const tk::Color hoverBackground;
  const std::function<void()> onTap;
  const std::u16string tooltip;
};

class GnomeButtonState final : public HoveredState<GnomeButton> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    const GnomeButton& w = widget();
    tk::BoxDecoration circle;
    // Unlike the Windows buttons, these show a ground without the pointer as well; hovering only
    // makes it stronger.
    circle.color = hovered_ ? w.hoverBackground : w.background;
    circle.shape = tk::BoxShape::circle;
    // An inset of 7 on each side of the 24 wide circle leaves 10 for the glyph.
    tk::WidgetPtr face =
        tk::make<tk::SizedBox>(24.0, 24.0, tk::make<tk::DecoratedBox>(circle, glyphBox(w.glyph, w.glyphColor, 1.2, 7)));
    face = tk::make<HoverTip>(w.tooltip, tapTarget(w.onTap, std::move(face)), nullptr, kTipWait, true);
    return hoverRegion(hoverSetter(), std::move(face));
  }
};

std::unique_ptr<tk::State> GnomeButton::createState() const { return std::make_unique<GnomeButtonState>(); }

tk::WidgetPtr windowsControls(bool maximized, bool active, bool dark, const Actions& actions) {
  // Losing focus changes only the glyph colour, to a mid grey in both themes. The hover grounds
  // stay the same.
  const tk::Color glyph = active ? (dark ? 0xFFFFFFFF : 0xFF1A1A1A) : (dark ? 0xFF6E6E6E : 0xFF9B9B9B);
  // A thin wash over whatever lies beneath: white at 0x14 of 0xFF, about 8 %, on dark, and black
  // at 0x0D, about 5 %, on light.
  const tk::Color hover = dark ? 0x14FFFFFF : 0x0D000000;
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  row.crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::make<tk::Row>(
      std::vector<tk::WidgetPtr>{
          tk::make<WinButton>(WindowGlyph::minimize, glyph, hover, std::nullopt, actions.minimize, u"Minimize"),
          tk::make<WinButton>(maximized ? WindowGlyph::restore : WindowGlyph::maximize, glyph, hover, std::nullopt,
                              actions.toggle, maximized ? u"Restore" : u"Maximize"),
          tk::make<WinButton>(WindowGlyph::close, glyph, 0xFFE81123, 0xFFFFFFFF, actions.close, u"Close")},
      row);
}

// Takes no active flag, so this look is the same for a focused and an unfocused window. Under the
// pointer the ground's alpha about doubles, from 0x1A to 0x33 on dark and from 0x14 to 0x26 on
// light.
tk::WidgetPtr gnomeControls(bool maximized, bool dark, const Actions& actions) {
  const tk::Color glyph = dark ? 0xFFEEEEEE : 0xFF2E2E2E;
  const tk::Color ground = dark ? 0x1AFFFFFF : 0x14000000;
  const tk::Color hover = dark ? 0x33FFFFFF : 0x26000000;
  return paddedRow({tk::make<GnomeButton>(WindowGlyph::minimize, glyph, ground, hover, actions.minimize, u"Minimize"),
                    tk::make<GnomeButton>(maximized ? WindowGlyph::restore : WindowGlyph::maximize, glyph, ground,
                                          hover, actions.toggle, maximized ? u"Restore" : u"Maximize"),
                    tk::make<GnomeButton>(WindowGlyph::close, glyph, ground, hover, actions.close, u"Close")},
                   8);
}

// ---- the choice of look ----

class WindowControlsWidget final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::State> createState() const override;
};

class WindowControlsState final : public tk::StateOf<WindowControlsWidget> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    CsdWindow& window = CsdWindow::of(context);
    // The merged listenable is kept across rebuilds and made anew only for another window, so the
    // builder below need not subscribe again each time.
    if (&window != window_ || !changes_) {
      window_ = &window;
      changes_ = tk::mergeListenables({&window.fullScreen, &window.maximized, &window.active});
    }
    return tk::make<tk::ListenableBuilder>(changes_,
                                           [&window](tk::BuildContext& inner) { return controls(inner, window); });
  }

 private:
  static tk::WidgetPtr controls(tk::BuildContext& context, CsdWindow& window) {
    // Comes before the choice of look, so a full screen window shows no controls in any of them.
    if (window.fullScreen.value()) return tk::make<tk::SizedBox>(0.0, 0.0);
    const bool maximized = window.maximized.value();
    const bool dark = darkAt(context);
    CsdWindow* const w = &window;
    // The closures keep the window's address and not the flags read above, so a tap acts on the
    // state at that moment. The toggle is filled in below, because it differs by look.
    Actions actions{.minimize = [w] { csdMinimize(*w); }, .toggle = nullptr, .close = [w] { csdClose(*w); }};
    const std::u16string os = getConfigFlags()->csd_os.value_or(u"linux");
    if (os == u"mac") {
      // Full screen from a plain window; a maximized one that never went
      // full screen is only restored.
      actions.toggle = [w] {
        if (w->maximized.value() && !w->fullScreen.value()) {
          csdSetMaximized(false, *w);
        } else {
          // Reached in two cases: a window that is not maximized asks for full screen, and one
          // with both flags set asks to leave it.
          csdSetFullScreen(!w->maximized.value(), *w);
        }
      };
      return tk::make<MacTrafficLights>(maximized, window.active.value(), std::move(actions));
    }
    actions.toggle = [w] { csdSetMaximized(!w->maximized.value(), *w); };
    if (os == u"windows") return windowsControls(maximized, window.active.value(), dark, actions);
    // The fallback for any value but mac and windows, and for an unset flag, which reads as linux.
    return gnomeControls(maximized, dark, actions);
  }

  CsdWindow* window_ = nullptr;
  std::shared_ptr<tk::Listenable> changes_;
};

std::unique_ptr<tk::State> WindowControlsWidget::createState() const { return std::make_unique<WindowControlsState>(); }

}  // namespace

std::string toString(WindowGlyph glyph) {
  // Indexed by the enumerator's value, so the names must stay in the order of the enum. The
  // result, such as WindowGlyph.close, is also the key of the Windows and GNOME buttons.
  static constexpr const char* kNames[] = {"minimize", "maximize", "restore", "close"};
  return std::string("WindowGlyph.") + kNames[static_cast<int>(glyph)];
}

void GlyphPainter::paint(tk::Canvas& canvas, tk::Size size) {
  tk::Paint pen = tk::Paint::stroke(color_, strokeWidth_);
  // Square caps lengthen each line by half the stroke width at both ends, which closes the corners
  // where the separate lines of the restore glyph meet.
  pen.strokeCap = tk::StrokeCap::square;
  pen.isAntiAlias = true;
  const double i = inset_, w = size.width, h = size.height;
  switch (glyph_) {
    case WindowGlyph::minimize: canvas.drawLine({i, h / 2}, {w - i, h / 2}, pen); break;
    case WindowGlyph::maximize: canvas.drawRect(tk::Rect::fromLTRB(i, i, w - i, h - i), pen); break;
    case WindowGlyph::restore: {
      // The offset between the two windows is 22 % of the drawn width. For a box of 10 and an
      // inset of 0.5 it is 1.98: the front window spans 0.5 to 7.52 across and 2.48 to 9.5 down.
      // The three lines after it draw only parts of the rear window that the front one leaves
      // visible.
      const double k = 0.22 * (w - 2 * i);
      canvas.drawRect(tk::Rect::fromLTRB(i, i + k, w - i - k, h - i), pen);
      canvas.drawLine({i + k, i}, {w - i, i}, pen);
      canvas.drawLine({w - i, i}, {w - i, h - i - k}, pen);
      canvas.drawLine({i + k, i}, {i + k, i + k}, pen);
      break;
    }
    case WindowGlyph::close:
      canvas.drawLine({i, i}, {w - i, h - i}, pen);
      canvas.drawLine({w - i, i}, {i, h - i}, pen);
      break;
  }
}

// Each build makes a new painter, so the fields decide whether anything looks different. A painter
// of another type always repaints.
bool GlyphPainter::shouldRepaint(const tk::CustomPainter& oldPainter) const {
  const auto* old = dynamic_cast<const GlyphPainter*>(&oldPainter);
  return old == nullptr || old->glyph_ != glyph_ || old->color_ != color_ || old->strokeWidth_ != strokeWidth_ ||
         old->inset_ != inset_;
}

tk::WidgetPtr WindowControls() { return tk::make<WindowControlsWidget>(); }

}  // namespace kestrel
