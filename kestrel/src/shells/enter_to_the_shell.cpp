#include "kestrel/src/shells/enter_to_the_shell.h"

#include <any>
#include <memory>
#include <vector>

#include "toolkit/services/actions.h"
#include "toolkit/widgets/shortcuts.h"

namespace kestrel {

namespace {

struct LeaveEnterIntent : tk::Intent {};

// Does nothing, and leaves the key unconsumed so that it skips the
// remaining handlers instead of counting as handled.
class LeaveEnterAction final : public tk::Action {
 public:
  bool consumesKey(const tk::Intent&) const override { return false; }
  std::any invoke(const tk::Intent&) override { return {}; }
};

}  // namespace

tk::WidgetPtr leaveEnterToTheShell(tk::WidgetPtr child) {
  const auto intent = std::make_shared<const LeaveEnterIntent>();
  tk::Actions actions;
  actions.set<LeaveEnterIntent>(std::make_shared<LeaveEnterAction>());
  std::vector<tk::ShortcutBinding> bindings{
      {tk::SingleActivator{.trigger = tk::LogicalKeyboardKey::enter}, intent},
      {tk::SingleActivator{.trigger = tk::LogicalKeyboardKey::numpadEnter}, intent}};
  return tk::make<tk::Shortcuts>(std::move(bindings), tk::make<tk::ActionsWidget>(std::move(actions), std::move(child)),
                                 "EnterToTheShell");
}

}  // namespace kestrel
