// Pill tabs: the decoration by state and the inset in a cut strip as tables,
// the switch under the host configuration, and the glow, the pill tab and
// the close icon headless on pixels under synthetic pointer input on the
// loop's fake clock. Regenerate the goldens with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R pill_tab_test
#include "kestrel/src/theme/settings/pill_tab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/dialogs/keyed_taps.h"
#include "toolkit/painting/image.h"

namespace kestrel::testing {
namespace {

// P and S are read from kScheme while the globals of this file initialise, in order of
// declaration, so kScheme has to stay above them.
const ColorScheme kScheme = ColorScheme::baselineLight();
const tk::Color P = kScheme.primary(), S = kScheme.onSurface();
tk::Color at(tk::Color c, double opacity) { return tk::colorWithOpacity(c, opacity); }

TEST(PillTabDecoration, FillAndBorderByState) {
  const tk::Color fill = 0xFF3366CCu;
  // One opaque pixel is enough here, since the table only asks whether the decoration carries an
  // image.
  const tk::DecorationImage image{tk::Image::fromRgba(1, 1, std::vector<uint8_t>{1, 2, 3, 255})};
  struct Case {
    const char* name;
    bool hovered, selected, accented, enabled;
    std::optional<tk::Color> selectionFill;
    tk::Color wantFill, wantBorder;
    bool wantImage;
  };
  // The rows fix the precedence. Disabled beats selected and hovered, and drops the image; its
  // colours keep their channels at opacity 0, which counts because whole colours are compared.
  // Selected beats hovered, and a selection fill shows only on a selected tab: the "hovered" row
  // passes one and still gets the plain hover colour. Hovering strengthens a selected ground, 0.16
  // to 0.26 accented and 0.08 to 0.14 plain, but leaves the border alone.
  const std::vector<Case> cases{
      {"disabled selected with a fill", false, true, true, false, fill, at(fill, 0), at(P, 0), false},
      {"disabled hovered", true, false, false, false, std::nullopt, at(P, 0), at(P, 0), false},
      {"selected fill", false, true, true, true, fill, fill, at(P, 0.45), true},
      {"selected fill hovered, plain", true, true, false, true, fill, theme_record::over(at(S, 0.1), fill), at(S, 0.22),
       true},
      {"selected accented", false, true, true, true, std::nullopt, at(P, 0.16), at(P, 0.45), true},
      {"selected accented hovered", true, true, true, true, std::nullopt, at(P, 0.26), at(P, 0.45), true},
      {"selected plain", false, true, false, true, std::nullopt, at(S, 0.08), at(S, 0.22), true},
      {"selected plain hovered", true, true, false, true, std::nullopt, at(S, 0.14), at(S, 0.22), true},
      {"hovered", true, false, true, true, fill, at(S, 0.09), tk::colors::transparent, false},
      {"rest", false, false, true, true, std::nullopt, tk::colors::transparent, tk::colors::transparent, false},
  };
  for (const auto& c : cases) {
    const tk::BoxDecoration d =
        pillTabDecoration(kScheme, c.hovered, c.selected, c.accented, c.enabled, c.selectionFill, image);
    EXPECT_EQ(d.color, c.wantFill) << c.name;
    EXPECT_EQ(d.border, tk::Border::all(c.wantBorder, 1)) << c.name;
    EXPECT_EQ(d.borderRadius, tk::BorderRadius::circular(6)) << c.name;
    EXPECT_EQ(d.shape, tk::BoxShape::rectangle) << c.name;
    EXPECT_EQ(d.image.has_value(), c.wantImage) << c.name;
  }
}

TEST(PillTabInsetInCutStrip, GivesUpHalfTheCutDownToOne) {
  // The vertical inset is 4 less half the cut, rounded down and never below 1: a cut of 3 gives
  // 2.5 and so 2, a cut of 11 would go negative and stays at 1. The horizontal inset is 1
  // throughout.
  const std::vector<std::pair<double, double>> cases{{0, 4}, {1, 3}, {2, 3}, {3, 2}, {4, 2}, {6, 1}, {11, 1}};
  for (const auto& [cut, vertical] : cases)
    EXPECT_EQ(pillTabInsetInCutStrip(cut), (tk::EdgeInsets{1, vertical, 1, vertical})) << cut;
}

// Fixture for the tests that read pixels or the switch. Expected values come from overWhite and
// are compared with the red channel that red reads back, so those tests need a white ground under
// the pill.
class PillTabs : public FamilyTest {
 protected:
  // pillTabs() takes no argument and reads the flags applied last, so default flags are put back
  // here; otherwise the switch test would decide the outcome of tests that run after it.
  ~PillTabs() override { applyConfigFlags(std::make_shared<ConfigFlags>()); }

