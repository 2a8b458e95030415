// Buttons end to end: presses and keys on real pixels, events as the host
// reads them.
#include "kestrel/src/families/buttons/button_tessel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/settings/button_theme_settings.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel::testing {
namespace {

using namespace wire_type;
constexpr int64_t kSelection = channel::kSelectionSelection, kFocusIn = channel::kFocusFocusIn;
constexpr int64_t kRadio = 0x10, kPush = 0x8, kCheck = 0x20, kToggle = 0x2;

struct ButtonFields {
  int64_t style = kPush;
  std::optional<bool> enabled = true;
  std::optional<bool> selection;
  std::string text = "Button";
  bool primary = false;
  int64_t x = 0, y = 0, w = 90, h = 28;
};

SceneModel button(int64_t id, const ButtonFields& f) {
  SceneModel m{kButton, id, {}};
  if (f.primary) m.fields.field(323).byte(1);
  if (f.selection) m.fields.field(324).byte(*f.selection ? 1 : 0);
  m.fields.field(325).string(f.text);
  rect(m.fields, f.x, f.y, f.w, f.h);
  if (f.enabled) m.fields.field(1160).byte(*f.enabled ? 2 : 1);
  m.fields.field(6208).zigzag(f.style);
  return m;
}

// The widget each element below a state was last built from, those below
// a ListenableBuilder (a check box's indicator; its label without a mnemonic
// has none) apart from the rest. The widgets are held, so that a new one
// never takes the address of one gone.
struct BuiltWidgets {
  std::map<const tk::Element*, tk::WidgetPtr> indicator, rest;
  int builders = 0;
};

void collectBuilt(const tk::Element& parent, bool belowBuilder, BuiltWidgets& out) {
  const tk::Widget& widget = parent.widget();
  const bool builder = typeid(widget) == typeid(tk::ListenableBuilder);
  out.builders += builder;
  const bool below = belowBuilder || builder;
  parent.visitChildren([&](tk::Element& child) {
    (below ? out.indicator : out.rest)[&child] = child.widgetPtr();
    collectBuilt(child, below, out);
  });
}

BuiltWidgets builtBelow(const tk::State& state) {
  BuiltWidgets out;
  collectBuilt(state.context(), false, out);
  return out;
}

// The kinds of the elements of `after` that are new or hold another widget than in `before`.
std::string rebuilt(const std::map<const tk::Element*, tk::WidgetPtr>& before,
                    const std::map<const tk::Element*, tk::WidgetPtr>& after) {
  std::string out;
  for (const auto& [element, widget] : after) {
    const auto it = before.find(element);
    if (it != before.end() && it->second == widget) continue;
    const tk::Widget& w = *widget;
    out += std::string(out.empty() ? "" : ", ") + typeid(w).name();
  }
  return out;
}

class Buttons : public FamilyTest {
 protected:
  std::vector<testhost::Frame> selections() { return sent({kSelection}); }
};

TEST_F(Buttons, ARadioPressSelectsItAndDeselectsItsGroupOnly) {
  // A, B and C in the root; D, selected, in a nested group of its own.
  SceneModel group{kGroup, 20, {}};
  group.fields.field(1025).varint(2).ref(14);
  rect(group.fields, 10, 110, 200, 60);
  SceneModel inner = button(14, {.style = kRadio, .selection = true, .text = "D", .x = 10, .y = 10});
  inner.top = false;
  showScene({button(11, {.style = kRadio, .selection = true, .text = "A", .x = 10, .y = 10}),
             button(12, {.style = kRadio, .text = "B", .x = 10, .y = 40}),
             button(13, {.style = kRadio, .text = "C", .x = 10, .y = 70}), group, inner});
  // The circle starts 4 in, clear of the focus ring; x is 4 right of its centre.
  const int x = 10 + 4 + 8 + 4;
  const tk::Color selectedRing = headless().pixel(x, 10 + 14);
  const tk::Color emptyRing = headless().pixel(x, 40 + 14);
  ASSERT_NE(selectedRing, emptyRing);

  click({18, 54});
  settleBlends();
  const auto events = selections();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 12);
  EXPECT_EQ(events[0].type, kButton);
  EXPECT_TRUE(events[0].body.empty());
  EXPECT_EQ(headless().pixel(x, 10 + 14), emptyRing);
  EXPECT_EQ(headless().pixel(x, 40 + 14), selectedRing);
  EXPECT_FALSE(stateOf<ButtonImpl>(11)->state().selection.value_or(false));
  EXPECT_TRUE(stateOf<ButtonImpl>(14)->state().selection.value_or(false));

