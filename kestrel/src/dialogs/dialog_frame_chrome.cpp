/*
 * Draws what surrounds framed dialogs: the header with its crumbs, the tab strip and steps of the
 * page area, the page heading, the chip that leads back to hidden pages, and the fade by which a
 * shell appears. Most pieces are stateless and take their colours from one FrameLook made per
 * build; they report taps through callbacks in their fields, while a crumb sets the engine's pop
 * target directly. State lives where time matters: the pressed highlight, the strip's scroll
 * position, the elapsed seconds and the appear animation. Work put off to a later frame or timer
 * checks that its state still exists.
 */
#include "kestrel/src/dialogs/dialog_frame_chrome.h"
#include "kestrel/src/dialogs/hover_tip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/src/dialogs/dialog_button.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/settings/pill_tab.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

namespace glyph {
constexpr char32_t arrowBack = 0xE5C4, chevronRight = 0xE5CC, close = 0xE5CD, cropSquare = 0xE3C6,
                   closeFullscreen = 0xF1CF, openInFull = 0xF1CE, webAsset = 0xE069, description = 0xE873,
                   check = 0xE5CA, info = 0xE88E, warning = 0xF083, error = 0xE000, infoOutline = 0xE88F;
}

constexpr tk::Micros kAppearDuration = 160'000;
constexpr tk::Micros kTabDoubleTap = 300'000;

tk::KeyPtr keyed(const std::string& name) { return tk::make<tk::ValueKey<std::string>>(name); }

// The frame's shared look: the dialog text style and the colours by role.
struct FrameLook {
  tk::TextStyle text;
  tk::Color background = 0;
  tk::Color iconColor = 0;
  tk::Color line = 0;
  tk::Color pressed = 0;
  ColorScheme scheme;
  tk::Color warning = 0;
  bool rounded = false;

  tk::Color ink() const { return text.color.value_or(scheme.onSurface()); }
  tk::Color muted(double opacity) const { return tk::colorWithOpacity(ink(), opacity); }
  // An unset colour or weight leaves that of the base text alone, while the size is the base size,
  // or 13 without one, plus sizeDelta. With a base of 13 a heading that asks for 6 more comes out
  // at 19.
  tk::TextStyle styled(std::optional<tk::Color> color, std::optional<tk::FontWeight> weight = std::nullopt,
                       double sizeDelta = 0) const {
    tk::TextStyle s = text;
    if (color) s.color = color;
    if (weight) s.fontWeight = weight;
    s.fontSize = s.fontSize.value_or(13) + sizeDelta;
    return s;
  }

  // The caller may pass the display record it already has, as the header does with its own theme
  // field; otherwise the record is looked up from the context. Without a Theme above, the scheme
  // and the warning colour come from default-constructed values.
  static FrameLook of(tk::BuildContext& context, std::shared_ptr<const DisplayThemeExtension> display = nullptr) {
    if (!display) display = dialogTheme<DisplayThemeExtension>(context, &buildDisplayTheme);
    const auto theme = Theme::maybeOf(context);
    FrameLook look;
    look.scheme = theme ? theme->scheme : ColorScheme{};
    look.warning = theme ? theme->colorScheme().warning : ColorSchemeExtension{}.warning;
    look.rounded = theme && theme->extensions.get<CompositeThemeExtension>() != nullptr;
    look.text = display->compactTitleStyle;
    // The title style's own weight is dropped, so text is heavier only where a caller of styled
    // asks for it.
    look.text.fontWeight.reset();
    look.text.fontSize = look.text.fontSize.value_or(13);
    look.background = display->windowBackgroundColor;
    look.iconColor = display->closeIconColor;
    look.line = display->windowBorderColor;
    look.pressed = display->maximizeHoverColor;
    return look;
  }
};

tk::TextOptions oneLine() {
  tk::TextOptions o;
  o.maxLines = 1;
  o.ellipsis = u"\u2026";
  o.softWrap = false;
  return o;
}

tk::WidgetPtr icon(char32_t code, double size, tk::Color color) {
  const IconGlyph g{code};
  tk::TextStyle s;
  s.fontFamily = g.family();
  s.fontSize = size;
  s.color = color;
  // A line height of 1.0 makes the text's line as tall as the font size, so no extra leading moves
  // the glyph off the middle of its square.
  s.height = 1.0;
  return tk::make<tk::SizedBox>(size, size, tk::make<tk::Center>(tk::make<tk::Text>(g.text(), s)));
}

// A tappable piece that shows a rounded highlight while pressed.
class Pressable final : public tk::StatefulWidget {
 public:
  Pressable(tk::WidgetPtr child, std::function<void()> onTap, double radius, tk::Color highlight,
            tk::KeyPtr key = nullptr, std::optional<tk::SystemMouseCursor> cursor = std::nullopt)
      : StatefulWidget(std::move(key)),
        child(std::move(child)),
        onTap(std::move(onTap)),
        radius(radius),
        highlight(highlight),
        cursor(cursor) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::WidgetPtr child;
  const std::function<void()> onTap;
  const double radius;
  const tk::Color highlight;
  const std::optional<tk::SystemMouseCursor> cursor;
};

