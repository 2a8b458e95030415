// The getters that read host models, as tables in light and dark. Models are
// read from widget-wire bytes by the reader the registry uses.
#include <gtest/gtest.h>

#include <functional>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/models/model_reader.h"
#include "kestrel/src/models/widgets.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/theme/settings/canvas_theme_settings.h"
#include "kestrel/src/theme/settings/ccombo_theme_settings.h"
#include "kestrel/src/theme/settings/combo_theme_settings.h"
#include "kestrel/src/theme/settings/composite_theme_settings.h"
#include "kestrel/src/theme/settings/list_theme_settings.h"
#include "kestrel/src/theme/settings/sash_theme_settings.h"
#include "kestrel/src/theme/settings/scrolledcomposite_theme_settings.h"
#include "kestrel/src/theme/settings/styledtext_theme_settings.h"
#include "kestrel/src/theme/settings/table_theme_settings.h"
#include "kestrel/src/theme/settings/text_theme_settings.h"
#include "kestrel/src/theme/settings/toast_theme_settings.h"
#include "kestrel/src/theme/settings/tree_theme_settings.h"
#include "tests/kestrel/src/models/record_bytes.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

using testing::RecordBytes;

// Builds control themes from baseline inputs, decodes host widgets from hand-written field bytes,
// and checks what the theme getters return for them. A test writes fields through read(), which
// decodes them into a model, then passes that model with a theme and often a ColorPlace to a
// getter. Whether host colours count depends on process-wide config flags and not on an argument,
// so hostColors() has to run before the getter whose result it decides. The flags outlast a test,
// so tests that depend on them set them again. The bool parameter picks the brightness.
constexpr tk::Color kHostGround = 0xFF112233;
// These tags are written into several widget classes here, for example the background into Text,
// Combo and Composite. Tree items and table headers take their colours under other tags, given as
// literals where they are used.
constexpr int64_t kBackground = 1152, kEnabled = 1160, kForeground = 1162, kOwnBackground = 1163, kStyle = 6208;

