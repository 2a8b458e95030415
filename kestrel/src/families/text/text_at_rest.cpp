/*
 * Shows a text field that is not being edited as one laid-out line of text, with the field's frame
 * and hint around it where asked. buildAtRest makes the widget, configure takes its values into
 * the render box and chooses between repaint and relayout, and layoutFor fetches the painter from
 * RestPainters, where boxes with equal text, style, alignment, scale and width share one. The text
 * is laid out without its colour, which is handed over at painting. Painting and position queries
 * call layoutFor first, because configure may drop the painter without asking for a new layout.
 */
#include "kestrel/src/families/text/text_at_rest.h"

#include <cmath>
#include <iterator>

#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/families/text/text_tessel.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/input_decorator.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {

RestPainters& RestPainters::current() { return tk::EngineContext::current().get<RestPainters>(); }

// Finds a live painter with an equal key among those of the same text, or lays out a new one. The
// store keeps only weak references, so a painter lives as long as some caller holds the returned
// pointer.
std::shared_ptr<const tk::TextPainter> RestPainters::painterFor(const Key& key) {
  Entries& same = entries_[key.text];
  // Expired entries go before the search, so the lock below yields a painter and not null.
  std::erase_if(same, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& [held, painter] : same)
    if (held == key) return painter.lock();
  auto painter = std::make_shared<tk::TextPainter>();
  painter->setMaxLines(1);
  painter->setTextDirection(tk::TextDirection::ltr);
  painter->setText(tk::InlineSpan(key.text, key.style));
  painter->setTextAlign(key.align);
  painter->setTextScaleFactor(key.textScale);
  // Only a minimum width is passed: it gives the alignment its room, while a longer text may grow
  // past it and is clipped by paintText.
  painter->layout(key.minWidth);
  same.emplace_back(key, painter);
  // Texts that went away leave empty entries: swept now and then.
  if (++sinceSweep_ >= 1024) {
    // The count rises per painter made, not per lookup, since a hit returns earlier. The entry
    // just added survives the sweep because the local pointer still holds its painter.
    sinceSweep_ = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
      std::erase_if(it->second, [](const auto& entry) { return entry.second.expired(); });
      it = it->second.empty() ? entries_.erase(it) : std::next(it);
    }
  }
  return painter;
}

// Expired entries may linger until their text is asked for again or a sweep runs, so they are left
// out of the count.
std::size_t RestPainters::size() const {
  std::size_t live = 0;
  for (const auto& [text, same] : entries_)
    for (const auto& entry : same) live += entry.second.expired() ? 0 : 1;
  return live;
}

namespace {

// A proxy box that turns into a repaint boundary the first time it is set live and stays one:
// going back to not live changes nothing.
class RenderLayerOnceLive final : public tk::RenderProxyBox {
 public:
  explicit RenderLayerOnceLive(bool live) : layered_(live) {}
  bool isRepaintBoundary() const override { return layered_; }
  void set(bool live) {
    if (!live || layered_) return;
    // Set before the notification, so that isRepaintBoundary already gives the new answer when it
    // is asked.
    layered_ = true;
    repaintBoundaryChanged();
  }

 private:
  bool layered_;
};

}  // namespace

std::unique_ptr<tk::RenderObject> LayerOnceLive::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderLayerOnceLive>(live_);
}

void LayerOnceLive::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderLayerOnceLive&>(renderObject).set(live_);
}

std::unique_ptr<tk::RenderObject> TextAtRest::createRenderObject(tk::BuildContext& context) const {
  auto box = std::make_unique<RenderTextAtRest>();
  const auto media = tk::MediaQuery::maybeOf(context);
  box->configure(*this, media && media->textScaleFactor ? *media->textScaleFactor : 1.0);
  return box;
}

void TextAtRest::updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const {
  const auto media = tk::MediaQuery::maybeOf(context);
  static_cast<RenderTextAtRest&>(renderObject)
      .configure(*this, media && media->textScaleFactor ? *media->textScaleFactor : 1.0);
}

RenderTextAtRest::RenderTextAtRest() {
  fontListener_ = tk::FontCollection::current().addFontChangeListener([this] { fontsChanged(); });
}

RenderTextAtRest::~RenderTextAtRest() {
  if (fontListener_) tk::FontCollection::current().removeFontChangeListener(*fontListener_);
}