  // Puts the content at the top left of the view under a theme and runs a frame, so pixels can be
  // read right after the call. The pixel tests compute their colours from kScheme, so the scheme
  // installed for the default look has to agree with it.
  void show(tk::WidgetPtr content, const SceneLook& look = {}) {
    ThemeData theme = sceneTheme(look);
    // The scheme the pills read, for the baseline records too.
    if (!look.shipped) theme.scheme = ThemeInputs::baseline(look.dark).scheme;
    view_->setContent(tk::make<Theme>(
        theme, tk::make<tk::ColoredBox>(sceneGround(look, theme),
                                        tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(content)))));
    pump();
  }
  void hover(tk::Offset point) { pointer(tk::PointerEventType::hover, point); }
  int red(int x, int y) { return int(tk::colorRed(headless().pixel(x, y))); }
  // The red channel of white under the colour at the opacity.
  static int overWhite(tk::Color c, double opacity) {
    // Plain source-over blending on a ground of 255. A red of 55 at 0.45 gives 255 - 0.45 * 200 =
    // 165; opacity 0 gives 255 and opacity 1 the colour's own red.
    return int(std::lround(255 - opacity * (255 - double(tk::colorRed(c)))));
  }
};

tk::KeyPtr keyed(const std::string& name) { return tk::make<tk::ValueKey<std::string>>(name); }

// Only left and top are padded, so the child starts exactly at (left, top) and the probes can be
// worked out from the arguments: placed(10, 10, 300, 24) covers x 10 to 310 and y 10 to 34.
tk::WidgetPtr placed(double left, double top, double width, double height, tk::WidgetPtr child) {
  return tk::make<tk::Padding>(tk::EdgeInsets{left, top, 0, 0}, tk::make<tk::SizedBox>(width, height, child));
}

TEST_F(PillTabs, SwitchFollowsTheHostConfiguration) {
  // The flag is a negative with three states: only an explicit true turns pill tabs off, and an
  // absent one leaves them on.
  const std::vector<std::pair<std::optional<bool>, bool>> cases{{true, false}, {false, true}, {std::nullopt, true}};
  for (const auto& [disabled, want] : cases) {
    auto flags = std::make_shared<ConfigFlags>();
    flags->disable_pill_tabs = disabled;
    applyConfigFlags(flags);
    EXPECT_EQ(pillTabs(), want) << (disabled ? (*disabled ? "true" : "false") : "absent");
  }
}

TEST_F(PillTabs, GlowFollowsThePointerReachesFarAndFadesOutInPlace) {
  // The test keeps the notifier that the glow was given, so moving or clearing the point needs no
  // second call of show.
  const auto position = std::make_shared<GlobalPointNotifier>(std::nullopt);
  show(placed(10, 10, 300, 24, tk::make<PillGlow>(position)));
  EXPECT_EQ(red(40, 22), 255) << "no glow before the pointer comes";

  position->setValue(tk::Offset{40, 22});
  // The step of 0 ms runs the frame in which the fade begins; the 160 ms after it are then the
  // whole fade.
  advanceMs(0);
  advanceMs(160);
  EXPECT_NEAR(red(40, 22), overWhite(P, 0.45), 3) << "brightest at the pointer";
  // The reach is 2.6 * 24 = 62.4 px. With the pointer at x 40 the probes at 90 and 110 lie 50 and
  // 70 px away, one on either side of that edge.
  EXPECT_LT(red(90, 22), 252) << "50 px away, inside 2.6 x 24";
  EXPECT_EQ(red(110, 22), 255) << "70 px away, past the reach";

  position->setValue(tk::Offset{14, 14});
  // A pump without advancing the clock: the glow has to be at its new place in this frame, not
  // travel there.
  pump();
  EXPECT_LT(red(16, 16), 200) << "follows at once";
  EXPECT_EQ(red(10, 10), 255) << "clipped to the rounded outline";

  // Taken before the point is cleared, as the later reading is judged against the full glow at the
  // same pixel.
  const int full = red(16, 16);
  position->setValue(std::nullopt);
  advanceMs(0);
  // Half of the 160 ms. The bounds only ask for a value between full glow and bare ground, so the
  // shape of the fade stays open; the next 100 ms bring the total to 180, past the end.
  advanceMs(80);
  const int half = red(16, 16);
  EXPECT_GT(half, full + 10) << "fading where it was";
  EXPECT_LT(half, 250);
  advanceMs(100);
  EXPECT_EQ(red(16, 16), 255) << "gone after 160 ms";
}

TEST_F(PillTabs, SelectionImageCoversTheSelectedPillInsideItsOutline) {
  const tk::Color red = 0xFFFF0000u, blue = 0xFF0000FFu;
  // Two pixels, red and blue, scale by 20 to cover the 40 x 20 pill exactly, so the seam falls at
  // x 30. The probes at 14 and 46 stay well away from the seam and from the outline.
  const tk::DecorationImage image{tk::Image::fromRgba(2, 1, std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255})};
  const auto pill = [&](bool selected) {
    return placed(10, 10, 40, 20,
                  tk::make<tk::DecoratedBox>(pillTabDecoration(kScheme, false, selected, true, true, {}, image)));
  };
  show(pill(true));
  EXPECT_EQ(headless().pixel(14, 20), red) << "scaled to cover, the left half";
  EXPECT_EQ(headless().pixel(46, 20), blue);
  EXPECT_EQ(headless().pixel(10, 10), 0xFFFFFFFFu) << "clipped to the rounded corner";
  show(pill(false));
  EXPECT_EQ(headless().pixel(14, 20), 0xFFFFFFFFu) << "no image on a tab that is not selected";
}

