/*
 * Checks how the entry argument list is read by position: port, widget id, name, theme and the two
 * background colors. A missing position gives nullopt, while a number that is present but cannot
 * be parsed throws. The getters take the list directly; called without one, getWidgetName and
 * getWidgetId read it from the engine whose Scope is open. The menu key trace flag comes from the
 * environment instead.
 */
#include "kestrel/src/config/native_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

TEST(EntryArguments, EveryPositionOfAFullList) {
  const EntryArguments args{"4242", "17", "Shell", " DARK ", "16777215", "305419896", "ui-thread=own"};
  EXPECT_EQ(getPort(args), 4242);
  EXPECT_EQ(getWidgetId(args), 17);
  EXPECT_EQ(getWidgetName(args), "Shell");
  EXPECT_EQ(getTheme(args), ThemeMode::dark);
  EXPECT_EQ(getBackgroundColor(args), 0xFFFFFFFFu);
  // 305419896 is 0x12345678: the top byte 0x12 gives way to 0xFF.
  EXPECT_EQ(getParentBackgroundColor(args), 0xFF345678u);  // higher bits ignored, always opaque
  EXPECT_TRUE(getUiThreadOwn(args));
  EXPECT_TRUE(getFollowPlatformSemantics(args));
}

TEST(EntryArguments, PositionsBeyondTheListAreAbsent) {
  for (const EntryArguments& args : {EntryArguments{}, EntryArguments{"1"}, EntryArguments{"1", "2"}}) {
    EXPECT_EQ(getWidgetName(args), std::nullopt);
    EXPECT_EQ(getTheme(args), std::nullopt);
    EXPECT_EQ(getBackgroundColor(args), std::nullopt);
    EXPECT_FALSE(getUiThreadOwn(args));
  }
  EXPECT_EQ(getPort({}), std::nullopt);
  EXPECT_EQ(getWidgetId({"1"}), std::nullopt);
}

TEST(EntryArguments, A11yOffAtAnyPosition) {
  EXPECT_FALSE(getFollowPlatformSemantics({"a11y=off"}));
  EXPECT_FALSE(getFollowPlatformSemantics({"1", "2", "Display", "light", "0", "0", "ui-thread=own", "a11y=off"}));
  EXPECT_TRUE(getFollowPlatformSemantics({"1", "2", "a11y=on"}));
}

TEST(EntryArguments, BadNumbersThrow) {
  // An empty entry is an error, unlike an absent one; the last string has twenty digits, too many
  // for 64 bits.
  for (const char* bad : {"", "abc", "12x", "0x10", "1.5", "-", "99999999999999999999"}) {
    EXPECT_THROW(getPort({bad}), tk::FormatError) << bad;
    EXPECT_THROW(getWidgetId({"1", bad}), tk::FormatError) << bad;
  }
  EXPECT_EQ(parseDecimal(" -12 "), -12);
  EXPECT_EQ(parseDecimal("+7"), 7);
  // The magnitude here is one more than INT64_MAX, so it fits only as a negative number.
  EXPECT_EQ(parseDecimal("-9223372036854775808"), INT64_MIN);
}

TEST(EntryArguments, ForcedThemeMode) {
  EXPECT_EQ(parseForcedThemeMode("Light"), ThemeMode::light);
  EXPECT_EQ(parseForcedThemeMode("\tdark\n"), ThemeMode::dark);
  EXPECT_EQ(parseForcedThemeMode("system"), std::nullopt);
  EXPECT_EQ(parseForcedThemeMode(std::nullopt), std::nullopt);
}

TEST(EntryArguments, TraceMenuKeysOnlyWhenExactlyTrue) {
  setenv("TESSEL_TRACE_MENU_KEYS", "TRUE", 1);
  EXPECT_FALSE(getTraceMenuKeys());
  setenv("TESSEL_TRACE_MENU_KEYS", "true", 1);
  EXPECT_TRUE(getTraceMenuKeys());
  // The environment belongs to the whole process, so the variable is removed again, which also
  // covers the unset case.
  unsetenv("TESSEL_TRACE_MENU_KEYS");
  EXPECT_FALSE(getTraceMenuKeys());
}

TEST(EntryArguments, ReadFromTheCurrentEngine) {
  tk::Engine engine({"9", "3", "Display"});
  tk::Engine::Scope scope(engine);
  EXPECT_EQ(getWidgetName(), "Display");
  EXPECT_EQ(getWidgetId(), 3);
}

}  // namespace
}  // namespace kestrel
