// Keys through the hardware keyboard reach Shortcuts on the focus path: the
// default traversal keys move the focus, a bound combination invokes the
// innermost action for its intent, and other keys pass on unhandled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/shortcuts.h"

namespace tk {
namespace {

using testing::Harness;

// Carries no data; actions are looked up by this type alone.
struct SaveIntent : Intent {};

bool press(PhysicalKeyboardKey physical, LogicalKeyboardKey logical, KeyEventType type = KeyEventType::down) {
  return HardwareKeyboard::instance().dispatchKeyEvent({.type = type, .physicalKey = physical, .logicalKey = logical});
}
// Answers for the down event only. The up is sent whatever the answer, so that the shared keyboard
// does not go on holding the key as pressed.
bool tap(PhysicalKeyboardKey physical, LogicalKeyboardKey logical) {
  const bool handled = press(physical, logical);
  press(physical, logical, KeyEventType::up);
  return handled;
}

std::string focused() {
  FocusNode* n = FocusManager::instance().primaryFocus();
  return n ? n->debugLabel : "none";
}

TEST(Shortcuts, TraversalKeysAndBoundCombinations) {
  using P = PhysicalKeyboardKey;
  using L = LogicalKeyboardKey;
  Harness h({200, 100});
  std::vector<std::string> saved;
  const auto saveAction = [&saved](const std::string& who) {
    Actions actions;
    actions.set<SaveIntent>(std::make_shared<CallbackAction<SaveIntent>>([&saved, who](const SaveIntent&) {
      saved.push_back(who);
      return std::any();
    }));
    return actions;
  };
  const auto field = [](const std::string& label, double left, double top, bool autofocus = false) {
    return make<Positioned>(
        Positioned::Edges{left, top, std::nullopt, std::nullopt, 20.0, 20.0},
        make<Focus>(FocusOptions{.debugLabel = label, .autofocus = autofocus}, make<SizedBox>(20.0, 20.0)));
  };
  // The nesting matters: the shortcut and the outer action enclose all four fields, while d has an
  // action of its own closer in. The same key combination can thus reach different actions
  // depending on the focus.
  h.show(make<TraversalDefaults>(make<Shortcuts>(
      std::vector<ShortcutBinding>{
          {SingleActivator{.trigger = L::keyA, .control = true}, std::make_shared<const SaveIntent>()}},
      make<ActionsWidget>(
          saveAction("outer"),
          make<Stack>(std::vector<WidgetPtr>{
              field("a", 0, 0, true),
              field("b", 50, 0),
              field("c", 0, 50),
              make<Positioned>(Positioned::Edges{100.0, 0.0, std::nullopt, std::nullopt, 20.0, 20.0},
                               make<ActionsWidget>(saveAction("inner"), make<Focus>(FocusOptions{.debugLabel = "d"},
                                                                                    make<SizedBox>(20.0, 20.0)))),
          })))));
  // The moves below are counted from a, so there is no point going on if autofocus did not put the
  // focus there.
  ASSERT_EQ(focused(), "a");

  EXPECT_TRUE(tap(P::tab, L::tab));
  EXPECT_EQ(focused(), "b");
  // Shift is a key press of its own, held across the tap and released after it; left down, it
  // would change the combinations tried later.
  press(P::shiftLeft, L::shiftLeft);
  EXPECT_TRUE(tap(P::tab, L::tab));
  press(P::shiftLeft, L::shiftLeft, KeyEventType::up);
  EXPECT_EQ(focused(), "a");
  // c lies straight below a, at (0, 50), while b at (50, 0) is level with it.
  EXPECT_TRUE(tap(P::arrowDown, L::arrowDown));
  EXPECT_EQ(focused(), "c");

  press(P::controlLeft, L::controlLeft);
  // The focus is on c, which has no action of its own, so the outer one runs.
  EXPECT_TRUE(tap(P::keyA, L::keyA));
  press(P::controlLeft, L::controlLeft, KeyEventType::up);
  EXPECT_FALSE(tap(P::keyA, L::keyA));  // without Control: no shortcut
  // From d the innermost action for the intent wins.
  for (FocusNode* n : FocusManager::instance().rootScope().descendants()) {
    // Focus makes the node itself here, so the test finds it by its label.
    if (n->debugLabel == "d") n->requestFocus();
  }
  press(P::controlLeft, L::controlLeft);
  EXPECT_TRUE(tap(P::keyA, L::keyA));
  press(P::controlLeft, L::controlLeft, KeyEventType::up);
  // Two entries, not three: the tap without Control saved nothing.
  EXPECT_EQ(saved, (std::vector<std::string>{"outer", "inner"}));
}

}  // namespace
}  // namespace tk