TEST_F(PillTabs, HoverChangesThePillOver250Ms) {
  // A wide pill: its content sits in the middle, the pointer enters at its left end.
  show(placed(0, 0, 300, 28,
              tk::make<PillTab>(28, false, u"Alpha", tk::make<CachedIcon>(IconGlyph{0xE873}, 14.0), nullptr)));
  const int far = 290;  // past the glow's reach from the pointer
  const int rest = overWhite(S, 0), lit = overWhite(S, 0.09);
  EXPECT_EQ(red(far, 14), rest);
  struct Step {
    tk::Offset pointer;
    int from, to;
  };
  // The second step starts from the lit state the first one leaves, so their order matters. Its
  // point at y 100 lies below the 28 px high pill and ends the hover.
  for (const Step& step : {Step{{4, 14}, rest, lit}, Step{{4, 100}, lit, rest}}) {
    hover(step.pointer);
    advanceMs(0);  // the frame that starts the change
    EXPECT_NEAR(red(far, 14), step.from, 1);
    advanceMs(125);
    // At half time the colour must have left its start by more than 3 levels and not yet have
    // reached its end, which rules out a jump without fixing the curve.
    const int middle = red(far, 14);
    EXPECT_GT(std::abs(middle - step.from), 3) << "moving by half time";
    EXPECT_GT(std::abs(middle - step.to), 0);
    advanceMs(125);
    EXPECT_NEAR(red(far, 14), step.to, 1) << "done after 250 ms";
  }
}

