/*
 * Builds the title row and the resize grips around a floating frame from options and handlers
 * passed in by value. Gestures travel back through those callbacks: the title row and the handles
 * hand on pan steps, the buttons hand on taps, and a callback left empty is skipped. No geometry
 * is kept here, so a drag shows only once the owner builds again with a new size, room or
 * maximized flag. The one piece of state is whether the pointer is over a title button.
 */
#include "kestrel/src/shells/shell_title_bar.h"

#include <chrono>
#include <optional>
#include <vector>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/theme/records/display_theme_extension.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// These code points belong to IconFont::material, which the button uses both for the font family
// and for the text; change the two together.
constexpr char32_t kCloseGlyph = 0xE5CD;     // close
constexpr char32_t kMaximizeGlyph = 0xE3C6;  // crop_square
constexpr char32_t kRestoreGlyph = 0xF1CF;   // close_fullscreen
// Serves as the thickness of a handle and as the frame's offset in the wrapper box, so an outside
// handle exactly fills the strip between the box's edge and the frame.
constexpr double kHandle = ResizableWrapper::kOutset;

tk::KeyPtr textKey(std::string text) { return std::make_shared<const tk::ValueKey<std::string>>(std::move(text)); }

// Wraps plain callbacks as a pan gesture. Each closure holds its own copy and tests it first, so a
// caller may leave out any of the four.
tk::GestureDetector::Callbacks::Drag panOf(std::function<void()> start, std::function<void(tk::Offset)> update,
                                           std::function<void()> end, std::function<void()> cancel) {
  tk::GestureDetector::Callbacks::Drag pan;
  pan.onStart = [start](const tk::DragStartDetails&) {
    if (start) start();
  };
  pan.onUpdate = [update](const tk::DragUpdateDetails& d) {
    if (update) update(d.delta);
  };
  pan.onEnd = [end](const tk::DragEndDetails&) {
    if (end) end();
  };
  pan.onCancel = [cancel] {
    if (cancel) cancel();
  };
  return pan;
}

// TitleBar::build fills all eight fields by position, so their order matters and the defaults
// count only for a shorter initializer. The fade is in microseconds: 100'000 is a tenth of a
// second.
struct ButtonLook {
  char32_t glyph = 0;
  tk::Color iconColor = 0;
  tk::Color hoverColor = 0;
  std::optional<tk::Color> hoverIconColor;
  double iconSize = 12;
  tk::Micros fade = 100'000;
  double size = 20, radius = 3;
};

// A 20 x 20 button whose ground and icon follow the hover.
class TitleBarButton final : public tk::StatefulWidget {
 public:
  TitleBarButton(ButtonLook look, std::function<void()> onTap, tk::KeyPtr key)
      : StatefulWidget(std::move(key)), look(look), onTap(std::move(onTap)) {}
  std::unique_ptr<tk::State> createState() const override;
  const ButtonLook look;
  const std::function<void()> onTap;
};

class TitleBarButtonState final : public tk::StateOf<TitleBarButton> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    const ButtonLook& look = widget().look;
    // Without a hover icon colour, as for the maximize button, the icon keeps its normal colour
    // and only the ground changes.
    const tk::Color icon = hovered_ && look.hoverIconColor ? *look.hoverIconColor : look.iconColor;
    tk::TextStyle style;
    style.fontFamily = IconGlyph{look.glyph, IconFont::material}.family();
    style.fontSize = look.iconSize;
    style.color = icon;
    tk::BoxDecoration ground;
    ground.color = hovered_ ? look.hoverColor : tk::Color{0};
    ground.borderRadius = tk::BorderRadius::circular(look.radius);
    tk::WidgetPtr box = tk::make<QuietAnimatedContainer>(
        look.fade, QuietAnimatedContainer::Options{.child = tk::make<tk::Center>(tk::make<tk::Text>(
                                                       IconGlyph{look.glyph, IconFont::material}.text(), style)),
                                                   .decoration = ground,
                                                   .width = look.size,
                                                   .height = look.size});
    // The closure holds a copy of the handler, so a tap needs neither this state nor the widget
    // that was current when it was built.
    const auto onTap = widget().onTap;
    box = tk::make<tk::GestureDetector>(tk::GestureDetector::Callbacks{.onTap =
                                                                           [onTap] {
                                                                             if (onTap) onTap();
                                                                           }},
                                        std::move(box), tk::HitTestBehavior::opaque);
    return tk::make<tk::MouseRegion>(
        tk::MouseRegion::Callbacks{.onEnter = [this](const tk::PointerEvent&) { setHovered(true); },
                                   .onExit = [this](const tk::PointerEvent&) { setHovered(false); }},
        std::move(box), std::nullopt, true);
  }

 private:
  // Rebuilds only on a real change, and ignores a pointer event that comes when the state is no
  // longer mounted.
  void setHovered(bool hovered) {
    if (hovered != hovered_ && mounted()) setState([&] { hovered_ = hovered; });
  }
  bool hovered_ = false;
};

std::unique_ptr<tk::State> TitleBarButton::createState() const { return std::make_unique<TitleBarButtonState>(); }

// ---- resize handles ----

