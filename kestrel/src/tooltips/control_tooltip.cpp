/*
 * Shows tooltips in a layer above the app's content. ControlOverlayState stacks its entries over
 * the content, and OverlayTip drives one entry: wait starts a delay, show inserts the entry and
 * hide cancels or removes it. A pointer tooltip builds its box or card from the theme records, and
 * its render object places it near the pointer once the content's size is known.
 */
#include "kestrel/src/tooltips/control_tooltip.h"

#include <algorithm>

#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/display_theme_extension.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/theme/records/tooltip_theme_extension.h"
#include "kestrel/src/tooltips/tooltip_rich.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// The records of the theme in force; the baseline ones of the engine's
// brightness outside any Theme (a bare view of a test or a tool).
struct BaselineTooltipRecords {
  // The brightness the held records were built for; empty until the first build, which makes it
  // differ from both true and false.
  std::optional<bool> dark;
  tk::ThemeExtensions records;
};

// Looking up the Theme also subscribes the caller to its changes. The fallback records are kept
// per engine and replaced when the brightness changes, so use the returned reference within the
// build and do not store it.
const tk::ThemeExtensions& recordsOf(tk::BuildContext& context) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  // A Theme whose records lack the tooltip one is treated like no Theme, so that callers can read
  // the tooltip record without a null check.
  if (theme != nullptr && theme->data().extensions.get<TooltipThemeExtension>() != nullptr)
    return theme->data().extensions;
  auto& held = tk::EngineContext::current().get<BaselineTooltipRecords>();
  const bool dark = ThemeCore::instance().darkModeActive;
  if (held.dark != dark) {
    held.records = buildThemeRecords(ThemeInputs::baseline(dark), dark);
    held.dark = dark;
  }
  return held.records;
}

// The plain text box of a tooltip. The display record is optional here: its background colour is
// preferred, with the tooltip record's own as the fallback.
class TooltipBox final : public tk::StatelessWidget {
 public:
  explicit TooltipBox(std::u16string text) : text_(std::move(text)) {}

  tk::WidgetPtr build(tk::BuildContext& context) const override {
    const tk::ThemeExtensions& records = recordsOf(context);
    const auto* tip = records.get<TooltipThemeExtension>();
    const auto* display = records.get<DisplayThemeExtension>();
    tk::TextStyle style = tip->messageStyle;
    // Drops any line decoration that the message style brings along.
    style.decoration = tk::TextDecoration{};
    tk::TextOptions options;
    options.maxLines = tip->messageMaxLines;
    tk::BoxDecoration box;
    box.color = display != nullptr ? display->tooltipBackgroundColor : tip->backgroundColor;
    box.borderRadius = tk::BorderRadius::circular(tip->cornerRadius);
    box.border = tk::Border::all(tip->borderColor, tip->borderWidth);
    box.boxShadow = {tk::BoxShadow{tip->shadowColor, tk::Offset{0, tip->shadowOffsetY}, tip->shadowBlurRadius, 0}};
    return tk::make<tk::DecoratedBox>(
        box, tk::make<tk::Padding>(tip->pointerTooltipPadding, tk::make<tk::ClipRect>(tk::make<tk::Text>(
                                                                   stripAccelerators(text_), style, options))));
  }

 private:
  std::u16string text_;
};

// Chooses the content and leaves its position to PointerTooltipLayout.
class PointerTooltip final : public tk::StatelessWidget {
 public:
  PointerTooltip(std::u16string text, tk::Offset at, bool offersCard)
      : text_(std::move(text)), at_(at), offersCard_(offersCard) {}

  tk::WidgetPtr build(tk::BuildContext& context) const override {
    const auto* tip = recordsOf(context).get<TooltipThemeExtension>();
    // A null card, whether not offered or not available for this text, falls through to the plain
    // box.
    tk::WidgetPtr content = offersCard_ ? tessel_tooltip::maybeCard(text_) : nullptr;
    if (!content) content = tooltipBox(text_);
    return tk::make<PointerTooltipLayout>(at_, tk::Offset{tip->pointerOffsetX, tip->pointerOffsetY}, tip->screenMargin,
                                          std::move(content));
  }

 private:
  std::u16string text_;
  tk::Offset at_;
  bool offersCard_;
};

// Keeps the pointer data between layouts and hands the placing to the static
// PointerTooltipLayout::place, which needs no render object.
class RenderPointerTooltipLayout final : public RenderOverlayPlacement {
 public:
  RenderPointerTooltipLayout(tk::Offset pointer, tk::Offset offset, double margin)
      : pointer_(pointer), offset_(offset), margin_(margin) {}
  void set(tk::Offset pointer, tk::Offset offset, double margin) {
    // Unchanged values must not cost a new layout each time the widget is rebuilt.
    if (pointer == pointer_ && offset == offset_ && margin == margin_) return;
    pointer_ = pointer;
    offset_ = offset;
    margin_ = margin;
    markNeedsLayout();
  }

 protected:
  tk::Offset place(tk::Size overlay, tk::Size content) const override {
    return PointerTooltipLayout::place(overlay, content, pointer_, offset_, margin_);
  }

 private:
  tk::Offset pointer_;
  tk::Offset offset_;
  double margin_;
};

}  // namespace

void RenderOverlayPlacement::performLayout() {
  const tk::Size size = constraints().biggest();
  // The size is set before the child is looked at, so an overlay without content still fills its
  // space.
  setSize(size);
  tk::RenderBox* c = child();
  if (c == nullptr) return;
  // Loose constraints let the content take its own size, which place needs; hence the layout comes
  // before the offset.
  c->layout(constraints().loosen(), true);
  c->parentDataAs<tk::BoxParentData>().offset = place(size, c->size());
}

