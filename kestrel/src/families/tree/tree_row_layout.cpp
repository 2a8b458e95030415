#include "kestrel/src/families/tree/tree_row_layout.h"

#include <algorithm>
#include <cmath>

#include "toolkit/rendering/painting_context.h"

namespace kestrel {

// ---- row width ----

RenderTreeRowWidth::RenderTreeRowWidth(TreeContentWidthPtr width, std::optional<double> fallback)
    : width_(std::move(width)), fallback_(fallback) {
  listen();
}

RenderTreeRowWidth::~RenderTreeRowWidth() { stopListening(); }

void RenderTreeRowWidth::listen() {
  if (width_) listener_ = width_->addListener([this] { markNeedsLayout(); });
}

void RenderTreeRowWidth::stopListening() {
  if (width_ && listener_) width_->removeListener(*listener_);
  listener_.reset();
}

void RenderTreeRowWidth::setWidth(TreeContentWidthPtr width) {
  if (width == width_) return;
  stopListening();
  width_ = std::move(width);
  listen();
  markNeedsLayout();
}

void RenderTreeRowWidth::setFallback(std::optional<double> fallback) {
  if (fallback == fallback_) return;
  fallback_ = fallback;
  markNeedsLayout();
}

tk::BoxConstraints RenderTreeRowWidth::childConstraints(const tk::BoxConstraints& incoming) const {
  std::optional<double> wanted = width_ ? width_->value() : std::nullopt;
  if (!wanted) wanted = fallback_;
  // Unbounded becomes the incoming maximum; the height stays free.
  const double w = incoming.constrainWidth(wanted.value_or(tk::kInfinity));
  return {w, w, incoming.minHeight, incoming.maxHeight};
}

void RenderTreeRowWidth::performLayout() {
  const tk::BoxConstraints c = childConstraints(constraints());
  if (tk::RenderBox* ch = child()) {
    ch->layout(c, true);
    setSize(constraints().constrain(ch->size()));
  } else {
    setSize(constraints().smallest());
  }
}

tk::Size RenderTreeRowWidth::computeDryLayout(const tk::BoxConstraints& constraints) {
  if (tk::RenderBox* ch = child()) return constraints.constrain(ch->getDryLayout(childConstraints(constraints)));
  return constraints.smallest();
}

std::unique_ptr<tk::RenderObject> TreeRowWidth::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderTreeRowWidth>(width_, fallback_);
}

void TreeRowWidth::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& box = static_cast<RenderTreeRowWidth&>(renderObject);
  box.setWidth(width_);
  box.setFallback(fallback_);
}

// ---- cell box ----

void RenderTreeCellBox::set(double width, double leadWidth) {
  if (width == width_ && leadWidth == leadWidth_) return;
  width_ = width;
  leadWidth_ = leadWidth;
  markNeedsLayout();
}

double RenderTreeCellBox::innerWidth() const { return std::max(width_, leadWidth_ + TreeCellBox::kTextRoom); }

void RenderTreeCellBox::performLayout() {
  const tk::BoxConstraints& c = constraints();
  const double inner = innerWidth();
  double height = c.constrainHeight(0);
  if (tk::RenderBox* ch = child()) {
    ch->layout({inner, inner, 0, c.maxHeight}, true);
    height = c.constrainHeight(ch->size().height);
  }
  setSize({c.constrainWidth(width_), height});
  // Start-aligned, centred in the height.
  if (tk::RenderBox* ch = child()) ch->parentDataAs<tk::BoxParentData>().offset = {0, (height - ch->size().height) / 2};
}

tk::Size RenderTreeCellBox::computeDryLayout(const tk::BoxConstraints& c) {
  double height = c.constrainHeight(0);
  if (tk::RenderBox* ch = child()) {
    const double inner = innerWidth();
    height = c.constrainHeight(ch->getDryLayout({inner, inner, 0, c.maxHeight}).height);
  }
  return {c.constrainWidth(width_), height};
}

void RenderTreeCellBox::paint(tk::PaintingContext& context, tk::Offset offset) {
  tk::RenderBox* ch = child();
  if (ch == nullptr) return;
  if (!clips()) {
    context.paintChild(*ch, offset + ch->offset());
    return;
  }
  context.pushClipRect(
      needsCompositing(), offset, paintBounds(),
      [ch](tk::PaintingContext& ctx, tk::Offset o) { ctx.paintChild(*ch, o + ch->offset()); }, tk::Clip::hardEdge);
}

std::unique_ptr<tk::RenderObject> TreeCellBox::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderTreeCellBox>(width_, leadWidth_);
}

void TreeCellBox::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderTreeCellBox&>(renderObject).set(width_, leadWidth_);
}

}  // namespace kestrel