// The highlight comes on at tap down and goes off at tap up or cancel. Both ends are needed: a
// press that turns into a drag ends as a cancel, and without that handler the highlight would stay
// on.
class PressableState final : public tk::StateOf<Pressable> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::BoxDecoration face;
    if (pressed_) {
      face.color = widget().highlight;
      face.borderRadius = tk::BorderRadius::circular(widget().radius);
    }
    tk::GestureDetector::Callbacks taps;
    taps.onTapDown = [this](const tk::TapDownDetails&) { setState([&] { pressed_ = true; }); };
    taps.onTapUp = [this](const tk::TapUpDetails&) { setState([&] { pressed_ = false; }); };
    taps.onTapCancel = [this] { setState([&] { pressed_ = false; }); };
    taps.onTap = [this] {
      if (widget().onTap) widget().onTap();
    };
    // The opaque hit test lets the whole box take the tap, including the empty room around a small
    // glyph.
    tk::WidgetPtr body = tk::make<tk::GestureDetector>(taps, tk::make<tk::DecoratedBox>(face, widget().child),
                                                       tk::HitTestBehavior::opaque);
    if (widget().cursor) body = tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, body, widget().cursor, false);
    return body;
  }

 private:
  bool pressed_ = false;
};

std::unique_ptr<tk::State> Pressable::createState() const { return std::make_unique<PressableState>(); }

tk::WidgetPtr headerButton(char32_t code, const FrameLook& look, std::function<void()> onTap,
                           tk::KeyPtr key = nullptr) {
  return tk::make<Pressable>(tk::make<tk::SizedBox>(26.0, 26.0, tk::make<tk::Center>(icon(code, 15, look.iconColor))),
                             std::move(onTap), 6, look.pressed, std::move(key));
}

// A crumb for an earlier dialog or page, with the chevron that follows it. Both the row and its
// label are flexible, so in a narrow header long titles shrink to an ellipsis instead of
// overflowing.
tk::WidgetPtr crumb(const FrameCrumb& c, const FrameTrail& trail, const FrameLook& look) {
  const tk::TextStyle style = look.styled(look.muted(0.6));
  const int64_t id = c.id;
  // The closure holds its own copy of the trail, because the header that owns the original may be
  // rebuilt before the tap. In the trail 5, 8, 9 a tap on 8 sets the target 8 with 9 as the one
  // dialog to close.
  auto tap = [id, trail] { DialogFramePopTarget::instance().set(PopTarget::to(id, trail)); };
  tk::RenderFlex::Config tight;
  tight.mainAxisSize = tk::MainAxisSize::min;
  const auto label = tk::make<tk::Padding>(tk::EdgeInsets{4, 2, 4, 2}, tk::make<tk::Text>(c.title, style, oneLine()));
  return tk::make<tk::Flexible>(tk::make<tk::Row>(
      std::vector<tk::WidgetPtr>{tk::make<tk::Flexible>(tk::make<Pressable>(
                                     label, tap, 4, look.pressed, keyed("dialogFrame.crumb." + std::to_string(c.id)))),
                                 icon(glyph::chevronRight, 14, look.muted(0.6))},
      tight));
}

// The previous tab tap of the engine, for page-tab double taps.
struct PreviousTabTap {
  // Kept with the engine and not in a widget, because the first tap usually rebuilds the strip and
  // with it the closures made by tabTap; the second tap must still find the first.
  std::optional<tk::Micros> at;
  std::string key;
};

// A tap at once; a second tap on the same tab within 300 ms is a double
// tap instead, when the tab has a double-tap action.
std::function<void()> tabTap(std::string key, std::function<void()> onTap, std::function<void()> onDoubleTap) {
  return [key = std::move(key), onTap = std::move(onTap), onDoubleTap = std::move(onDoubleTap)] {
    auto& previous = tk::EngineContext::current().get<PreviousTabTap>();
    const tk::Micros now = tk::Loop::current().nowMicros();
    // The first tap acts without waiting to see whether another follows, so a double tap runs
    // onTap and then onDoubleTap. The limit itself is outside: a second tap exactly 300 ms later
    // is a plain tap.
    if (onDoubleTap && previous.at && previous.key == key && now - *previous.at < kTabDoubleTap) {
      // Forgetting the pair makes a third quick tap start afresh. Taps at 0, 200 and 350 ms run as
      // tap, double tap, tap.
      previous = {};
      onDoubleTap();
      return;
    }
    previous = {now, key};
    if (onTap) onTap();
  };
}

struct PageTabSetup {
  std::string key;
  char32_t code = 0;
  std::u16string label;
  bool selected = false;
  std::function<void()> onTap, onDoubleTap, onClose;
  std::string closeKey;
};