// Clearing the listener id keeps the destructor from removing the same listener a second time.
void RenderTextAtRest::dispose() {
  if (fontListener_) tk::FontCollection::current().removeFontChangeListener(*fontListener_);
  fontListener_.reset();
  painter_.reset();
  tk::RenderBox::dispose();
}

// Takes over the widget's values and asks for the least work they allow. Size and frame are
// handled first, so the early return for an unchanged text cannot lose a change in them.
void RenderTextAtRest::configure(const TextAtRest& widget, double textScale) {
  if (fixedSize_ != widget.size) {
    fixedSize_ = widget.size;
    markNeedsLayout();
  }
  if (frame_ != widget.frame) {
    // True when only the frame's look differs. Whatever in the frame affects sizes or the hint's
    // painter must be compared here, or a change of it would be painted with the old layout. The
    // hint's colour counts too, since its style is built into that painter.
    const bool paintOnly = frame_ && widget.frame && frame_->padding == widget.frame->padding &&
                           frame_->height == widget.frame->height && frame_->hint == widget.frame->hint &&
                           frame_->hintStyle == widget.frame->hintStyle &&
                           frame_->hintMaxLines == widget.frame->hintMaxLines;
    if (!paintOnly) {
      hint_.reset();
      hintWidth_.reset();
    }
    frame_ = widget.frame;
    if (paintOnly) {
      markNeedsPaint();
    } else {
      markNeedsLayout();
    }
  }
  const bool sameText = text_ == widget.text;
  const bool sameStyle = style_ == widget.style;
  if (sameText && sameStyle && align_ == widget.align && textScale_ == textScale) return;
  // Only the colour differs: the layout holds.
  tk::TextStyle uncoloured = widget.style, before = style_.value_or(tk::TextStyle{});
  // Both copies lose their colour, so styles that differ in nothing else compare equal.
  uncoloured.color = before.color = std::nullopt;
  const bool paintOnly =
      sameText && style_ && uncoloured == before && align_ == widget.align && textScale_ == textScale;
  const bool sameLayout = style_ && sameStyle && align_ == widget.align && textScale_ == textScale;
  text_ = widget.text;
  style_ = widget.style;
  align_ = widget.align;
  textScale_ = textScale;
  // Without an earlier layout there is nothing to keep, so even a mere colour change then goes on
  // to the full path.
  if (paintOnly && laidOutWidth_) {
    markNeedsPaint();
    return;
  }
  painter_.reset();
  laidOutWidth_.reset();
  // A new text in the same style keeps the box's size: paint only.
  if (sameLayout && hasSize()) {
    markNeedsPaint();
  } else {
    markNeedsLayout();
  }
}

// Makes the painter fit a box of this width, keeping back kCaretMargin. A repeated call for the
// same width costs only the comparison; a width below the margin gives a minimum of 0.
void RenderTextAtRest::layoutFor(double width) {
  const double minimum = std::max(0.0, width - kCaretMargin);
  if (painter_ && laidOutWidth_ == minimum) return;
  tk::TextStyle plain = style_.value_or(tk::TextStyle{});
  // The colour is left out of the key, so equal texts in different colours share one painter.
  plain.color = std::nullopt;
  painter_ = RestPainters::current().painterFor({text_.value_or(u""), std::move(plain), align_, textScale_, minimum});
  ++painterLayouts_;
  laidOutWidth_ = minimum;
}

void RenderTextAtRest::fontsChanged() {
  RestPainters::current().forget();
  painter_.reset();
  laidOutWidth_.reset();
  hint_.reset();
  hintWidth_.reset();
  markNeedsLayout();
}

double RenderTextAtRest::contentWidth(double boxWidth) const {
  return frame_ ? std::max(0.0, boxWidth - frame_->padding.horizontal()) : boxWidth;
}

// The hint as the decorator's Text shows it: as wide as the text, its own
// lines, an ellipsis when limited.
const tk::TextPainter* RenderTextAtRest::hintFor(double width) {
  if (!frame_ || !frame_->hint) return nullptr;
  if (!hint_) {
    hint_ = std::make_unique<tk::TextPainter>();
    hint_->setText(tk::InlineSpan(*frame_->hint, frame_->hintStyle));
    hint_->setTextDirection(tk::TextDirection::ltr);
    hint_->setMaxLines(frame_->hintMaxLines);
    if (frame_->hintMaxLines) hint_->setEllipsis(u"\u2026");
  }
  // The width is remembered apart from the painter, so whoever resets hint_ must reset hintWidth_
  // as well; otherwise a new painter would be used without a layout when the width is unchanged.
  if (hintWidth_ != width) {
    hint_->layout(width, width);
    hintWidth_ = width;
  }
  return hint_.get();
}

