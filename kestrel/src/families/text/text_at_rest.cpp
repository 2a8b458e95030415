#include "kestrel/src/families/text/text_at_rest.h"

#include <iterator>

#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/families/text/text_tessel.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/input_decorator.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {

RestPainters& RestPainters::current() { return tk::EngineContext::current().get<RestPainters>(); }

std::shared_ptr<const tk::TextPainter> RestPainters::painterFor(const Key& key) {
  Entries& same = entries_[key.text];
  std::erase_if(same, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& [held, painter] : same)
    if (held == key) return painter.lock();
  auto painter = std::make_shared<tk::TextPainter>();
  painter->setMaxLines(1);
  painter->setTextDirection(tk::TextDirection::ltr);
  painter->setText(tk::InlineSpan(key.text, key.style));
  painter->setTextAlign(key.align);
  painter->setTextScaleFactor(key.textScale);
  painter->layout(key.minWidth);
  same.emplace_back(key, painter);
  // Texts that went away leave empty entries: swept now and then.
  if (++sinceSweep_ >= 1024) {
    sinceSweep_ = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
      std::erase_if(it->second, [](const auto& entry) { return entry.second.expired(); });
      it = it->second.empty() ? entries_.erase(it) : std::next(it);
    }
  }
  return painter;
}

std::size_t RestPainters::size() const {
  std::size_t live = 0;
  for (const auto& [text, same] : entries_)
    for (const auto& entry : same) live += entry.second.expired() ? 0 : 1;
  return live;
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

void RenderTextAtRest::dispose() {
  if (fontListener_) tk::FontCollection::current().removeFontChangeListener(*fontListener_);
  fontListener_.reset();
  painter_.reset();
  tk::RenderBox::dispose();
}

void RenderTextAtRest::configure(const TextAtRest& widget, double textScale) {
  const bool sameText = text_ == widget.text;
  const bool sameStyle = style_ == widget.style;
  if (sameText && sameStyle && align_ == widget.align && textScale_ == textScale) return;
  // Only the colour differs: the layout holds.
  tk::TextStyle uncoloured = widget.style, before = style_.value_or(tk::TextStyle{});
  uncoloured.color = before.color = std::nullopt;
  const bool paintOnly =
      sameText && style_ && uncoloured == before && align_ == widget.align && textScale_ == textScale;
  const bool sameLayout = style_ && sameStyle && align_ == widget.align && textScale_ == textScale;
  text_ = widget.text;
  style_ = widget.style;
  align_ = widget.align;
  textScale_ = textScale;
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

void RenderTextAtRest::layoutFor(double width) {
  const double minimum = std::max(0.0, width - kCaretMargin);
  if (painter_ && laidOutWidth_ == minimum) return;
  tk::TextStyle plain = style_.value_or(tk::TextStyle{});
  plain.color = std::nullopt;
  painter_ = RestPainters::current().painterFor({text_.value_or(u""), std::move(plain), align_, textScale_, minimum});
  ++painterLayouts_;
  laidOutWidth_ = minimum;
}

void RenderTextAtRest::fontsChanged() {
  RestPainters::current().forget();
  painter_.reset();
  laidOutWidth_.reset();
  markNeedsLayout();
}

void RenderTextAtRest::performLayout() {
  const tk::BoxConstraints& c = constraints();
  layoutFor(c.maxWidth);
  setSize(tk::Size{c.maxWidth, std::clamp(painter().height(), c.minHeight, c.maxHeight)});
}

tk::Size RenderTextAtRest::computeDryLayout(const tk::BoxConstraints& c) {
  layoutFor(c.maxWidth);
  const tk::Size dry{c.maxWidth, std::clamp(painter().height(), c.minHeight, c.maxHeight)};
  if (hasSize()) layoutFor(size().width);
  return dry;
}

double RenderTextAtRest::computeMinIntrinsicWidth(double height) { return computeMaxIntrinsicWidth(height); }

// The widest line does not depend on the width laid out for.
double RenderTextAtRest::computeMaxIntrinsicWidth(double) {
  layoutFor(hasSize() ? size().width : 0);
  return painter().maxIntrinsicWidth() + kCaretMargin;
}

double RenderTextAtRest::computeMinIntrinsicHeight(double width) {
  const double height = (layoutFor(width), painter().height());
  if (hasSize()) layoutFor(size().width);
  return height;
}

double RenderTextAtRest::computeMaxIntrinsicHeight(double width) { return computeMinIntrinsicHeight(width); }

std::optional<double> RenderTextAtRest::computeDistanceToActualBaseline(tk::TextBaseline baseline) {
  layoutFor(size().width);
  return painter().computeDistanceToActualBaseline(baseline);
}

std::int64_t RenderTextAtRest::offsetAt(tk::Offset global) {
  layoutFor(size().width);
  const std::optional<tk::Matrix> toLocal = getTransformTo(nullptr).invert();
  const tk::Offset local = toLocal ? toLocal->mapPoint(global) : global;
  return painter().getPositionForOffset(local).offset;
}

void RenderTextAtRest::paint(tk::PaintingContext& context, tk::Offset offset) {
  layoutFor(size().width);
  tk::Canvas& canvas = context.canvas();
  const tk::Color color = style_ && style_->color ? *style_->color : tk::colors::black;
  if (painter().width() + kCaretMargin > size().width) {
    canvas.save();
    canvas.clipRect(tk::Rect::fromOffsetSize(offset, size()));
    painter().paint(canvas, offset, color);
    canvas.restore();
  } else {
    painter().paint(canvas, offset, color);
  }
}

// The Text's build while at rest.

tk::WidgetPtr TextImpl::buildAtRest(tk::BuildContext& context, bool enabled, tk::TextAlign align) {
  const tk::TextStyle style = fieldStyle(context);
  const std::u16string text = shownForm(controller_->field()->text());
  if (!firstRestText_) firstRestText_ = text;
  if (text != *firstRestText_) restLayered_ = true;
  lastRestText_ = text;
  tk::WidgetPtr shown = tk::make<TextAtRest>(text, style, align, restKey_);
  if (restLayered_) shown = tk::make<tk::RepaintBoundary>(std::move(shown));
  tk::InputDecorator::Options frame;
  frame.decoration = decoration(context, true, true);
  frame.states = tk::InputStates{false, false, empty_->value()};
  frame.verticalAlign = tk::InputVerticalAlign::center;
  frame.style = style;
  shown = tk::make<tk::InputDecorator>(std::move(frame), std::move(shown));
  tk::Focus::Options focus;
  focus.debugLabel = "Text at rest";
  focus.focusNode = restNode_.get();
  focus.canRequestFocus = enabled;
  shown = tk::make<tk::Focus>(std::move(focus), std::move(shown));
  OwnPressListener::Callbacks input;
  input.onPointerDown = life_.guard([this](const tk::PointerEvent& down) { handOverOnPress(down); });
  input.onPointerMove = life_.guard([this](const tk::PointerEvent& move) { dragFromRest(move); });
  input.onPointerUp = life_.guard([this](const tk::PointerEvent& up) { releaseFromRest(up); });
  input.onPointerCancel = life_.guard([this](const tk::PointerEvent& cancel) { releaseFromRest(cancel); });
  return tk::make<OwnPressListener>(std::move(input), std::move(shown), tk::HitTestBehavior::opaque);
}

}  // namespace kestrel