// A page's close control: the glyph under a pointing hand, tapped apart from its tab.
tk::WidgetPtr pageClose(const PageTabSetup& tab, tk::WidgetPtr glyph) {
  tk::GestureDetector::Callbacks close;
  close.onTap = tab.onClose;
  return tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{},
                                   tk::make<tk::GestureDetector>(close, std::move(glyph), tk::HitTestBehavior::opaque,
                                                                 tk::DragStartBehavior::start, keyed(tab.closeKey)),
                                   tk::SystemMouseCursor::hand, false);
}

tk::WidgetPtr classicTabFace(const PageTabSetup& tab, double height, const FrameLook& look) {
  std::vector<tk::WidgetPtr> parts;
  tk::BoxDecoration face;
  const tk::TextStyle label = tab.selected ? look.styled(std::nullopt, tk::FontWeight::w600)
                                           : look.styled(look.muted(0.6), tk::FontWeight::normal);
  const tk::Color iconColor = tab.selected ? look.scheme.primary() : look.muted(0.6);
  face.border = tk::Border{};
  face.border->bottom = {tab.selected ? look.scheme.primary() : tk::colors::transparent, 2};
  parts.push_back(icon(tab.code, 14, iconColor));
  parts.push_back(tk::make<tk::SizedBox>(6.0, std::nullopt));
  parts.push_back(tk::make<tk::Text>(tab.label, label, oneLine()));
  if (tab.onClose) {
    parts.push_back(tk::make<tk::SizedBox>(6.0, std::nullopt));
    parts.push_back(pageClose(tab, icon(glyph::close, 13, look.muted(0.6))));
  }
  tk::RenderFlex::Config tight;
  tight.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::SizedBox>(
      std::nullopt, height,
      tk::make<tk::DecoratedBox>(face,
                                 tk::make<tk::Padding>(tk::EdgeInsets{10, 0, 10, 0}, tk::make<tk::Row>(parts, tight))));
}

// The pill tints the icon itself.
tk::WidgetPtr pillTabFace(const PageTabSetup& tab, double height, const FrameLook& look) {
  // A tab without onClose, such as "Editors", hands the pill a null close widget.
  tk::WidgetPtr close;
  if (tab.onClose) close = pageClose(tab, tk::make<TabCloseIcon>(14, look.muted(0.6), nullptr));
  return tk::make<PillTab>(height, tab.selected, tab.label, icon(tab.code, 14, look.ink()), std::move(close));
}

tk::WidgetPtr pageTab(const PageTabSetup& tab, double height, const FrameLook& look, bool pill) {
  tk::GestureDetector::Callbacks taps;
  taps.onTap = tabTap(tab.key, tab.onTap, tab.onDoubleTap);
  return tk::make<tk::GestureDetector>(taps, pill ? pillTabFace(tab, height, look) : classicTabFace(tab, height, look),
                                       tk::HitTestBehavior::opaque, tk::DragStartBehavior::start, keyed(tab.key));
}

// The page tabs in a horizontal scroll view that brings the shown page's tab
// into view whenever the strip is laid out without it, with as many tabs
// before it as fit whole, so that no sliver of another tab leads the strip
// (unless the strip's end holds it back).
class ShownTabStrip final : public tk::StatefulWidget {
 public:
  ShownTabStrip(std::vector<tk::WidgetPtr> tabs, int shown) : tabs_(std::move(tabs)), shown_(shown) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::vector<tk::WidgetPtr>& tabs() const { return tabs_; }
  int shown() const { return shown_; }

 private:
  std::vector<tk::WidgetPtr> tabs_;
  int shown_;
};

// Each build and each change of the scroll controller leads to reveal, which measures the laid-out
// tabs and decides whether to scroll. When the row is too short to stop at the wanted tab, it
// first widens the row through trailing_, leaves the goal in pending_, and finishes the jump in a
// later call.
class ShownTabStripState final : public tk::StateOf<ShownTabStrip> {
 public:
  // The view's metrics arrive after the frame that laid it out.
  void initState() override {
    metrics_ = controller_->addListener([this] {
      if (mounted()) reveal();
    });
  }
  void dispose() override { controller_->removeListener(metrics_); }

  tk::WidgetPtr build(tk::BuildContext&) override {
    // Each build gives reveal a fresh budget of retries, since the layout it waits for has
    // changed.
    retries_ = 0;
    afterFrame();
    tk::RenderFlex::Config tight;
    tight.mainAxisSize = tk::MainAxisSize::min;
    std::vector<tk::WidgetPtr> tabs = widget().tabs();
    // The room at the end is an extra child of the row, of no height. It is not among
    // widget().tabs(), and reveal stops measuring at that count, so it is not taken for a tab.
    if (trailing_ > 0) tabs.push_back(tk::make<tk::SizedBox>(trailing_, 0.0));
    return tk::make<tk::ScrollView>(tk::Axis::horizontal, tk::make<tk::Row>(std::move(tabs), tight, row_), controller_);
  }