struct Handle {
  ResizeEdge edge;
  tk::Rect rect;
  bool inside;
};

// Opposite edges and opposite corners share a cursor because they are dragged along the same line:
// nw and se on one diagonal, ne and sw on the other.
tk::SystemMouseCursor cursorOf(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::top:
    case ResizeEdge::bottom: return tk::SystemMouseCursor::resizeUpDown;
    case ResizeEdge::left:
    case ResizeEdge::right: return tk::SystemMouseCursor::resizeLeftRight;
    case ResizeEdge::nw:
    case ResizeEdge::se: return tk::SystemMouseCursor::resizeUpLeftDownRight;
    case ResizeEdge::ne:
    case ResizeEdge::sw: return tk::SystemMouseCursor::resizeUpRightDownLeft;
  }
  return tk::SystemMouseCursor::arrow;
}

// The handles in the box kOutset larger than the frame, whose frame lies
// at (kOutset, kOutset). A side whose room is under kOutset is inside.
std::vector<Handle> handlesOf(FrameRoom room, tk::Size frame) {
  // The test is strict: a room of exactly 8 still holds a handle outside, while 7.5 moves it over
  // the frame. Each side is judged alone, so a frame against the left edge of its area keeps its
  // other three side handles outside.
  const bool inL = room.left < kHandle, inT = room.top < kHandle, inR = room.right < kHandle,
             inB = room.bottom < kHandle;
  const double o = kHandle, W = frame.width, H = frame.height;
  // With a frame 200 high, which spans 8 to 208 in the box, the bottom handle covers 208 to 216
  // outside or 200 to 208 inside.
  const double topY = inT ? o : 0, bottomY = inB ? o + H - kHandle : o + H;
  const double leftX = inL ? o : 0, rightX = inR ? o + W - kHandle : o + W;
  // Corners: 16 px across where their side is outside, 8 px where inside.
  const double cornerLX = inL ? o : 0, cornerLW = inL ? kHandle : 2 * kHandle;
  // Right and bottom corners start at the same point in both cases and only change their extent:
  // for a width of 300 the span is 300 to 316 outside, 300 to 308 inside. Left and top corners
  // move their start instead, 0 to 16 or 8 to 16.
  const double cornerRX = o + W - kHandle, cornerRW = inR ? kHandle : 2 * kHandle;
  const double cornerTY = inT ? o : 0, cornerTH = inT ? kHandle : 2 * kHandle;
  const double cornerBY = o + H - kHandle, cornerBH = inB ? kHandle : 2 * kHandle;
  // Corners follow the sides because they overlap their ends and a later child lies higher in the
  // stack, so the corner wins there. A corner counts as inside as soon as one of its two sides
  // does, since that part of it lies over the frame.
  return {
      {ResizeEdge::top, tk::Rect::fromLTWH(o, topY, W, kHandle), inT},
      {ResizeEdge::bottom, tk::Rect::fromLTWH(o, bottomY, W, kHandle), inB},
      {ResizeEdge::left, tk::Rect::fromLTWH(leftX, o, kHandle, H), inL},
      {ResizeEdge::right, tk::Rect::fromLTWH(rightX, o, kHandle, H), inR},
      {ResizeEdge::nw, tk::Rect::fromLTWH(cornerLX, cornerTY, cornerLW, cornerTH), inL || inT},
      {ResizeEdge::ne, tk::Rect::fromLTWH(cornerRX, cornerTY, cornerRW, cornerTH), inR || inT},
      {ResizeEdge::sw, tk::Rect::fromLTWH(cornerLX, cornerBY, cornerLW, cornerBH), inL || inB},
      {ResizeEdge::se, tk::Rect::fromLTWH(cornerRX, cornerBY, cornerRW, cornerBH), inR || inB},
  };
}

tk::WidgetPtr handleWidget(const Handle& handle, const ResizeHandlers& handlers) {
  const ResizeEdge edge = handle.edge;
  const auto onResize = handlers.onResize;
  tk::GestureDetector::Callbacks callbacks;
  // A cancelled drag calls onEnd as well, so the owner sees every started resize finish in the
  // same way.
  callbacks.pan = panOf(
      handlers.onStart,
      [onResize, edge](tk::Offset delta) {
        if (onResize) onResize(delta, edge);
      },
      handlers.onEnd, handlers.onEnd);
  tk::WidgetPtr grip = tk::make<tk::GestureDetector>(std::move(callbacks),
                                                     tk::make<tk::SizedBox>(handle.rect.width(), handle.rect.height()),
                                                     tk::HitTestBehavior::opaque, tk::DragStartBehavior::down);
  grip = tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(grip), cursorOf(edge), true);
  // The key depends on the edge alone, so a handle keeps it when a change of room during a drag
  // moves it to the other side of the frame in the child list.
  return tk::make<tk::Positioned>(tk::Positioned::Edges{handle.rect.left, handle.rect.top, std::nullopt, std::nullopt,
                                                        handle.rect.width(), handle.rect.height()},
                                  std::move(grip), textKey(toString(edge)));
}

}  // namespace

