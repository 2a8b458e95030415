/*
 * Opens the dialogs a shell lists as cards above the app and sends back their answers.
 * openNewDialogs compares the list with the ids held in ShownDialogs and, after the frame, hands
 * each new one to the show function for its class. Cards pushed to DialogRoutes are stacked by
 * DialogLayer, which rebuilds on every change of the routes, and answerDialog takes a card off
 * again before it sends the result. DialogFocusState keeps the keyboard on the newest open card
 * through a list of focus nodes.
 */
#include "kestrel/src/dialogs/dialog_tessel.h"

#include <algorithm>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/dialogs/colordialog_tessel.h"
#include "kestrel/src/dialogs/filedialog_tessel.h"
#include "kestrel/src/dialogs/messagebox_tessel.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

DialogRoutes& DialogRoutes::instance() { return tk::EngineContext::current().get<DialogRoutes>(); }

int64_t DialogRoutes::push(tk::WidgetPtr content, std::function<void()> onBarrier) {
  const int64_t id = next_++;
  routes_.push_back({id, std::move(content), std::move(onBarrier)});
  changes_->notifyListeners();
  return id;
}

void DialogRoutes::remove(int64_t route) {
  const auto it = std::find_if(routes_.begin(), routes_.end(), [&](const Route& r) { return r.id == route; });
  // An unknown or already removed route changes nothing and causes no rebuild.
  if (it == routes_.end()) return;
  routes_.erase(it);
  changes_->notifyListeners();
}

ShownDialogs::ShownDialogs() {
  // The listener holds the map weakly, so it does nothing once this object is gone. Dropping the
  // whole entry lets a later shell with the same id start fresh.
  VRegistry::instance().addGoneListener(
      std::make_shared<const std::function<void(int64_t)>>([weak = std::weak_ptr(shown_)](int64_t id) {
        if (const auto shown = weak.lock()) shown->erase(id);
      }));
}

ShownDialogs& ShownDialogs::instance() { return tk::EngineContext::current().get<ShownDialogs>(); }

void ShownDialogs::forget(int64_t shellId, int64_t dialogId) {
  const auto it = shown_->find(shellId);
  if (it == shown_->end()) return;
  it->second.erase(dialogId);
  if (it->second.empty()) shown_->erase(it);
}

void ShownDialogs::prune(int64_t shellId) {
  const auto it = shown_->find(shellId);
  if (it != shown_->end() && it->second.empty()) shown_->erase(it);
}

namespace {

void openDialog(const std::shared_ptr<VDialog>& dialog) {
  if (dialog->swt == u"MessageBox") {
    if (const auto box = std::dynamic_pointer_cast<VMessageBox>(dialog)) showMessageBoxDialog(*box, dialog->id);
  } else if (dialog->swt == u"ColorDialog") {
    if (const auto color = std::dynamic_pointer_cast<VColorDialog>(dialog)) showColorDialog(*color, dialog->id);
  } else if (dialog->swt == u"FileDialog") {
    if (const auto file = std::dynamic_pointer_cast<VFileDialog>(dialog)) showFileDialog(*file, dialog->id);
  } else if (dialog->swt == u"DirectoryDialog") {
    if (const auto dir = std::dynamic_pointer_cast<VDirectoryDialog>(dialog)) showDirectoryDialog(*dir, dialog->id);
  }
  // Any other class is never opened and never answered.
}

}  // namespace