 private:
  void reveal() {
    tk::ScrollPosition* position = controller_->position();
    tk::Element* element = row_->currentElement();
    auto* row = element == nullptr ? nullptr : dynamic_cast<tk::RenderBox*>(element->renderObject());
    // Nothing can be measured before the view has a position and the row a size; a negative index
    // means that no tab is to be revealed.
    if (position == nullptr || row == nullptr || !row->hasSize() || widget().shown() < 0) return;
    std::vector<double> lefts, rights;
    const size_t count = widget().tabs().size();
    element->visitChildren([&](tk::Element& tab) {
      auto* box = dynamic_cast<tk::RenderBox*>(tab.renderObject());
      if (box == nullptr || !box->hasSize() || lefts.size() == count) return;
      // Edges are taken relative to the row and not to the view, so they are scroll offsets
      // already and do not change as the strip scrolls.
      const double left = box->getTransformTo(row).mapPoint({0, 0}).dx;
      lefts.push_back(left);
      rights.push_back(left + box->size().width);
    });
    const auto shown = static_cast<size_t>(widget().shown());
    if (shown >= lefts.size()) return;
    const double view = position->viewportDimension(), at = position->pixels();
    // The view takes its size a frame after it first lays out, and its new
    // extent a frame after the room at the end grew.
    const double max = position->maxScrollExtent();
    // The size or the grown extent is not there yet, so another frame is asked for, at most
    // kRetries times between resets. After that only a build or a controller change calls reveal
    // again, which keeps a strip that gets no room from asking for frames without end.
    if (view <= 0 || (pending_ && max + 0.5 < *pending_)) {
      if (retries_++ < kRetries) afterFrame(), tk::WidgetsBinding::instance().scheduleFrame();
      return;
    }
    if (pending_) {
      // The goal is cleared and placed_ is set before the jump, because the jump may notify the
      // controller's listener and so enter reveal again; that call then finds nothing pending and
      // the strip where it put itself.
      placed_ = std::exchange(pending_, std::nullopt).value();
      controller_->jumpTo(placed_);
      return;
    }
    // Once for each shown tab and strip width, and not after the user
    // scrolled the strip: it stays where they put it.
    const Revealed now{shown, lefts.size(), view};
    if (revealed_ == now) return;
    // Recorded before the checks below, so a case that needs no scrolling, or that the user's own
    // scrolling rules out, is settled too and is not tried again at the next notification.
    revealed_ = now;
    // An offset other than placed_ means the user has scrolled. The half pixel on each side keeps
    // rounding from making a fully visible tab look cut off.
    if (at != placed_ || (lefts[shown] >= at - 0.5 && rights[shown] <= at + view + 0.5)) return;
    // The first tab from which the tabs up to the shown one fit.
    size_t first = shown;
    while (first > 0 && rights[shown] - lefts[first - 1] <= view + 0.5) --first;
    // Near the row's end the strip could only stop with a tab cut at its
    // start: room after the last tab lets it stop at the tab's edge.
    const double room = std::max(0.0, lefts[first] - (max - trailing_));
    // Changes of half a pixel or less are ignored, so rounding cannot set off one rebuild after
    // another.
    if (std::abs(room - trailing_) > 0.5) {
      pending_ = lefts[first];
      retries_ = 0;
      // The rebuild puts the new room into the row and books another reveal, which makes the jump
      // to pending_.
      setState([&] { trailing_ = room; });
      return;
    }
    placed_ = std::clamp(lefts[first], 0.0, max);
    controller_->jumpTo(placed_);
  }

  // The frame may end after this state is gone. The weak pointer is tested first, because
  // mounted() may only be called on an object that still exists.
  void afterFrame() {
    std::weak_ptr<tk::State> self = weak_from_this();
    tk::WidgetsBinding::instance().addPostFrameCallback([this, self](tk::Micros) {
      if (!self.expired() && mounted()) reveal();
    });
  }

  // What a reveal was decided for. A change of the shown tab, the number of tabs or the strip's
  // width makes it differ and allows a new one.
  struct Revealed {
    size_t shown = 0, tabs = 0;
    double view = 0;
    bool operator==(const Revealed&) const = default;
  };
  static constexpr int kRetries = 3;
  std::optional<Revealed> revealed_;
  // Where the strip last put itself; anywhere else the user scrolled it.
  double placed_ = 0;
  // Where it goes once the room after the last tab has grown.
  std::optional<double> pending_;
  double trailing_ = 0;
  std::shared_ptr<tk::ScrollController> controller_ = std::make_shared<tk::ScrollController>();
  // Gives reveal the row's element, and through it the render boxes of the tabs.
  tk::GlobalKeyPtr row_ = std::make_shared<const tk::GlobalKey>();
  int retries_ = 0;
  tk::ListenerId metrics_ = 0;
};

std::unique_ptr<tk::State> ShownTabStrip::createState() const { return std::make_unique<ShownTabStripState>(); }

}  // namespace

// Minutes are not folded into hours: 65 gives "1:05" and 3725 gives "62:05". A negative count
// shows as "0:00".
std::u16string elapsedLabel(int64_t seconds) {
  seconds = std::max<int64_t>(0, seconds);
  const int64_t s = seconds % 60;
  return tk::utf8ToUtf16(std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s));
}

