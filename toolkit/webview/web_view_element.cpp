/*
 * Draws a web page's pixels into a box of the widget tree and turns that box's pointer, key, focus
 * and text events into calls on WebPageInput. Pixels arrive through WebFrame::copyFrom on the GTK
 * thread, which gathers damage under a mutex until paint takes it with WebFrame::update.
 * WebViewLink joins the two sides: the render object puts itself there on construction and takes
 * itself out on dispose, while a null page pointer means that input is dropped. The widget state
 * owns the focus node and the text input connection, which is opened when focus is gained and
 * closed when it is lost.
 */
#include "toolkit/webview/web_view_element.h"

#include <algorithm>
#include <cmath>

#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/painting/cairo_handle.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/focus_widgets.h"

namespace tk {

// ---------------------------------------------------------------- frame

bool WebFrame::copyFrom(cairo_surface_t* source, int width, int height, const cairo_region_t* damage) {
  const std::lock_guard lock(mutex_);
  cairo_rectangle_int_t whole{0, 0, width, height};
  // A new or resized surface has no earlier content to build on, so the first frame and every size
  // change copy the whole source and ignore the damage region.
  bool full = false;
  if (!pixels_ || pixels_.width() != width || pixels_.height() != height) {
    pixels_ = Surface::make(width, height);
    full = true;
  }
  const ContextHandle cr = ContextHandle::adopt(cairo_create(pixels_.raw()));
  // SOURCE replaces the old pixels, alpha included; the default OVER would blend a translucent new
  // frame with the one before it.
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr.get(), source, 0, 0);
  cairo_rectangle_int_t box = whole;
  if (full || damage == nullptr) {
    cairo_rectangle(cr.get(), 0, 0, width, height);
  } else {
    // The rectangles gather in one path and are filled by the single cairo_fill below. Only their
    // bounding box is kept as damage, so update may copy some unchanged pixels between them.
    const int count = cairo_region_num_rectangles(damage);
    for (int i = 0; i < count; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(damage, i, &r);
      cairo_rectangle(cr.get(), r.x, r.y, r.width, r.height);
    }
    cairo_region_get_extents(damage, &box);
  }
  cairo_fill(cr.get());
  cairo_surface_flush(pixels_.raw());
  PixelRect changed{box.x, box.y, box.width, box.height};
  // Damage not yet taken by update is merged into one enclosing box. For example {0,0,10,10} and
  // {20,5,10,10} reach right 30 and bottom 15, giving {0,0,30,15}.
  if (damage_) {
    const int right = std::max(damage_->x + damage_->width, changed.x + changed.width);
    const int bottom = std::max(damage_->y + damage_->height, changed.y + changed.height);
    changed.x = std::min(damage_->x, changed.x);
    changed.y = std::min(damage_->y, changed.y);
    changed.width = right - changed.x;
    changed.height = bottom - changed.y;
  }
  damage_ = changed;
  hasFrame_ = true;
  // The flag is set in any case, but the answer is true only if it was clear before. Ten copies
  // ahead of one repaint thus ask for it once, and their damage waits in damage_.
  return !std::exchange(repaintPending_, true);
}

// Clearing the flag lets the next copyFrom ask again. It has to happen before the paint reads the
// frame: if it came after, a copy made in between would neither be drawn nor ask for another
// repaint.
void WebFrame::repaintTaken() {
  const std::lock_guard lock(mutex_);
  repaintPending_ = false;
}

bool WebFrame::update(Surface& local) {
  const std::lock_guard lock(mutex_);
  if (!hasFrame_) return false;
  // `local` is expected to be the same surface from call to call, since only the damage since the
  // last call is copied. An empty or differently sized one is remade and filled whole.
  const bool full = !local || local.width() != pixels_.width() || local.height() != pixels_.height();
  if (full) local = Surface::make(pixels_.width(), pixels_.height());
  // The damage is taken even for a full copy, which covers it anyway; left in place it would be
  // copied again next time.
  const std::optional<PixelRect> damage = std::exchange(damage_, std::nullopt);
  // A paint with nothing new from the page still succeeds, because `local` already holds the
  // latest frame.
  if (!full && !damage) return true;
  const PixelRect r = full ? PixelRect{0, 0, pixels_.width(), pixels_.height()} : *damage;
  const ContextHandle cr = ContextHandle::adopt(cairo_create(local.raw()));
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr.get(), pixels_.raw(), 0, 0);
  cairo_rectangle(cr.get(), r.x, r.y, r.width, r.height);
  cairo_fill(cr.get());
  cairo_surface_flush(local.raw());
  return true;
}

// ---------------------------------------------------------------- render object

