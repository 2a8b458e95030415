// A box showing styled text through a text painter.
#pragma once

#include "toolkit/rendering/render_object.h"
#include "toolkit/text/text_painter.h"

namespace tk {

// RenderParagraph::set relies on the defaulted comparison to skip equal options. A new field joins
// it by itself, but must also be passed on in applyOptions and in the probe of computeDryLayout.
struct TextOptions {
  TextAlign textAlign = TextAlign::start;
  TextDirection textDirection = TextDirection::ltr;
  std::optional<int> maxLines;
  // When set, layoutText keeps to the maximum width even without softWrap.
  std::optional<std::u16string> ellipsis;
  double textScaleFactor = 1.0;
  bool softWrap = true;
  bool operator==(const TextOptions&) const = default;
};

// Holds no render children; its whole box counts as hit, including space beside short lines.
class RenderParagraph final : public RenderBox {
 public:
  RenderParagraph(InlineSpan text, TextOptions options);
  void set(const InlineSpan& text, const TextOptions& options);
  const TextPainter& textPainter() const { return painter_; }
  void paint(PaintingContext& context, Offset offset) override;
  std::size_t maxChildren() const override { return 0; }

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) override;
  bool hitTestSelf(Offset) override { return true; }

 private:
  void layoutText(double minWidth, double maxWidth);
  void applyOptions();
  TextOptions options_;  // the text is the painter's
  TextPainter painter_;
  // Set by performLayout and read by paint, so it is valid for the last layout.
  bool overflowed_ = false;
};

}  // namespace tk
