// CLabels on pixels: the tiled background image, and the chip a clickable
// CLabel becomes inside a tool-bar area.
#include "kestrel/src/families/labels/clabel_tessel.h"

#include <gtest/gtest.h>

#include "kestrel/src/controls/toolbar_area_marker.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

using namespace wire_type;

// Colours are packed as alpha, red, green, blue, whereas the bytes given to pngImage below run
// red, green, blue, alpha.
constexpr tk::Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
constexpr int64_t kTile = 501, kIcon = 502;

// An optional left empty writes no field at all, so a case can tell an absent image or margin from
// a zero one.
struct CLabelFields {
  std::optional<int64_t> backgroundImage;
  std::optional<int64_t> image;
  std::optional<int64_t> leftMargin;
  std::string text = "Run";
  bool hand = false;
  int64_t x = 10, y = 10, w = 100, h = 30;
};

SceneModel clabel(int64_t id, const CLabelFields& f) {
  SceneModel m{kCLabel, id, {}};
  if (f.backgroundImage) m.fields.field(449).ref(*f.backgroundImage);
  if (f.image) m.fields.field(454).ref(*f.image);
  if (f.leftMargin) m.fields.field(455).zigzag(*f.leftMargin);
  m.fields.field(457).string(f.text);
  rect(m.fields, f.x, f.y, f.w, f.h);
  if (f.hand) {
    RecordBytes cursor;
    // The cursor is a record of its own, closed by endNested; its bytes must follow directly on
    // the 1 that opens field 1155.
    cursor.field(1408).zigzag(21).endNested();
    m.fields.field(1155).byte(1);
    m.fields.out.insert(m.fields.out.end(), cursor.out.begin(), cursor.out.end());
  }
  return m;
}

class CLabels : public FamilyTest {
 protected:
  void SetUp() override {
    // Two pixels, red then blue; an opaque green 16 x 16 icon.
    sceneImages.emplace_back(kTile, pngImage(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}));
    std::vector<uint8_t> green;
    for (int i = 0; i < 16 * 16; ++i) green.insert(green.end(), {0, 160, 0, 255});
    sceneImages.emplace_back(kIcon, pngImage(16, 16, green));
  }
  // The reference points into records_, a member, so it outlives this call. A second call assigns
  // records_ anew, so don't hold on to an earlier reference across it.
  const ToolItemThemeExtension& toolItem() {
    records_ = buildThemeRecords(ThemeInputs::baseline(false), false);
    return *records_.get<ToolItemThemeExtension>();
  }
  tk::ThemeExtensions records_;
};

TEST_F(CLabels, ABackgroundImageTilesFromTheTopLeft) {
  showScene({clabel(11, {.backgroundImage = kTile, .text = ""})});
  for (int x = 10; x < 20; ++x) EXPECT_EQ(headless().pixel(x, 25), (x - 10) % 2 == 0 ? kRed : kBlue) << x;
  // The last pixel of the label: column 109 is 99 past the left edge, an odd offset, hence blue.
  // Column 110 is the first one outside, where a tile running on would be red.
  EXPECT_EQ(headless().pixel(109, 39), kBlue);
  EXPECT_NE(headless().pixel(110, 25), kRed);
}

TEST_F(CLabels, AClickableCLabelInAToolbarAreaIsAChipThatLightsUnderThePointer) {
  sceneAround = [](tk::WidgetPtr scene) {
    return tk::make<ToolbarAreaMarker>(std::nullopt, nullptr, std::move(scene));
  };
  showScene({clabel(11, {.image = kIcon, .leftMargin = 10, .hand = true}), clabel(12, {.image = kIcon, .y = 50}),
             clabel(13, {.text = "", .hand = true, .y = 90})});
  const ToolItemThemeExtension& theme = toolItem();
  EXPECT_TRUE(stateOf<CLabelImpl>(11)->isChipMode());
  EXPECT_FALSE(stateOf<CLabelImpl>(12)->isChipMode());  // no hand cursor
  EXPECT_FALSE(stateOf<CLabelImpl>(13)->isChipMode());  // no image
  // The chip is centred in its area: its left margin shows its fill.
  int left = 10;
  while (left < 60 && headless().pixel(left, 25) == 0xFFFFFFFFu) ++left;
  ASSERT_GT(left, 20);
  // Four pixels in lies within the left margin of 10, so this samples the fill; left + 12 is past
  // the margin and meets the 16 px icon.
  const tk::Offset fill{left + 4.0, 25};
  // Read before the pointer arrives, since the same pixel is compared again once the chip is
  // hovered.
  const tk::Color resting = headless().pixel(left + 4, 25);
  EXPECT_NE(headless().pixel(left + 12, 25), resting);     // the icon after the margin
  EXPECT_EQ(headless().pixel(left + 4, 52), 0xFFFFFFFFu);  // a plain CLabel has no fill
  pointer(tk::PointerEventType::hover, fill);
  EXPECT_TRUE(stateOf<CLabelImpl>(11)->hovered());
  EXPECT_NE(headless().pixel(left + 4, 25), resting);
  EXPECT_NE(theme.hoverColor, theme.segmentTrackColor);
}

}  // namespace
}  // namespace kestrel::testing
