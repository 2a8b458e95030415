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

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/rendering/stack.h"

namespace kestrel {

class RenderTabMarkerScope;

// One tab of the strip as laid out.
struct DrawnTab {
  const tk::RenderBox* box = nullptr;
  const tk::RenderBox* closeMarker = nullptr;  // the "ctabCloseButton" box, or null
  bool shortened = false;                      // holds a "ctabShortenedLabel" box
  bool operator==(const DrawnTab&) const = default;
};

// A row of tabs that counts its layouts that moved a tab in it or changed a
// tab's size: while the count stands, every tab's place in the row and size
// are what they were, so that a report reuses what it measured.
class CountedTabRow {
 public:
  std::uint64_t layouts() const { return layouts_; }
  tk::Lifetime::Watch watch() const { return life_.watch(); }

 protected:
  void countLayout() { ++layouts_; }

 private:
  std::uint64_t layouts_ = 0;
  tk::Lifetime life_;
};

// The plain row of a scrolling strip's tabs, counting every layout (after
// a scroll, which moves the row alone, the count stands).
class RenderTabRow final : public tk::RenderFlex, public CountedTabRow {
 public:
  using RenderFlex::RenderFlex;
  // Laid out with only marker scopes, which hit only inside their boxes,
  // the search skips asking each child so.
  bool hitTestChildren(tk::HitTestResult& result, tk::Offset position) override;

 protected:
  void performLayout() override;

 private:
  bool scopesOnly_ = false;  // as of the last layout; a changed child list lays out again
};

// The tab's box searched for its two markers (a TabMarkerScope answers
// from the markers registered with it).
DrawnTab markedIn(const tk::RenderBox& tab);
DrawnTab markedIn(const RenderTabMarkerScope& tab);
// The box's rectangle in the folder box's coordinates.
tk::Rect rectIn(const tk::RenderBox& folder, const tk::RenderBox& box);
// The compressed row or scrolling viewport that holds the tab, or null.
const tk::RenderBox* shownStrip(const tk::RenderBox& tab);

// The report, none when a rectangle involved is not finite.
std::optional<std::string> stripReport(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs,
                                       std::int64_t seq);

// Makes reports one after another, keeping what the last was made of: a
// report asked for again with no box moved rewrites nothing, and one after
// a scroll, which moves every tab, is written in one pass over the kept
// steps, the rectangles themselves summed only when next compared. Its
// text is stripReport's for the same boxes.
class StripReporter {
 public:
  enum class Outcome { notFinite, unchanged, written };
  static constexpr std::size_t kWidthChars = 8;
  // `unchanged` when the rectangles, the folder's width and the sequence
  // are those of the last text, or the text written anew is the last one;
  // after `notFinite` the next call writes.
  Outcome update(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs, std::int64_t seq);
  // The last text written; valid until the next update.
  std::string_view text() const { return {text_.get(), size_}; }

 private:
  struct Tab {
    tk::Rect box;
    tk::Rect close;  // meaningful with hasClose
    bool hasClose = false;
    bool shortened = false;
    // The real width last written from, and its rounded digits: most stay
    // the same, and the same real width rounds the same.
    double span = NAN;
    char widthText[kWidthChars] = {};
    std::uint8_t widthLength = 0;
  };
  // A tab's place in its row and its size, as the last full measure read them.
  struct Shift {
    double x = 0, y = 0, width = 0, height = 0;
  };
  // The row's offset from the global origin and the global origin's from
  // the folder's: a tab's rectangle is its step added to them.
  struct RowPlace {
    double rowX = 0, rowY = 0, folderX = 0, folderY = 0;
    bool operator==(const RowPlace&) const = default;
  };
  bool measure(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs, std::int64_t seq);
  bool sameRow(const std::vector<DrawnTab>& tabs) const;
  // Every tab's rectangle written into tabs_ from its step and place_.
  void placeBoxes();
  void write();
  template <typename Boxes>
  char* writeTabs(char* at, const Boxes& boxes, bool& closes, bool& shortened);

  std::vector<Tab> tabs_;
  // Kept from the last full measure when every tab was a plain shift in
  // one counted row and none had a close mark (those may move alone).
  std::vector<DrawnTab> drawn_;
  std::vector<Shift> shifts_;
  const CountedTabRow* row_ = nullptr;
  const tk::RenderObject* rowBox_ = nullptr;  // row_ as the render object it is
  tk::Lifetime::Watch rowAlive_;
  std::uint64_t rowLayouts_ = 0;
  // The place tabs_' rectangles are at (with row_), and the largest size
  // of a kept step, which bounds the sums.
  RowPlace place_;
  double stepBound_ = 0;
  // A scroll moved the row: tabs_' rectangles are not written, but found
  // from the kept steps and place_.
  bool boxesPlaced_ = false;
  std::optional<tk::Rect> strip_;
  double folderWidth_ = 0;
  std::int64_t seq_ = 0;
  bool current_ = false;  // tabs_ and the rest are what text_ was written from
  std::unique_ptr<char[]> text_;
  std::size_t size_ = 0, room_ = 0;
  // The text before, its buffer swapped with text_'s to be compared without a copy.
  std::unique_ptr<char[]> prior_;
  std::size_t priorSize_ = 0, priorRoom_ = 0;
  // A field of one tab's zeros repeated for n tabs, comma-separated, made
  // again only when n changes.
  struct ZeroField {
    explicit ZeroField(std::string_view oneTab) : one(oneTab) {}
    std::string_view one;
    std::string text;
    std::size_t tabs = 0;
    const std::string& of(std::size_t n);
  };
  // The closes field when no tab has a close mark.
  ZeroField noCloses_{"0,0,0,0"};
  // The flags field when no label is shortened.
  ZeroField unshortened_{"0"};
};

}  // namespace kestrel
