/*
 * Lays out, paints and measures text through painters kept in a table keyed by setup and style,
 * and builds the widgets that use them. A render object gets its painter from painter(), and
 * laidOut() brings it to the widths that object needs before anything is read or drawn. Since a
 * painter holds only one layout at a time and may serve several objects, nothing may rely on the
 * widths an earlier call left behind. Setters drop the held painters or keep them for reuse,
 * depending on what changed, and then ask for layout or paint.
 */
#include "kestrel/src/images/cached_text.h"

#include <algorithm>
#include <unordered_map>

#include "kestrel/src/images/font_utils.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// The hash is computed once here and also serves as a quick reject in the comparison. It covers
// text, style, align and overflow only; setups that differ in maxLines or textScale may share a
// hash and are told apart by the full comparison.
struct PainterKey {
  TextSetup setup;
  tk::TextStyle style;
  std::size_t hash = 0;
  PainterKey(TextSetup s, tk::TextStyle st) : setup(std::move(s)), style(std::move(st)) {
    hash = std::hash<std::u16string>{}(setup.text) * 31 + std::hash<tk::TextStyle>{}(style);
    hash = hash * 31 + static_cast<std::size_t>(setup.align) * 7 + static_cast<std::size_t>(setup.overflow);
  }
  bool operator==(const PainterKey& o) const { return hash == o.hash && setup == o.setup && style == o.style; }
};

struct PainterKeyHash {
  std::size_t operator()(const PainterKey& k) const noexcept { return k.hash; }
};

}  // namespace

// refs counts the render objects that hold this painter in recent_, not the copies of the
// shared_ptr. lastWidths is the width pair of the current layout, or none when it must be redone.
struct RenderCachedText::Shared {
  PainterKey key;
  tk::TextPainter painter;
  std::optional<std::pair<double, double>> lastWidths;
  int refs = 0;
};

struct CachedTextState {
  std::unordered_map<PainterKey, std::shared_ptr<RenderCachedText::Shared>, PainterKeyHash> shared;
  // Every live text, each knowing its place: a vector, not a set, so that
  // a thousand labels cost no allocation each.
  std::vector<RenderCachedText*> attached;
  bool fontsListening = false;

  // Clearing the widths comes with marking the texts: without it laidOut() would find the same
  // widths and could keep the layout made with the old fonts.
  void fontsChanged() {
    for (auto& [key, painter] : shared) painter->lastWidths.reset();
    for (RenderCachedText* text : attached) text->markNeedsLayout();
  }
};

namespace {

CachedTextState& state() { return tk::EngineContext::current().get<CachedTextState>(); }

}  // namespace

RenderCachedText::RenderCachedText(TextSetup setup, tk::TextStyle style)
    : setup_(std::move(setup)), style_(std::move(style)) {
  CachedTextState& s = state();
  attachedAt_ = s.attached.size();
  s.attached.push_back(this);
  // One listener serves all texts of the engine. While the call yields false, the next text
  // constructed tries again.
  if (!s.fontsListening) s.fontsListening = FontUtils::listenToSystemFonts([&s] { s.fontsChanged(); });
}

RenderCachedText::~RenderCachedText() {
  // Without a current engine context the table and the list cannot be reached, so both steps are
  // skipped.
  if (tk::EngineContext::currentOrNull()) {
    forget();
    std::vector<RenderCachedText*>& attached = state().attached;
    if (attachedAt_ < attached.size() && attached[attachedAt_] == this) {
      // Removal in constant time: the last text moves into the freed place and learns its new
      // index. With [A, B, C], destroying A gives C the index 0 and leaves [C, B].
      attached.back()->attachedAt_ = attachedAt_;
      attached[attachedAt_] = attached.back();
      attached.pop_back();
    }
  }
  if (animation_) animation_->removeListener(listener_);
}

std::size_t RenderCachedText::sharedPainters() { return state().shared.size(); }

void RenderCachedText::setSetup(TextSetup setup) {
  if (setup == setup_) return;
  setup_ = std::move(setup);
  // painter() searches recent_ by style alone, so painters made for the old setup must go, or one
  // of them would be taken for the new text.
  forget();
  markNeedsLayout();
}

void RenderCachedText::setStyle(tk::TextStyle style) {
  if (style == style_) return;
  const tk::RenderComparison change = style_.compareTo(style);
  style_ = std::move(style);
  // Only the current choice is dropped here. For a change that does not affect layout recent_
  // stays, so returning to the previous style finds its painter still laid out.
  current_.reset();
  if (change == tk::RenderComparison::layout) {
    forget();
    markNeedsLayout();
  }
  if (change != tk::RenderComparison::identical) markNeedsPaint();
}

