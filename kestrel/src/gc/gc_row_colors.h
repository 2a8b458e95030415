// The colours of owner-drawn rows as their GCs see them. A table's row-fill
// tracker learns, from what the host paints into all its rows, which fill
// is the rows' own background (the most painted one) and which one marks
// the row under the pointer (a colour that took the place of the own fill);
// those then show as the theme's row and hover colours. A row's text ground
// record tells its GC what lies behind the drawing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"

namespace kestrel {

// What an owner-drawn row tells its GC about the ground under its drawing.
struct RowTextGround {
  // The application paints its own colours: keep them where they are legible.
  bool appPaintsColors = false;
  // The colour SWT gives the row (the host's selection or background).
  tk::Color hostGround = 0xFFFFFFFF;
  // The colour shown behind the row's drawing.
  tk::Color rowColor = 0xFFFFFFFF;
  double rowHeight = 0;
  double minContrast = 4.5;
  // The row overlay's laid-out width; none before layout.
  std::optional<double> overlayWidth;
};

// The row fills of one table's owner-drawn rows; tells its listeners when
// another colour became the rows' own fill.
class OwnerDrawnRowFill : public tk::ChangeNotifier {
 public:
  static constexpr std::size_t kKnownColors = 256;

  explicit OwnerDrawnRowFill(tk::Color rowColor = 0xFFFFFFFF, std::optional<tk::Color> hoverColor = std::nullopt)
      : rowColor_(rowColor), hoverColor_(hoverColor) {}

  // The colour a fill of the row shows: the theme's row colour for the rows'
  // own fill, the hover colour for the highlight, else the colour itself.
  tk::Color resolve(std::int64_t rowId, tk::Color color, const tk::Rect& rect, bool selected);
  // The colours the row painted in its current painting, forgotten.
  std::set<tk::Color> painted(std::int64_t rowId);

  tk::Color rowColor() const { return rowColor_; }
  std::optional<tk::Color> hoverColor() const { return hoverColor_; }
  std::optional<tk::Color> dominant() const { return dominant_; }
  std::optional<tk::Color> highlight() const { return highlight_; }

 private:
  bool replacesOwnFill(std::int64_t rowId, tk::Color argb, double area) const;
  void choose();

  tk::Color rowColor_;
  std::optional<tk::Color> hoverColor_;
  std::map<std::int64_t, std::map<tk::Color, double>> areas_;
  std::map<std::int64_t, std::set<tk::Color>> paintedColors_;
  // Summed areas over all rows, in the order the colours came.
  std::vector<std::pair<tk::Color, double>> totals_;
  std::optional<tk::Color> dominant_;
  std::optional<tk::Color> highlight_;
};

}  // namespace kestrel
