#include "kestrel/src/tooltips/control_tooltip.h"

#include <algorithm>

#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/tooltips/tooltip_rich.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// The least look: light surface colours of the base scheme.
constexpr tk::Color kTooltipFill = 0xFFFEF7FF;
constexpr tk::Color kTooltipBorder = 0xFFCAC4D0;
constexpr tk::Color kTooltipText = 0xFF1D1B20;
constexpr tk::Color kTooltipShadow = 0x4D000000;
constexpr tk::Offset kPointerOffset{12, 20};
constexpr double kScreenMargin = 8;
constexpr int kMaxLines = 10;

class RenderPointerTooltipLayout final : public tk::RenderProxyBox {
 public:
  RenderPointerTooltipLayout(tk::Offset pointer, tk::Offset offset, double margin)
      : pointer_(pointer), offset_(offset), margin_(margin) {}
  void set(tk::Offset pointer, tk::Offset offset, double margin) {
    if (pointer == pointer_ && offset == offset_ && margin == margin_) return;
    pointer_ = pointer;
    offset_ = offset;
    margin_ = margin;
    markNeedsLayout();
  }

 protected:
  void performLayout() override {
    const tk::Size size = constraints().biggest();
    setSize(size);
    tk::RenderBox* c = child();
    if (c == nullptr) return;
    c->layout(constraints().loosen(), true);
    c->parentDataAs<tk::BoxParentData>().offset =
        PointerTooltipLayout::place(size, c->size(), pointer_, offset_, margin_);
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override { return constraints.biggest(); }

 private:
  tk::Offset pointer_;
  tk::Offset offset_;
  double margin_;
};

}  // namespace

std::unique_ptr<tk::State> ControlOverlay::createState() const { return std::make_unique<ControlOverlayState>(); }

ControlOverlayState* ControlOverlayState::of(tk::BuildContext& context) {
  return context.findAncestorStateOfType<ControlOverlayState>();
}

std::int64_t ControlOverlayState::insert(tk::WidgetPtr entry) {
  const std::int64_t id = nextId_++;
  setState([&] { entries_.emplace_back(id, std::move(entry)); });
  return id;
}

void ControlOverlayState::remove(std::int64_t id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e.first == id; });
  if (it == entries_.end()) return;
  setState([&] { entries_.erase(it); });
}

tk::WidgetPtr ControlOverlayState::build(tk::BuildContext& /*context*/) {
  std::vector<tk::WidgetPtr> layers{widget().child};
  for (const auto& [id, entry] : entries_)
    layers.push_back(tk::make<tk::Positioned>(tk::Positioned::Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
                                              entry, tk::make<tk::ValueKey<std::int64_t>>(id)));
  return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand);
}

tk::Offset PointerTooltipLayout::place(tk::Size overlay, tk::Size content, tk::Offset pointer, tk::Offset offset,
                                       double margin) {
  const double W = overlay.width, H = overlay.height;
  double x = pointer.dx + offset.dx;
  if (x + content.width > W - margin) x = W - content.width - margin;
  double y = pointer.dy + offset.dy;
  if (y + content.height > H - margin) y = pointer.dy - content.height - margin;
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

tk::WidgetPtr pointerTooltip(const std::u16string& text, tk::Offset at) {
  tk::TextStyle style;
  style.fontSize = 12;
  style.color = kTooltipText;
  tk::TextOptions options;
  options.maxLines = kMaxLines;
  tk::BoxDecoration box;
  box.color = kTooltipFill;
  box.borderRadius = tk::BorderRadius::circular(4);
  box.border = tk::Border::all(kTooltipBorder, 1);
  box.boxShadow = {tk::BoxShadow{kTooltipShadow, tk::Offset{0, 3}, 10, 0}};
  // With custom tooltips on the text may show as a rich card instead.
  tk::WidgetPtr content = tessel_tooltip::maybeCard(text);
  if (!content)
    content = tk::make<tk::DecoratedBox>(
        box, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(8, 4), tk::make<tk::ClipRect>(tk::make<tk::Text>(
                                                                        stripAccelerators(text), style, options))));
  return tk::make<tk::IgnorePointer>(tk::make<PointerTooltipLayout>(at, kPointerOffset, kScreenMargin, content));
}

}  // namespace kestrel