// A colour field: present, then the ARGB value's bytes from blue to alpha.
void color(RecordBytes& b, int64_t tag, tk::Color c) {
  // The casts keep the low byte after each shift, so 0xFF112233 goes out as 1, 0x33, 0x22, 0x11,
  // 0xFF.
  b.field(tag).bytes({1, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
}
// A sent false is 1 and a sent true is 2. Absence is expressed by not calling this at all, which
// the optional enabled values in the tables rely on, since an absent flag and a false one can give
// different results.
void flag(RecordBytes& b, int64_t tag, bool v) { b.field(tag).byte(v ? 2 : 1); }

class HostGetters : public ::testing::TestWithParam<bool> {
 protected:
  // The scope refers to the engine, so the engine must be declared first: members are built in
  // this order and destroyed in reverse, which ends the scope while its engine still exists.
  tk::Engine engine{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope{engine};

  bool dark() const { return GetParam(); }
  ThemeInputs inputs() const { return ThemeInputs::baseline(dark()); }
  // The place starts outside a colour scope, with no scope ground and the scheme's surface behind
  // the control. The colour scope test changes a copy of it.
  ColorPlace place(const char* swtClass = "Text") const {
    return ColorPlace{swtClass, false, nullptr, inputs().scheme.surface()};
  }

  // Creates the widget value by class name and checks it is a T, then lets the body write fields,
  // closes the record and decodes it. A wrong type records a failure and returns null instead of
  // aborting, so callers assert on the result before they dereference it.
  template <class T>
  std::shared_ptr<T> read(const char* swtClass, const std::function<void(RecordBytes&)>& body) {
    auto model = std::dynamic_pointer_cast<T>(newWidgetValue(swtClass));
    EXPECT_TRUE(model);
    if (!model) return nullptr;
    RecordBytes b;
    body(b);
    b.endNested();
    ModelReader reader;
    reader.resetMessage(b.out, 0, b.out.size());
    reader.readFields(*model);
    // Decoding must stop exactly at the end of the buffer. A field body that reads too few or too
    // many bytes would otherwise go unnoticed and only show up as odd values in the model.
    EXPECT_EQ(reader.position(), b.out.size());
    return model;
  }

  // Starts from default flags on each call, so nothing but these two choices carries over from an
  // earlier call. Grounds and text colours are switched separately.
  static void hostColors(bool colors, bool fontColors) {
    ConfigFlags flags;
    flags.use_swt_colors = colors;
    flags.use_swt_font_colors = fontColors;
    setConfigFlags(flags);
  }
};

TEST_P(HostGetters, TextFieldDecoration) {
  const auto theme = buildTextTheme(inputs(), dark());
  // The clear button's glyph is one text line high, up to 20. At that cap the box is 20 + 4 = 24
  // wide and the splash radius 20 / 2 + 2 = 12, half the box.
  const double glyph = std::min(theme->fontSize * theme->lineHeightFactor, 20.0);
  constexpr int64_t kReadOnly = 0x8, kSearch = 0x80, kCancel = 0x100, kIcon = 0x200, kBorder = 0x800,
                    kTransparent = 0x40000000;
  struct Case {
    const char* name;
    int64_t style;
    std::optional<bool> enabled;
    bool ownBackground;
    // The value for the host colours flag. The host ground is sent in every case, so a fill other
    // than kHostGround shows that it was deliberately passed over.
    bool paintsHost;
    bool search, clear, filled;
    tk::EdgeInsets padding;
    tk::Color fill;
  };
  const tk::Color bg = theme->backgroundColor, off = theme->disabledBackgroundColor;
  // The search icon needs both kSearch and kIcon: the disabled clear case lacks kIcon and the icon
  // without search case lacks kSearch. An icon takes over the horizontal padding on its side, so a
  // borderless field with only a clear button goes from {3, 0, 3, 0} to {3, 0, 0, 0}. Filled and
  // fill colour are separate results: a field that isn't filled still reports the theme's
  // background colour.
  const Case cases[] = {
      {"bordered", kBorder, true, false, false, false, false, true, {12, 6.5, 12, 6.5}, bg},
      {"plain", 0, true, false, false, false, false, true, {3, 0, 3, 0}, bg},
      {"absent enabled", kBorder, std::nullopt, false, false, false, false, true, {12, 6.5, 12, 6.5}, off},
      {"search and clear",
       kSearch | kIcon | kCancel | kBorder,
       true,
       false,
       false,
       true,
       true,
       true,
       {0, 6.5, 0, 6.5},
       bg},
      {"disabled clear", kSearch | kCancel, false, false, false, false, true, true, {3, 0, 0, 0}, off},
      {"icon without search", kIcon | kReadOnly, true, false, false, false, false, true, {3, 0, 3, 0}, bg},
      {"read-only, host ground not painted", kReadOnly, true, true, false, false, false, false, {3, 0, 3, 0}, bg},
      {"read-only, host ground painted", kReadOnly, true, true, true, false, false, true, {3, 0, 3, 0}, kHostGround},
      {"read-only bordered", kReadOnly | kBorder, true, false, false, false, false, true, {12, 6.5, 12, 6.5}, bg},
      {"transparent", kTransparent | kBorder, true, false, false, false, false, false, {12, 6.5, 12, 6.5}, bg},
      {"transparent with own ground", kTransparent, true, true, false, false, false, true, {3, 0, 3, 0}, bg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostColors(c.paintsHost, false);
    const auto text = read<VText>("Text", [&](RecordBytes& b) {
      color(b, kBackground, kHostGround);
      if (c.enabled) flag(b, kEnabled, *c.enabled);
      if (c.ownBackground) b.field(kOwnBackground).byte(1);
      b.field(5445).string("hint");
      b.field(kStyle).zigzag(c.style);
    });
    ASSERT_TRUE(text);
    // Counts runs of the clear callback, to prove that the button calls the function handed to the
    // getter and not merely that it has some handler.
    int cleared = 0;
    const auto d = getInputDecoration(place(), *text, *theme, [&] { ++cleared; });
    // Holds for disabled fields too. Their state shows in the fill, the ink and the missing press
    // handler, not in the decoration's own enabled value.
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(d.searchIcon.has_value(), c.search);
    ASSERT_EQ(d.clearButton.has_value(), c.clear);
    EXPECT_EQ(d.filled, c.filled);
    EXPECT_EQ(d.contentPadding, c.padding);
    EXPECT_EQ(d.fillColor, c.fill);
    EXPECT_EQ(d.hint, u"hint");
    EXPECT_EQ(d.hintColor, theme->hintColor);
    EXPECT_TRUE(d.counterText.empty());
    EXPECT_EQ(d.hoverColor.has_value(), (c.style & kReadOnly) != 0);
    // A Text without the enabled field counts as disabled, in line with the absent enabled case
    // above. Tables treat absence the other way round.
    const bool enabled = c.enabled.value_or(false);
    const tk::Color ink = enabled ? theme->textColor : theme->disabledTextColor;
    if (d.searchIcon) {
      EXPECT_EQ(d.searchIcon->color, ink);
    }
    if (d.clearButton) {
      EXPECT_EQ(d.clearButton->color, ink);
      EXPECT_DOUBLE_EQ(d.clearButton->size, glyph);
      EXPECT_DOUBLE_EQ(d.clearButton->boxWidth, glyph + 4);
      EXPECT_DOUBLE_EQ(d.clearButton->splashRadius, glyph / 2 + 2);
      EXPECT_EQ(d.clearButton->onPressed != nullptr, enabled);
      if (d.clearButton->onPressed) d.clearButton->onPressed();
      EXPECT_EQ(cleared, enabled ? 1 : 0);
    }
    if (c.style & kBorder) {
      EXPECT_EQ(d.enabledBorder.side, (tk::BorderSide{theme->borderColor, 1}));
      EXPECT_EQ(d.focusedBorder.side, (tk::BorderSide{theme->focusedBorderColor, 2}));
      EXPECT_EQ(d.disabledBorder.side, (tk::BorderSide{theme->disabledBorderColor, 1}));
    } else {
      // Without the border style no state gets a side, focus included. The corner radius below is
      // set in either case.
      EXPECT_FALSE(d.enabledBorder.side || d.focusedBorder.side || d.disabledBorder.side);
    }
    EXPECT_DOUBLE_EQ(d.border.radius, 4);
  }
}

TEST_P(HostGetters, TextFieldTextStyle) {
  const auto theme = buildTextTheme(inputs(), dark());
  const tk::Color surface = inputs().scheme.surface();
  // Using the surface as ink gives a contrast of 1:1 against the surface itself, so the getter has
  // to change the colour whenever the text sits on the theme's ground.
  const tk::Color hostInk = surface;  // unreadable on the theme's ground
  struct Case {
    const char* name;
    std::optional<bool> enabled;
    bool sendsInk, colors, fontColors;
    tk::Color expected;
  };
  const tk::Color legible = theme_record::legibleOn(hostInk, surface, 4.5);
  // Disabled text ignores the host's ink even with both flags on. For enabled text the font flag
  // alone decides whether host ink is used, while the ground flag decides what it is measured
  // against: with the host ground painted the ink is kept as sent, without it the ink is moved to
  // a contrast of 4.5.
  const Case cases[] = {
      {"absent enabled", std::nullopt, true, true, true, theme->disabledTextColor},
      {"disabled", false, true, true, true, theme->disabledTextColor},
      {"no host ink", true, false, true, true, theme->textColor},
      {"host font colours off", true, true, true, false, theme->textColor},
      {"host ink on a painted host ground", true, true, true, true, hostInk},
      {"host ink on the theme's ground", true, true, false, true, legible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostColors(c.colors, c.fontColors);
    const auto text = read<VText>("Text", [&](RecordBytes& b) {
      color(b, kBackground, kHostGround);
      if (c.enabled) flag(b, kEnabled, *c.enabled);
      if (c.sendsInk) color(b, kForeground, hostInk);
    });
    ASSERT_TRUE(text);
    const tk::TextStyle style = getTextFieldTextStyle(place(), *text, *theme);
    EXPECT_EQ(style.color, c.expected);
    EXPECT_EQ(style.fontSize, theme->fontSize);
    EXPECT_EQ(style.height, theme->lineHeightFactor);
  }
  // If the adjustment returned the host ink unchanged, the last two cases would expect the same
  // colour and could not tell the grounds apart.
  EXPECT_NE(legible, hostInk);
}

TEST_P(HostGetters, ChoiceControls) {
  const auto combo = buildComboTheme(inputs(), dark());
  const auto ccombo = buildCComboTheme(inputs(), dark());
  const auto list = buildListTheme(inputs(), dark());
  hostColors(true, true);
  const auto model = read<VCombo>("Combo", [](RecordBytes& b) {
    color(b, kBackground, kHostGround);
    color(b, kForeground, 0xFFFFFFFF);
  });
  ASSERT_TRUE(model);
  const ColorPlace at = place("Combo");
  // Enabled is an argument here, not read from the model. With both flags on, the host's colours
  // win only while the control is enabled; the disabled theme colours replace them otherwise.
  EXPECT_EQ(getComboTextColor(at, *model, *combo, true), 0xFFFFFFFFu);
  EXPECT_EQ(getComboTextColor(at, *model, *combo, false), combo->comboDisabledTextColor);
  EXPECT_EQ(getComboBackgroundColor(at, *model, *combo, true), kHostGround);
  EXPECT_EQ(getComboBackgroundColor(at, *model, *combo, false), combo->comboDisabledBackgroundColor);
  // The same model now yields theme colours, so the flags are consulted at the time of the call
  // and not when the model is read.
  hostColors(false, false);
  EXPECT_EQ(getComboTextColor(at, *model, *combo, true), combo->comboTextColor);
  EXPECT_EQ(getComboBackgroundColor(at, *model, *combo, true), combo->comboBackgroundColor);

  struct Frame {
    bool enabled, focused, hovered;
    tk::Color combo, ccombo;
  };
  // Disabled beats focused, and focused beats hovered. Hover makes no difference to a combo, which
  // isn't even given it, while a ccombo is transparent when idle and gains its frame on hover.
  for (const Frame& f : {Frame{false, true, true, combo->comboDisabledBorderColor, ccombo->ccomboDisabledBorderColor},
                         Frame{true, true, true, combo->comboFocusedBorderColor, ccombo->ccomboFocusedBorderColor},
                         Frame{true, false, true, combo->comboBorderColor, ccombo->ccomboHoverBorderColor},
                         Frame{true, false, false, combo->comboBorderColor, 0x00000000}}) {
    EXPECT_EQ(getComboFrameColor(*combo, f.enabled, f.focused), f.combo);
    EXPECT_EQ(getCComboFrameColor(*ccombo, f.enabled, f.focused, f.hovered), f.ccombo);
  }
  EXPECT_DOUBLE_EQ(getCComboFrameWidth(*ccombo, 0), 1);
  // The 0x800 style bit is the one called kBorder in the text field test; it widens the frame from
  // 1 to 3.
  EXPECT_DOUBLE_EQ(getCComboFrameWidth(*ccombo, 0x800), 3);

  const VColor* none = nullptr;
  EXPECT_EQ(getListItemTextColor(at, *list, true, true, none), list->listItemSelectedTextColor);
  EXPECT_EQ(getListItemTextColor(at, *list, false, true, none), list->listItemTextColor);
  // A disabled row takes the disabled colour although it is selected and a foreground is passed.
  // The host flags are still off from above.
  EXPECT_EQ(getListItemTextColor(at, *list, true, false, model->foreground.get()), list->listItemDisabledTextColor);
  EXPECT_EQ(getListFrameColor(*list, true), list->listFocusedBorderColor);
  EXPECT_EQ(getListFrameColor(*list, false), list->listBorderColor);
  struct Tint {
    bool selected, hovered, enabled;
    tk::Color tint;
  };
  // Selection at 0.3 wins over hover at 0.1. An idle row keeps the hover colour with its alpha at
  // zero, whereas a disabled row gives plain 0x00000000, so the two invisible tints are still
  // different values.
  for (const Tint& t :
       {Tint{true, true, true, tk::colorWithOpacity(list->listSelectedColor, 0.3)},
        Tint{false, true, true, tk::colorWithOpacity(list->listHoverColor, 0.1)},
        Tint{false, false, true, tk::colorWithOpacity(list->listHoverColor, 0)}, Tint{true, true, false, 0x00000000}}) {
    EXPECT_EQ(getListItemTint(*list, t.selected, t.hovered, t.enabled), t.tint);
  }
}

TEST_P(HostGetters, EntryHeightsFollowTheLineHeight) {
  const auto ccombo = buildCComboTheme(inputs(), dark());
  const auto list = buildListTheme(inputs(), dark());
  struct Case {
    double size, height;
    double listItem, entry;
  };
  // The larger text has a line of 20 × 1.06 = 21.2; rounded up to 22, the expected heights are
  // that plus 4 and plus 16. The same sums for 12 × 1.2 = 14.4 would give 19 and 31, yet 24 and 32
  // are expected, so the small text covers heights that no longer follow the line.
  for (const Case& c : {Case{12, 1.2, 24, 32}, Case{20, 1.06, 26, 38}}) {
    tk::TextStyle style;
    style.fontFamily = "Inter";
    style.fontSize = c.size;
    style.height = c.height;
    EXPECT_EQ(listItemExtent(*list, style), c.listItem) << c.size;
    EXPECT_EQ(ccomboItemExtent(*ccombo, style), c.entry) << c.size;
  }
  bool lit = false;
  tk::TextStyle entryText;
  entryText.color = 0xFF010203;
  // The highlight is passed as a function over a local captured by reference. The entry's
  // background asks it again on each call, so setting lit below changes the colour without
  // building a new style, and lit has to outlive the entry.
  const CComboEntryStyle entry = getCComboEntryStyle(
      *ccombo, entryText, [&] { return lit; }, 80, 32);
  EXPECT_EQ(entry.foreground, 0xFF010203u);
  EXPECT_EQ(entry.minSize, tk::Size(80, 32));
  EXPECT_DOUBLE_EQ(entry.maxHeight, 32);
  EXPECT_EQ(entry.padding, theme_record::insets(12, 8, 12, 8));
  EXPECT_EQ(entry.background(), 0x00000000u);
  lit = true;
  EXPECT_EQ(entry.background(), ccombo->ccomboHighlightColor);
}

TEST_P(HostGetters, TreeRows) {
  const auto theme = buildTreeTheme(inputs(), dark());
  hostColors(false, false);
  const auto plain = read<VTreeItem>("TreeItem", [](RecordBytes&) {});
  ASSERT_TRUE(plain);
  struct Case {
    bool selected, hovered, enabled;
    tk::Color background, text;
  };
  // Disabled overrides selection and hover for both colours. Among enabled rows selection beats
  // hover, and hover changes the background only, leaving the text colour as it was.
  for (const Case& c : {Case{true, true, true, theme->itemSelectedBackgroundColor, theme->itemSelectedTextColor},
                        Case{false, true, true, theme->itemHoverBackgroundColor, theme->itemTextColor},
                        Case{false, false, true, theme->itemBackgroundColor, theme->itemTextColor},
                        Case{true, true, false, theme->disabledBackgroundColor, theme->itemDisabledTextColor},
                        Case{false, false, false, theme->disabledBackgroundColor, theme->itemDisabledTextColor}}) {
    EXPECT_EQ(getTreeItemBackgroundColor(*plain, *theme, c.selected, c.hovered, c.enabled), c.background);
    EXPECT_EQ(getTreeItemTextColor(place("Tree"), *plain, *theme, c.selected, c.enabled, nullptr), c.text);
  }

  // The item's own foreground wins over the parent's; either is kept legible.
  hostColors(false, true);
  const auto inked = read<VTreeItem>("TreeItem", [](RecordBytes& b) { color(b, 6150, 0xFF000000); });
  ASSERT_TRUE(inked);
  const auto parent = read<VTree>("Tree", [](RecordBytes& b) { color(b, kForeground, 0xFFFFFFFF); });
  ASSERT_TRUE(parent);
  // Passing a fixed white ground makes these results independent of the brightness under test.
  // Black from the item already reads at 21:1 and comes back untouched.
  const tk::Color ground = 0xFFFFFFFF;
  EXPECT_EQ(getTreeItemTextColor(place("Tree"), *inked, *theme, false, true, parent->foreground.get(), ground),
            0xFF000000u);
  const tk::Color fromParent =
      getTreeItemTextColor(place("Tree"), *plain, *theme, false, true, parent->foreground.get(), ground);
  // The parent's white on white would be 1:1, so it has to be moved. The contrast is checked
  // rather than an exact colour, which leaves the adjustment free to choose the shade.
  EXPECT_GE(theme_record::contrastRatio(fromParent, ground), 4.5);
  hostColors(true, true);
  const auto grounded = read<VTreeItem>("TreeItem", [](RecordBytes& b) { color(b, 6144, kHostGround); });
  ASSERT_TRUE(grounded);
  // The row is passed as selected, so this also shows that an item's own ground takes precedence
  // over the selection colour once host grounds are painted.
  EXPECT_EQ(getTreeItemBackgroundColor(*grounded, *theme, true, false, true), kHostGround);
}

TEST_P(HostGetters, TableColours) {
  const auto theme = buildTableTheme(inputs(), dark());
  hostColors(false, false);
  struct Body {
    std::optional<bool> enabled;
    tk::Color expected;
  };
  // A table without the enabled field counts as enabled, unlike a Text, so nullopt and true expect
  // the same ground.
  for (const Body& c : {Body{std::nullopt, theme->backgroundColor}, Body{true, theme->backgroundColor},
                        Body{false, theme->disabledBackgroundColor}}) {
    const auto table = read<VTable>("Table", [&](RecordBytes& b) {
      if (c.enabled) flag(b, kEnabled, *c.enabled);
    });
    ASSERT_TRUE(table);
    EXPECT_EQ(getTableBackgroundColor(*table, *theme), c.expected);
  }

  const auto item = read<VTableItem>("TableItem", [](RecordBytes&) {});
  ASSERT_TRUE(item);
  struct Row {
    bool selected, enabled, odd;
    tk::Color expected;
  };
  // Disabled comes before selected, and selected before the alternate colour of odd rows. An even
  // row is fully transparent, so whatever is painted behind it, such as the table's ground, shows
  // through.
  for (const Row& r :
       {Row{true, false, true, theme->disabledBackgroundColor}, Row{true, true, true, theme->selectedBackgroundColor},
        Row{false, true, true, theme->alternateRowBackgroundColor},
        Row{false, true, false, tk::colorWithOpacity(theme->backgroundColor, 0)}}) {
    EXPECT_EQ(getTableRowBackgroundColor(*item, *theme, r.selected, r.enabled, r.odd), r.expected);
  }
  EXPECT_EQ(tk::colorAlpha(getTableRowBackgroundColor(*item, *theme, false, true, false)), 0u);

  const auto header = read<VTable>("Table", [](RecordBytes& b) {
    color(b, 5187, kHostGround);
    color(b, 5188, 0xFFFFFFFF);
  });
  ASSERT_TRUE(header);
  // The flags are still off from the start of the test, so the header colours sent by the host are
  // ignored until both flags are turned on below.
  EXPECT_EQ(getTableHeaderBackgroundColor(*header, *theme), theme->headerBackgroundColor);
  EXPECT_EQ(getTableHeaderTextColor(place("Table"), *header, *theme), theme->headerTextColor);
  hostColors(true, true);
  EXPECT_EQ(getTableHeaderBackgroundColor(*header, *theme), kHostGround);
  EXPECT_EQ(getTableHeaderTextColor(place("Table"), *header, *theme), 0xFFFFFFFFu);
}

TEST_P(HostGetters, ContainerGrounds) {
  const auto composite = buildCompositeTheme(inputs(), dark());
  const auto scrolled = buildScrolledCompositeTheme(inputs(), dark());
  const auto styled = buildStyledTextTheme(inputs(), dark());
  const tk::Color parent = 0xFF445566;
  struct Case {
    const char* name;
    bool paintsHost, enabled;
    CompositeGround ground;
    tk::Color expected;
  };
  // Every model carries kHostGround. Disabled wins over it, and so do showing the parent's ground
  // and translucent chrome; otherwise a painted host ground beats the parent's, and the parent's
  // beats the main background. The second chrome flag brings the theme's ground back in spite of
  // translucency. A fully transparent parent is not taken as a ground in a folder page, which
  // falls back to the theme's.
  const Case cases[] = {
      {"disabled", true, false, {}, composite->disabledBackgroundColor},
      {"theme ground", false, true, {}, composite->backgroundColor},
      {"main", false, true, {.isMain = true}, composite->mainBackgroundColor},
      {"parent's ground", false, true, {.isMain = true, .parentBackground = parent}, parent},
      {"host ground", true, true, {.parentBackground = parent}, kHostGround},
      {"shows the parent's ground", true, true, {.parentBackground = parent, .showsParentGround = true}, parent},
      {"translucent chrome", true, true, {.chrome = {.translucent = true}}, 0x00000000},
      {"translucent panel content", false, true, {.chrome = {true, true, false}}, composite->backgroundColor},
      {"clear parent in a folder page",
       false,
       true,
       {.parentBackground = 0x00000000, .chrome = {true, false, true}},
       composite->backgroundColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostColors(c.paintsHost, false);
    const auto model = read<VComposite>("Composite", [](RecordBytes& b) { color(b, kBackground, kHostGround); });
    ASSERT_TRUE(model);
    EXPECT_EQ(getCompositeBackgroundColor(place("Composite"), *model, *composite, c.enabled, c.ground), c.expected);
  }

  hostColors(false, false);
  const auto sc = read<VScrolledComposite>("ScrolledComposite", [](RecordBytes& b) {
    color(b, kBackground, kHostGround);
    b.field(4549).zigzag(120);
  });
  ASSERT_TRUE(sc);
  EXPECT_EQ(getScrolledCompositeBackgroundColor(*sc, *scrolled, true), scrolled->backgroundColor);
  EXPECT_EQ(getScrolledCompositeBackgroundColor(*sc, *scrolled, false), scrolled->disabledBackgroundColor);
  // The host sends only the one extent, 120, and the other comes out as 0 rather than as a
  // failure.
  EXPECT_EQ(getScrolledCompositeMinContentSize(*sc, *scrolled), tk::Size(120, 0));
  hostColors(true, false);
  EXPECT_EQ(getScrolledCompositeBackgroundColor(*sc, *scrolled, true), kHostGround);

  hostColors(false, false);
  const auto text = read<VStyledText>("StyledText", [](RecordBytes& b) { color(b, kBackground, kHostGround); });
  ASSERT_TRUE(text);
  const ColorPlace at = place("StyledText");
  // The theme's ground differs by brightness only while the fourth argument is true. In dark both
  // calls below expect the surface, so it is the light run that tells them apart.
  const tk::Color ground = dark() ? inputs().scheme.surface() : inputs().extension.neutral;
  EXPECT_EQ(getStyledTextBackgroundColor(at, *text, *styled, true, std::nullopt), ground);
  EXPECT_EQ(getStyledTextBackgroundColor(at, *text, *styled, false, std::nullopt), inputs().scheme.surface());
  EXPECT_EQ(getStyledTextBackgroundColor(at, *text, *styled, true, parent), parent);
  hostColors(true, false);
  // Precedence runs from the host's ground, once painted, through the parent's to the theme's. The
  // parent is passed again to show that it loses.
  EXPECT_EQ(getStyledTextBackgroundColor(at, *text, *styled, true, parent), kHostGround);
  EXPECT_EQ(getStyledTextColor(at, *text, *styled, std::nullopt), styled->styledTextColor);
}

TEST_P(HostGetters, DefaultSizesFromBounds) {
  const auto canvas = buildCanvasTheme(inputs(), dark());
  const auto sash = buildSashTheme(inputs(), dark());
  struct Case {
    std::optional<tk::Size> bounds;
    tk::Size canvas, sash;
  };
  // A canvas uses the bounds only when both sides are positive and otherwise takes its whole
  // default: 0 by 100 becomes 64 by 64. A sash fills in just the missing side, so the same bounds
  // become 5 by 100, and no bounds at all give 5 by 5.
  for (const Case& c : {Case{tk::Size(0, 100), tk::Size(64, 64), tk::Size(5, 100)},
                        Case{tk::Size(0, 12), tk::Size(64, 64), tk::Size(5, 12)},
                        Case{tk::Size(30, 40), tk::Size(30, 40), tk::Size(30, 40)},
                        Case{std::nullopt, tk::Size(64, 64), tk::Size(5, 5)}}) {
    EXPECT_EQ(getCanvasSize(c.bounds, *canvas), c.canvas);
    EXPECT_EQ(getSashSize(c.bounds, *sash), c.sash);
  }
  const auto placed = read<VCanvas>("Canvas", [](RecordBytes& b) { b.field(1154).bytes({1, 2, 4, 0xC8, 1, 0x64}); });
  ASSERT_TRUE(placed);
  EXPECT_EQ(usableSize(placed->bounds.get()), tk::Size(100, 50));
  const auto flat = read<VCanvas>("Canvas", [](RecordBytes& b) { b.field(1154).bytes({1, 0, 0, 0, 0x64}); });
  ASSERT_TRUE(flat);
  // Bounds that were sent but can't be used come back as nullopt and not as a size with a zero in
  // it, so the getters treat them like bounds that were never sent.
  EXPECT_EQ(usableSize(flat->bounds.get()), std::nullopt);
  EXPECT_EQ(getCanvasSize(usableSize(flat->bounds.get()), *canvas), tk::Size(64, 64));
}

TEST_P(HostGetters, ToastCardMotion) {
  const auto toast = buildToastTheme(inputs(), dark());
  const ToastSlide start = toastSlide(*toast, 0), end = toastSlide(*toast, 1);
  EXPECT_EQ(start.opacity, 0);
  EXPECT_EQ(start.offset, tk::Offset(0.25, 0));
  EXPECT_EQ(end.opacity, 1);
  EXPECT_EQ(end.offset, tk::Offset(0, 0));
  const ToastCurve curve = toastCurve();
  // Both curves must meet 0 and 1 exactly, or the card would jump when its motion starts or ends.
  for (double t : {0.0, 1.0}) {
    EXPECT_DOUBLE_EQ(curve.forward(t), t);
    EXPECT_DOUBLE_EQ(curve.reverse(t), t);
  }
  // Ease-out runs ahead of linear at the start, ease-in behind it.
  EXPECT_GT(curve.forward(0.25), 0.5);
  EXPECT_LT(curve.reverse(0.25), 0.1);
  // A cubic ease-out gives 1 − 0.5³ = 0.875 at the midpoint; the tolerance allows for a curve that
  // is only approximated.
  EXPECT_NEAR(curve.forward(0.5), 0.875, 0.001);
}

TEST_P(HostGetters, HostFontBitsAndColourScopes) {
  hostColors(false, false);
  tk::TextStyle base;
  // A weight of 500 is neither of the values the font bits produce, so a kept base weight can be
  // told from one that was reset to 400.
  base.fontWeight = tk::FontWeight::w500;
  base.italic = false;
  struct Case {
    int64_t bits;
    tk::FontWeight weight;
    bool italic;
  };
  // Zero leaves the base style alone, while other values set the weight outright: 2 is italic and
  // also drops 500 to 400. The value 5 includes the bit for bold yet gives 400, so the weight
  // isn't decided by testing that bit alone.
  for (const Case& c :
       {Case{0, tk::FontWeight::w500, false}, Case{1, tk::FontWeight::w700, false}, Case{2, tk::FontWeight::w400, true},
        Case{3, tk::FontWeight::w700, true}, Case{5, tk::FontWeight::w400, false}}) {
    const auto text = read<VText>("Text", [&](RecordBytes& b) {
      b.field(1161).byte(1);
      // The font is assembled in a buffer of its own and appended. It needs two closings, one for
      // the record nested in it and one for the font itself; read() closes the widget around them.
      RecordBytes font;
      font.field(2112).varint(2).byte(1).restartFields().field(2176).zigzag(9).field(2178).zigzag(c.bits).endNested();
      font.endNested();
      b.out.insert(b.out.end(), font.out.begin(), font.out.end());
    });
    ASSERT_TRUE(text && text->font);
    const tk::TextStyle style = getTextStyle(base, text->font.get(), 0xFF010203);
    EXPECT_EQ(style.fontWeight, c.weight) << c.bits;
    EXPECT_EQ(style.italic, c.italic) << c.bits;
    EXPECT_EQ(style.color, 0xFF010203u);
  }

  // Inside a colour scope host colours are painted, except a ground equal to
  // the scope's own, which the scope shows already.
  const auto model = read<VComposite>("Composite", [](RecordBytes& b) { color(b, kBackground, kHostGround); });
  ASSERT_TRUE(model);
  ColorPlace scoped = place("Composite");
  scoped.insideColorScope = true;
  // Both host flags are off here, so the scope alone causes the painting. Without a place, the
  // next check falls back to the flags and paints nothing.
  EXPECT_TRUE(paintsAppBackground(&scoped, model->background.get()));
  EXPECT_FALSE(paintsAppBackground(nullptr, model->background.get()));
  // The scope's ground now shares the model's own colour object, which makes the two grounds equal
  // by construction.
  scoped.scopeGround = model->background;
  EXPECT_FALSE(paintsAppBackground(&scoped, model->background.get()));
  // With no host colour to paint, the fallback is returned even inside a scope.
  EXPECT_EQ(getBackgroundColor(nullptr, 0xFF0000FF, &scoped), 0xFF0000FFu);
}

// Registers the tests above once per brightness, with the brightness as the suffix of the test
// name. The parameter is true for dark, as dark() assumes.
INSTANTIATE_TEST_SUITE_P(LightAndDark, HostGetters, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace kestrel