  // Pressing the selected one again keeps it selected and still reports.
  click({18, 54});
  EXPECT_EQ(selections().size(), 2u);
  EXPECT_TRUE(stateOf<ButtonImpl>(12)->state().selection.value_or(false));
}

TEST_F(Buttons, SpaceActivatesAFocusedButtonAndEnterDoesNot) {
  showScene({button(11, {.x = 10, .y = 10})});
  stateOf<ButtonImpl>(11)->swtFocusNode()->requestFocus();
  pump();
  EXPECT_EQ(sent({kFocusIn}).size(), 1u);
  key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter);
  key(tk::LogicalKeyboardKey::numpadEnter, tk::PhysicalKeyboardKey::numpadEnter);
  EXPECT_TRUE(selections().empty());
  key(tk::LogicalKeyboardKey::space, tk::PhysicalKeyboardKey::space, u" ");
  EXPECT_EQ(selections().size(), 1u);
}

TEST_F(Buttons, ChecksAndTogglesFlipAndPushButtonsDoNot) {
  showScene({button(11, {.style = kCheck, .text = "Check", .x = 10, .y = 10}),
             button(12, {.style = kPush | kToggle, .text = "Toggle", .x = 10, .y = 50}),
             button(13, {.text = "Push", .x = 10, .y = 90})});
  click({14, 24});
  click({40, 64});
  click({40, 104});
  EXPECT_TRUE(stateOf<ButtonImpl>(11)->state().selection.value_or(false));
  EXPECT_TRUE(stateOf<ButtonImpl>(12)->state().selection.value_or(false));
  EXPECT_FALSE(stateOf<ButtonImpl>(13)->state().selection.has_value());
  EXPECT_EQ(selections().size(), 3u);
  // Beside the check box's label nothing is pressed; a secondary press never.
  click({85, 24});
  click({14, 24}, tk::kSecondaryButton);
  EXPECT_EQ(selections().size(), 3u);
  // A press that starts inside and ends outside selects nothing.
  press({40, 104});
  moveTo({200, 180});
  release({200, 180});
  EXPECT_EQ(selections().size(), 3u);
}

TEST_F(Buttons, AnEchoOfTheSelectionRebuildsOnlyTheIndicatorOfACheckBox) {
  showScene({button(11, {.style = kCheck, .text = "Check", .x = 10, .y = 10})});
  ButtonImpl* check = stateOf<ButtonImpl>(11);
  const int64_t before = check->revision();
  const BuiltWidgets built = builtBelow(*check);
  ASSERT_EQ(built.builders, 1);
  ASSERT_FALSE(built.indicator.empty());
  change(kButton, 11, RecordBytes().field(324).byte(1));
  EXPECT_GT(check->revision(), before);
  EXPECT_TRUE(check->state().selection.value_or(false));
  // The label, the row and the face keep their widgets; the indicator's are new.
  const BuiltWidgets now = builtBelow(*check);
  EXPECT_EQ(rebuilt(built.rest, now.rest), "");
  EXPECT_EQ(now.rest.size(), built.rest.size());
  EXPECT_NE(rebuilt(built.indicator, now.indicator), "");
}

TEST_F(Buttons, AButtonWhoseEnabledWasNeverSentLooksDisabledAndIgnoresPresses) {
  showScene({button(11, {.enabled = std::nullopt, .text = "", .x = 10, .y = 10}),
             button(12, {.enabled = true, .text = "", .x = 10, .y = 50})});
  const auto records = buildThemeRecords(ThemeInputs::baseline(false), false);  // keeps the record alive
  const auto& theme = *records.get<ButtonThemeExtension>();
  EXPECT_EQ(headless().pixel(50, 24), theme.pushButtonDisabledColor | 0xFF000000u);
  EXPECT_EQ(headless().pixel(50, 64), theme.secondaryButtonColor);
  click({50, 24});
  EXPECT_TRUE(selections().empty());
}

