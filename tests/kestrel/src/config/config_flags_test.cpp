// The host's configuration record: its reading, the merge of a new record
// into the current one, the properties channel and the getters.
#include "kestrel/src/config/config_flags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/display.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {
namespace {

using testhost::frameOn;
using testhost::Record;
using ::testing::HasSubstr;

// Drives the host's configuration record from its bytes to the getters. Tests build a record field
// by field, then either read and apply it directly or send it through the comm as a message on the
// properties channel. Applying merges the record into the current flags, which the getters then
// consult along with defaults, the environment and the view. The flags are shared state, so the
// order of the applies within a test matters. A version counter tells listeners when a record has
// changed something.
constexpr std::int64_t kProperties = channel::kSwtTesselProperties;
// This and the numbers below are fields inside the record, not channels.
constexpr std::int64_t kThemeName = 1120;
constexpr std::int64_t kHoverDelay = 1108;
constexpr std::int64_t kFontPointScale = 1105;
constexpr std::int64_t kUiZoom = 1122;

// {"tree": false, "table": true}
const std::vector<std::uint8_t> kFontColorsByWidget{3, 9, 't', 'r', 'e', 'e', 1, 11, 't', 'a', 'b', 'l', 'e', 2};

// Copies the double's bytes as they lie in memory, with no swapping, so the record carries the
// machine's own byte order.
std::vector<std::uint8_t> float64Field(double value) {
  std::vector<std::uint8_t> out(8);
  std::memcpy(out.data(), &value, 8);
  return out;
}

class Properties : public EngineTest {
 protected:
  // Applies a record as the properties channel would.
  void apply(const Record& record) { applyConfigFlags(ConfigFlags::read(record.bytes())); }
  // Feeds one message to the comm as the transport does and runs what is due.
  std::string receive(std::vector<std::uint8_t> message) {
    ::testing::internal::CaptureStdout();
    // A handler's failure comes out as a log line and not as an exception, which is why the
    // callers check the returned text; an empty string means nothing was logged.
    VintraCommService::comm().receiveAndReport(std::move(message));
    // Runs the work that is due before the capture is read, so that its effects and output belong
    // to this message.
    loop().runUntilIdle();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(Properties, ReadsEveryKindAndKeepsItsBytes) {
  Record record;
  record.string(1088, u"assets")
      .boolean(1099, true)
      .zigzag(1103, 450)
      .raw(1104, std::vector<std::uint8_t>{1})  // boxed false
      .raw(kFontPointScale, float64Field(1.25))
      .boolean(1109, true)  // read and dropped
      .string(1098, u" VRight ")
      .string(1140, u"dark");
  const auto flags = ConfigFlags::read(record.bytes());
  EXPECT_EQ(flags->assets_path, u"assets");
  EXPECT_EQ(flags->disable_control_gc_overlay, true);
  EXPECT_EQ(flags->double_click_timeout_ms, 450);
  EXPECT_EQ(flags->focus_indicators, false);
  EXPECT_EQ(flags->font_point_scale, 1.25);
  // The value was sent as " VRight ": blanks around it and its case do not matter.
  EXPECT_EQ(flags->decorations_align, DecorationsAlign::vright);
  EXPECT_EQ(flags->app_variant, u"dark");
  // A field the record does not carry stays an empty optional, so "not sent" remains distinct from
  // any value.
  EXPECT_FALSE(flags->theme_name);
  EXPECT_EQ(flags->rawBytes, record.bytes());
}

TEST_F(Properties, MalformedRecordsAreErrors) {
  // Numbers that are no field of the record are refused, not skipped.
  EXPECT_THROW(ConfigFlags::read(Record().zigzag(1129, 1).bytes()), WireUnknownProperty);
  EXPECT_THROW(ConfigFlags::read(Record().zigzag(1087, 1).bytes()), WireUnknownProperty);
  EXPECT_THROW(ConfigFlags::read(Record().string(1088, u"x").fields()), tk::FormatError);  // no end byte
  // The bytes are complete here, end byte included; the extra byte after the end makes the record
  // malformed.
  auto trailing = Record().boolean(1096, true).bytes();
  trailing.push_back(7);
  EXPECT_THROW(ConfigFlags::read(trailing), tk::FormatError);
}

// An empty optional leaves the field out of its record altogether, which differs from sending
// blank text.
struct MergeCase {
  const char* name;
  std::optional<std::u16string> first, second;
  std::optional<std::u16string> expected;
};

class ThemeNameMerge : public Properties, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(ThemeNameMerge, KeepsThePreviousNameUnlessTheNewOneHasText) {
  const MergeCase& c = GetParam();
  Record first, second;
  if (c.first) first.string(kThemeName, *c.first);
  if (c.second) second.string(kThemeName, *c.second);
  second.boolean(1096, true);  // so that the two records differ
  // The order matters: the first record sets the name that the second may keep or replace.
  apply(first);
  apply(second);
  EXPECT_EQ(getConfigFlags()->theme_name, c.expected);
}

// Blank text counts as no name: after "Ocean", three spaces leave "Ocean", and with nothing set
// before the result is an empty optional. A new name is trimmed before it is stored, so "
// Forest\t" becomes "Forest". The case names become part of the test names, so they must be plain
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ThemeNameMerge,
                         ::testing::Values(MergeCase{"Blanks", u"Ocean", u"   ", u"Ocean"},
                                           MergeCase{"Missing", u"Ocean", {}, u"Ocean"},
                                           MergeCase{"TrimmedNew", u"Ocean", u"  Forest\t", u"Forest"},
                                           MergeCase{"TrimmedKept", u" Ocean ", u"", u"Ocean"},
                                           MergeCase{"NeverSet", {}, u" ", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Properties, UnmergedFieldsComeFromTheNewRecordAlone) {
  apply(Record().zigzag(kHoverDelay, 800).string(1091, u"overlay").raw(kFontPointScale, float64Field(1.5)));
  EXPECT_EQ(hoverDelay(), std::chrono::milliseconds(800));
  // The hover delay is missing from this record, so the 800 of the previous one is gone and the
  // default of 560 ms returns. The font scale of 0 does not count as a value, so 1.5 stays.
  apply(Record().raw(kFontPointScale, float64Field(0)));
  EXPECT_EQ(hoverDelay(), std::chrono::milliseconds(560));
  EXPECT_EQ(getConfigFlags()->csd_placement, u"overlay");  // merged
  EXPECT_EQ(getConfigFlags()->font_point_scale, 1.5);      // 0 keeps it
  // A negative scale is passed over just like 0; only the 2 further down replaces the 1.5.
  apply(Record().raw(kFontPointScale, float64Field(-1)).boolean(1096, true));
  EXPECT_EQ(getConfigFlags()->font_point_scale, 1.5);
  apply(Record().raw(kFontPointScale, float64Field(2)));
  EXPECT_EQ(getConfigFlags()->font_point_scale, 2);
}

TEST_F(Properties, TimingDefaults) {
  EXPECT_EQ(hoverDelay(), std::chrono::milliseconds(560));
  EXPECT_EQ(doubleClickTimeout(), std::chrono::milliseconds(300));
  // Zero stands for "not set" in both timings and gives the defaults, while 1, the smallest
  // positive value, is taken as it is.
  apply(Record().zigzag(kHoverDelay, 0).zigzag(1103, 0));
  EXPECT_EQ(hoverDelay(), std::chrono::milliseconds(560));
  EXPECT_EQ(doubleClickTimeout(), std::chrono::milliseconds(300));
  apply(Record().zigzag(kHoverDelay, 1).zigzag(1103, 1));
  EXPECT_EQ(hoverDelay(), std::chrono::milliseconds(1));
  EXPECT_EQ(doubleClickTimeout(), std::chrono::milliseconds(1));
}

TEST_F(Properties, SwitchDefaultsAndTheirInputs) {
  EXPECT_TRUE(useTesselIcons());
  EXPECT_TRUE(hoverZoom());
  EXPECT_TRUE(gcIconsReplacement());
  EXPECT_TRUE(gcKeepsDataColors());
  EXPECT_FALSE(gcUsesThemeColors());
  EXPECT_FALSE(useSwtFontColors());
  EXPECT_EQ(decimalSeparator(), u".");
  EXPECT_TRUE(focusIndicators());
  // Supplies the named theme's own answer. The record below sets the theme to "Quiet" but has no
  // focus field, so this function decides and the indicators go off.
  setNamedThemeFocusIndicators([](const std::optional<std::u16string>& name) { return name != u"Quiet"; });
  apply(Record()
            .string(kThemeName, u"Quiet")
            .boolean(1100, true)
            .boolean(1102, true)
            .raw(1127, kFontColorsByWidget)
            .boolean(1128, true));
  EXPECT_FALSE(focusIndicators());
  EXPECT_FALSE(useTesselIcons());
  EXPECT_TRUE(gcUsesThemeColors());
  // The argument can switch the answer off even while the record's flag is on.
  EXPECT_FALSE(gcUsesThemeColors(false));
  EXPECT_TRUE(useSwtFontColors());
  EXPECT_FALSE(useSwtFontColors(u"Tree"));  // the map holds "tree"
  // Widget names are matched without regard to case: "Table" finds "table", which is true, as
  // "Tree" found "tree", which is false.
  EXPECT_TRUE(useSwtFontColors(u"Table"));
  EXPECT_FALSE(gcKeepsDataColors(false));
}

TEST_F(Properties, TheFirstWaitEndsAfterTwoSecondsAndLaterRecordsStillApply) {
  auto waited = initSwtTesselProperties();
  // The loop's clock counts microseconds: 1,999,000 leaves the wait 1 ms short of its two seconds,
  // and the next 1,000 complete them.
  loop().advance(1'999'000);
  EXPECT_FALSE(waited.isComplete());
  ::testing::internal::CaptureStdout();
  loop().advance(1'000);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "swt.tessel.properties timeout; continuing startup\n");
  EXPECT_TRUE(waited.isComplete());
  EXPECT_EQ(receive(frameOn(kProperties, Record().string(kThemeName, u"Ocean").bytes())), "");
  EXPECT_EQ(getConfigFlags()->theme_name, u"Ocean");
  // The late record still counts as a change and takes the version from 0 to 1.
  EXPECT_EQ(configFlagsVersion().value(), 1);
  EXPECT_TRUE(initSwtTesselProperties().isComplete());  // the signal was given
}

TEST_F(Properties, ARecordBeforeTheTimeOutEndsTheWaitWithoutTheLine) {
  auto waited = initSwtTesselProperties();
  EXPECT_EQ(receive(frameOn(kProperties, Record().boolean(1096, true).bytes())), "");
  EXPECT_TRUE(waited.isComplete());
  ::testing::internal::CaptureStdout();
  // Moves well past the two seconds, so a timeout still pending would print its line here.
  loop().advance(3'000'000);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(customToolTip());
}

TEST_F(Properties, IdenticalBytesTwiceChangeNothingAndWakeNoListener) {
  initSwtTesselProperties();
  int woken = 0;
  configFlagsVersion().addListener([&] { ++woken; });
  const auto body = Record().string(kThemeName, u"Ocean").zigzag(kUiZoom, 100).bytes();
  receive(frameOn(kProperties, body));
  // The same bytes a second time: the version stays at 1 and the listener is not called again.
  receive(frameOn(kProperties, body));
  EXPECT_EQ(configFlagsVersion().value(), 1);
  EXPECT_EQ(woken, 1);
  // The Display's copy of the same record is the same bytes.
  VDisplay display;
  // Must be set before readWire, so that the display builds its configuration as ConfigFlags and
  // configFlagsOf can return it.
  display.makeConfig = ConfigFlags::make;
  std::vector<std::uint8_t> displayBody{1};
  // The same fields in the same order as above, so the bytes agree. A different order would make a
  // different record.
  const auto fields = Record().string(kThemeName, u"Ocean").zigzag(kUiZoom, 100).bytes();
  displayBody.insert(displayBody.end(), fields.begin(), fields.end());
  WidgetWireReader reader(displayBody);
  ASSERT_TRUE(display.readWire(1793, reader));
  applyConfigFlags(configFlagsOf(display));
  EXPECT_EQ(configFlagsVersion().value(), 1);
  // Null is accepted and leaves the version as it was.
  applyConfigFlags(nullptr);
  EXPECT_EQ(configFlagsVersion().value(), 1);
}

TEST_F(Properties, AnUnknownFieldRejectsTheWholeMessage) {
  auto waited = initSwtTesselProperties();
  receive(frameOn(kProperties, Record().string(kThemeName, u"Ocean").bytes()));
  // The valid theme name comes before the unknown field, yet "Forest" is not taken: the whole
  // record is read before anything is applied.
  const std::string out = receive(frameOn(kProperties, Record().string(kThemeName, u"Forest").zigzag(1141, 1).bytes()));
  EXPECT_THAT(out, HasSubstr("Error parsing properties: "));
  EXPECT_EQ(getConfigFlags()->theme_name, u"Ocean");
  EXPECT_EQ(configFlagsVersion().value(), 1);
  EXPECT_TRUE(waited.isComplete());
}

TEST_F(Properties, ABadFirstMessageStillEndsTheWait) {
  auto waited = initSwtTesselProperties();
  // 0x80 announces another varint byte that never comes, so reading fails at once. The wait must
  // still end, or startup would sit out the full timeout, and the version stays 0.
  EXPECT_THAT(receive(frameOn(kProperties, std::vector<std::uint8_t>{0x80})), HasSubstr("Error parsing properties: "));
  EXPECT_TRUE(waited.isComplete());
  EXPECT_EQ(configFlagsVersion().value(), 0);
}

// The expected tag lists language, script and region in that order, with nullopt for a part the
// text does not give.
struct LocaleCase {
  const char16_t* tag;
  LocaleTag expected;
};

class LocaleTags : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTags, SplitAtDashes) { EXPECT_EQ(parseLocaleTag(GetParam().tag), GetParam().expected); }

// After the language, a four-letter part is the script, and two letters or three digits are the
// region: "zh-Hant-TW" fills all three. A part of another shape, such as "abc", is left out. An
// underscore does not split, so "de_CH" stays whole as the language.
INSTANTIATE_TEST_SUITE_P(Cases, LocaleTags,
                         ::testing::Values(LocaleCase{u"de-CH", {"de", std::nullopt, "CH"}},
                                           LocaleCase{u"zh-Hant-TW", {"zh", "Hant", "TW"}},
                                           LocaleCase{u"es-419", {"es", std::nullopt, "419"}},
                                           LocaleCase{u"en-x-abc", {"en", std::nullopt, std::nullopt}},
                                           LocaleCase{u"en-abc", {"en", std::nullopt, std::nullopt}},
                                           LocaleCase{u"de_CH", {"de_CH", std::nullopt, std::nullopt}},
                                           LocaleCase{u"", {"", std::nullopt, std::nullopt}}));

TEST_F(Properties, LocalesFallBackFromRegionalToUserToPlatform) {
  ::setenv("LC_ALL", "fr_BE.UTF-8", 1);
  // Without a record the environment decides. Here the underscore does separate the parts and the
  // encoding after the dot is dropped.
  EXPECT_EQ(userLocale(), (LocaleTag{"fr", std::nullopt, "BE"}));
  apply(Record().string(1110, u"de-CH"));
  // Field 1132, the regional locale, is not set, so the user's locale from field 1110 answers for
  // it.
  EXPECT_EQ(systemLocale(), (LocaleTag{"de", std::nullopt, "CH"}));
  apply(Record().string(1110, u"de-CH").string(1132, u"it-IT"));
  // With both fields set, each getter has its own source: the regional one changes systemLocale
  // and leaves userLocale alone.
  EXPECT_EQ(userLocale(), (LocaleTag{"de", std::nullopt, "CH"}));
  EXPECT_EQ(systemLocale(), (LocaleTag{"it", std::nullopt, "IT"}));
  ::setenv("LC_ALL", "C", 1);
  apply(Record().string(1110, u""));
  // "C" names no language, so the platform's answer is en-US. The earlier it-IT is gone too, since
  // the newest record does not carry field 1132.
  EXPECT_EQ(systemLocale(), (LocaleTag{"en", std::nullopt, "US"}));
  ::unsetenv("LC_ALL");
}

TEST_F(Properties, AppearanceIsReadOnceAtLaunch) {
  ::setenv("GTK_THEME", "Adwaita:dark", 1);
  // The first call fixes the answer, so the variable has to be set before it.
  EXPECT_EQ(systemAppearance(), "dark");
  ::setenv("GTK_THEME", "Adwaita", 1);
  // The theme mode draws on that same first reading: the variable no longer says dark, but the
  // mode does.
  EXPECT_EQ(systemThemeMode(), ThemeMode::dark);
  ::unsetenv("GTK_THEME");
}

class AppScale : public Properties {
 protected:
  AppScale() { tk::WidgetsBinding::instance().setManualFrames(true); }
};

TEST_F(AppScale, HostZoomOverMonitorZoomUnlessTheUserChose) {
  // Without a view there is no monitor to ask, and 0 stands for an unknown zoom.
  EXPECT_EQ(monitorZoomPercent(), 0);
  apply(Record().zigzag(kUiZoom, 150));
  EXPECT_EQ(appScaleNotifier().value(), 1.0);  // no app view
  tk::HeadlessView view({1200, 900}, 2.0);
  EXPECT_EQ(monitorZoomPercent(), 200);
  int notified = 0;
  appScaleNotifier().addListener([&] { ++notified; });
  // Creating the view does not update the scale; this call does. The host's 150 over the monitor's
  // 2.0 * 100 = 200 gives 0.75.
  EXPECT_TRUE(refreshAppScale());
  EXPECT_EQ(appScaleNotifier().value(), 0.75);
  // Nothing has changed since, so the call reports false and the listener count stays at 1.
  EXPECT_FALSE(refreshAppScale());
  EXPECT_EQ(notified, 1);
  setUserAppScale(1.25);
  // The user's choice takes effect with this refresh and replaces the ratio outright: 1.25, not
  // 1.25 times 0.75.
  EXPECT_TRUE(refreshAppScale());
  EXPECT_EQ(appScaleNotifier().value(), 1.25);
  setUserAppScale(std::nullopt);
  // With the user's choice withdrawn and a host zoom of 0, there is no ratio to form and the scale
  // returns to 1.0. Applying the record updates it without a call to refreshAppScale.
  apply(Record().zigzag(kUiZoom, 0));
  EXPECT_EQ(appScaleNotifier().value(), 1.0);
  // A scale of zero is refused with an exception; withdrawing the choice takes nullopt.
  EXPECT_THROW(setUserAppScale(0.0), tk::ArgumentError);
}

}  // namespace
}  // namespace kestrel
