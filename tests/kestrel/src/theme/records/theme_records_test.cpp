// The shared roles, the 40 family records and the palette's as one table:
// defaults, fixed values, interpolation, equality and hash, driven through
// the records' own field descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "kestrel/src/theme/records/theme_record_text.h"
#include "kestrel/src/theme/records/theme_records.h"

namespace kestrel {
namespace {

using theme_record::toText;
// Builds the full set of theme records for light and dark and checks them mostly through
// describeThemeRecord, which gives each field as a name, a value text and a sort. Working on
// descriptions lets one loop cover families of quite different shape. The two lists run in
// parallel, so most loops pair light and dark by index, and use the next index when they need a
// record of another family. NaN serves both as an interpolation position and as a field value,
// since it fails every ordered comparison and is not equal to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The two lists must line up: index i holds the same family in both, because the loops below
// interpolate and compare light[i] with dark[i].
struct RecordSet {
  std::vector<tk::ThemeExtensionPtr> light, dark;
};

// Every record of a composed theme, then the palette's, which only the seed
// themes carry.
RecordSet baselineRecords(const ThemeInputs& light, const ThemeInputs& dark) {
  // Each brightness is built from its own inputs. The palette is then appended to both lists,
  // which keeps the indexes aligned.
  RecordSet set{buildThemeRecordList(light, false), buildThemeRecordList(dark, true)};
  set.light.push_back(getThemeColorPaletteLightTheme(light));
  set.dark.push_back(getThemeColorPaletteDarkTheme(dark));
  return set;
}

// Keyed by field name, so a sample can ask for one field without knowing its position. Each entry
// is a copy and stays usable after the record is gone.
std::map<std::string, ThemeFieldText> fieldsOf(const tk::ThemeExtension& record) {
  std::map<std::string, ThemeFieldText> out;
  for (ThemeFieldText& f : describeThemeRecord(record)) out[f.name] = f;
  return out;
}

// The reference points into a record owned by the list, so the list must outlive it. An unknown
// name throws, which makes a misspelt sample fail the test at once.
const tk::ThemeExtension& byName(const std::vector<tk::ThemeExtensionPtr>& list, std::string_view name) {
  for (const auto& r : list) {
    if (themeRecordName(*r) == name) return *r;
  }
  throw std::runtime_error("no record " + std::string(name));
}

TEST(ThemeRecords, EveryRecordIsPresentOnceInLightAndDark) {
  for (const bool dark : {false, true}) {
    const tk::ThemeExtensions set = buildThemeRecords(ThemeInputs::baseline(dark), dark);
    EXPECT_EQ(set.size(), kThemeRecordCount);
    std::set<std::string_view> names;
    for (const auto& r : set.records()) names.insert(themeRecordName(*r));
    // The size counts records and the set counts distinct names; both reaching the same number
    // rules out duplicates. An empty name would count as one more distinct name, so it is excluded
    // separately.
    EXPECT_EQ(names.size(), kThemeRecordCount);
    EXPECT_FALSE(names.contains(""));
    ASSERT_NE(set.get<ButtonThemeExtension>(), nullptr);
    ASSERT_NE(set.get<FileDialogThemeExtension>(), nullptr);
    // share() hands out ownership of the very object that get() points to, not a copy.
    EXPECT_EQ(set.share<ButtonThemeExtension>().get(), set.get<ButtonThemeExtension>());
  }
}

// Defaults sampled from every record, light and dark, as the families
// describe them in terms of the scheme (s), its extension (e) and text (t).
struct Sample {
  const char* record;
  const char* field;
  // A function and not a fixed text, because most expected values depend on the scheme and differ
  // between light and dark.
  std::function<std::string(const ThemeInputs& in, bool dark)> expected;
};

TEST(ThemeRecords, SampledDefaultsFollowTheFamilies) {
  using namespace theme_record;
  // Wraps a colour rule so that it receives the scheme, the shared roles and the brightness. The
  // result is converted to tk::Color before it becomes text, so that it is written the same way as
  // the record's own colour fields.
  const auto colour = [](auto f) {
    return [f](const ThemeInputs& in, bool dark) { return toText(tk::Color(f(in.scheme, in.extension, dark))); };
  };
  // For values that do not depend on the inputs: the same text is expected in light and in dark.
  const auto same = [](std::string text) { return [text](const ThemeInputs&, bool) { return text; }; };
  // Each family needs at least one row here, since the count after the loop fails for a family
  // that is left out.
  const std::vector<Sample> samples = {
      {"ColorSchemeExtension", "color53", colour([](auto& s, auto&, bool) { return withAlpha(*s.tertiary(), 0.8); })},
      {"ButtonThemeExtension", "pushButtonColor", colour([](auto& s, auto&, bool) { return s.primary(); })},
      {"ButtonThemeExtension", "radioButtonBorderColor",
       colour([](auto& s, auto&, bool dark) { return dark ? boundaryOn(s.outline(), s.surface()) : s.outline(); })},
      {"ButtonThemeExtension", "toggleButtonOnColor",
       colour([](auto& s, auto& e, bool) { return over(withAlpha(s.primary(), 0.22), e.secondaryPressed); })},
      {"ButtonThemeExtension", "focusRingColor", colour([](auto&, auto& e, bool) { return e.surfaceBorderFocused; })},
      {"ButtonThemeExtension", "animationDuration", same("Millis(150)")},
      {"ButtonThemeExtension", "contentPadding", same("insets(8.0, 3.0, 8.0, 5.0)")},
      {"ButtonThemeExtension", "minTextContrast", same("4.5")},
      {"LabelThemeExtension", "labelDisabledTextColor",
       colour([](auto&, auto& e, bool) { return e.onSurfaceVariantDisabled; })},
      {"TextThemeExtension", "backgroundColor",
       colour([](auto& s, auto&, bool dark) { return dark ? s.surfaceContainer() : s.surfaceContainerLow(); })},
      {"TextThemeExtension", "fontSize", same("14.0")},
      {"TextThemeExtension", "lineHeightFactor", same(toText(20.0 / 14.0))},
      {"TabFolderThemeExtension", "tabBarBorderColor",
       colour([](auto&, auto& e, bool) { return e.surfaceBorderEnabled; })},
      {"TabItemThemeExtension", "minTextContrast", same("4.5")},
      {"TreeThemeExtension", "itemHeight", same("32.0")},
      {"CTabFolderThemeExtension", "tabBarBackgroundColor", colour([](auto& s, auto&, bool) { return s.surface(); })},
      {"CTabItemThemeExtension", "highlightFontWeight", same("tk::FontWeight::w700")},
      {"ToolBarThemeExtension", "separatorColor", colour([](auto&, auto& e, bool) { return e.toolbarDivider; })},
      {"ToolBarThemeExtension", "borderColor", colour([](auto&, auto& e, bool) { return e.transparentFill; })},
      {"ToolItemThemeExtension", "hoverZoomEnabled", same("true")},
      {"ToolItemThemeExtension", "segmentTrackColor",
       colour([](auto& s, auto& e, bool dark) { return dark ? s.surfaceContainerHigh() : e.secondaryHovered; })},
      {"ToolItemThemeExtension", "testCaseTooltip", same("\"Create new Test Case\"")},
      {"TableThemeExtension", "alternateRowBackgroundColor",
       colour([](auto& s, auto&, bool dark) { return withAlpha(s.surfaceVariant(), dark ? 0.5 : 0.3); })},
      {"TableThemeExtension", "ownerDrawnRowFillColor", same("std::nullopt")},
      {"ComboThemeExtension", "comboItemHoverColor", colour([](auto&, auto& e, bool) { return e.secondaryHovered; })},
      {"CComboThemeExtension", "ccomboOverlayColor", colour([](auto&, auto& e, bool) { return e.transparentFill; })},
      {"ProgressBarThemeExtension", "fillCornerRadius", same("3.0")},
      {"ListThemeExtension", "listMinItemExtent", same("24.0")},
      {"CLabelThemeExtension", "textAlign", same("tk::TextAlign::left")},
      {"LinkThemeExtension", "linkColor",
       colour([](auto& s, auto&, bool) { return legibleOn(s.primary(), s.surface(), 4.5); })},
      {"GroupThemeExtension", "minTextContrast", same("4.5")},
      {"ExpandBarThemeExtension", "cornerRadius", same("4.0")},
      {"ExpandItemThemeExtension", "expandCurve", same("ThemeCurve::easeInOut")},
      {"SliderThemeExtension", "pageIncrement", same("10")},
      {"SpinnerThemeExtension", "defaultWidth", same("80.0")},
      {"ScrolledCompositeThemeExtension", "animationDuration", same("Millis(200)")},
      {"CompositeThemeExtension", "panelShadowColor",
       colour([](auto& s, auto&, bool) { return tk::colorWithAlpha(s.shadow(), 0); })},
      {"ScaleThemeExtension", "tickCount", same("11")},
      {"MenuThemeExtension", "itemHoverColor",
       colour([](auto& s, auto&, bool dark) { return withAlpha(s.onSurface(), dark ? 0.08 : 0.04); })},
      {"MenuItemThemeExtension", "radioSelectedHoverColor",
       colour([](auto& s, auto&, bool) { return mix(s.primary(), s.onSurface(), 0.1); })},
      {"CoolBarThemeExtension", "backgroundColor", colour([](auto& s, auto&, bool) { return s.surface(); })},
      {"CoolItemThemeExtension", "padding", same("insets(8.0, 4.0, 8.0, 4.0)")},
      {"TooltipThemeExtension", "infoBackgroundColor",
       colour([](auto&, auto&, bool dark) { return dark ? 0xFF1E3A5Fu : 0xFFE3F2FDu; })},
      {"ToastThemeExtension", "successColor",
       colour([](auto&, auto&, bool dark) { return dark ? 0xFF81C784u : 0xFF43A047u; })},
      {"SashThemeExtension", "backgroundColor", colour([](auto& s, auto&, bool) { return s.surface(); })},
      {"ViewRailsThemeExtension", "buttonSizes", same("{24.0, 34.0, 42.0}")},
      {"ViewRailsThemeExtension", "unusedSize", same("20.0")},
      {"CanvasThemeExtension", "canvasBackgroundColor",
       colour([](auto& s, auto& e, bool dark) { return dark ? s.surface() : e.neutral; })},
      {"CanvasThemeExtension", "glyphTintCacheSize", same("64")},
      {"StyledTextThemeExtension", "styledTextBackgroundColor",
       colour([](auto& s, auto& e, bool dark) { return dark ? s.surface() : e.neutral; })},
      {"DisplayThemeExtension", "tooltipBackgroundColor", colour([](auto& s, auto&, bool dark) {
         return over(withAlpha(s.onSurface(), dark ? 0.07 : 0.04), s.surface());
       })},
      {"ScalingScaleThemeExtension", "increaseTooltip", same("\"Increase scale\"")},
      {"MessageBoxThemeExtension", "maxWidth", same("480.0")},
      {"ColorDialogThemeExtension", "handleOuterColor", same("0x8A000000")},
      {"FileDialogThemeExtension", "selectedRowAlpha", same("0.3")},
      {"ThemeColorPaletteThemeExtension", "borderColor",
       colour([](auto& s, auto&, bool) { return s.outlineVariant(); })},
      {"ThemeColorPaletteThemeExtension", "padding", same("insets(4.0, 2.0, 4.0, 2.0)")},
      {"ThemeColorPaletteThemeExtension", "seedTooltip", same("\"Change global theme seed color\"")},
  };
  const ThemeInputs light = ThemeInputs::baseline(false), dark = ThemeInputs::baseline(true);
  const RecordSet set = baselineRecords(light, dark);
  std::set<std::string> covered;
  for (const Sample& sample : samples) {
    // Puts the record and field into each failure message; the loop would otherwise report only
    // two differing texts.
    SCOPED_TRACE(std::string(sample.record) + "." + sample.field);
    covered.insert(sample.record);
    const auto lightFields = fieldsOf(byName(set.light, sample.record));
    const auto darkFields = fieldsOf(byName(set.dark, sample.record));
    ASSERT_TRUE(lightFields.contains(sample.field));
    // Each side is checked against the inputs it was built from. Evaluating a rule with the light
    // inputs and the dark flag would mix two schemes.
    EXPECT_EQ(lightFields.at(sample.field).value, sample.expected(light, false));
    EXPECT_EQ(darkFields.at(sample.field).value, sample.expected(dark, true));
  }
  // The one extra is the palette record, which baselineRecords appends and the composed theme does
  // not hold.
  EXPECT_EQ(covered.size(), kThemeRecordCount + 1);
}

TEST(ThemeRecords, FocusRingsFollowTheFocusSwitch) {
  ThemeInputs in = ThemeInputs::baseline(false);
  // With the switch off, these families still have a ring colour, but it is the transparentFill
  // role, so the field is never absent.
  in.focusIndicators = false;
  const auto records = buildThemeRecordList(in, false);
  const std::vector<std::pair<const char*, tk::Color>> rings = {
      {"ButtonThemeExtension", in.extension.transparentFill},
      {"TabFolderThemeExtension", in.extension.transparentFill},
      {"TreeThemeExtension", in.extension.transparentFill},
      {"CTabFolderThemeExtension", in.extension.transparentFill},
  };
  for (const auto& [record, colour] : rings) {
    EXPECT_EQ(fieldsOf(byName(records, record)).at("focusRingColor").value, toText(colour)) << record;
  }
  // These three fields do not go transparent with the switch off: the combo takes the pressed
  // primary, while the list and the canvas take the scheme's primary.
  EXPECT_EQ(buildComboTheme(in, false)->comboFocusedBorderColor, in.extension.primaryPressed);
  EXPECT_EQ(buildListTheme(in, false)->listFocusedBorderColor, in.scheme.primary());
  EXPECT_EQ(buildCanvasTheme(in, false)->canvasFocusColor, in.scheme.primary());
}

TEST(ThemeRecords, HostSwitchesReachTheirFields) {
  ThemeInputs in = ThemeInputs::baseline(false);
  in.hoverZoom = false;
  in.pillTabs = false;
  // One host switch feeds two families, so both records are checked.
  EXPECT_FALSE(buildToolItemTheme(in, false)->hoverZoomEnabled);
  EXPECT_FALSE(buildTableTheme(in, false)->cellHoverZoom);
  const auto folder = buildCTabFolderTheme(in, false);
  // The sampled baseline expects the scheme's surface for this field; without pill tabs the bar
  // takes the unselected tab colour instead.
  EXPECT_EQ(folder->tabBarBackgroundColor, in.extension.ctabFolderUnselectedColor);
  EXPECT_EQ(folder->bodyBorderColor, in.extension.surfaceBorderEnabled);
}

// Every fixed field holds its value in every record the system makes:
// builders, copies and interpolations at any t.
TEST(ThemeRecords, FixedFieldsHoldTheirValueEverywhere) {
  const RecordSet set = baselineRecords(ThemeInputs::baseline(false), ThemeInputs::baseline(true));
  int fixedFields = 0;
  for (std::size_t i = 0; i < set.light.size(); ++i) {
    std::vector<tk::ThemeExtensionPtr> made = {set.light[i], set.dark[i]};
    // Positions outside 0 to 1 and NaN are included because a fixed field must not depend on t at
    // all. With the two built records, this makes nine records per family.
    for (const double t : {-1.0, 0.0, 0.3, 0.5, 1.0, 2.0, kNaN})
      made.push_back(set.light[i]->lerpExtension(set.dark[i].get(), t));
    for (const auto& record : made) {
      for (const ThemeFieldText& f : describeThemeRecord(*record)) {
        if (f.sort != "fixed") continue;
        // The description carries both the value the record holds and the value the field is
        // declared to have, so no list of constants is needed here.
        EXPECT_EQ(f.value, f.fixed) << themeRecordName(*record) << "." << f.name;
        // Compares pointers, so a field is counted once per family and not once for each of the
        // nine records.
        if (record == set.light[i]) ++fixedFields;
      }
    }
  }
  // If no description used the sort "fixed", the loop above would compare nothing and still pass;
  // the count rules that out.
  EXPECT_GT(fixedFields, 0);
}

// Non-colour fields switch whole at 0.5 (and for NaN), colours and styles
// move with t; absent colours stay absent; none and other families give the
// record itself.
TEST(ThemeRecords, LerpFollowsOnePatternForAllRecords) {
  const RecordSet set = baselineRecords(ThemeInputs::baseline(false), ThemeInputs::baseline(true));
  for (std::size_t i = 0; i < set.light.size(); ++i) {
    const tk::ThemeExtension& a = *set.light[i];
    const tk::ThemeExtension& b = *set.dark[i];
    SCOPED_TRACE(std::string(themeRecordName(a)));
    EXPECT_EQ(a.lerpExtension(nullptr, 0.3).get(), &a);
    // The modulo wraps the last record round to the first, so each record meets a neighbour of
    // another family.
    EXPECT_EQ(a.lerpExtension(set.light[(i + 1) % set.light.size()].get(), 0.3).get(), &a);
    // Blending with itself is not treated like a null partner: it makes a new object that is equal
    // in value.
    const tk::ThemeExtensionPtr withItself = a.lerpExtension(&a, 0.7);
    EXPECT_NE(withItself.get(), &a);
    EXPECT_TRUE(withItself->equalsExtension(a));

    const auto fa = describeThemeRecord(a), fb = describeThemeRecord(b);
    for (const double t : {0.0, 0.49, 0.5, 1.0, kNaN, -1.0, 2.0}) {
      const auto mid = describeThemeRecord(*a.lerpExtension(&b, t));
      // Written as a negation for the sake of NaN: NaN < 0.5 is false, so the other record is
      // taken, whereas t >= 0.5 would also be false and pick this one. For numbers, 0.49 stays and
      // 0.5 switches.
      const bool takesOther = !(t < 0.5);
      for (std::size_t k = 0; k < mid.size(); ++k) {
        const std::string& sort = mid[k].sort;
        if (sort == "chosen" || sort == "fixed") {
          EXPECT_EQ(mid[k].value, (takesOther ? fb : fa)[k].value) << mid[k].name << " at " << t;
        } else if (sort == "absent") {
          EXPECT_EQ(mid[k].value, "std::nullopt") << mid[k].name;
        } else if (t == 0.0 || t == 1.0) {
          // The remaining sorts move with t, so their texts are compared only at 0 and 1, where
          // the result has to match one of the two records.
          EXPECT_EQ(mid[k].value, (t == 0.0 ? fa : fb)[k].value) << mid[k].name << " at " << t;
        }
      }
    }
  }
}

TEST(ThemeRecords, ChosenTextMetricsSwitchAtTheMiddle) {
  ThemeInputs big = ThemeInputs::baseline(false);
  // The text record takes its font size from bodyMedium, so this one change gives two records with
  // sizes 14 and 20.
  big.text.bodyMedium.fontSize = 20;
  const auto small = buildTextTheme(ThemeInputs::baseline(false), false);
  const auto large = buildTextTheme(big, false);
  struct Case {
    double t;
    double fontSize;
  };
  // A size that moved with t would be 17 at 0.5; here it jumps from 14 to 20. Values below 0 act
  // like 0, and values above 1 and NaN act like 1.
  for (const Case c : {Case{0.49, 14}, Case{0.5, 20}, Case{kNaN, 20}, Case{-1, 14}, Case{2, 20}}) {
    EXPECT_EQ(small->lerp(large.get(), c.t)->fontSize, c.fontSize) << c.t;
  }
  // Colours take t unclamped in the record and clamp per channel.
  const auto far = small->lerp(large.get(), 2.0);
  EXPECT_EQ(far->textColor, large->textColor);

  ThemeInputs noZoom = ThemeInputs::baseline(false);
  noZoom.hoverZoom = false;
  const auto on = buildToolItemTheme(ThemeInputs::baseline(false), false);
  const auto off = buildToolItemTheme(noZoom, false);
  // A bool follows the same rule as the size: the first record's true holds up to 0.49 and the
  // second record's false applies from 0.5.
  EXPECT_TRUE(on->lerp(off.get(), 0.49)->hoverZoomEnabled);
  EXPECT_FALSE(on->lerp(off.get(), 0.5)->hoverZoomEnabled);
}

TEST(ThemeRecords, EqualityAndHashAgree) {
  const RecordSet first = baselineRecords(ThemeInputs::baseline(false), ThemeInputs::baseline(true));
  // Built a second time from fresh inputs, so the comparisons below must succeed by value and
  // cannot rest on shared pointers.
  const RecordSet second = baselineRecords(ThemeInputs::baseline(false), ThemeInputs::baseline(true));
  for (std::size_t i = 0; i < first.light.size(); ++i) {
    const tk::ThemeExtension& a = *first.light[i];
    SCOPED_TRACE(std::string(themeRecordName(a)));
    EXPECT_TRUE(a.equalsExtension(a));
    EXPECT_TRUE(a.equalsExtension(*second.light[i]));
    EXPECT_EQ(a.hashExtension(), second.light[i]->hashExtension());
    // Hashes stay within 29 bits, the largest being 0x1FFFFFFF.
    EXPECT_LE(a.hashExtension(), 0x1FFFFFFFu);
    EXPECT_FALSE(a.equalsExtension(*first.light[(i + 1) % first.light.size()]));
    // Light and dark are equal exactly where their field texts agree.
    const bool sameText = [&] {
      const auto fa = describeThemeRecord(a), fb = describeThemeRecord(*first.dark[i]);
      for (std::size_t k = 0; k < fa.size(); ++k) {
        if (fa[k].value != fb[k].value) return false;
      }
      return true;
    }();
    // Holds in both directions: a field that equality overlooked would give equal records with
    // different texts, and one missing from the description would give the reverse.
    EXPECT_EQ(a.equalsExtension(*first.dark[i]), sameText);
    // Equal records must share a hash, but unequal ones may collide, so nothing is asserted about
    // the hash when they differ.
    if (a.equalsExtension(*first.dark[i])) {
      EXPECT_EQ(a.hashExtension(), first.dark[i]->hashExtension());
    }
  }
  EXPECT_TRUE(tk::ThemeExtensions(first.light) == tk::ThemeExtensions(second.light));
  EXPECT_EQ(tk::ThemeExtensions(first.light).hash(), tk::ThemeExtensions(second.light).hash());
  // Guards against a set comparison that looks only at size or types, since both sets hold the
  // same families.
  EXPECT_FALSE(tk::ThemeExtensions(first.light) == tk::ThemeExtensions(first.dark));
}

TEST(ThemeRecords, EqualityCornerCases) {
  const ThemeInputs in = ThemeInputs::baseline(false);
  // NaN: the same record is equal without a look at its fields, a copy is not.
  auto nan = std::make_shared<TextThemeExtension>(*buildTextTheme(in, false));
  nan->fontSize = kNaN;
  EXPECT_TRUE(*nan == *nan);
  // The copy has equal fields apart from the NaN, which is not equal to itself, and a different
  // address, so the shortcut does not apply.
  EXPECT_FALSE(*nan == TextThemeExtension(*nan));
  // Two families with the same shape never compare equal.
  EXPECT_FALSE(buildComboTheme(in, false)->equalsExtension(*buildCComboTheme(in, false)));
  EXPECT_FALSE(buildExpandBarTheme(in, false)->equalsExtension(*buildExpandItemTheme(in, false)));
  // The comparison reaches the last field.
  auto tree = std::make_shared<TreeThemeExtension>(*buildTreeTheme(in, false));
  tree->minTextContrast = 7;
  EXPECT_FALSE(*tree == *buildTreeTheme(in, false));
  // Lists compare element by element, in order.
  auto rails = std::make_shared<ViewRailsThemeExtension>(*buildViewRailsTheme(in, false));
  EXPECT_TRUE(*rails == *buildViewRailsTheme(in, false));
  // Turns 24, 34, 42 into 42, 34, 24: the same sizes and the same length, so only a comparison by
  // position can tell the lists apart.
  std::reverse(rails->buttonSizes.begin(), rails->buttonSizes.end());
  EXPECT_FALSE(*rails == *buildViewRailsTheme(in, false));
  // Every slider is equal to every other: all its fields are fixed.
  EXPECT_TRUE(*buildSliderTheme(in, false) == *buildSliderTheme(ThemeInputs::baseline(true), true));
  // The inputs and brightness differ on purpose: equal records must hash alike however they were
  // built.
  EXPECT_EQ(buildSliderTheme(in, false)->hash(), buildSliderTheme(ThemeInputs::baseline(true), true)->hash());
}

TEST(ThemeRecords, CopyWithReplacesOnlyWhatItIsGiven) {
  const ThemeInputs in = ThemeInputs::baseline(false);
  const auto button = buildButtonTheme(in, false);
  const auto same = button->copyWith({});
  // Even an empty change gives a new object, so callers must compare by value to learn whether
  // anything changed.
  EXPECT_NE(same.get(), button.get());
  EXPECT_TRUE(*same == *button);
  const auto red = button->copyWith({.pushButtonColor = 0xFFFF0000u});
  EXPECT_EQ(red->pushButtonColor, 0xFFFF0000u);
  auto back = std::make_shared<ButtonThemeExtension>(*red);
  // Putting the one changed field back must restore equality with the original, which shows that
  // copyWith touched no other field.
  back->pushButtonColor = button->pushButtonColor;
  EXPECT_TRUE(*back == *button);

  // This colour is absent by default, so the case shows that copyWith can fill an empty optional
  // as well as replace a value.
  const auto table = buildTableTheme(in, false)->copyWith({.ownerDrawnRowFillColor = 0xFF00FF00u});
  EXPECT_EQ(table->ownerDrawnRowFillColor, std::optional<tk::Color>(0xFF00FF00u));
}

}  // namespace
}  // namespace kestrel