void openNewDialogs(const DialogContext& context, const VShell& shell) {
  // Stands in for a null list, so the sweep below still clears the ids of a shell that lists no
  // dialogs.
  static const std::vector<std::shared_ptr<VDialog>> kNone;
  const auto& list = shell.dialogs ? *shell.dialogs : kNone;
  const int64_t shellId = shell.id;
  auto& shown = ShownDialogs::instance().of(shellId);
  // An id the host dropped opens again when it is listed again.
  std::erase_if(shown, [&](int64_t id) {
    return std::none_of(list.begin(), list.end(), [&](const auto& d) { return d && d->id == id; });
  });
  for (const auto& dialog : list) {
    // The id is marked before the dialog opens, so another call in the same frame can't queue it
    // twice. With 4 already shown, a list of 4, 7, 7 opens only 7, once.
    if (!dialog || !shown.insert(dialog->id).second) continue;
    auto& binding = tk::WidgetsBinding::instance();
    // The owner may be unmounted by the time this runs, so the context is checked then, and the
    // dialog is kept alive by the captured pointer.
    binding.addPostFrameCallback([context, shellId, dialog](tk::Micros) {
      const auto state = context.lock();
      if (!state || !state->mounted()) {
        // Not opened: the next opener of this shell opens it.
        ShownDialogs::instance().forget(shellId, dialog->id);
        return;
      }
      openDialog(dialog);
    });
    binding.scheduleFrame();
  }
  // Must come last: it may erase the set that shown refers to.
  ShownDialogs::instance().prune(shellId);
}

void answerDialog(int64_t route, int64_t wireType, int64_t dialogId, const std::u16string& result) {
  DialogRoutes::instance().remove(route);
  VintraCommService::sendTo(wireType, dialogId, kDialogCloseChannel, result);
}

tk::WidgetPtr DialogLayer::build(tk::BuildContext&) const {
  auto& routes = DialogRoutes::instance();
  return tk::make<tk::ListenableBuilder>(routes.changes(), [child = child_](tk::BuildContext&) -> tk::WidgetPtr {
    // Later routes lie on top: two routes give child, barrier, card, barrier, card, so the second
    // barrier also covers the first card.
    std::vector<tk::WidgetPtr> layers{child};
    for (const auto& route : DialogRoutes::instance().routes()) {
      // The barrier swallows every press: only an answer closes a card.
      tk::Listener::Callbacks barrier;
      if (route.onBarrier) barrier.onPointerDown = [tap = route.onBarrier](const tk::PointerEvent&) { tap(); };
      layers.push_back(tk::Positioned::fill(tk::make<tk::Listener>(
          barrier, tk::make<tk::ColoredBox>(tk::Color(0x66000000)), tk::HitTestBehavior::opaque)));
      // The key stops a card from taking over the state of another that stood at the same place in
      // the stack.
      layers.push_back(tk::Positioned::fill(
          tk::make<tk::Center>(tk::make<tk::KeyedSubtree>(route.content, tk::make<tk::ValueKey<int64_t>>(route.id)))));
    }
    return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand);
  });
}

namespace {

// The focus nodes of the open cards, oldest first; one per engine.
struct OpenCardNodes {
  std::vector<tk::FocusNode*> nodes;
};

// The list is read after the frame, not at the call, so when several cards open or close in one
// frame the last one left gets the focus.
void focusNewestCard() {
  tk::WidgetsBinding::instance().addPostFrameCallback([](tk::Micros) {
    auto& open = tk::EngineContext::current().get<OpenCardNodes>().nodes;
    if (!open.empty()) open.back()->requestFocus();
  });
  tk::WidgetsBinding::instance().scheduleFrame();
}

class DialogFocusState final : public tk::StateOf<DialogFocus> {
 public:
  void initState() override {
    node_.debugLabel = widget().label();
    // The list holds a raw pointer into this state, so dispose must take it out before the node is
    // destroyed.
    tk::EngineContext::current().get<OpenCardNodes>().nodes.push_back(&node_);
    focusNewestCard();
  }
  void dispose() override {
    std::erase(tk::EngineContext::current().get<OpenCardNodes>().nodes, &node_);
    // Hands the focus back: with A, B and C open, closing C focuses B.
    focusNewestCard();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::FocusOptions focus;
    focus.debugLabel = widget().label();
    focus.focusNode = &node_;
    focus.onKeyEvent = widget().onKey();
    return tk::make<tk::Focus>(focus, widget().child());
  }

 private:
  tk::FocusNode node_;
};

}  // namespace

std::unique_ptr<tk::State> DialogFocus::createState() const { return std::make_unique<DialogFocusState>(); }

}  // namespace kestrel
