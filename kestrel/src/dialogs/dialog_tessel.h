// The host's standard dialogs (MessageBox, ColorDialog, FileDialog,
// DirectoryDialog): the host lists each open one in its shell model's
// "dialogs"; openNewDialogs opens every newly listed id once, after the next
// frame, as a modal card over the app, and the card's answer goes back as
// one "close" (134) to the dialog's own wire type and id.
//
//   openNewDialogs(weak_from_this(), *shellModel);   // from the opener's state
//   DialogLayer(child)                                // draws the open cards
//
// The Display root opens the dialogs of its shells and puts DialogLayer over
// everything it stacks: each open card on its own barrier.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/dialogs.h"
#include "kestrel/src/models/widgets.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

inline constexpr int64_t kDialogCloseChannel = channel::kClose;

// The open dialog cards, bottom first; one per engine.
class DialogRoutes {
 public:
  struct Route {
    int64_t id = 0;
    tk::WidgetPtr content;
    // A press on the barrier under the card; none: the press does nothing.
    std::function<void()> onBarrier;
  };
  static DialogRoutes& instance();

  int64_t push(tk::WidgetPtr content, std::function<void()> onBarrier = {});
  void remove(int64_t route);
  const std::vector<Route>& routes() const { return routes_; }
  const std::shared_ptr<tk::ChangeNotifier>& changes() const { return changes_; }

 private:
  std::vector<Route> routes_;
  int64_t next_ = 1;
  std::shared_ptr<tk::ChangeNotifier> changes_ = std::make_shared<tk::ChangeNotifier>();
};

// The dialog ids opened, or about to open, per shell id; one per engine.
// Keyed by ids, not by model objects: the registry swaps a shell's model
// for its newer copy, and the same dialog must not open twice.
class ShownDialogs {
 public:
  // The entry of a shell goes when the shell leaves the registry.
  ShownDialogs();
  static ShownDialogs& instance();
  std::set<int64_t>& of(int64_t shellId) { return (*shown_)[shellId]; }
  void forget(int64_t shellId, int64_t dialogId);
  // Drops the entry of a shell that lists no dialog.
  void prune(int64_t shellId);

 private:
  std::shared_ptr<std::map<int64_t, std::set<int64_t>>> shown_ =
      std::make_shared<std::map<int64_t, std::set<int64_t>>>();
};

// The state that opens a shell's dialogs; a dialog opens only while it is
// mounted.
using DialogContext = std::weak_ptr<tk::State>;

void openNewDialogs(const DialogContext& context, const VShell& shell);

// Removes the card, then sends the result text to the dialog.
void answerDialog(int64_t route, int64_t wireType, int64_t dialogId, const std::u16string& result);

// The app with the open dialog cards over it, each on a dimming barrier
// that takes every pointer event and closes nothing.
class DialogLayer final : public tk::StatelessWidget {
 public:
  explicit DialogLayer(tk::WidgetPtr child) : child_(std::move(child)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  tk::WidgetPtr child_;
};

// The keyboard focus of an open card: the newest card takes it when it
// opens, and the card under it takes it back when the newest one closes.
class DialogFocus final : public tk::StatefulWidget {
 public:
  DialogFocus(std::string label, tk::FocusNode::KeyHandler onKey, tk::WidgetPtr child)
      : label_(std::move(label)), onKey_(std::move(onKey)), child_(std::move(child)) {}
  const std::string& label() const { return label_; }
  const tk::FocusNode::KeyHandler& onKey() const { return onKey_; }
  const tk::WidgetPtr& child() const { return child_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  std::string label_;
  tk::FocusNode::KeyHandler onKey_;
  tk::WidgetPtr child_;
};

}  // namespace kestrel
