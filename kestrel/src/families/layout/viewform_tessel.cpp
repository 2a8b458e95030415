/*
 * Paints a form's border, highlight ring and separator from values that the host has computed.
 * paintOverGround blends two theme colours over the ground and hands them with the model's values
 * to a painter set over the ground widget. The ring is drawn only inside a visible border, while
 * the separator is drawn with or without one.
 */
#include "kestrel/src/families/layout/viewform_tessel.h"

#include <algorithm>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/path.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

void ViewFormPainter::paint(tk::Canvas& canvas, tk::Size size) {
  const double w = size.width, h = size.height;
  const double b = borderVisible_ ? 1 : 0;
  const double highlight = static_cast<double>(highlight_);
  const tk::Paint line = tk::Paint::fill(lineColor_);
  if (borderVisible_) {
    canvas.drawRect(tk::Rect::fromLTRB(0, 0, w, 1), line);
    canvas.drawRect(tk::Rect::fromLTRB(0, h - 1, w, h), line);
    canvas.drawRect(tk::Rect::fromLTRB(0, 0, 1, h), line);
    canvas.drawRect(tk::Rect::fromLTRB(w - 1, 0, w, h), line);
    if (highlight_ > 0) {
      // A ring wider than half the form fills it rather than turning inside out.
      const double left = std::min(highlight + 1, w / 2), top = std::min(highlight + 1, h / 2);
      const double right = std::max(w - 1 - highlight, left), bottom = std::max(h - 1 - highlight, top);
      tk::Path ring;
      // Even-odd filling makes the second rectangle a hole in the first, so one path paints the
      // ring without covering the ground.
      ring.setFillType(tk::PathFillType::evenOdd);
      ring.addRect(tk::Rect::fromLTRB(1, 1, w - 1, h - 1));
      ring.addRect(tk::Rect::fromLTRB(left, top, right, bottom));
      canvas.drawPath(ring, tk::Paint::fill(highlightColor_));
    }
  }
  if (separator_ >= 0) {
    const double y = static_cast<double>(separator_);
    // Kept inside border and ring: at a width of 200 with a border and a highlight of 2 it runs
    // from 3 to 197, the ring's inner edges.
    canvas.drawRect(tk::Rect::fromLTRB(b + highlight, y, w - 2 * b - highlight + 1, y + 1), line);
  }
}

bool ViewFormPainter::shouldRepaint(const tk::CustomPainter& oldPainter) const {
  const auto& old = static_cast<const ViewFormPainter&>(oldPainter);
  return old.borderVisible_ != borderVisible_ || old.highlight_ != highlight_ || old.separator_ != separator_ ||
         old.lineColor_ != lineColor_ || old.highlightColor_ != highlightColor_;
}

tk::WidgetPtr ViewFormImpl::paintOverGround(tk::WidgetPtr ground, std::optional<tk::Color> groundColor) {
  const VViewForm& model = state();
  const auto& theme = themeRecordOf<CompositeThemeExtension>(context());
  const tk::Color background = groundColor.value_or(tk::colors::transparent);
  // Absent values mean no border, no ring and, through -1, no separator.
  auto painter = std::make_shared<ViewFormPainter>(
      model.borderVisible.value_or(false), model.highlight.value_or(0), model.separator.value_or(-1),
      theme_record::over(theme.borderColor, background), theme_record::over(theme.focusColor, background));
  return tk::make<tk::CustomPaint>(nullptr, std::move(ground), std::move(painter));
}

}  // namespace kestrel