// The enum value is the index, so the names must stay in the order of ResizeEdge's enumerators,
// and a new edge needs a name here. The result is also the key of the edge's handle.
std::string toString(ResizeEdge edge) {
  static constexpr const char* kNames[] = {"top", "bottom", "left", "right", "nw", "ne", "sw", "se"};
  return std::string("_ResizeEdge.") + kNames[static_cast<int>(edge)];
}

tk::WidgetPtr TitleBar::build(tk::BuildContext& context) const {
  const auto& theme = themeRecordOf<DisplayThemeExtension>(context);
  const TitleBarOptions& o = options_;
  const double iconSize = o.tool ? 10 : 12;
  std::vector<tk::WidgetPtr> row;
  tk::TextStyle titleStyle = o.tool ? theme.compactTitleStyle : theme.titleStyle;
  // The title takes the width the buttons leave, which puts them at the right end; one that is too
  // long is cut on its single line with an ellipsis.
  row.push_back(tk::make<tk::Expanded>(tk::make<tk::Text>(
      o.title, titleStyle, tk::TextOptions{.maxLines = 1, .ellipsis = std::u16string(u"\u2026"), .softWrap = false})));
  // Appends to the row, so the order of the calls below is the order from left to right.
  const auto button = [&](char32_t glyph, tk::Color icon, tk::Color hover, std::optional<tk::Color> hoverIcon,
                          std::function<void()> tap, const char* key) {
    ButtonLook look{glyph,
                    icon,
                    hover,
                    hoverIcon,
                    iconSize,
                    std::chrono::duration_cast<std::chrono::microseconds>(theme.titleButtonAnimationDuration).count(),
                    theme.titleButtonSize,
                    theme.titleButtonRadius};
    row.push_back(tk::make<TitleBarButton>(look, std::move(tap), textKey(key)));
  };
  // A tool shell gets no maximize button even when showMaximize is set. The key is the same for
  // both glyphs, so maximizing changes the look of the button and not its identity.
  if (o.showMaximize && !o.tool) {
    button(o.maximized ? kRestoreGlyph : kMaximizeGlyph, theme.maximizeIconColor, theme.maximizeHoverColor,
           std::nullopt, o.onMaximize, "shell.maximize");
  }
  if (o.showClose) {
    button(kCloseGlyph, theme.closeIconColor, theme.closeHoverColor, theme.closeHoverIconColor, o.onClose,
           "shell.close");
  }
  tk::BoxDecoration ground;
  ground.color = theme.titleBarColor;
  // The bar's top corners are one pixel tighter than the frame's, 5 for a frame radius of 6; a
  // square frame stays at 0 rather than going to -1.
  const double corner = o.radius > 0 ? o.radius - 1 : 0;
  ground.borderRadius =
      tk::BorderRadius{tk::Radius::circular(corner), tk::Radius::circular(corner), tk::Radius{}, tk::Radius{}};
  tk::WidgetPtr bar = tk::make<tk::DecoratedBox>(
      ground,
      tk::make<tk::SizedBox>(std::nullopt, o.height,
                             tk::make<tk::Padding>(tk::EdgeInsets{8, 0, 8, 0},
                                                   tk::make<tk::Row>(std::move(row), tk::RenderFlex::Config{}))));
  // Without dragging no pan detector is built and the pan callbacks go unused, but the buttons
  // still work.
  if (!o.draggable) return bar;
  tk::GestureDetector::Callbacks callbacks;
  callbacks.pan = panOf(o.onPanStart, o.onPanUpdate, o.onPanEnd, o.onPanCancel);
  return tk::make<tk::GestureDetector>(std::move(callbacks), std::move(bar), tk::HitTestBehavior::opaque,
                                       tk::DragStartBehavior::down);
}

tk::WidgetPtr ResizableWrapper::build(tk::BuildContext&) const {
  // The box keeps its margin even when the handles are off, so the frame lies at (8, 8) either way
  // and does not jump when resizing is switched on or off. A 300 x 200 frame gives a 316 x 216
  // box.
  const tk::Size box{frameSize_.width + 2 * kHandle, frameSize_.height + 2 * kHandle};
  const auto frameAt = [&] {
    return tk::make<tk::Positioned>(
        tk::Positioned::Edges{kHandle, kHandle, std::nullopt, std::nullopt, frameSize_.width, frameSize_.height},
        frame_, textKey("frame"));
  };
  std::vector<tk::WidgetPtr> children;
  if (!enabled_) {
    children.push_back(frameAt());
  } else {
    const std::vector<Handle> handles = handlesOf(room_, frameSize_);
    // Outside handles go below the frame, so the quarter of an outside corner that reaches under
    // it is covered and does not lie over the frame's content.
    for (const Handle& h : handles) {
      if (!h.inside) children.push_back(handleWidget(h, handlers_));
    }
    children.push_back(frameAt());
    // Inside handles must come after the frame, or it would cover them and leave those edges
    // without a grip.
    for (const Handle& h : handles) {
      if (h.inside) children.push_back(handleWidget(h, handlers_));
    }
  }
  return tk::make<tk::SizedBox>(
      box.width, box.height,
      tk::make<tk::Stack>(std::move(children), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::none));
}

}  // namespace kestrel
