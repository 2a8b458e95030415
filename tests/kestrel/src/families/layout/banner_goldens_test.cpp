// CBanner and ViewForm decorations and a SashForm with its sash, in every
// look. The default themes draw composite borders transparent (the lines
// are not seen, as the first test shows), so the goldens draw them in the
// scheme's outline colour, as a theme with visible borders would.
// Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 build/release/tests/kestrel/src/families/layout/layout_test
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/layout/cbanner_tessel.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

RecordBytes& color(RecordBytes& r, int64_t tag, uint32_t argb) {
  // Stored blue first.
  return r.field(tag).byte(1).bytes({static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                                     static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)});
}

RecordBytes& ints(RecordBytes& r, int64_t tag, const std::vector<int64_t>& values) {
  r.field(tag).varint(values.size() + 1);
  for (const int64_t v : values) r.zigzag(v);
  return r;
}

// A curve from the top at x0 down to the bottom of a banner 60 high.
std::vector<int64_t> curveFrom(int64_t x0) {
  std::vector<int64_t> out;
  const int64_t shape[] = {0, 0, 8, 2, 14, 8, 18, 18, 22, 30, 26, 42, 30, 52, 36, 58, 44, 59};
  for (size_t i = 0; i < std::size(shape); i += 2) out.insert(out.end(), {x0 + shape[i], shape[i + 1]});
  return out;
}

SceneModel banner(int64_t id, int64_t x, int64_t y, int64_t w, tk::Color ground, int64_t x0) {
  SceneModel m{type::kCBanner, id, {}};
  color(m.fields, 1152, ground);
  rect(m.fields, x, y, w, 60);
  m.fields.field(6272).zigzag(59);
  ints(m.fields, 6273, curveFrom(x0));
  return m;
}

SceneModel pane(int64_t id, int64_t x, int64_t y, int64_t w, int64_t h, tk::Color ground) {
  SceneModel m{type::kComposite, id, {}, false};
  color(m.fields, 1152, ground);
  rect(m.fields, x, y, w, h);
  return m;
}

TEST_F(FamilyTest, UnderTheDefaultThemeACBannersLinesAreNotSeen) {
  constexpr tk::Color kGround = 0xFFF2F2F2;
  showScene({banner(30, 10, 10, 300, kGround, 150)});
  for (const tk::Offset at : {tk::Offset{10, 69}, {100, 69}, {160, 10}, {186, 69}, {220, 40}})
    EXPECT_EQ(headless().pixel(static_cast<int>(at.dx), static_cast<int>(at.dy)), kGround) << at.dx << "," << at.dy;
}

class LayoutLooks : public FamilyLookTest {
 protected:
  void SetUp() override {
    FamilyLookTest::SetUp();
    sceneAround = [look = look()](tk::WidgetPtr scene) {
      ThemeData theme = sceneThemeWithScheme(look);
      const auto* composites = theme.extensions.get<CompositeThemeExtension>();
      CompositeThemeExtension::Changes changes;
      changes.borderColor = theme.scheme.outline();
      theme.extensions.put(composites->copyWith(changes));
      return tk::make<Theme>(theme, std::move(scene));
    };
  }
  tk::Color ground() const { return look().dark ? 0xFF2B2D30 : 0xFFF2F2F2; }
  tk::Color inner() const { return look().dark ? 0xFF1E1F22 : 0xFFFFFFFF; }
};

// The first banner's curve starts at 150 and fades in from 0; the second,
// placed 250 to the left so that its curve at 500 is in sight, fades in
// from 299 (49 in the view).
TEST_P(LayoutLooks, CBannerCurvesAndBottomLines) {
  showScene({banner(30, 10, 10, 300, ground(), 150), banner(31, -250, 100, 570, ground(), 500)});
  expectLookGolden("cbanner_curves");
}

// A border with a highlight ring of 3 inside it, and a separator above a
// child that lies over the ground's decorations.
TEST_P(LayoutLooks, ViewFormBorderHighlightAndSeparator) {
  SceneModel form{type::kViewForm, 40, {}};
  form.fields.field(1025).varint(2).ref(41);
  color(form.fields, 1152, ground());
  rect(form.fields, 10, 10, 300, 180);
  form.fields.boolean(6336, true).field(6337).zigzag(3).field(6338).zigzag(40);
  showScene({form, pane(41, 5, 41, 290, 134, inner())});
  expectLookGolden("viewform_decorations");
}

TEST_P(LayoutLooks, SashFormOfTwoPanesWithItsSash) {
  SceneModel form{type::kSashForm, 50, {}};
  form.fields.field(1025).varint(4).ref(51).ref(52).ref(53);
  color(form.fields, 1152, ground());
  rect(form.fields, 10, 10, 300, 180);
  SceneModel sash{type::kSash, 52, {}, false};
  rect(sash.fields, 145, 0, 6, 180);
  const bool dark = look().dark;
  showScene({form, pane(51, 0, 0, 145, 180, dark ? 0xFF1F2B3A : 0xFFDCE8F7), sash,
             pane(53, 151, 0, 149, 180, dark ? 0xFF22301F : 0xFFE3F1E0)});
  expectLookGolden("sashform_panes");
}

KESTREL_IN_EVERY_LOOK(LayoutLooks);

}  // namespace
}  // namespace kestrel::testing