// The frame's size for the constraints, and the heights of the text and
// the hint in it, laid out as the decorator lays out its children.
tk::Size RenderTextAtRest::frameSize(const tk::BoxConstraints& c, double* contentHeight, double* hintHeight) {
  const tk::EdgeInsets& pad = frame_->padding;
  double width = c.maxWidth - pad.horizontal();
  if (!c.hasBoundedWidth()) {
    // With no bound on the width, the text is laid out for 0 just to read its widest line. The
    // frame then takes the widest of the text with its caret margin, the hint and the minimum
    // width; layoutFor runs again below with the result.
    layoutFor(0);
    width = std::max(c.minWidth - pad.horizontal(), painter().maxIntrinsicWidth() + kCaretMargin);
    if (const tk::TextPainter* hint = hintFor(0)) width = std::max(width, hint->maxIntrinsicWidth());
  }
  width = std::max(0.0, width);
  const double room = std::isfinite(c.maxHeight) ? std::max(0.0, c.maxHeight - pad.vertical()) : c.maxHeight;
  // A frame of set height does not limit its content, which may then stick out and is caught by
  // the overflow check in performLayout.
  const double maxHeight = frame_->height ? tk::kInfinity : room;
  layoutFor(width);
  *contentHeight = std::min(painter().height(), maxHeight);
  const tk::TextPainter* hint = hintFor(width);
  *hintHeight = hint ? std::min(hint->height(), maxHeight) : 0;
  // Without a set height the taller of text and hint decides: 18 and 20 with a vertical padding of
  // 8 give 28, before the constraints apply.
  const double height = frame_->height.value_or(std::max(*contentHeight, *hintHeight) + pad.vertical());
  return c.constrain({width + pad.horizontal(), height});
}

// The fixed size yields to the parent's limits: 300 wide under a maximum of 200 becomes 200.
tk::BoxConstraints RenderTextAtRest::sized(const tk::BoxConstraints& constraints) const {
  return fixedSize_ ? tk::BoxConstraints::tight(*fixedSize_).enforce(constraints) : constraints;
}

void RenderTextAtRest::performLayout() {
  const tk::BoxConstraints c = sized(constraints());
  if (!frame_) {
    layoutFor(c.maxWidth);
    setSize(tk::Size{c.maxWidth, std::clamp(painter().height(), c.minHeight, c.maxHeight)});
    return;
  }
  double content = 0, hint = 0;
  const tk::Size frame = frameSize(c, &content, &hint);
  setSize(frame);
  const tk::EdgeInsets& pad = frame_->padding;
  const double inner = std::max(0.0, frame.height - pad.vertical());
  contentHeight_ = content;
  hintHeight_ = hint;
  // Text and hint are centred separately between the paddings. With a frame height of 12, paddings
  // of 4 above and below and a text of 18, inner is 4 and the top lands at 4 + (4 - 18) / 2 = -3,
  // which counts as overflow below.
  contentOffset_ = {pad.left, pad.top + (inner - content) / 2};
  hintOffset_ = {pad.left, pad.top + (inner - hint) / 2};
  const double width = contentWidth(frame.width);
  overflows_ = false;
  for (const auto& [at, height] : {std::pair{contentOffset_, content}, std::pair{hintOffset_, hint}}) {
    if (at.dx < 0 || at.dy < 0 || at.dx + width > frame.width || at.dy + height > frame.height) overflows_ = true;
  }
}

tk::Size RenderTextAtRest::computeDryLayout(const tk::BoxConstraints& constraints) {
  const tk::BoxConstraints c = sized(constraints);
  tk::Size dry;
  if (frame_) {
    double content = 0, hint = 0;
    dry = frameSize(c, &content, &hint);
  } else {
    layoutFor(c.maxWidth);
    dry = {c.maxWidth, std::clamp(painter().height(), c.minHeight, c.maxHeight)};
  }
  // The trial measurement may have laid out the shared members for another width, so they are
  // brought back to the width of the box's real size. Offsets and heights need no such step, as
  // frameSize hands its results out through the pointers.
  if (hasSize()) {
    layoutFor(contentWidth(size().width));
    hintFor(contentWidth(size().width));
  }
  return dry;
}