namespace {

// WebKit scrolls this many pixels per smooth scroll unit.
constexpr double kPixelsPerScrollLine = 40;

// Modifiers are read from the keyboard's state at the time of the call, not from the event being
// sent, and are used for pointer and key input alike.
std::uint32_t currentModifiers() {
  const HardwareKeyboard& keyboard = HardwareKeyboard::instance();
  std::uint32_t m = 0;
  if (keyboard.isShiftPressed()) m |= kWebShift;
  if (keyboard.isControlPressed()) m |= kWebControl;
  if (keyboard.isAltPressed()) m |= kWebAlt;
  if (keyboard.isMetaPressed()) m |= kWebMeta;
  return m;
}

// The text must not be empty. A surrogate pair is joined into one code point: 0xD83D 0xDE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
char32_t firstCodePoint(const std::u16string& text) {
  const char16_t high = text[0];
  if (high >= 0xd800 && high < 0xdc00 && text.size() > 1) {
    return 0x10000 + ((static_cast<char32_t>(high) - 0xd800) << 10) + (text[1] - 0xdc00);
  }
  return high;
}

// The mask may hold several buttons; the first match in this order wins, so primary together with
// secondary gives 1. A mask with none of these bits also counts as button 1.
int gdkButtonOf(std::int64_t buttons) {
  if (buttons & kPrimaryButton) return 1;
  if (buttons & kMiddleButton) return 2;
  if (buttons & kSecondaryButton) return 3;
  if (buttons & kBackMouseButton) return 8;
  if (buttons & kForwardMouseButton) return 9;
  return 1;
}

std::optional<SystemMouseCursor> systemCursorOf(WebCursor cursor) {
  switch (cursor) {
    case WebCursor::click: return SystemMouseCursor::hand;
    case WebCursor::text: return SystemMouseCursor::text;
    case WebCursor::basic: break;
  }
  return SystemMouseCursor::arrow;
}

}  // namespace

// Registers itself as the link's render object so that repaints and cursor changes sent from the
// page can find it. It outlives neither side by itself: the link is shared, and its page pointer
// is checked before each use.
class RenderWebView final : public RenderBox {
 public:
  RenderWebView(std::shared_ptr<WebViewLink> link, std::function<void()> onPress)
      : link_(std::move(link)), onPress_(std::move(onPress)) {
    link_->render = this;
    annotation_.cursor = systemCursorOf(link_->cursor);
    // Enter and exit come through the mouse tracker's annotation rather than handleEvent. Both
    // callbacks capture this, which is why dispose marks the annotation as no longer valid.
    annotation_.onEnter = [this](const PointerEvent& e) { sendPointer(WebPointerInput::Kind::enter, e); };
    annotation_.onExit = [this](const PointerEvent& e) { sendPointer(WebPointerInput::Kind::exit, e); };
  }

  void setOnPress(std::function<void()> onPress) { onPress_ = std::move(onPress); }
  void setCursor(WebCursor cursor) { annotation_.cursor = systemCursorOf(cursor); }

  bool isRepaintBoundary() const override { return true; }
  bool sizedByParent() const override { return true; }

  void dispose() override {
    // Another render object for the same link may have registered since; clearing the pointer
    // unconditionally would cut that one off from repaints.
    if (link_->render == this) link_->render = nullptr;
    annotation_.validForMouseTracker = false;
    RenderBox::dispose();
  }

  bool hitTest(HitTestResult& result, Offset position) override {
    if (!paintBounds().contains(position)) return false;
    // The annotation brings the cursor and enter and exit, the entry for this object brings
    // handleEvent; a hit needs both.
    result.add(annotation_);
    result.add(*this);
    return true;
  }

  void handleEvent(const PointerEvent& event, const HitTestEntry& /*entry*/) override {
    switch (event.type) {
      case PointerEventType::down:
        if (onPress_) onPress_();
        // sendPointer puts this number into every input, so the release names the button that was
        // pressed even though the held mask has changed by then.
        pressButton_ = gdkButtonOf(event.buttons);
        sendPointer(WebPointerInput::Kind::press, event);
        break;
      case PointerEventType::up:
      case PointerEventType::cancel: sendPointer(WebPointerInput::Kind::release, event); break;
      case PointerEventType::move:
      case PointerEventType::hover: sendPointer(WebPointerInput::Kind::motion, event); break;
      case PointerEventType::scroll:
        // A scroll is only registered here and reaches the page when the resolver calls back, so
        // that one taker can be chosen among nested scrollables.
        PointerDispatcher::instance().pointerSignalResolver().registerSignal(
            event, [this](const PointerEvent& e) { sendPointer(WebPointerInput::Kind::scroll, e); });
        break;
      default: break;
    }
  }