TEST_F(PillTabs, CloseIconShowsIdleUntilHovered) {
  const tk::Color green = 0xFF00C000u;
  // The icon covers 20 to 36 both ways, so (28, 28) is its centre. The probe at (21, 28) is one
  // pixel inside the left edge at mid height, clear of the middle and of the corners.
  show(placed(20, 20, 16, 16, tk::make<TabCloseIcon>(16, 0xFFC00000u, tk::make<tk::ColoredBox>(green))));
  EXPECT_EQ(headless().pixel(28, 28), green);
  hover({28, 28});
  EXPECT_NE(headless().pixel(28, 28), green);
  EXPECT_NEAR(red(21, 28), overWhite(S, 0.16), 2) << "the hovered ground";
  hover({100, 100});
  EXPECT_EQ(headless().pixel(28, 28), green);

  // Without an idle face nothing covers the ground, so the same probe now tells rest from hover.
  show(placed(20, 20, 16, 16, tk::make<TabCloseIcon>(16, 0xFFC00000u, nullptr)));
  EXPECT_EQ(red(21, 28), 255) << "no ground at rest";
  hover({28, 28});
  EXPECT_NEAR(red(21, 28), overWhite(S, 0.16), 2);
}

class PillTabLooks : public PillTabs, public ::testing::WithParamInterface<SceneLook> {};

// Selected with a plain close glyph; hovered at its close icon, glowing; at
// rest with a dot as the close icon's idle face.
TEST_P(PillTabLooks, MatchTheirGoldens) {
  const auto icon = [] { return tk::make<CachedIcon>(IconGlyph{0xE873}, 14.0); };
  const tk::Color closeColor = 0xFF808080u;
  tk::BoxDecoration dot;
  dot.shape = tk::BoxShape::circle;
  dot.color = closeColor;
  // The 8 px dot is centred in a 14 px box, the size given to the close icon, so the idle face
  // fills the same square.
  const auto idleDot = tk::make<tk::SizedBox>(
      14.0, 14.0, tk::make<tk::Center>(tk::make<tk::SizedBox>(8.0, 8.0, tk::make<tk::DecoratedBox>(dot))));
  tk::RenderFlex::Config tight;
  tight.mainAxisSize = tk::MainAxisSize::min;
  show(tk::make<tk::Padding>(
           tk::EdgeInsets{8, 8, 8, 8},
           tk::make<tk::Row>(
               std::vector<tk::WidgetPtr>{
                   tk::make<PillTab>(28, true, u"Editors", icon(), tk::make<TabCloseIcon>(14, closeColor, nullptr)),
                   tk::make<PillTab>(28, false, u"Alpha", icon(),
                                     tk::make<TabCloseIcon>(14, closeColor, idleDot, keyed("alphaClose"))),
                   tk::make<PillTab>(28, false, u"Beta", icon(), tk::make<TabCloseIcon>(14, closeColor, idleDot))},
               tight)),
       GetParam());
  // The position is looked up in the laid-out tree, because the tab widths depend on their texts;
  // this works only after show.
  const auto close = keyedCentre(*view_, "alphaClose");
  ASSERT_TRUE(close);
  // The pointer stops 20 px to the left first and then moves onto the icon, so the icon is entered
  // by a move and not by the pointer's first appearance.
  hover({close->dx - 20, close->dy});
  hover(*close);
  // 300 ms outlasts both the 250 ms hover change and the 160 ms glow, so the golden shows a
  // settled picture.
  advanceMs(300);
  headless().flushPaint();
  expectGolden("pill_tabs_" + GetParam().name());
}

KESTREL_IN_EVERY_LOOK(PillTabLooks);

}  // namespace
}  // namespace kestrel::testing