// Named after the last page, the one the frame also falls back to when none is selected. Titles A,
// B and C give "C and 2 more"; no pages give an empty label.
std::u16string returnChipLabel(const std::vector<FramePage>& pages) {
  if (pages.empty()) return u"";
  if (pages.size() == 1) return pages.front().title;
  return pages.back().title + u" and " + tk::utf8ToUtf16(std::to_string(pages.size() - 1)) + u" more";
}

// ---------------------------------------------------------------- elapsed time

namespace {

class ElapsedTimeState final : public tk::StateOf<ElapsedTime> {
 public:
  void initState() override {
    // The time shown is the number of ticks since this state was created, so a rebuild with a new
    // widget does not set it back to zero.
    timer_ = tk::Loop::current().startPeriodic(1'000'000, [this] {
      if (mounted()) setState([&] { ++seconds_; });
    });
  }
  // The timer's callback holds a bare this, so the timer must stop before the state goes.
  void dispose() override { timer_->cancel(); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::TextStyle style = widget().style;
    // Digits of equal width keep the label from shifting as the seconds run.
    style.tabularFigures = true;
    return tk::make<tk::Text>(elapsedLabel(seconds_), style, oneLine());
  }

 private:
  int64_t seconds_ = 0;
  tk::TimerHandle timer_;
};

}  // namespace

std::unique_ptr<tk::State> ElapsedTime::createState() const { return std::make_unique<ElapsedTimeState>(); }

// ---------------------------------------------------------------- header

tk::WidgetPtr DialogFrameHeader::build(tk::BuildContext& context) const {
  const FrameLook look = FrameLook::of(context, fields.theme);
  const auto& f = fields;
  const std::string id = std::to_string(f.id);
  std::vector<tk::WidgetPtr> row;
  const bool trail = f.crumbs.size() > 1;
  if (trail) {
    // Back is the same request as the close button: closing the top dialog is what brings the one
    // below it into view.
    row.push_back(headerButton(glyph::arrowBack, look, f.onClose, keyed("dialogFrame.back." + id)));
    // The last crumb is this dialog itself, which the title already names, so it is left out. The
    // crumbs Page, Options, Colours give two tappable crumbs before the title.
    for (size_t i = 0; i + 1 < f.crumbs.size(); ++i) row.push_back(crumb(f.crumbs[i], f.crumbs, look));
  } else {
    row.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
  }
  std::vector<tk::WidgetPtr> titled{tk::make<tk::Flexible>(tk::make<tk::Padding>(
      tk::EdgeInsets{4, 0, 4, 0}, tk::make<tk::Text>(f.title, look.styled(std::nullopt, tk::FontWeight::w600, 1),
                                                     oneLine(), keyed("dialogFrame.title." + id))))};
  if (f.elapsed) titled.push_back(f.elapsed);
  row.push_back(tk::make<tk::Expanded>(tk::make<tk::Row>(titled), trail ? 2 : 1));
  if (f.showMaximize)
    row.push_back(headerButton(f.maximized ? glyph::closeFullscreen : glyph::cropSquare, look, f.onMaximize));
  if (f.showClose) row.push_back(headerButton(glyph::close, look, f.onClose, keyed("dialogFrame.close." + id)));
  row.push_back(tk::make<tk::SizedBox>(2.0, std::nullopt));
  tk::WidgetPtr header = tk::make<tk::SizedBox>(std::nullopt, f.height, tk::make<tk::Row>(row));
  if (f.draggable) {
    // A press that ends as a tap on a button never started a pan.
    auto panning = std::make_shared<bool>(false);
    tk::GestureDetector::Callbacks pan;
    // The pan callbacks are separate closures, so they share one flag on the heap to tell whether
    // a pan is under way.
    pan.pan.onStart = [panning, cb = f.onPanStart](const tk::DragStartDetails&) {
      *panning = true;
      if (cb) cb();
    };
    pan.pan.onUpdate = [cb = f.onPanUpdate](const tk::DragUpdateDetails& d) {
      if (cb) cb(d.delta);
    };
    pan.pan.onEnd = [panning, cb = f.onPanEnd](const tk::DragEndDetails&) {
      *panning = false;
      if (cb) cb();
    };
    // A cancel can come for a press that never became a pan, so the owner hears of it only after
    // an onStart.
    pan.pan.onCancel = [panning, cb = f.onPanCancel] {
      if (*panning && cb) cb();
      *panning = false;
    };
    header = tk::make<tk::GestureDetector>(pan, header, tk::HitTestBehavior::opaque);
  }
  return header;
}

// ---------------------------------------------------------------- steps

