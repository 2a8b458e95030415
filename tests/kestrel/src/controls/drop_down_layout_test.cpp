// Drop-down placement: below the anchor when the child fits there, else
// above when it fits there or there is more room there, kept inside the
// overlay; with height clamping no taller than the larger room.
#include "kestrel/src/controls/drop_down_layout.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Checks placement on two levels: a table run through the layout delegate's arithmetic alone, and
// a render box laying out a real child. For each entry the test asks the delegate for constraints,
// cuts the wished size to them and hands the result back for the position, so a clamped height
// also decides where the child lands. A separate test covers when a changed delegate asks for a
// new layout.
struct Placement {
  const char* what;
  tk::Size overlay;
  tk::Rect anchor;
  bool clamp;
  tk::Size child;  // what the child would like
  tk::Offset at;
  double height;  // what it gets
};

// With the anchor at 500 to 524 in a 600 px overlay, 76 px remain below: a 60 px child goes to
// 524, a 150 px one to 500 - 150 = 350. An unclamped 400 px child fits on neither side of the
// anchor at 280 to 300; it would start at 300 and is pushed up to 600 - 400 = 200.
const Placement kPlacements[] = {
    {"no room below, more above: above",
     {800, 600},
     tk::Rect::fromLTRB(100, 500, 300, 524),
     false,
     {200, 150},
     {100, 350},
     150},
    {"fits below", {800, 600}, tk::Rect::fromLTRB(100, 500, 300, 524), false, {200, 60}, {100, 524}, 60},
    {"pushed left to stay inside", {800, 600}, tk::Rect::fromLTRB(700, 10, 790, 30), false, {200, 60}, {600, 30}, 60},
    {"wider than the overlay: at its left edge",
     {150, 600},
     tk::Rect::fromLTRB(40, 10, 120, 30),
     false,
     {200, 60},
     {0, 30},
     60},
    {"clamped to the larger room, then fits below",
     {800, 600},
     tk::Rect::fromLTRB(10, 280, 110, 300),
     true,
     {100, 400},
     {10, 300},
     300},
    {"fits nowhere, more room below: pushed up inside",
     {800, 600},
     tk::Rect::fromLTRB(10, 280, 110, 300),
     false,
     {100, 400},
     {10, 200},
     400},
    {"no fit below, fits above with less room there",
     {800, 600},
     tk::Rect::fromLTRB(10, 400, 110, 420),
     false,
     {100, 190},
     {10, 210},
     190},
    {"anchor past the overlay's bottom: no taller than the overlay",
     {800, 600},
     tk::Rect::fromLTRB(10, 620, 110, 640),
     true,
     {100, 700},
     {10, 0},
     600},
};

TEST(DropDownLayoutTest, PlacesTheChildNextToTheAnchor) {
  for (const Placement& p : kPlacements) {
    const DropDownLayout layout(p.anchor, p.clamp, nullptr);
    const tk::BoxConstraints c = layout.getConstraintsForChild(tk::BoxConstraints::loose(p.overlay));
    EXPECT_EQ(c.minWidth, 0) << p.what;
    EXPECT_EQ(c.minHeight, 0) << p.what;
    const tk::Size child = c.constrain(p.child);
    EXPECT_EQ(child.height, p.height) << p.what;
    EXPECT_EQ(layout.getPositionForChild(p.overlay, child), p.at) << p.what;
  }
}

TEST(DropDownLayoutTest, RelaysOutOnlyForAnotherAnchorOrFlag) {
  const tk::Rect anchor = tk::Rect::fromLTRB(1, 2, 3, 4);
  const DropDownLayout layout(anchor, true, nullptr);
  // The new delegate is asked about the old one; equal values in a separate object are no change.
  EXPECT_FALSE(DropDownLayout(anchor, true, nullptr).shouldRelayout(layout));
  EXPECT_TRUE(DropDownLayout(anchor, false, nullptr).shouldRelayout(layout));
  EXPECT_TRUE(DropDownLayout(tk::Rect::fromLTRB(1, 2, 3, 5), true, nullptr).shouldRelayout(layout));
}

// The box fills the overlay and places a real child by the rule.
TEST(DropDownLayoutTest, TheBoxFillsTheOverlayAndPlacesItsChild) {
  RenderDropDownLayout box(tk::Rect::fromLTRB(100, 500, 300, 524), true);
  tk::RenderConstrainedBox child(tk::BoxConstraints::tightFor(200, 700));
  box.setChildren(tk::RenderChildren{&child});
  box.layout(tk::BoxConstraints::loose({800, 600}), true);
  EXPECT_EQ(box.size(), (tk::Size{800, 600}));
  // The 500 px above beat the 76 below, so the 700 px child is cut to 500 and starts at 0.
  EXPECT_EQ(child.size(), (tk::Size{200, 500}));
  EXPECT_EQ(child.offset(), (tk::Offset{100, 0}));
  box.set(tk::Rect::fromLTRB(100, 10, 300, 34), true);
  // The constraints stay the same, so the new result comes from the anchor: 600 - 34 = 566 px
  // below it.
  box.layout(tk::BoxConstraints::loose({800, 600}), true);
  EXPECT_EQ(child.size(), (tk::Size{200, 566}));
  EXPECT_EQ(child.offset(), (tk::Offset{100, 34}));
  // child is declared after box and destroyed first, so the box must let go of it here.
  box.setChildren({});
}

}  // namespace
}  // namespace kestrel
