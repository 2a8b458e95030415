// A theme change moves the records over 200 ms, one lerp per frame, on the
// frames' own time stamps.
#include <gtest/gtest.h>

#include "kestrel/src/theme/core/theme_core.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

// Built from fixed baseline inputs, so two calls with the same flag give equal data. The check
// below that showing the same theme again starts no animation depends on this.
ThemeData themeOf(bool dark) {
  ThemeData data;
  data.dark = dark;
  data.extensions = buildThemeRecords(ThemeInputs::baseline(dark), dark);
  return data;
}

TEST(AnimatedTheme, RecordsMoveLinearlyOver200ms) {
  tk::testing::Harness harness;
  // The reader appends a colour whenever it is built, so the last element is what is shown now.
  std::vector<tk::Color> seen;
  const tk::WidgetPtr reader = tk::make<tk::Builder>([&](tk::BuildContext& context) -> tk::WidgetPtr {
    const std::optional<ThemeData> data = Theme::maybeOf(context);
    seen.push_back(data->extensions.get<ButtonThemeExtension>()->pushButtonColor);
    return tk::make<tk::SizedBox>(10, 10);
  });
  const ThemeData light = themeOf(false), dark = themeOf(true);
  const tk::Color from = light.extensions.get<ButtonThemeExtension>()->pushButtonColor;
  const tk::Color to = dark.extensions.get<ButtonThemeExtension>()->pushButtonColor;

  harness.show(tk::make<AnimatedTheme>(light, reader));
  ASSERT_EQ(seen.back(), from);
  // The same data again is no change: nothing animates.
  harness.show(tk::make<AnimatedTheme>(themeOf(false), reader));
  EXPECT_FALSE(harness.binding().hasScheduledFrame());
  // Neither is a change that leaves the records alone: it shows at once.
  ThemeData otherGround = light;
  otherGround.background = 0xC7123456u;
  tk::Color seenGround = 0;
  harness.show(
      tk::make<AnimatedTheme>(otherGround, tk::make<tk::Builder>([&](tk::BuildContext& context) -> tk::WidgetPtr {
                                seenGround = Theme::maybeOf(context)->background;
                                return tk::make<tk::SizedBox>(10, 10);
                              })));
  EXPECT_EQ(seenGround, 0xC7123456u);
  EXPECT_FALSE(harness.binding().hasScheduledFrame());
  // The previous step showed a different reader and ground. This puts the recording reader back on
  // the light theme, so the animation below starts from a known colour.
  harness.show(tk::make<AnimatedTheme>(light, reader));

  // Set directly on the view, so that the frames that follow are pumped here with chosen time
  // stamps, in microseconds.
  harness.view().setContent(tk::make<AnimatedTheme>(dark, reader));
  harness.binding().pump(1'000'000);  // the change: still the old records
  EXPECT_EQ(seen.back(), from);
  harness.binding().pump(1'000'000);  // the first tick starts the clock
  EXPECT_EQ(seen.back(), from);
  // 100 of the 200 ms have passed since the tick that started the clock, so the mix is 0.5; at
  // 1'200'000 it reaches 1 and no further frame is requested.
  harness.binding().pump(1'100'000);
  EXPECT_EQ(seen.back(), tk::colorLerp(from, to, 0.5));
  harness.binding().pump(1'200'000);
  EXPECT_EQ(seen.back(), to);
  EXPECT_FALSE(harness.binding().hasScheduledFrame());
}

TEST(AnimatedTheme, TheSharedRolesMoveWithTheRecords) {
  tk::testing::Harness harness;
  std::optional<ColorSchemeExtension> seen;
  const tk::WidgetPtr reader = tk::make<tk::Builder>([&](tk::BuildContext& context) -> tk::WidgetPtr {
    seen = Theme::maybeOf(context)->colorScheme();
    return tk::make<tk::SizedBox>(10, 10);
  });
  ThemeData light = themeOf(false);
  // A copy of the light theme, so after the next two lines the pair differs in one role, neutral,
  // running from white to black. Every other role must hold still while that one moves.
  ThemeData dark = light;
  dark.extensions.put(dark.colorScheme().copyWith({.neutral = 0xFF000000}));
  light.extensions.put(light.colorScheme().copyWith({.neutral = 0xFFFFFFFF}));
  harness.show(tk::make<AnimatedTheme>(light, reader));
  harness.view().setContent(tk::make<AnimatedTheme>(dark, reader));
  harness.binding().pump(0);
  // The first frame applies the change and this second one starts the clock at 0, which makes the
  // frame at 100'000 the exact midpoint.
  harness.binding().pump(0);
  harness.binding().pump(100'000);
  EXPECT_EQ(seen->neutral, tk::colorLerp(0xFFFFFFFF, 0xFF000000, 0.5));
  EXPECT_EQ(seen->primaryHovered, light.colorScheme().primaryHovered);
  harness.binding().pump(200'000);
  // At the end the whole extension equals the target, not merely the role that moved.
  EXPECT_EQ(seen, dark.colorScheme());
}

TEST(AnimatedTheme, AChangeDuringAChangeStartsFromTheShownRecords) {
  tk::testing::Harness harness;
  std::vector<tk::Color> seen;
  const tk::WidgetPtr reader = tk::make<tk::Builder>([&](tk::BuildContext& context) -> tk::WidgetPtr {
    seen.push_back(Theme::maybeOf(context)->extensions.get<ButtonThemeExtension>()->pushButtonColor);
    return tk::make<tk::SizedBox>(10, 10);
  });
  const ThemeData light = themeOf(false), dark = themeOf(true);
  const tk::Color from = light.extensions.get<ButtonThemeExtension>()->pushButtonColor;
  const tk::Color to = dark.extensions.get<ButtonThemeExtension>()->pushButtonColor;
  harness.show(tk::make<AnimatedTheme>(light, reader));
  harness.view().setContent(tk::make<AnimatedTheme>(dark, reader));
  harness.binding().pump(0);
  harness.binding().pump(0);
  harness.binding().pump(100'000);
  const tk::Color halfway = tk::colorLerp(from, to, 0.5);
  ASSERT_EQ(seen.back(), halfway);

  // Turns back to light at the midpoint. The colour must stay at the halfway mix in the next
  // frame; starting over from the dark records would make it jump.
  harness.view().setContent(tk::make<AnimatedTheme>(light, reader));
  harness.binding().pump(100'000);
  EXPECT_EQ(seen.back(), halfway);
  // Same time stamp again: the frame before took in the change, and this one starts the new clock
  // at 100'000. The return takes a full 200 ms although half the distance is left, so it ends at
  // 300'000.
  harness.binding().pump(100'000);
  harness.binding().pump(300'000);
  EXPECT_EQ(seen.back(), from);
}

}  // namespace
}  // namespace kestrel