void RenderCachedText::setLikePlainText(bool like) {
  if (like == likePlainText_) return;
  likePlainText_ = like;
  // needsClip_ depends on this flag and is decided in performLayout().
  markNeedsLayout();
}

void RenderCachedText::follow(StyleAnimation animation, StyleResolve resolve) {
  // The resolver is replaced even when the animation stays the same. It takes effect at the next
  // notification, as following does not apply the current value by itself.
  resolve_ = std::move(resolve);
  if (animation == animation_) return;
  if (animation_) animation_->removeListener(listener_);
  animation_ = std::move(animation);
  if (animation_) listener_ = animation_->addListener([this] { styleStepped(); });
}

void RenderCachedText::styleStepped() {
  if (!animation_) return;
  setStyle(resolve_ ? resolve_(animation_->value()) : animation_->value());
}

void RenderCachedText::dispose() {
  forget();
  tk::RenderBox::dispose();
}

// Looks in three places, cheapest first: the current painter, the recent ones by style, then the
// engine's table, where a missing entry is created. With recent_ as [A, B], going back to A
// reorders it to [B, A], so a new style C then releases B.
RenderCachedText::Shared& RenderCachedText::painter() {
  if (current_) return *current_;
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if ((*it)->key.style == style_) {
      auto found = *it;
      recent_.erase(it);
      recent_.push_back(found);
      current_ = found;
      return *current_;
    }
  }
  CachedTextState& s = state();
  PainterKey key(setup_, style_);
  auto& slot = s.shared[key];
  if (!slot) {
    slot = std::make_shared<Shared>(Shared{key, {}, std::nullopt, 0});
    tk::TextPainter& p = slot->painter;
    p.setText(tk::InlineSpan::textSpan(setup_.text, style_));
    p.setTextAlign(setup_.align);
    p.setTextDirection(tk::TextDirection::ltr);
    p.setTextScaleFactor(setup_.textScale);
    p.setMaxLines(setup_.maxLines);
    if (setup_.overflow == TextOverflow::ellipsis) p.setEllipsis(u"\u2026");
  }
  std::shared_ptr<Shared> shared = slot;
  ++shared->refs;
  // Makes room before the push, so that recent_ never exceeds two.
  while (recent_.size() >= 2) {
    auto oldest = recent_.front();
    recent_.erase(recent_.begin());
    release(oldest);
  }
  recent_.push_back(shared);
  current_ = shared;
  return *current_;
}

// The table entry goes with its last holder. The identity check keeps an entry that has the same
// key but belongs to another painter.
void RenderCachedText::release(const std::shared_ptr<Shared>& shared) {
  if (--shared->refs > 0) return;
  CachedTextState& s = state();
  const auto it = s.shared.find(shared->key);
  if (it != s.shared.end() && it->second == shared) s.shared.erase(it);
}

void RenderCachedText::forget() {
  for (const auto& shared : recent_) release(shared);
  recent_.clear();
  current_.reset();
}

tk::TextPainter& RenderCachedText::laidOut(double minWidth, double maxWidth) {
  // Text that does not wrap is laid out on an unbounded line; with an ellipsis the real width is
  // kept, because it decides where the text is cut.
  if (!setup_.softWrap && setup_.overflow != TextOverflow::ellipsis) maxWidth = tk::kInfinity;
  Shared& shared = painter();
  const std::pair<double, double> widths{minWidth, maxWidth};
  // Two equal labels given maximum widths of 100 and 200 share this painter, so each use lays it
  // out again when the other came last.
  if (shared.lastWidths != widths || shared.painter.needsLayout()) {
    shared.painter.layout(minWidth, maxWidth);
    shared.lastWidths = widths;
  }
  return shared.painter;
}

void RenderCachedText::performLayout() {
  const tk::BoxConstraints& c = constraints();
  minWidth_ = c.minWidth;
  maxWidth_ = c.maxWidth;
  tk::TextPainter& p = laidOut(minWidth_, maxWidth_);
  setSize(c.constrain(p.size()));
  const bool larger = size().width < p.width() || size().height < p.height();
  // A painter 120 wide in a box constrained to 100 is clipped, unless overflow is visible. Lines
  // cut by maxLines also cause a clip, even when the rest fits. In plain text mode the size alone
  // decides, whatever the overflow.
  needsClip_ = likePlainText_ ? larger : setup_.overflow != TextOverflow::visible && (larger || p.didExceedMaxLines());
}

