// Enter and numpad Enter stop at the wrapper, without Control, Shift, Alt or
// Meta, repeats included; other keys and modified Enters go on outwards.
#include "kestrel/src/shells/enter_to_the_shell.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {
namespace {

TEST(EnterToTheShell, OnlyPlainEntersStopBeforeTheEnclosingHandlers) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  // Frames run only when the test calls pump().
  tk::WidgetsBinding::instance().setManualFrames(true);
  std::vector<tk::LogicalKeyboardKey> outside;
  // Declared outside the block below so that the node outlives the view whose tree points to it.
  tk::FocusNode button("button");
  {
    tk::HeadlessView view({100, 100});
    tk::FocusOptions outer;
    outer.onKeyEvent = [&](tk::FocusNode&, const tk::KeyEvent& event) {
      // Downs and repeats are recorded but ups are not, so each press counts once. The result is
      // ignored, so recording does not consume the key.
      if (event.type != tk::KeyEventType::up) outside.push_back(event.logicalKey);
      return tk::KeyEventResult::ignored;
    };
    tk::FocusOptions inner;
    inner.focusNode = &button;
    // A key event travels from the focused node outwards, so it meets the wrapper before the
    // recording handler.
    view.setContent(tk::make<tk::Focus>(
        outer, leaveEnterToTheShell(tk::make<tk::Focus>(inner, tk::make<tk::SizedBox>(10.0, 10.0)))));
    tk::WidgetsBinding::instance().pump();
    button.requestFocus();
    engine.loop().runUntilIdle();
    // Without focus on the inner node no key would reach the outer handler, and the check for
    // plain Enters would pass without testing anything.
    ASSERT_TRUE(button.hasPrimaryFocus());

    tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
    const auto key = [&](tk::KeyEventType type, tk::PhysicalKeyboardKey physical, tk::LogicalKeyboardKey logical) {
      keyboard.dispatchKeyEvent({type, physical, logical, std::nullopt, 0, false});
      engine.loop().runUntilIdle();
    };
    const auto press = [&](tk::PhysicalKeyboardKey physical, tk::LogicalKeyboardKey logical) {
      key(tk::KeyEventType::down, physical, logical);
      key(tk::KeyEventType::up, physical, logical);
    };
    using P = tk::PhysicalKeyboardKey;
    using L = tk::LogicalKeyboardKey;
    press(P::enter, L::enter);
    press(P::numpadEnter, L::numpadEnter);
    // Spelled out instead of using press() so that a repeat falls between the down and the up.
    key(tk::KeyEventType::down, P::enter, L::enter);
    key(tk::KeyEventType::repeat, P::enter, L::enter);
    key(tk::KeyEventType::up, P::enter, L::enter);
    EXPECT_TRUE(outside.empty()) << "plain Enters, and a repeat, stay";
    press(P::space, L::space);
    // Control stays down across the next press, which makes that Enter a modified one.
    key(tk::KeyEventType::down, P::controlLeft, L::controlLeft);
    press(P::enter, L::enter);
    key(tk::KeyEventType::up, P::controlLeft, L::controlLeft);
    // Space and Control pass as other keys, and the Enter after them passes because Control is
    // held. The three earlier Enter presses have left nothing in the list.
    EXPECT_EQ(outside, (std::vector<L>{L::space, L::controlLeft, L::enter}));
    view.unmountContent();
  }
  // Comes after the block so that the view is already gone when the engine's context is cleared.
  engine.context().clear();
}

}  // namespace
}  // namespace kestrel
