// The geometry of a CTabFolder's drawn strip, told to the host as one line
// of text on "CTabFolder/stripLaidOut" (7):
//
//   x1,w1,x2,w2,…;cx1,cy1,cw1,ch1,…;sx,sw;f1,f2,…;folderWidth;seq
//
// each tab's left and width, its close button's rectangle (0,0,0,0 without
// one), the shown strip's left and width (empty without tabs), a 1 per
// tab whose label is shortened, the folder's width and the host's
// stripLayoutSeq. Every number is in the folder box's pixels, rounded half
// away from zero, widths from the real differences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/rendering/render_object.h"

namespace kestrel {

class RenderTabMarkerScope;

// One tab of the strip as laid out.
struct DrawnTab {
  const tk::RenderBox* box = nullptr;
  const tk::RenderBox* closeMarker = nullptr;  // the "ctabCloseButton" box, or null
  bool shortened = false;                      // holds a "ctabShortenedLabel" box
};

// The tab's box searched for its two markers (a TabMarkerScope answers
// from the markers registered with it).
DrawnTab markedIn(const tk::RenderBox& tab);
DrawnTab markedIn(const RenderTabMarkerScope& tab);
// The box's rectangle in the folder box's coordinates.
tk::Rect rectIn(const tk::RenderBox& folder, const tk::RenderBox& box);
// The compressed row or scrolling viewport that holds the tab, or null.
const tk::RenderBox* shownStrip(const tk::RenderBox& tab);

// What a report is made of, in the folder box's coordinates: equal
// geometries make equal reports.
struct StripGeometry {
  struct Tab {
    tk::Rect box;
    std::optional<tk::Rect> close;
    bool shortened = false;
    bool operator==(const Tab&) const = default;
  };
  std::vector<Tab> tabs;
  std::optional<tk::Rect> strip;
  double folderWidth = 0;
  bool operator==(const StripGeometry&) const = default;
};
// None when a rectangle involved is not finite.
std::optional<StripGeometry> stripGeometry(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs);
std::string stripReportText(const StripGeometry& geometry, std::int64_t seq);
// The two in one.
std::optional<std::string> stripReport(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs,
                                       std::int64_t seq);

}  // namespace kestrel