tk::WidgetPtr PageSteps::build(tk::BuildContext& context) const {
  const FrameLook look = FrameLook::of(context);
  const tk::Color primary = look.scheme.primary();
  std::vector<tk::WidgetPtr> row;
  tk::RenderFlex::Config tight;
  tight.mainAxisSize = tk::MainAxisSize::min;
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto index = static_cast<int64_t>(i);
    if (i > 0) {
      row.push_back(tk::make<tk::Padding>(
          tk::EdgeInsets{4, 0, 4, 0}, tk::make<tk::SizedBox>(16.0, 1.5, tk::make<tk::ColoredBox>(look.muted(0.4)))));
    }
    // With step 1 of three, the first circle is filled and ticked, the second is outlined in the
    // primary colour with its name beside it, and the third is muted. A step of -1 makes none done
    // and none current.
    const bool done = step >= 0 && index < step;
    const bool current = index == step;
    tk::BoxDecoration circle;
    circle.shape = tk::BoxShape::circle;
    circle.border = tk::Border::all(done || current ? primary : look.muted(0.5), 1.5);
    if (done) circle.color = primary;
    tk::TextStyle number = look.styled(current ? primary : look.muted(0.5), tk::FontWeight::w600);
    number.fontSize = 10.5;
    number.height = 1.0;
    const tk::WidgetPtr mark = done ? icon(glyph::check, 11, look.scheme.onPrimary())
                                    : tk::make<tk::Text>(tk::utf8ToUtf16(std::to_string(i + 1)), number);
    std::vector<tk::WidgetPtr> entry{
        tk::make<tk::SizedBox>(18.0, 18.0, tk::make<tk::DecoratedBox>(circle, tk::make<tk::Center>(mark)))};
    if (current) {
      entry.push_back(tk::make<tk::SizedBox>(6.0, std::nullopt));
      entry.push_back(tk::make<tk::Text>(steps[i], look.styled(std::nullopt, tk::FontWeight::w600), oneLine()));
    }
    // Only the current step spells out its name; the tip gives the names of the others in the
    // little room there is.
    row.push_back(
        tk::make<HoverTip>(steps[i], tk::make<tk::Row>(entry, tight), keyed("dialogFrame.step." + std::to_string(i))));
  }
  return tk::make<tk::Padding>(tk::EdgeInsets{8, 0, 8, 0}, tk::make<tk::Row>(row, tight));
}

// ---------------------------------------------------------------- backdrop

tk::WidgetPtr PageBackdrop::build(tk::BuildContext& context) const {
  const FrameLook look = FrameLook::of(context);
  const bool pill = pillTabs();
  const auto& f = fields;
  const double h = f.stripHeight;

  std::vector<tk::WidgetPtr> tabRow;
  // The first tab stands for no page at all: it is selected when shownPage is empty, and its tap
  // hides the pages. It has no double-tap or close action.
  PageTabSetup editors{"dialogFrame.editors", glyph::description, u"Editors", !f.shownPage, f.onHide, {}, {}, {}};
  tabRow.push_back(pageTab(editors, h, look, pill));
  const FramePage* shown = nullptr;
  // The index of the tab to scroll to: 0 for "Editors", else -1 until the loop meets the shown
  // page. If no page has that id it stays -1, and the strip does not scroll by itself.
  int shownTab = f.shownPage ? -1 : 0;
  for (const auto& page : f.pages) {
    const int64_t id = page.id;
    const bool selected = f.shownPage == id;
    // Taken before the tab is pushed, so the size of the row is this tab's index; the first page
    // gets 1, behind "Editors". The pointer leads into f.pages, which the loop leaves unchanged.
    if (selected) shown = &page, shownTab = static_cast<int>(tabRow.size());
    // Binds the page's id to a callback that takes one. The result is a callable even when the
    // callback is empty, so each page tab has a close control and treats a quick second tap as a
    // double tap.
    const auto with = [id](const std::function<void(int64_t)>& cb) -> std::function<void()> {
      return [id, cb] {
        if (cb) cb(id);
      };
    };
    PageTabSetup setup{"dialogFrame.pageTab." + std::to_string(id),
                       glyph::webAsset,
                       page.title,
                       selected,
                       with(f.onSelect),
                       with(f.onMaximize),
                       with(f.onClose),
                       "dialogFrame.pageClose." + std::to_string(id)};
    tabRow.push_back(pageTab(setup, h, look, pill));
  }
  std::vector<tk::WidgetPtr> strip{tk::make<tk::Expanded>(tk::make<ShownTabStrip>(std::move(tabRow), shownTab))};
  if (shown && shown->steps) strip.push_back(tk::make<PageSteps>(*shown->steps, shown->step));
  if (shown) {
    const int64_t id = shown->id;
    auto maximize = [id, cb = f.onMaximize] {
      if (cb) cb(id);
    };
    tk::GestureDetector::Callbacks tap;
    tap.onTap = maximize;
    strip.push_back(tk::make<tk::GestureDetector>(
        tap,
        tk::make<tk::SizedBox>(
            30.0, h, icon(shown->maximized ? glyph::closeFullscreen : glyph::openInFull, 14, look.muted(0.6))),
        tk::HitTestBehavior::opaque, tk::DragStartBehavior::start, keyed("dialogFrame.maximize")));
  }
  tk::BoxDecoration stripLine;
  stripLine.border = tk::Border{};
  stripLine.border->bottom = {look.line, 1};
  tk::BoxDecoration ground;
  ground.color = look.background;
  if (look.rounded) ground.borderRadius = tk::BorderRadius::circular(7);
  tk::RenderFlex::Config stretch;
  stretch.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::DecoratedBox>(
      ground,
      tk::make<tk::Column>(std::vector<tk::WidgetPtr>{tk::make<tk::SizedBox>(
                               std::nullopt, h, tk::make<tk::DecoratedBox>(stripLine, tk::make<tk::Row>(strip)))},
                           stretch));
}