  void paint(PaintingContext& context, Offset offset) override {
    // Until the page has produced a frame nothing is drawn.
    if (!link_->frame->update(frame_)) return;
    Canvas& canvas = context.canvas();
    canvas.save();
    canvas.clipRect(Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height));
    canvas.translate(offset.dx, offset.dy);
    // The frame is in device pixels and the canvas in logical ones: at ratio 2 an 800 pixel wide
    // frame covers 400 units. The clip holds back a frame that still has the size from before a
    // resize.
    canvas.scale(1 / ratio());
    canvas.drawImage(Image::wrap(frame_), Offset(0, 0));
    canvas.restore();
  }

  std::string typeName() const override { return "RenderWebView"; }

 protected:
  void performResize() override {
    const BoxConstraints& c = constraints();
    // An axis without a bound asks for 0, which constrain then raises to the minimum if there is
    // one.
    setSize(c.constrain({c.hasBoundedWidth() ? c.maxWidth : 0, c.maxHeight < kInfinity ? c.maxHeight : 0}));
    const double r = ratio();
    // The page is kept at one pixel or more, even in an empty box. A width of 300.5 at ratio 1.5
    // is 450.75 and becomes 451.
    const int width = std::max(1, static_cast<int>(std::lround(size().width * r)));
    const int height = std::max(1, static_cast<int>(std::lround(size().height * r)));
    // Layout may run again with the same result, so the page hears only of a real change. The
    // remembered values start at 0, which no computed size equals, so the first layout with a page
    // is sent.
    if (link_->page != nullptr && (width != pageWidth_ || height != pageHeight_ || r != pageRatio_)) {
      pageWidth_ = width;
      pageHeight_ = height;
      pageRatio_ = r;
      link_->page->resizePage(width, height, r);
    }
  }

 private:
  double ratio() const {
    // Without an owner, or with a scale that is not positive, 1 is used, which keeps the division
    // in paint valid.
    const double scale = owner() != nullptr ? owner()->rasterScale() : 0;
    return scale > 0 ? scale : 1;
  }

  void sendPointer(WebPointerInput::Kind kind, const PointerEvent& event) {
    if (link_->page == nullptr) return;
    const double r = ratio();
    const Offset local = event.localPosition();
    WebPointerInput input;
    input.kind = kind;
    // Positions are turned into device pixels, the unit the page is sized in; scroll deltas below
    // stay logical and become lines, so 120 pixels down are 3 lines.
    input.x = local.dx * r;
    input.y = local.dy * r;
    input.buttons = event.buttons;
    input.modifiers = currentModifiers();
    input.time = event.timeStamp;
    input.button = pressButton_;
    if (kind == WebPointerInput::Kind::scroll) {
      input.scrollX = event.scrollDelta.dx / kPixelsPerScrollLine;
      input.scrollY = event.scrollDelta.dy / kPixelsPerScrollLine;
    }
    link_->page->pointer(input);
  }

  std::shared_ptr<WebViewLink> link_;
  std::function<void()> onPress_;
  MouseTrackerAnnotation annotation_;
  // Kept between paints so that update has to copy only what changed.
  Surface frame_;
  int pageWidth_ = 0, pageHeight_ = 0;
  double pageRatio_ = 0;
  int pressButton_ = 1;
};

void WebViewLink::repaint() {
  // The pending flag is cleared even when no render object exists; otherwise it would stay set and
  // copyFrom would not ask again for an element created later.
  frame->repaintTaken();
  if (render != nullptr) render->markNeedsPaint();
}

void WebViewLink::setCursor(WebCursor next) {
  if (cursor == next) return;
  // Stored before the render object is looked at, because one created later reads its first cursor
  // from here.
  cursor = next;
  if (render == nullptr) return;
  render->setCursor(next);
  // The pointer may be resting over the page, with no event coming that would make the new cursor
  // show.
  PointerDispatcher::instance().updateMouseDevices();
}

// ---------------------------------------------------------------- widgets

namespace {

class WebViewLeaf final : public LeafRenderObjectWidget {
 public:
  WebViewLeaf(std::shared_ptr<WebViewLink> link, std::function<void()> onPress)
      : link_(std::move(link)), onPress_(std::move(onPress)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderWebView>(link_, onPress_);
  }
  // A rebuild hands over the new callback only; the link stays the one the render object was made
  // with.
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
    static_cast<RenderWebView&>(renderObject).setOnPress(onPress_);
  }

 private:
  std::shared_ptr<WebViewLink> link_;
  std::function<void()> onPress_;
};

class WebViewWidget final : public StatefulWidget {
 public:
  explicit WebViewWidget(std::shared_ptr<WebViewLink> link) : link_(std::move(link)) {}
  const std::shared_ptr<WebViewLink>& link() const { return link_; }
  std::unique_ptr<State> createState() const override;