TEST_F(Buttons, TheHostsPushButtonMarginNarrowsPushButtonsOnly) {
  applyConfigFlags(ConfigFlags::read(testhost::Record().zigzag(1114, 6).bytes()));
  showScene({button(11, {.text = "", .x = 10, .y = 10, .w = 100}),
             button(12, {.style = kPush | 0x800000, .text = "", .x = 10, .y = 50, .w = 100})});
  const tk::Color ground = 0xFFFFFFFF;
  EXPECT_EQ(headless().pixel(13, 24), ground);
  EXPECT_NE(headless().pixel(18, 24), ground);
  EXPECT_NE(headless().pixel(102, 24), ground);
  EXPECT_EQ(headless().pixel(105, 24), ground);
  EXPECT_EQ(headless().pixel(107, 24), ground);
  // A flat button keeps its whole width.
  EXPECT_NE(headless().pixel(13, 64), ground);
}

// The focus ring goes round the face: a push button's inside the host's
// margin, a flat one's (which has no margin) and a check box's.
TEST_F(Buttons, TheFocusRingGoesRoundTheFaceInsideTheMargin) {
  applyConfigFlags(ConfigFlags::read(testhost::Record().zigzag(1114, 6).bytes()));
  struct Case {
    const char* what;
    int64_t id;
    int y;
    int margin;
  };
  const std::vector<Case> cases = {{"push in a margin", 11, 10, 6}, {"flat", 12, 50, 0}, {"check box", 13, 90, 0}};
  showScene({button(11, {.x = 10, .y = 10}), button(12, {.style = kPush | 0x800000, .x = 10, .y = 50}),
             button(13, {.style = kCheck, .x = 10, .y = 90})});
  auto pixels = [&](int top) {
    std::vector<tk::Color> out;
    for (int y = top; y < top + 28; ++y)
      for (int x = 10; x < 10 + 90; ++x) out.push_back(headless().pixel(x, y));
    return out;
  };
  for (const Case& c : cases) {
    const std::vector<tk::Color> before = pixels(c.y);
    stateOf<ButtonImpl>(c.id)->swtFocusNode()->requestFocus();
    pump();
    ASSERT_TRUE(stateOf<ButtonImpl>(c.id)->focused()) << c.what;
    const std::vector<tk::Color> after = pixels(c.y);
    int changed = 0, inMargin = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] == before[i]) continue;
      ++changed;
      const int x = static_cast<int>(i % 90);
      inMargin += x < c.margin || x >= 90 - c.margin ? 1 : 0;
    }
    EXPECT_GT(changed, 0) << c.what;
    EXPECT_EQ(inMargin, 0) << c.what;
  }
}

// Colours blend over 150 ms on the loop's clock: a check box's hover fill, a
// toggle's border; enabling and disabling a push button jumps.
TEST_F(Buttons, FacesBlendTheirColoursOverTheirAnimation) {
  showScene({button(11, {.style = kCheck, .text = "Check", .x = 10, .y = 10}),
             button(12, {.style = kPush | kToggle, .text = "", .x = 10, .y = 50}),
             button(13, {.text = "", .x = 10, .y = 90})});
  auto blends = [&](int x, int y, const std::function<void()>& act) {
    const tk::Color before = headless().pixel(x, y);
    act();
    advanceMs(0);  // the first frame of the blend
    EXPECT_EQ(headless().pixel(x, y), before) << "at once";
    advanceMs(75);
    const tk::Color halfway = headless().pixel(x, y);
    advanceMs(150);
    const tk::Color after = headless().pixel(x, y);
    EXPECT_NE(after, before);
    EXPECT_NE(halfway, before) << "halfway";
    EXPECT_NE(halfway, after) << "halfway";
  };
  blends(18, 24, [&] { pointer(tk::PointerEventType::hover, {18, 24}); });
  blends(10, 64, [&] { click({50, 64}); });
  const tk::Color enabled = headless().pixel(10, 104);
  change(kButton, 13, RecordBytes().field(1160).byte(1));
  const tk::Color disabled = headless().pixel(10, 104);
  EXPECT_NE(disabled, enabled);
  advanceMs(200);
  EXPECT_EQ(headless().pixel(10, 104), disabled);
}