// ---------------------------------------------------------------- heading

tk::WidgetPtr PageHeading::build(tk::BuildContext& context) const {
  const FrameLook look = FrameLook::of(context);
  struct Severity {
    char32_t code;
    const char* word;
    tk::Color color;
  };
  // Types 1, 2 and 3 are information, warning and error; any other value is a plain message in the
  // text colour. The word ends up in the message box's key, so each severity has a key of its own.
  const Severity severity = messageType == 1   ? Severity{glyph::info, "information", look.scheme.primary()}
                            : messageType == 2 ? Severity{glyph::warning, "warning", look.warning}
                            : messageType == 3 ? Severity{glyph::error, "error", look.scheme.error()}
                                               : Severity{glyph::infoOutline, "plain", look.ink()};
  tk::RenderFlex::Config column;
  column.crossAxisAlignment = tk::CrossAxisAlignment::start;
  column.mainAxisSize = tk::MainAxisSize::min;
  std::vector<tk::WidgetPtr> parts{
      tk::make<tk::Text>(title.value_or(u""), look.styled(std::nullopt, tk::FontWeight::w600, 6), oneLine())};
  // Without a message, or with an empty one, the heading is the title alone and leaves out the gap
  // and the tinted box.
  if (message && !message->empty()) {
    tk::BoxDecoration box;
    box.color = tk::colorWithOpacity(severity.color, 0.12);
    box.borderRadius = tk::BorderRadius::circular(7);
    parts.push_back(tk::make<tk::SizedBox>(std::nullopt, 6.0));
    parts.push_back(tk::make<tk::DecoratedBox>(
        box,
        tk::make<tk::Padding>(tk::EdgeInsets{8, 4, 8, 4}, tk::make<tk::Row>(std::vector<tk::WidgetPtr>{
                                                              icon(severity.code, 15, severity.color),
                                                              tk::make<tk::SizedBox>(6.0, std::nullopt),
                                                              tk::make<tk::Flexible>(tk::make<tk::Text>(
                                                                  *message, look.styled(std::nullopt), oneLine()))})),
        tk::DecorationPosition::background, keyed(std::string("dialogFrame.message.") + severity.word)));
  }
  return tk::make<tk::ClipRect>(tk::make<tk::ColoredBox>(
      look.background, tk::make<tk::Padding>(tk::EdgeInsets{16, 10, 16, 6}, tk::make<tk::Column>(parts, column))));
}

// ---------------------------------------------------------------- return chip

tk::WidgetPtr PageReturnChip::build(tk::BuildContext& context) const {
  const FrameLook look = FrameLook::of(context);
  tk::BoxDecoration chip;
  chip.color = look.background;
  // A radius far beyond half the chip's height gives fully round ends whatever the height.
  chip.borderRadius = tk::BorderRadius::circular(999);
  // Elevation 6.
  chip.boxShadow = {tk::BoxShadow{0x33000000, {0, 3}, 10, 0}, tk::BoxShadow{0x1F000000, {0, 6}, 20, 0}};
  tk::RenderFlex::Config tight;
  tight.mainAxisSize = tk::MainAxisSize::min;
  tk::GestureDetector::Callbacks tap;
  tap.onTap = onTap;
  const auto body = tk::make<tk::GestureDetector>(
      tap,
      tk::make<tk::DecoratedBox>(
          chip, tk::make<tk::Padding>(
                    tk::EdgeInsets{12, 8, 14, 8},
                    tk::make<tk::Row>(
                        std::vector<tk::WidgetPtr>{
                            icon(glyph::webAsset, 15, look.scheme.primary()), tk::make<tk::SizedBox>(8.0, std::nullopt),
                            tk::make<tk::Text>(returnChipLabel(pages), look.styled(std::nullopt, tk::FontWeight::w600),
                                               oneLine())},
                        tight))),
      tk::HitTestBehavior::opaque, tk::DragStartBehavior::start, keyed("dialogFrame.returnToPage"));
  // Only the chip takes input; the rest of the covered box lets it through.
  const tk::Rect page = pageRect;
  return tk::make<tk::LayoutBuilder>([body, page](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetPtr {
    tk::Positioned::Edges at;
    // The chip sits 16 inside the page's lower right corner, but Positioned counts from the edges
    // of the box. In a box 1000 wide with a page that ends at 900 the inset is 116. A page that
    // reaches far beyond the box would give a negative inset, so it stops at 0.
    at.right = std::max(0.0, c.maxWidth - page.right + 16);
    at.bottom = std::max(0.0, c.maxHeight - page.bottom + 16);
    return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::Positioned>(at, body)}, tk::Alignment::topLeft(),
                               tk::StackFit::expand, tk::Clip::none);
  });
}

