// Shortcuts map key combinations to intents; ActionsWidget maps intents to
// actions for its subtree. A key that reaches a Shortcuts on the focus path
// invokes the action found for its intent from the primary focus outwards.
// TraversalDefaults binds Tab / Shift+Tab to the next and previous focus and
// the arrows to directional focus.
//
//   make<Shortcuts>(std::vector<ShortcutBinding>{{SingleActivator{.trigger = keyA, .control = true}, intent}}, child)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/services/actions.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace tk {

// One key pressed (or repeating) with exactly these modifiers held.
struct SingleActivator {
  LogicalKeyboardKey trigger{0};
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;

  bool accepts(const KeyEvent& event, const HardwareKeyboard& keyboard) const;
};

struct ShortcutBinding {
  SingleActivator activator;
  std::shared_ptr<const Intent> intent;
};

class Shortcuts final : public StatelessWidget {
 public:
  Shortcuts(std::vector<ShortcutBinding> shortcuts, WidgetPtr child, std::string debugLabel = "Shortcuts",
            KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)),
        shortcuts_(std::move(shortcuts)),
        child_(std::move(child)),
        debugLabel_(std::move(debugLabel)) {}
  WidgetPtr build(BuildContext& context) const override;

  // Invokes the enabled action of the first binding that accepts the key.
  static KeyEventResult handleKey(const std::vector<ShortcutBinding>& shortcuts, FocusNode& node,
                                  const KeyEvent& event);

 private:
  std::vector<ShortcutBinding> shortcuts_;
  WidgetPtr child_;
  std::string debugLabel_;
};

// (Named apart from tk::Actions, the intent-to-action map it installs.)
class ActionsWidget final : public StatelessWidget {
 public:
  ActionsWidget(Actions actions, WidgetPtr child, KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), actions_(std::move(actions)), child_(std::move(child)) {}
  WidgetPtr build(BuildContext& context) const override;

 private:
  Actions actions_;
  WidgetPtr child_;
};

struct NextFocusIntent : Intent {};
struct PreviousFocusIntent : Intent {};
struct DirectionalFocusIntent : Intent {
  explicit DirectionalFocusIntent(TraversalDirection d) : direction(d) {}
  TraversalDirection direction;
};

std::vector<ShortcutBinding> defaultTraversalShortcuts();
// Actions moving the primary focus for the three intents above.
Actions defaultTraversalActions();

class TraversalDefaults final : public StatelessWidget {
 public:
  explicit TraversalDefaults(WidgetPtr child, KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), child_(std::move(child)) {}
  WidgetPtr build(BuildContext& context) const override;

 private:
  WidgetPtr child_;
};

}  // namespace tk
