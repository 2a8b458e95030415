/*
 * Turns key events into intents and intents into actions. Shortcuts and ActionsWidget each wrap
 * their child in a Focus node that cannot take focus itself: one carries a key handler, the other
 * a table of actions. A key that matches a binding gives an intent, and the action for it is
 * looked up from the focused node, not from where the shortcut was declared. TraversalDefaults
 * joins the two for Tab and the arrow keys.
 */
#include "toolkit/widgets/shortcuts.h"

#include "toolkit/widgets/focus_widgets.h"

namespace tk {

namespace {

// A node on the focus path that is no stop of its own.
FocusOptions passThrough(std::string label) {
  return FocusOptions{.debugLabel = std::move(label), .canRequestFocus = false, .skipTraversal = true};
}

FocusNode* primaryFocus() { return FocusManager::instance().primaryFocus(); }

}  // namespace

bool SingleActivator::accepts(const KeyEvent& event, const HardwareKeyboard& keyboard) const {
  // Modifiers must match exactly, not just include the wanted ones. With Shift held, the plain Tab
  // activator refuses and the Shift+Tab one accepts, so the order of those bindings does not
  // matter. Every event type but up can match.
  return event.type != KeyEventType::up && event.logicalKey == trigger && keyboard.isControlPressed() == control &&
         keyboard.isShiftPressed() == shift && keyboard.isAltPressed() == alt && keyboard.isMetaPressed() == meta;
}

KeyEventResult Shortcuts::handleKey(const std::vector<ShortcutBinding>& shortcuts, FocusNode& node,
                                    const KeyEvent& event) {
  const HardwareKeyboard& keyboard = HardwareKeyboard::instance();
  for (const ShortcutBinding& binding : shortcuts) {
    if (!binding.intent || !binding.activator.accepts(event, keyboard)) continue;
    // With nothing focused, the search starts at the node that received the key.
    FocusNode* context = primaryFocus() ? primaryFocus() : &node;
    const std::shared_ptr<Action> action = Actions::find(context, *binding.intent);
    // The first matching binding with an intent decides. If its action is missing or disabled,
    // later bindings for the same key are not tried and the event counts as ignored here.
    if (!action || !action->isEnabled(*binding.intent)) return KeyEventResult::ignored;
    action->invoke(*binding.intent);
    // An action that ran without consuming the key still stops the other handlers from acting on
    // it.
    return action->consumesKey(*binding.intent) ? KeyEventResult::handled : KeyEventResult::skipRemainingHandlers;
  }
  return KeyEventResult::ignored;
}

WidgetPtr Shortcuts::build(BuildContext&) const {
  FocusOptions options = passThrough(debugLabel_);
  // The handler owns a copy of the bindings, so it does not depend on this widget staying alive.
  options.onKeyEvent = [shortcuts = shortcuts_](FocusNode& node, const KeyEvent& event) {
    return handleKey(shortcuts, node, event);
  };
  return make<Focus>(std::move(options), child_);
}

WidgetPtr ActionsWidget::build(BuildContext&) const {
  FocusOptions options = passThrough("Actions");
  options.actions = actions_;
  return make<Focus>(std::move(options), child_);
}

std::vector<ShortcutBinding> defaultTraversalShortcuts() {
  using K = LogicalKeyboardKey;
  const auto direction = [](TraversalDirection d) { return std::make_shared<const DirectionalFocusIntent>(d); };
  return {
      {SingleActivator{K::tab}, std::make_shared<const NextFocusIntent>()},
      {SingleActivator{.trigger = K::tab, .shift = true}, std::make_shared<const PreviousFocusIntent>()},
      {SingleActivator{K::arrowUp}, direction(TraversalDirection::up)},
      {SingleActivator{K::arrowDown}, direction(TraversalDirection::down)},
      {SingleActivator{K::arrowLeft}, direction(TraversalDirection::left)},
      {SingleActivator{K::arrowRight}, direction(TraversalDirection::right)},
  };
}

// Each action reads the primary focus when invoked, not when the table is made. The result is a
// bool: whether focus moved according to the node, or false when nothing is focused.
Actions defaultTraversalActions() {
  Actions actions;
  actions.set<NextFocusIntent>(std::make_shared<CallbackAction<NextFocusIntent>>(
      [](const NextFocusIntent&) { return std::any(primaryFocus() && primaryFocus()->nextFocus()); }));
  actions.set<PreviousFocusIntent>(std::make_shared<CallbackAction<PreviousFocusIntent>>(
      [](const PreviousFocusIntent&) { return std::any(primaryFocus() && primaryFocus()->previousFocus()); }));
  actions.set<DirectionalFocusIntent>(
      std::make_shared<CallbackAction<DirectionalFocusIntent>>([](const DirectionalFocusIntent& intent) {
        return std::any(primaryFocus() && primaryFocus()->focusInDirection(intent.direction));
      }));
  return actions;
}

WidgetPtr TraversalDefaults::build(BuildContext&) const {
  // The actions sit inside the shortcuts, so a search going up from a focused descendant of child_
  // can meet them.
  return make<Shortcuts>(defaultTraversalShortcuts(), make<ActionsWidget>(defaultTraversalActions(), child_),
                         "Traversal shortcuts");
}

}  // namespace tk