double RenderTextAtRest::computeMinIntrinsicWidth(double height) { return computeMaxIntrinsicWidth(height); }

// The widest line does not depend on the width laid out for.
double RenderTextAtRest::computeMaxIntrinsicWidth(double) {
  if (fixedSize_) return fixedSize_->width;
  const double width = hasSize() ? contentWidth(size().width) : 0;
  layoutFor(width);
  double widest = painter().maxIntrinsicWidth() + kCaretMargin;
  if (!frame_) return widest;
  if (frame_->hint) {
    // The hint's widest line, as the decorator's Text answers it.
    tk::TextPainter probe;
    // A separate painter measures here, so that hint_ keeps its layout for the box's width.
    probe.setText(tk::InlineSpan(*frame_->hint, frame_->hintStyle));
    probe.setTextDirection(tk::TextDirection::ltr);
    probe.setMaxLines(frame_->hintMaxLines);
    if (frame_->hintMaxLines) probe.setEllipsis(u"\u2026");
    probe.layout(0, tk::kInfinity);
    widest = std::max(widest, probe.maxIntrinsicWidth());
  }
  return widest + frame_->padding.horizontal();
}

// A fixed size wins, then a set frame height; only without both is anything measured. The width
// given includes the padding, which is taken off before the layout and, vertically, added to the
// result.
double RenderTextAtRest::computeMinIntrinsicHeight(double width) {
  if (fixedSize_) return fixedSize_->height;
  if (frame_ && frame_->height) return *frame_->height;
  const double inner = frame_ && std::isfinite(width) ? std::max(0.0, width - frame_->padding.horizontal()) : width;
  layoutFor(inner);
  double height = painter().height();
  if (const tk::TextPainter* hint = hintFor(inner)) height = std::max(height, hint->height());
  if (frame_) height += frame_->padding.vertical();
  if (hasSize()) {
    layoutFor(contentWidth(size().width));
    hintFor(contentWidth(size().width));
  }
  return height;
}

double RenderTextAtRest::computeMaxIntrinsicHeight(double width) { return computeMinIntrinsicHeight(width); }

std::optional<double> RenderTextAtRest::computeDistanceToActualBaseline(tk::TextBaseline baseline) {
  layoutFor(contentWidth(size().width));
  const double below = frame_ ? contentOffset_.dy : 0;
  return painter().computeDistanceToActualBaseline(baseline) + below;
}

// Maps a global point to a text offset. A transform that cannot be inverted leaves the point as it
// is, and within a frame the point is first moved by the text's own offset.
std::int64_t RenderTextAtRest::offsetAt(tk::Offset global) {
  layoutFor(contentWidth(size().width));
  const std::optional<tk::Matrix> toLocal = getTransformTo(nullptr).invert();
  const tk::Offset local = toLocal ? toLocal->mapPoint(global) : global;
  return painter().getPositionForOffset(frame_ ? local - contentOffset_ : local).offset;
}

// The text, clipped to its width when it is wider.
void RenderTextAtRest::paintText(tk::Canvas& canvas, tk::Offset offset, tk::Size box) const {
  const tk::Color color = style_ && style_->color ? *style_->color : tk::colors::black;
  // A text that fits was laid out to the box's width less the margin, so the sum equals the width
  // and no clip is made; a wider one exceeds it.
  if (painter().width() + kCaretMargin > box.width) {
    canvas.save();
    canvas.clipRect(tk::Rect::fromOffsetSize(offset, box));
    painter().paint(canvas, offset, color);
    canvas.restore();
  } else {
    painter().paint(canvas, offset, color);
  }
}

void RenderTextAtRest::paint(tk::PaintingContext& context, tk::Offset offset) {
  tk::Canvas& canvas = context.canvas();
  if (!frame_) {
    // Needed although layout has run: after a new text in the same style, configure only asks for
    // a repaint and leaves no painter.
    layoutFor(size().width);
    paintText(canvas, offset, size());
    return;
  }
  const double width = contentWidth(size().width);
  layoutFor(width);
  const tk::Rect frame = tk::InputFrameLook::snapped(canvas, tk::Rect::fromOffsetSize(offset, size()));
  frame_->look.paintFill(canvas, frame);
  // The fill is painted before this clip and the outline after its end, so the clip holds hint and
  // text alone.
  if (overflows_) {
    canvas.save();
    canvas.clipRect(tk::Rect::fromOffsetSize(offset, size()), tk::ClipOp::intersect, false);
  }
  if (const tk::TextPainter* hint = hintFor(width)) {
    const tk::Offset at = offset + hintOffset_;
    if (hint->width() > width || hint->height() > hintHeight_) {
      canvas.save();
      canvas.clipRect(tk::Rect::fromLTWH(at.dx, at.dy, width, hintHeight_));
      hint->paint(canvas, at);
      canvas.restore();
    } else {
      hint->paint(canvas, at);
    }
  }
  paintText(canvas, offset + contentOffset_, {width, contentHeight_});
  if (overflows_) canvas.restore();
  frame_->look.paintOutline(canvas, frame);
}