std::unique_ptr<tk::State> ControlOverlay::createState() const { return std::make_unique<ControlOverlayState>(); }

ControlOverlayState* ControlOverlayState::of(tk::BuildContext& context) {
  return context.findAncestorStateOfType<ControlOverlayState>();
}

// Ids count upwards and are not reused, so a late remove with an old id cannot hit a newer entry.
// The caller keeps the id for remove.
std::int64_t ControlOverlayState::insert(tk::WidgetPtr entry) {
  const std::int64_t id = nextId_++;
  setState([&] { entries_.emplace_back(id, std::move(entry)); });
  return id;
}

void ControlOverlayState::remove(std::int64_t id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e.first == id; });
  // An unknown or already removed id is ignored, without a rebuild.
  if (it == entries_.end()) return;
  setState([&] { entries_.erase(it); });
}

// Hit-tests the app's content alone, as if no overlay entry lay above it. The result is empty
// while the content is not mounted, attached or laid out.
tk::HitTestResult ControlOverlayState::hitTestContent(tk::Offset global) {
  tk::HitTestResult result;
  auto* stack = mounted() ? dynamic_cast<tk::RenderBox*>(context().renderObject()) : nullptr;
  // Child 0 is the content because build puts it first in the stack; changing that order would
  // break this lookup.
  tk::RenderBox* content = stack != nullptr && stack->attached() ? stack->child(0) : nullptr;
  if (content == nullptr || !content->hasSize()) return result;
  // The point arrives in global coordinates, so the content's transform is inverted; one that
  // cannot be inverted, such as a scale of 0, gives no hits.
  const std::optional<tk::Matrix> toLocal = content->getTransformTo(nullptr).invert();
  if (!toLocal) return result;
  result.pushTransform(*toLocal);
  content->hitTest(result, toLocal->mapPoint(global));
  result.popTransform();
  return result;
}

tk::WidgetPtr ControlOverlayState::build(tk::BuildContext& /*context*/) {
  std::vector<tk::WidgetPtr> layers{widget().child};
  // Later entries lie above earlier ones. The id as key ties each layer to its state, so removing
  // one entry does not hand its state to the next.
  for (const auto& [id, entry] : entries_)
    layers.push_back(tk::make<tk::Positioned>(tk::Positioned::Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
                                              entry, tk::make<tk::ValueKey<std::int64_t>>(id)));
  return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand);
}

// In an 800 by 600 overlay with margin 8, content of 200 by 40, the pointer at (700, 580) and
// offset (10, 20), x would be 710 and is pulled back to 592; y would be 600 and flips above the
// pointer to 532.
tk::Offset PointerTooltipLayout::place(tk::Size overlay, tk::Size content, tk::Offset pointer, tk::Offset offset,
                                       double margin) {
  const double W = overlay.width, H = overlay.height;
  double x = pointer.dx + offset.dx;
  if (x + content.width > W - margin) x = W - content.width - margin;
  double y = pointer.dy + offset.dy;
  // Flips instead of sliding up, since sliding could put the box under the pointer.
  if (y + content.height > H - margin) y = pointer.dy - content.height - margin;
  // Content wider than the overlay gives a negative x, raised to the margin here. The inner max
  // keeps the upper bound from falling below the lower one, which std::clamp requires.
  x = std::clamp(x, margin, std::max(margin, W));
  y = std::clamp(y, margin, std::max(margin, H));
  return {x, y};
}

std::unique_ptr<tk::RenderObject> PointerTooltipLayout::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderPointerTooltipLayout>(pointer_, offset_, margin_);
}

void PointerTooltipLayout::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderPointerTooltipLayout&>(renderObject).set(pointer_, offset_, margin_);
}

void OverlayTip::stopWaiting() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

// Restarts the delay: an earlier wait is cancelled, so only the latest show can run.
void OverlayTip::wait(tk::State& state, tk::Micros wait, std::function<void()> show) {
  stopWaiting();
  std::weak_ptr<tk::State> self = state.weak_from_this();
  timer_ = tk::Loop::current().startTimer(wait, [self, show = std::move(show)] {
    // The lock keeps the state alive while show runs; a state that is gone or unmounted by then
    // shows nothing.
    const std::shared_ptr<tk::State> held = self.lock();
    if (held && held->mounted()) show();
  });
}

void OverlayTip::show(ControlOverlayState& overlay, tk::WidgetPtr entry) {
  // One entry at a time: until hide is called, a further show is ignored and its entry dropped.
  if (shown_) return;
  shown_ = overlay.insert(std::move(entry));
  overlay_ = overlay.weak_from_this();
}

// Can be called at any stage: it stops a pending wait, removes a shown entry, and does nothing
// more if there is neither. With the overlay gone or unmounted, only the id is forgotten.
void OverlayTip::hide() {
  stopWaiting();
  const auto overlay = std::static_pointer_cast<ControlOverlayState>(overlay_.lock());
  if (shown_ && overlay && overlay->mounted()) overlay->remove(*shown_);
  shown_.reset();
  overlay_.reset();
}

tk::WidgetPtr tooltipBox(const std::u16string& text) { return tk::make<TooltipBox>(text); }

tk::WidgetPtr pointerTooltip(const std::u16string& text, tk::Offset at, bool offersCard) {
  // The tooltip lies close to the pointer, so it is kept out of hit testing and pointer events
  // reach what is beneath.
  return tk::make<tk::IgnorePointer>(tk::make<PointerTooltip>(text, at, offersCard));
}

}  // namespace kestrel