 private:
  std::shared_ptr<WebViewLink> link_;
};

// Keys reach the page through the focus node; text the platform's input
// commits (or composes) through the text input connection, held while the
// page has the focus. The editing value kept here holds nothing but the
// composing text, so whatever else the platform's value holds is new text.
class WebViewState final : public StateOf<WebViewWidget>, private TextInputClient {
 public:
  void dispose() override {
    closeInput();
    State::dispose();
  }

  WidgetPtr build(BuildContext&) override {
    FocusOptions options;
    options.debugLabel = "web view";
    options.focusNode = &node_;
    options.onKeyEvent = [this](FocusNode&, const KeyEvent& event) { return onKey(event); };
    options.onFocusChange = [this](bool focused) { onFocusChange(focused); };
    return make<Focus>(std::move(options), make<WebViewLeaf>(widget().link(), [this] { node_.requestFocus(); }));
  }

 private:
  WebPageInput* page() const { return widget().link()->page; }

  KeyEventResult onKey(const KeyEvent& event) {
    // Ignored leaves the key to other handlers while there is no page; with a page every key
    // counts as handled, whatever the page does with it.
    if (page() == nullptr) return KeyEventResult::ignored;
    WebKeyInput input;
    input.down = event.type != KeyEventType::up;
    input.logicalKey = event.logicalKey.keyId();
    if (event.character && !event.character->empty()) input.character = firstCodePoint(*event.character);
    input.modifiers = currentModifiers();
    input.time = event.timeStamp;
    page()->key(input);
    return KeyEventResult::handled;
  }

  void onFocusChange(bool focused) {
    if (page() != nullptr) page()->focus(focused);
    if (focused) {
      // Each time focus is gained the connection starts from an empty editing value, pushed to the
      // platform before the input is shown.
      value_ = {};
      connection_ = TextInput::instance().attach(*this, TextInputConfiguration{});
      connection_->setEditingState(value_);
      connection_->show();
    } else {
      closeInput();
    }
  }

  // May be called with no connection, or after the platform has closed it; close() is called only
  // on one still attached.
  void closeInput() {
    if (connection_ && connection_->attached()) connection_->close();
    connection_.reset();
  }

  // TextInputClient
  TextEditingValue currentTextEditingValue() const override { return value_; }
  void updateEditingValue(const TextEditingValue& value) override {
    const TextEditingValue v = value.clamped();
    // Splits the value into finished and unfinished text. With text "abcd" and composing range 1
    // to 3, "bc" is composing and "ad" is committed; without a valid, non-empty range everything
    // is committed.
    std::u16string committed = v.text;
    std::u16string composing;
    if (v.composing.isValid() && !v.composing.isCollapsed()) {
      const auto start = static_cast<std::size_t>(v.composing.start);
      const auto end = static_cast<std::size_t>(v.composing.end);
      composing = v.text.substr(start, end - start);
      committed = v.text.substr(0, start) + v.text.substr(end);
    }
    if (page() != nullptr) {
      if (!committed.empty()) page()->commitText(utf16ToUtf8(committed));
      // Composing text is sent only when it differs from last time, and an empty string tells the
      // page that composition ended. The caret is counted from the start of the composing range:
      // selection at 3 with a start of 1 gives 2.
      if (composing != composing_) {
        const std::int64_t caret = v.selection.isValid() ? v.selection.extentOffset - v.composing.start : 0;
        page()->composeText(utf16ToUtf8(composing),
                            static_cast<int>(std::clamp<std::int64_t>(caret, 0, composing.size())));
      }
    }
    composing_ = composing;
    // The committed part has gone to the page, so it is removed from the value and the shortened
    // value is pushed back. Left in, it would come with the next update and be committed twice.
    value_ = {};
    value_.text = composing;
    value_.selection = TextSelection::collapsed(static_cast<std::int64_t>(composing.size()));
    if (!composing.empty()) value_.composing = {0, static_cast<std::int64_t>(composing.size())};
    if (connection_ && connection_->attached()) connection_->setEditingState(value_);
  }
  void performAction(TextInputAction) override {}
  // The connection is already closed here, so it is only let go.
  void connectionClosed() override { connection_.reset(); }

  FocusNode node_{"web view"};
  std::shared_ptr<TextInputConnection> connection_;
  TextEditingValue value_;
  std::u16string composing_;
};

std::unique_ptr<State> WebViewWidget::createState() const { return std::make_unique<WebViewState>(); }

}  // namespace

WidgetPtr makeWebViewElement(std::shared_ptr<WebViewLink> link) {
  return std::make_shared<const WebViewWidget>(std::move(link));
}

}  // namespace tk
