// Labels on pixels: one line fitted to a fixed box, separators, and how a
// Label reads an absent `enabled`.
#include "kestrel/src/families/labels/label_tessel.h"

#include <gtest/gtest.h>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/text_utils.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

using namespace wire_type;

SceneModel label(int64_t id, const std::string& text, int64_t x, int64_t y, int64_t w, int64_t h,
                 std::optional<bool> enabled = std::nullopt, int64_t style = 0) {
  SceneModel m{kLabel, id, {}};
  rect(m.fields, x, y, w, h);
  if (enabled) m.fields.field(1160).byte(*enabled ? 2 : 1);
  m.fields.field(2945).string(text);
  if (style) m.fields.field(6208).zigzag(style);
  return m;
}

class Labels : public FamilyTest {
 protected:
  // The first and last columns in the box that differ from the ground.
  std::pair<int, int> inkColumns(int x, int y, int w, int h) {
    int first = -1, last = -1;
    for (int cx = x; cx < x + w; ++cx)
      for (int cy = y; cy < y + h; ++cy)
        if (headless().pixel(cx, cy) != 0xFFFFFFFF) {
          if (first < 0) first = cx;
          last = cx;
          break;
        }
    return {first, last};
  }
};

TEST_F(Labels, OneLineFitsItsBoxByScalingUpToFortyPercent) {
  const std::u16string text = u"Scaled to fit";
  const auto records = buildThemeRecords(ThemeInputs::baseline(false), false);  // keeps the record alive
  const auto& theme = *records.get<LabelThemeExtension>();
  const double natural = singleLineTextWidth(text, theme.labelTextStyle);
  const auto narrow = static_cast<int64_t>(natural / 1.2);
  showScene({label(11, "Scaled to fit", 10, 10, narrow, 20), label(12, "Fits", 10, 40, 200, 20),
             label(13, "Two\nlines", 10, 70, 200, 40)});
  EXPECT_TRUE(stateOf<LabelImpl>(11)->usesLineFit());
  EXPECT_FALSE(stateOf<LabelImpl>(13)->usesLineFit());
  // Scaled, the whole line spans the box without padding; a fitting one keeps 4 px.
  const auto [first, last] = inkColumns(10, 10, static_cast<int>(narrow), 20);
  EXPECT_LE(first, 11);
  EXPECT_GE(last, 10 + narrow - 4);
  EXPECT_GE(inkColumns(10, 40, 200, 20).first, 14);
}

TEST_F(Labels, AHostChangeOfTheTextOfOneLineRebuildsTheLineAlone) {
  showScene({label(11, "Before", 10, 10, 200, 20)});
  LabelImpl* l = stateOf<LabelImpl>(11);
  const int64_t before = l->revision();
  const auto ink = inkColumns(10, 10, 200, 20);
  change(kLabel, 11, RecordBytes().field(2945).string("A longer text after"));
  EXPECT_EQ(l->revision(), before + 1);
  EXPECT_GT(inkColumns(10, 10, 200, 20).second, ink.second);
  change(kLabel, 11, RecordBytes().field(2945).string("Two\nlines"));
  EXPECT_FALSE(l->usesLineFit());
}

TEST_F(Labels, SeparatorsAndAbsentEnabled) {
  showScene({label(11, "", 120, 10, 60, 3, std::nullopt, 0x2), label(12, "", 200, 10, 3, 30, std::nullopt, 0x2 | 0x200),
             label(13, "Shown", 10, 40, 100, 20), label(14, "Shown", 10, 70, 100, 20, true),
             label(15, "Shown", 10, 100, 100, 20, false)});
  // A label that never heard `enabled` looks like an enabled one.
  for (int x = 10; x < 110; ++x)
    for (int y = 0; y < 20; ++y) ASSERT_EQ(headless().pixel(x, 40 + y), headless().pixel(x, 70 + y));
  bool dimmer = false;
  for (int x = 10; x < 110 && !dimmer; ++x)
    for (int y = 0; y < 20 && !dimmer; ++y) dimmer = headless().pixel(x, 100 + y) != headless().pixel(x, 70 + y);
  EXPECT_TRUE(dimmer);
  // Separators draw one line along the middle of their box.
  EXPECT_EQ(inkColumns(120, 11, 60, 1), std::make_pair(120, 179));
  EXPECT_EQ(inkColumns(120, 10, 60, 1), std::make_pair(-1, -1));
  EXPECT_EQ(inkColumns(200, 10, 3, 30), std::make_pair(201, 201));
}

// A composite's tiled image shows through its labels unless a label has a
// ground of its own.
TEST_F(Labels, AParentsBackgroundImageShowsThroughALabelWithoutItsOwnGround) {
  constexpr int64_t kTile = 501;
  constexpr tk::Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00A000;
  applyConfigFlags(ConfigFlags::read(testhost::Record().boolean(1125, true).bytes()));  // host colours painted
  sceneImages.emplace_back(kTile, pngImage(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}));
  SceneModel composite{kComposite, 30, {}};
  composite.fields.field(1025).varint(3).ref(31).ref(32);
  composite.fields.field(1153).ref(kTile);
  rect(composite.fields, 10, 10, 200, 60);
  auto grounded = [](int64_t id, int64_t y, bool own) {
    SceneModel m{kLabel, id, {}, false};
    m.fields.field(1152).byte(1).bytes({0x00, 0xa0, 0x00, 0xff});
    rect(m.fields, 0, y, 100, 20);
    if (own) m.fields.field(1163).byte(1);
    m.fields.field(2945).string("A");
    return m;
  };
  showScene({composite, grounded(31, 0, false), grounded(32, 30, true)});
  EXPECT_EQ(headless().pixel(100, 15), kRed);
  EXPECT_EQ(headless().pixel(101, 15), kBlue);
  EXPECT_EQ(headless().pixel(100, 45), kGreen);
  EXPECT_EQ(headless().pixel(101, 45), kGreen);
}

}  // namespace
}  // namespace kestrel::testing