// ---------------------------------------------------------------- appear

namespace {

// How far below its place an appearing shell starts, in its own heights.
constexpr double kAppearDrop = 0.015;

// Shows its child a fraction of the child's own height further down.
class RenderSlideDown final : public tk::RenderProxyBox {
 public:
  explicit RenderSlideDown(double fraction) : fraction_(fraction) {}
  // An animation step changes only where the child is painted, so it moves the offset and repaints
  // without a new layout.
  void setFraction(double fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    place();
    markNeedsPaint();
  }

 protected:
  void performLayout() override {
    // The drop is a share of the child's height, so the child needs its size before place reads
    // it.
    RenderBox::performLayout();
    place();
  }

 private:
  void place() {
    // At the full drop of 0.015 a child 400 high starts 6 lower than its final place.
    if (tk::RenderBox* c = child()) c->parentDataAs<tk::BoxParentData>().offset = {0, fraction_ * c->size().height};
  }
  double fraction_;
};

class SlideDown final : public tk::SingleChildRenderObjectWidget {
 public:
  SlideDown(double fraction, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), fraction_(fraction) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSlideDown>(fraction_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderSlideDown&>(renderObject).setFraction(fraction_);
  }

 private:
  double fraction_;
};

// Arming books an appearance, after the next frame or after the delay; disarming withdraws a
// booked one and fades out a shown one. shown_ is the goal, and the controller's value is how far
// the fade and the slide have come.
class DialogAppearState final : public tk::StateOf<DialogAppear> {
 public:
  DialogAppearState() : controller_(kAppearDuration, tk::curves::easeOut) {}
  void initState() override {
    listener_ = controller_.addListener([this] { setState(); });
    if (widget().armed) schedule();
  }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const bool wasArmed = static_cast<const DialogAppear&>(old).armed;
    // Only the change from unarmed to armed books an appearance; a rebuild while armed must not
    // restart a running delay.
    if (widget().armed && !wasArmed) schedule();
    if (!widget().armed) {
      cancel();
      show(false);
    }
  }
  void dispose() override {
    cancel();
    controller_.removeListener(listener_);
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto media = tk::MediaQuery::maybeOf(context);
    const bool still = media && media->disableAnimations;
    // With animations disabled the value jumps between 0 and 1. An armed shell without a delay
    // then shows in its very first build, while one with a delay still waits for the timer to set
    // shown_.
    const bool shown = shown_ || (still && widget().delay <= 0 && widget().armed);
    const double t = still ? (shown ? 1.0 : 0.0) : controller_.value();
    // Fade and slide run off the same value: at 0.5 the child is half opaque and half of
    // kAppearDrop below its place.
    return tk::make<tk::Opacity>(t, tk::make<SlideDown>((1 - t) * kAppearDrop, widget().child));
  }

 private:
  void schedule() {
    cancel();
    // A post-frame callback has no handle to cancel it by. Each booking therefore takes a new
    // number, and a callback that finds another number in the state does nothing.
    const uint64_t serial = ++serial_;
    std::weak_ptr<tk::State> self = weak_from_this();
    auto appear = [self, serial] {
      const auto state = std::static_pointer_cast<DialogAppearState>(self.lock());
      if (!state || !state->mounted() || state->serial_ != serial) return;
      if (state->widget().armed && !state->shown_) state->show(true);
    };
    if (widget().delay <= 0) {
      // Waiting for the end of a frame lets the shell be drawn once at its start before the
      // animation runs. The frame is requested explicitly, as nothing else may be asking for one.
      tk::WidgetsBinding::instance().addPostFrameCallback([appear](tk::Micros) { appear(); });
      tk::WidgetsBinding::instance().scheduleFrame();
    } else {
      timer_ = tk::Loop::current().startTimer(widget().delay, appear);
    }
  }
  void show(bool on) {
    // Repeated calls with the same goal stop here, so each rebuild of an unarmed shell does not
    // start the animation again.
    if (on == shown_) return;
    setState([&] { shown_ = on; });
    controller_.animateTo(on ? 1 : 0);
  }
  void cancel() {
    // Raising the number disowns a waiting post-frame callback; the timer is stopped by its own
    // handle.
    ++serial_;
    if (timer_) timer_->cancel();
    timer_.reset();
  }

  tk::AnimationController controller_;
  tk::ListenerId listener_ = 0;
  tk::TimerHandle timer_;
  uint64_t serial_ = 0;
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<tk::State> DialogAppear::createState() const { return std::make_unique<DialogAppearState>(); }

}  // namespace kestrel