void RenderCachedText::paint(tk::PaintingContext& context, tk::Offset offset) {
  // Another object may have used the painter since layout, and a style change that only repaints
  // may have brought a new one, so the layout is ensured again here.
  tk::TextPainter& p = laidOut(minWidth_, maxWidth_);
  tk::Canvas& canvas = context.canvas();
  if (!needsClip_) {
    p.paint(canvas, offset);
    return;
  }
  canvas.save();
  canvas.clipRect(tk::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height));
  p.paint(canvas, offset);
  canvas.restore();
}

tk::Size RenderCachedText::computeDryLayout(const tk::BoxConstraints& c) {
  // The plain text measures a line that does not wrap at any width.
  const double maxWidth = likePlainText_ && !setup_.softWrap ? tk::kInfinity : c.maxWidth;
  const tk::Size size = c.constrain(laidOut(c.minWidth, maxWidth).size());
  // The size is already copied, so the painter can go back to the widths of the last real layout.
  laidOut(minWidth_, maxWidth_);
  return size;
}

double RenderCachedText::computeMinIntrinsicWidth(double) { return laidOut(0, tk::kInfinity).minIntrinsicWidth(); }
double RenderCachedText::computeMaxIntrinsicWidth(double) { return laidOut(0, tk::kInfinity).maxIntrinsicWidth(); }
double RenderCachedText::computeMinIntrinsicHeight(double w) { return laidOut(w, w).height(); }
double RenderCachedText::computeMaxIntrinsicHeight(double w) { return laidOut(w, w).height(); }

std::optional<double> RenderCachedText::computeDistanceToActualBaseline(tk::TextBaseline baseline) {
  return laidOut(minWidth_, maxWidth_).computeDistanceToActualBaseline(baseline);
}

namespace {

class CachedTextLeaf final : public tk::LeafRenderObjectWidget {
 public:
  CachedTextLeaf(TextSetup setup, tk::TextStyle style, StyleAnimation animation, StyleResolve resolve)
      : setup_(std::move(setup)),
        style_(std::move(style)),
        animation_(std::move(animation)),
        resolve_(std::move(resolve)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto text = std::make_unique<RenderCachedText>(setup_, style_);
    text->follow(animation_, resolve_);
    return text;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    auto& text = static_cast<RenderCachedText&>(renderObject);
    text.setSetup(setup_);
    text.setStyle(style_);
    text.follow(animation_, resolve_);
  }

 private:
  TextSetup setup_;
  tk::TextStyle style_;
  StyleAnimation animation_;
  StyleResolve resolve_;
};

}  // namespace

std::unique_ptr<tk::RenderObject> SharedPlainText::createRenderObject(tk::BuildContext&) const {
  auto text = std::make_unique<RenderCachedText>(setup_, style_);
  text->setLikePlainText(true);
  return text;
}

void SharedPlainText::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& text = static_cast<RenderCachedText&>(renderObject);
  text.setSetup(setup_);
  text.setStyle(style_);
}

tk::WidgetPtr cachedText(std::u16string text, tk::TextStyle style, TextSetup options, StyleAnimation animation) {
  // The animation's current value replaces the style passed in, so the first frame already shows
  // it.
  if (animation) style = animation->value();
  options.text = std::move(text);
  if (options.overflow != TextOverflow::fade)
    return tk::make<CachedTextLeaf>(std::move(options), std::move(style), std::move(animation), nullptr);
  // A fade is not drawn by the cached text: the toolkit's text clips it.
  tk::TextOptions plain;
  plain.textAlign = options.align;
  plain.maxLines = options.maxLines;
  plain.softWrap = options.softWrap;
  plain.textScaleFactor = options.textScale;
  return tk::make<tk::ClipRect>(tk::make<tk::Text>(tk::InlineSpan::textSpan(options.text, style), plain));
}

tk::WidgetPtr ColorCachedText::build(tk::BuildContext&) const {
  return cachedText(text_, style_, options_, animation_);
}

tk::WidgetPtr CachedIcon::build(tk::BuildContext&) const {
  const double size = size_.value_or(14);
  // Without an icon the box still takes its size, so the surrounding layout stays the same.
  if (!icon_) return tk::make<tk::SizedBox>(size, size);
  tk::TextStyle style;
  style.color = color_;
  style.fontSize = size;
  style.height = 1.0;
  style.fontFamily = icon_->family();
  TextSetup setup;
  setup.text = icon_->text();
  // A glyph drawn larger than its box is left unclipped.
  setup.overflow = TextOverflow::visible;
  return tk::make<tk::SizedBox>(size, size,
                                tk::make<tk::Center>(tk::make<CachedTextLeaf>(setup, style, nullptr, nullptr)));
}

}  // namespace kestrel