// The Text's build while at rest.

tk::WidgetPtr TextImpl::buildAtRest(tk::BuildContext& context, const FieldLook& look, bool enabled, tk::TextAlign align,
                                    std::optional<tk::Size> size) {
  const tk::TextStyle style = fieldStyle(look);
  const std::u16string text = shownForm(controller_->field()->text());
  // The first text shown is kept for comparison. Once a different one appears, restLayered_ stays
  // set even if the first text returns, and the field gets its own repaint boundary; a text that
  // never changes does without that layer.
  if (!firstRestText_) firstRestText_ = text;
  if (text != *firstRestText_) restLayered_ = true;
  lastRestText_ = text;
  tk::InputDecoration decorated = decoration(context, look, true, true);
  const tk::InputStates states{false, false, empty_->value()};
  tk::WidgetPtr shown;
  if (!decorated.searchIcon && !decorated.clearButton) {
    // Without glyphs the field at rest is one render object: its frame
    // drawn as the decorator draws it, around the text.
    RestFrame frame;
    frame.look = tk::InputFrameLook::of(decorated, states);
    frame.padding = decorated.contentPadding;
    frame.height = decorated.height;
    // The hint goes into the frame only while the field is empty, so its coming or going changes
    // the frame and makes configure lay out again.
    if (states.empty && decorated.hint && !decorated.hint->empty()) {
      frame.hint = decorated.hint;
      frame.hintStyle = style.merge(decorated.hintStyle);
      frame.hintStyle.color = decorated.hintColor;
      frame.hintMaxLines = decorated.hintMaxLines;
    }
    // The Text's bounds are its size here, where the live field has a SizedBox.
    shown = tk::make<TextAtRest>(text, style, align, restKey_, std::move(frame), size);
    if (restLayered_) shown = tk::make<tk::RepaintBoundary>(std::move(shown));
  } else {
    shown = tk::make<TextAtRest>(text, style, align, restKey_);
    if (restLayered_) shown = tk::make<tk::RepaintBoundary>(std::move(shown));
    tk::InputDecorator::Options frame;
    frame.decoration = std::move(decorated);
    frame.states = states;
    frame.verticalAlign = tk::InputVerticalAlign::center;
    frame.style = style;
    shown = tk::make<tk::InputDecorator>(std::move(frame), std::move(shown));
  }
  const bool sizedHere = !decorated.searchIcon && !decorated.clearButton;
  tk::Focus::Options focus;
  focus.debugLabel = "Text at rest";
  focus.focusNode = restNode_.get();
  focus.canRequestFocus = enabled;
  // The undo keys, which a live editor's own Focus above it takes.
  focus.onKeyEvent = undoKeyHandler();
  shown = tk::make<tk::Focus>(std::move(focus), std::move(shown));
  OwnPressListener::Callbacks input;
  input.onPointerDown = life_.guard([this](const tk::PointerEvent& down) { handOverOnPress(down); });
  input.onPointerMove = life_.guard([this](const tk::PointerEvent& move) { dragFromRest(move); });
  input.onPointerUp = life_.guard([this](const tk::PointerEvent& up) { releaseFromRest(up); });
  input.onPointerCancel = life_.guard([this](const tk::PointerEvent& cancel) { releaseFromRest(cancel); });
  // Opaque hit testing lets presses on the padding and beside the text count as well. A cancelled
  // pointer takes the same path as a lifted one.
  shown = tk::make<OwnPressListener>(std::move(input), std::move(shown), tk::HitTestBehavior::opaque);
  if (size && !sizedHere) shown = tk::make<tk::SizedBox>(size->width, size->height, std::move(shown));
  return shown;
}

}  // namespace kestrel