// In every look each enabled push and toggle face keeps its label legible
// on the fill of each state (the record's text contrast), and stands off
// the page it is drawn on: by its fill or by its edge.
TEST_F(Buttons, EveryFaceInEveryLookIsLegibleAndStandsOffThePage) {
  for (const SceneLook& look : everyLook()) {
    SCOPED_TRACE(look.name());
    const ThemeData data = sceneTheme(look);
    const auto& theme = *data.extensions.get<ButtonThemeExtension>();
    const tk::Color page = sceneGround(look, data);
    const struct {
      const char* state;
      tk::Color label, fill, edge;
    } faces[] = {
        {"secondary", theme.secondaryButtonTextColor, theme.secondaryButtonColor, theme.secondaryButtonBorderColor},
        {"secondary hovered", theme.secondaryButtonTextColor, theme.secondaryButtonHoverColor,
         theme.secondaryButtonBorderColor},
        {"secondary pressed", theme.secondaryButtonTextColor, theme.secondaryButtonPressedColor,
         theme.secondaryButtonBorderColor},
        {"toggled on", theme.secondaryButtonTextColor, theme.toggleButtonOnColor, theme.toggleButtonOnBorderColor},
        {"primary", theme.pushButtonTextColor, theme.pushButtonColor, theme.pushButtonBorderColor},
        {"primary hovered", theme.pushButtonTextColor, theme.pushButtonHoverColor, theme.pushButtonBorderColor},
        {"primary pressed", theme.pushButtonTextColor, theme.pushButtonPressedColor, theme.pushButtonBorderColor},
    };
    for (const auto& face : faces) {
      SCOPED_TRACE(face.state);
      const tk::Color fill = theme_record::over(face.fill, page);
      EXPECT_GE(theme_record::contrastRatio(getPushButtonLabelColor(theme, face.label, face.fill), fill),
                theme.minTextContrast - 0.01);
      const double apart = std::max(theme_record::contrastRatio(fill, page),
                                    theme_record::contrastRatio(theme_record::over(face.edge, page), page));
      EXPECT_GE(apart, 1.45);
    }
  }
}

// The faces in every look: enabled, disabled, hovered, pressed (a push
// button whose selection is on), toggled on and off, focused, in the
// secondary and the primary look.
class ButtonFaces : public FamilyLookTest {};

TEST_P(ButtonFaces, MatchTheirGoldens) {
  showScene(
      {button(11, {.text = "Push", .x = 10, .y = 10}), button(12, {.enabled = false, .text = "Off", .x = 110, .y = 10}),
       button(13, {.text = "Hover", .x = 210, .y = 10}),
       button(14, {.style = kPush | kToggle, .selection = true, .text = "On", .x = 10, .y = 50}),
       button(15, {.style = kCheck, .selection = true, .text = "Check", .x = 110, .y = 50}),
       button(16, {.style = kCheck, .enabled = false, .text = "Off", .x = 210, .y = 50}),
       button(17, {.style = kRadio, .selection = true, .text = "Radio", .x = 10, .y = 90}),
       button(18, {.style = kRadio, .text = "Focus", .x = 110, .y = 90}),
       button(19, {.style = kRadio, .enabled = false, .text = "Off", .x = 210, .y = 90}),
       button(20, {.style = 0x4, .x = 10, .y = 130, .w = 28, .h = 28}),
       button(21, {.selection = true, .text = "Pressed", .x = 50, .y = 130, .w = 80}),
       button(22, {.text = "Primary", .primary = true, .x = 140, .y = 130, .w = 80}),
       button(23, {.selection = true, .text = "Pressed", .primary = true, .x = 230, .y = 130, .w = 80}),
       button(24, {.style = kPush | kToggle, .text = "Toggle", .x = 10, .y = 170, .w = 80}),
       button(
           25,
           {.style = kPush | kToggle, .selection = true, .text = "On", .primary = true, .x = 100, .y = 170, .w = 80})});
  pointer(tk::PointerEventType::hover, {250, 24});
  stateOf<ButtonImpl>(18)->swtFocusNode()->requestFocus();
  settleBlends();
  expectLookGolden("buttons");
}

KESTREL_IN_EVERY_LOOK(ButtonFaces);

}  // namespace
}  // namespace kestrel::testing
