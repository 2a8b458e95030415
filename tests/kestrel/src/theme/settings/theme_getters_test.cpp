// The family getters as tables, and the accelerator texts.
#include <gtest/gtest.h>

#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/theme/settings/button_theme_settings.h"
#include "kestrel/src/theme/settings/ctabfolder_theme_settings.h"
#include "kestrel/src/theme/settings/filedialog_theme_settings.h"
#include "kestrel/src/theme/settings/list_theme_settings.h"
#include "kestrel/src/theme/settings/menu_theme_settings.h"
#include "kestrel/src/theme/settings/message_box_theme_settings.h"
#include "kestrel/src/theme/settings/scale_theme_settings.h"
#include "kestrel/src/theme/settings/spinner_theme_settings.h"
#include "kestrel/src/theme/settings/tabfolder_theme_settings.h"
#include "kestrel/src/theme/settings/table_theme_settings.h"
#include "kestrel/src/theme/settings/toast_theme_settings.h"
#include "kestrel/src/theme/settings/tree_theme_settings.h"
#include "kestrel/src/theme/settings/view_rails_theme_settings.h"

namespace kestrel {
namespace {

// Built once and shared by the tests, hence const. A test that needs other inputs makes its own
// copy, as withoutFocus does.
const ThemeInputs& light() {
  static const ThemeInputs in = ThemeInputs::baseline(false);
  return in;
}

// Differs from light() in this one switch, so a ring that vanishes with these inputs vanishes
// because of it.
ThemeInputs withoutFocus() {
  ThemeInputs in = ThemeInputs::baseline(false);
  in.focusIndicators = false;
  return in;
}

// Returns an optional so that table rows can mix real bounds with absent ones.
std::optional<tk::Size> box(double w, double h) { return tk::Size(w, h); }

TEST(ButtonGetters, SizesFromBounds) {
  const auto theme = buildButtonTheme(light(), false);
  struct Case {
    std::optional<tk::Size> bounds;
    bool horizontal;
    double arrow;
  };
  // A side of 0.5 yields the same 15 as no bounds at all: an extent that small is read as a
  // control without a size yet, not as a tiny one.
  for (const Case& c : {Case{box(10, 10), false, 15}, Case{box(40, 24), false, 24}, Case{box(20, 6), true, 8},
                        Case{std::nullopt, false, 15}, Case{box(0.5, 40), true, 15}}) {
    EXPECT_DOUBLE_EQ(getArrowIconSize(c.bounds, *theme, c.horizontal), c.arrow);
  }
  struct Sized {
    std::optional<tk::Size> bounds;
    double value;
  };
  // Bounds can shrink the checkbox below the theme's 16.8 but not enlarge it: 30 x 12 gives 12,
  // while 30 x 30 stays at 16.8. A zero width counts as no bounds, although the height of 20 is
  // usable.
  for (const Sized& c : {Sized{box(30, 12), 12}, Sized{box(30, 30), 16.8}, Sized{box(0, 20), 16.8}, Sized{{}, 16.8}}) {
    EXPECT_DOUBLE_EQ(getCheckboxSize(c.bounds, *theme), c.value);
  }
  // The figures fit a quarter of the shorter side, capped at 4: 8 / 4 is 2, and 40 / 4 would be 10
  // but is held at 4. Absent bounds and a side of 0.5 take the cap.
  for (const Sized& c : {Sized{box(8, 40), 2}, Sized{box(40, 40), 4}, Sized{{}, 4}, Sized{box(40, 0.5), 4}}) {
    EXPECT_DOUBLE_EQ(getArrowButtonRadius(c.bounds, *theme), c.value);
  }
}

TEST(ButtonGetters, ColoursAndRing) {
  const auto theme = buildButtonTheme(light(), false);
  EXPECT_EQ(getToggleButtonOnBorderColor(*theme, true), theme->toggleButtonOnBorderColor);
  EXPECT_EQ(getToggleButtonOnBorderColor(*theme, false), tk::colorWithOpacity(theme->toggleButtonOnBorderColor, 0.4));
  // The first flag is tested before the second: when it is false the disabled colour is returned,
  // even where the second asks for the primary look.
  EXPECT_EQ(getPushButtonHoverBackgroundColor(*theme, false, true), theme->pushButtonDisabledColor);
  EXPECT_EQ(getPushButtonHoverBackgroundColor(*theme, true, true), theme->pushButtonHoverColor);
  EXPECT_EQ(getPushButtonHoverBackgroundColor(*theme, true, false), theme->secondaryButtonHoverColor);

  const tk::BoxDecoration ring = getButtonFocusRingDecoration(*theme, true);
  // An ASSERT, because the next line dereferences the optional; after a mere EXPECT the test would
  // go on into an empty one.
  ASSERT_TRUE(ring.border);
  EXPECT_EQ(*ring.border, tk::Border::all(theme->focusRingColor, 2));
  EXPECT_EQ(ring.borderRadius, tk::BorderRadius::circular(4));
  EXPECT_FALSE(getButtonFocusRingDecoration(*theme, false).border);
  // The flag passed here asks for a ring, but the record was built without focus indicators, and
  // that alone suppresses it.
  EXPECT_FALSE(getButtonFocusRingDecoration(*buildButtonTheme(withoutFocus(), false), true).border);
}

TEST(FocusRings, DrawnOnlyWhenFocusedAndVisible) {
  const auto tree = buildTreeTheme(light(), false);
  const auto tabs = buildTabFolderTheme(light(), false);
  const auto ctabs = buildCTabFolderTheme(light(), false);
  EXPECT_TRUE(showsTreeItemFocusRing(*tree));
  // Both flags have to be true for a ring; the two lines below clear one at a time.
  EXPECT_TRUE(getTreeItemFocusRingDecoration(*tree, true, true).border);
  EXPECT_FALSE(getTreeItemFocusRingDecoration(*tree, true, false).border);
  EXPECT_FALSE(getTreeItemFocusRingDecoration(*tree, false, true).border);
  EXPECT_TRUE(getTabFocusRingDecoration(*tabs, true, true).border);
  EXPECT_FALSE(getTabFocusRingDecoration(*tabs, false, true).border);
  EXPECT_TRUE(getCTabFocusRingSide(*ctabs, true, true, true));
  EXPECT_FALSE(getCTabFocusRingSide(*ctabs, true, false, true));

  // The switch is taken in when a record is built, and the getters see only the record. So each
  // record is built anew, and every getter is called with all its flags true to show that the
  // record has the last word.
  const ThemeInputs off = withoutFocus();
  EXPECT_FALSE(showsTreeItemFocusRing(*buildTreeTheme(off, false)));
  EXPECT_FALSE(getTreeItemFocusRingDecoration(*buildTreeTheme(off, false), true, true).border);
  EXPECT_FALSE(getTabFocusRingDecoration(*buildTabFolderTheme(off, false), true, true).border);
  EXPECT_FALSE(showsCTabFocusRing(*buildCTabFolderTheme(off, false)));
  EXPECT_FALSE(getCTabFocusRingSide(*buildCTabFolderTheme(off, false), true, true, true));
}

TEST(TabGetters, TextCloseButtonAndArrow) {
  const auto folder = buildCTabFolderTheme(light(), false);
  const tk::Color picked = 0xFF123456;
  // The first three calls fix the precedence. A false second flag gives the disabled colour in
  // spite of selection and hover; then selection takes the picked colour, even under the pointer;
  // only an unselected tab takes the hover colour. At rest just opacity is asked for.
  EXPECT_EQ(getCTabTextColor(*folder, true, false, true, picked), folder->tabDisabledTextColor);
  EXPECT_EQ(getCTabTextColor(*folder, true, true, true, picked), picked);
  EXPECT_EQ(getCTabTextColor(*folder, false, true, true, picked), folder->tabHoverTextColor);
  EXPECT_EQ(tk::colorAlpha(getCTabTextColor(*folder, false, true, false, picked)), 255u);
  // The alphas are opacities of 0.9 and 0.7 in 255 steps: 229.5 rounds to 230 and 178.5 to 179.
  EXPECT_EQ(tk::colorAlpha(getCTabCloseButtonColor(*folder, true)), 230u);
  EXPECT_EQ(tk::colorAlpha(getCTabCloseButtonColor(*folder, false)), 179u);

  const auto item = buildCTabItemTheme(light(), false);
  const tk::TextStyle plain = folder->tabTextStyle;
  // Without the flag the caller's style comes back unchanged; with it the weight becomes bold.
  EXPECT_EQ(getCTabItemTextStyle(*item, plain, false), plain);
  EXPECT_EQ(getCTabItemTextStyle(*item, plain, true).fontWeight, tk::FontWeight::w700);

  const auto tabs = buildTabFolderTheme(light(), false);
  const tk::BoxDecoration arrow = getTabScrollArrowDecoration(*tabs);
  EXPECT_EQ(arrow.color, tabs->tabBackgroundColor);
  ASSERT_TRUE(arrow.border);
  // The left side carries the border colour while the top has no line, so the border is not the
  // same all round.
  EXPECT_EQ(arrow.border->left.color, tabs->tabBorderColor);
  EXPECT_EQ(arrow.border->top.style, tk::BorderStyle::none);
}

TEST(ValueGetters, DefaultSizesAndExtents) {
  const auto spinner = buildSpinnerTheme(light(), false);
  const auto scale = buildScaleTheme(light(), false);
  // One unusable side discards the bounds as a whole: with a width of 0 the height of 30 is
  // dropped too, and the answer is the default 80 x 32, not 80 x 30.
  EXPECT_EQ(getSpinnerSize(box(0, 30), *spinner), tk::Size(80, 32));
  EXPECT_EQ(getSpinnerSize(box(120, 28), *spinner), tk::Size(120, 28));
  // The flag turns the default size on its side, 120 x 40 into 40 x 120. It does not touch real
  // bounds: 200 x 30 below comes back as given.
  EXPECT_EQ(getScaleSize(std::nullopt, *scale, true), tk::Size(40, 120));
  EXPECT_EQ(getScaleSize(std::nullopt, *scale, false), tk::Size(120, 40));
  EXPECT_EQ(getScaleSize(box(200, 30), *scale, true), tk::Size(200, 30));

  const auto list = buildListTheme(light(), false);
  struct Case {
    double line, extent;
  };
  // The extent is the line height plus 4, rounded up to a whole pixel and at least 24. So 16 gives
  // 20 and is raised to 24, 20.2 gives 24.2 and becomes 25, and 30 gives 34.
  for (const Case c : {Case{16, 24}, Case{20, 24}, Case{20.2, 25}, Case{30, 34}}) {
    EXPECT_DOUBLE_EQ(listItemExtentForLine(*list, c.line), c.extent) << c.line;
  }
}

TEST(TableGetters, ForRowsCopiesOnlyForCompactRows) {
  const auto table = buildTableTheme(light(), false);
  // Pointers are compared, not contents: ordinary rows have to share the theme's own record,
  // without a copy.
  EXPECT_EQ(forRows(table, false).get(), table.get());
  const auto compact = forRows(table, true);
  EXPECT_EQ(compact->cellPadding, tk::EdgeInsets(8, 1, 8, 1));
  // The expectation is the full record with one field replaced, so the comparison also fails if
  // the compact copy loses or alters any other field.
  auto expected = std::make_shared<TableThemeExtension>(*table);
  expected->cellPadding = table->compactCellPadding;
  EXPECT_TRUE(*compact == *expected);
}

TEST(TableGetters, RowBorders) {
  const auto table = buildTableTheme(light(), false);
  // Selection wins over the separator: with both flags true the row gets a 2 px outline on all
  // sides and no separate bottom line. Unselected, only the bottom is drawn, and without
  // separators the border equals a default one.
  const tk::Border selected = getTableRowBorder(true, *table, true);
  EXPECT_EQ(selected, tk::Border::all(table->rowSelectedBorderColor, 2));
  const tk::Border separated = getTableRowBorder(false, *table, true);
  EXPECT_EQ(separated.bottom, (tk::BorderSide{table->rowSeparatorColor, 1, tk::BorderStyle::solid}));
  EXPECT_EQ(separated.top.style, tk::BorderStyle::none);
  EXPECT_EQ(getTableRowBorder(false, *table, false), tk::Border{});
}

TEST(ToastGetters, CardDecoration) {
  const auto toast = buildToastTheme(light(), false);
  const tk::BoxDecoration card = toastCardDecoration(*toast, 0xFFFAFAFA);
  EXPECT_EQ(card.color, 0xFFFAFAFAu);
  EXPECT_EQ(card.border, tk::Border::all(toast->borderColor, 1));
  EXPECT_EQ(card.borderRadius, tk::BorderRadius::circular(6));
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(card.boxShadow.size(), 1u);
  EXPECT_EQ(card.boxShadow[0], (tk::BoxShadow{toast->shadowColor, tk::Offset(0, 4), 14, 0}));
  // The optional last argument is the border width, which the first card left at its default of 1.
  EXPECT_EQ(toastCardDecoration(*toast, 0, 2.0).border, tk::Border::all(toast->borderColor, 2));
}

TEST(MenuGetters, PopupSideAndStyles) {
  const auto menu = buildMenuTheme(light(), false);
  EXPECT_FALSE(getMenuPopupSide(*menu));  // the default border is transparent
  // copyWith replaces just the named field and returns another record, so the transparent border
  // in menu stays as it was.
  const auto bordered = menu->copyWith({.popupBorderColor = 0xFF808080u});
  ASSERT_TRUE(getMenuPopupSide(*bordered));
  EXPECT_EQ(getMenuPopupSide(*bordered)->color, 0xFF808080u);
  EXPECT_EQ(getMenuPopupSide(*bordered)->width, 1);

  const auto item = buildMenuItemTheme(light(), false);
  EXPECT_EQ(getMenuItemTextStyle(*item, true).color, item->textColor);
  // Disabled items use one colour for both the label and the accelerator text, whatever
  // accelerator colour the record holds.
  EXPECT_EQ(getMenuItemTextStyle(*item, false).color, item->disabledTextColor);
  EXPECT_EQ(getMenuItemAcceleratorTextStyle(*item, true).color, item->acceleratorColor);
  EXPECT_EQ(getMenuItemAcceleratorTextStyle(*item, false).color, item->disabledTextColor);
}

TEST(MenuGetters, AcceleratorTexts) {
  // The modifiers are separate bits above the character, and code marks a key that is known by
  // number and not by character. In the rows below the function keys sit at code + 9 + n, so F5 is
  // 14, F12 is 21 and F20 is 29; keypad + and 0 sit at their ASCII values, 43 and 48.
  constexpr int64_t ctrl = 0x40000, alt = 0x10000, shift = 0x20000, command = 0x400000, code = 0x1000000;
  struct Case {
    int64_t accelerator;
    const char* text;
  };
  // Modifiers come out in the fixed order Ctrl, Alt, Shift, Super. Plus signs stand only between
  // parts, so modifiers without a nameable key end without one, and 0 gives an empty text.
  for (const Case& c : {
           Case{0, ""},
           Case{ctrl | 's', "Ctrl+S"},
           Case{ctrl | 'S', "Ctrl+S"},
           Case{command | shift | 'z', "Shift+Super+Z"},
           Case{shift | ctrl | alt | command | '1', "Ctrl+Alt+Shift+Super+1"},
           Case{ctrl | shift, "Ctrl+Shift"},
           Case{alt | ',', "Alt+,"},
           Case{ctrl | '.', "Ctrl+."},
           Case{ctrl | '/', "Ctrl+/"},
           Case{ctrl | '=', "Ctrl+="},
           Case{ctrl | (code + 14), "Ctrl+F5"},
           Case{code + 21, "F12"},
           Case{shift | (code + 29), "Shift+F20"},
           Case{ctrl | (code + 43), "Ctrl+Num +"},
           Case{code + 48, "Num 0"},
           Case{code + 80, "Num Enter"},
           Case{code + 1, "Up"},
           Case{code + 6, "Page Down"},
           Case{ctrl | 8, "Ctrl+Backspace"},
           Case{ctrl | 127, "Ctrl+Del"},
           Case{alt | 27, "Alt+Esc"},
           Case{ctrl | 32, "Ctrl+Space"},
           Case{ctrl | 1, "Ctrl"},  // a control character has no name
       }) {
    // Hex keeps modifiers and key apart in a failure message: ctrl with 's' reads 40073.
    EXPECT_EQ(formatAccelerator(c.accelerator), c.text) << std::hex << c.accelerator;
  }
  // Every character key names itself in UTF-8, letters as capitals.
  for (const Case& c : {
           // A fixed offset of 32 between small and capital letters would not pass these rows:
           // U+00FF has its capital at U+0178, outside Latin-1, and U+00F7 less 32 is the
           // multiplication sign. A lone surrogate has no UTF-8 form, so just the modifier is
           // left.
           Case{ctrl | 0xE9, "Ctrl+\u00C9"},      // é
           Case{ctrl | 0xC9, "Ctrl+\u00C9"},      // É
           Case{alt | 0xDF, "Alt+\u00DF"},        // ß has no single capital
           Case{ctrl | 0xFF, "Ctrl+\u0178"},      // ÿ
           Case{ctrl | 0x151, "Ctrl+\u0150"},     // ő
           Case{ctrl | 0x17E, "Ctrl+\u017D"},     // ž
           Case{ctrl | 0x131, "Ctrl+I"},          // dotless ı
           Case{ctrl | 0x3C9, "Ctrl+\u03A9"},     // ω
           Case{ctrl | 0x3C2, "Ctrl+\u03A3"},     // final ς
           Case{ctrl | 0x436, "Ctrl+\u0416"},     // ж
           Case{ctrl | 0x451, "Ctrl+\u0401"},     // ё
           Case{ctrl | 0xF7, "Ctrl+\u00F7"},      // ÷ is no letter
           Case{shift | 0x20AC, "Shift+\u20AC"},  // €, three bytes
           Case{ctrl | 0x3042, "Ctrl+\u3042"},    // あ has no case
           Case{ctrl | 0x85, "Ctrl"},             // a C1 control has no name either
           Case{ctrl | 0xD800, "Ctrl"},           // nor a lone surrogate
       }) {
    EXPECT_EQ(formatAccelerator(c.accelerator), c.text) << std::hex << c.accelerator;
  }
}

TEST(DialogGetters, ColoursTilesAndShadow) {
  const ColorScheme& s = light().scheme;
  const ColorSchemeExtension& e = light().extension;
  // none carries no colour and red does, which is how the getters below are made to show when a
  // style's colour is used and when the scheme's.
  tk::TextStyle none;
  tk::TextStyle red;
  red.color = 0xFFFF0000;
  EXPECT_EQ(dialogMutedColor(s, none, 0.5), tk::colorWithOpacity(s.onSurface(), 0.5));
  // The style's colour is used in place of onSurface, and the opacity becomes its alpha: 0.2 * 255
  // is 51, or 0x33.
  EXPECT_EQ(dialogMutedColor(s, red, 0.2), 0x33FF0000u);
  EXPECT_EQ(dialogMessageColor(s, &e, 1, none), s.primary());
  // Kind 2 falls back in steps: the extension's warning colour, without an extension the scheme's
  // tertiary, and without that the secondary.
  EXPECT_EQ(dialogMessageColor(s, &e, 2, none), e.warning);
  EXPECT_EQ(dialogMessageColor(s, nullptr, 2, none), *s.tertiary());
  // A copy, because s refers to the inputs that light() shares with the other tests.
  ColorScheme noTertiary = s;
  noTertiary.roles.tertiary.reset();
  EXPECT_EQ(dialogMessageColor(noTertiary, nullptr, 2, none), s.secondary());
  EXPECT_EQ(dialogMessageColor(s, &e, 3, none), s.error());
  // 9 stands for a kind with no colour of its own: the style's colour is taken, and onSurface when
  // the style has none.
  EXPECT_EQ(dialogMessageColor(s, &e, 9, red), 0xFFFF0000u);
  EXPECT_EQ(dialogMessageColor(s, &e, 9, none), s.onSurface());

  // An alpha of 0x24 is 36 of 255, about 14 percent of the icon's colour.
  EXPECT_EQ(dialogIconTileDecoration(0xFF0000FF).color, 0x240000FFu);
  EXPECT_EQ(dialogScrollThumbDecoration(s).color, tk::colorWithOpacity(s.onSurface(), 0.35));
  auto display = std::make_shared<DisplayThemeExtension>(*buildDisplayTheme(light(), false));
  // The half-transparent colour is chosen so that its alpha of 0x80 would show up in the result if
  // it were kept or multiplied in.
  display->windowShadowColor = 0x80102030;
  const std::vector<tk::BoxShadow> shadow = dialogCardShadow(*display);
  ASSERT_EQ(shadow.size(), 2u);
  EXPECT_EQ(shadow[0].color, tk::colorWithOpacity(0xFF102030, 0.28));  // alpha replaced, hue kept
  EXPECT_EQ(shadow[0].offset, tk::Offset(0, 16));
  EXPECT_EQ(shadow[1].blurRadius, 6);
}

// Seed themes carry no view rails or file dialog record: the standard one
// of the brightness stands in.
TEST(MissingRecords, StandardRecordsStandIn) {
  // Holds a button record only, so the lookups meet a filled container that lacks just the records
  // they want.
  tk::ThemeExtensions seeded;
  const ThemeInputs dark = ThemeInputs::baseline(true);
  seeded.put(buildButtonTheme(dark, true));
  EXPECT_TRUE(*viewRailsThemeOf(seeded, true) == *buildViewRailsTheme(dark, true));
  EXPECT_TRUE(*fileDialogThemeOf(seeded, true) == *buildFileDialogTheme(dark, true));
  // The brightness comes from the argument, not from the records present: the container holds a
  // dark button record, yet false yields the light dialog record.
  EXPECT_TRUE(*fileDialogThemeOf(seeded, false) == *buildFileDialogTheme(light(), false));

  const tk::ThemeExtensions full = buildThemeRecords(dark, true);
  // Compared by address this time: where the theme has the record, that very object must be
  // returned and not an equal one.
  EXPECT_EQ(viewRailsThemeOf(full, true).get(), full.get<ViewRailsThemeExtension>());
  EXPECT_EQ(fileDialogThemeOf(full, true).get(), full.get<FileDialogThemeExtension>());

  // A theme without the view rails record takes the defaults of its own scheme.
  ThemeData own;
  own.dark = true;
  own.scheme = dark.scheme;
  own.scheme.roles.primary = 0xFF123456;
  own.extensions = seeded;
  // Wrapping the theme in an optional picks the overload that sees the whole theme and so has a
  // scheme to build from; the calls above pass only records and a brightness.
  EXPECT_EQ(viewRailsThemeOf(std::optional<ThemeData>(own))->accentColor, 0xFF123456u);
}

}  // namespace
}  // namespace kestrel
