#include "kestrel/src/input/traversal_order.h"

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/input/veto_gate.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

tk::FocusNode* primaryFocus() { return tk::FocusManager::instance().primaryFocus(); }

struct MoveFlags {
  bool inKeyMove = false;
  bool inDirectionalMove = false;
};

MoveFlags& moveFlags() { return tk::EngineContext::current().get<MoveFlags>(); }

bool isWithin(tk::Element* element, tk::Element* outer) {
  if (element == outer) return true;
  bool found = false;
  element->visitAncestors([&](tk::Element& e) {
    found = &e == outer;
    return !found;
  });
  return found;
}

}  // namespace

// ---- traversals ----

void Traversal::moved(bool focusChanges) {
  if (moved_ || settled_) return;
  moved_ = true;
  if (!focusChanges) {
    settle();
    return;
  }
  const std::weak_ptr<Traversal> weak = weak_from_this();
  const auto settleIf = [weak](bool when) {
    if (const auto self = weak.lock(); self && when) self->settle();
  };
  tk::Loop& loop = tk::Loop::current();
  settleTimer_ = loop.startTimer(TraversalOrder::kSettleTimeout, [settleIf] { settleIf(true); });
  tk::FocusNode* start = startFocus_;
  loop.scheduleMicrotask([settleIf, start] { settleIf(primaryFocus() == start); });
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback([settleIf](tk::Micros) {
    tk::WidgetsBinding::instance().addPostFrameCallback([settleIf](tk::Micros) { settleIf(true); });
  });
  binding.scheduleFrame();
}

void Traversal::settle() {
  if (settled_) return;
  settled_ = true;
  if (settleTimer_) settleTimer_->cancel();
  settleTimer_ = nullptr;
  TraversalOrder::instance().retire();
}

TraversalOrder& TraversalOrder::instance() { return tk::EngineContext::current().get<TraversalOrder>(); }

std::shared_ptr<Traversal> TraversalOrder::begin() {
  if (!hookInstalled_) {
    hookInstalled_ = true;
    VintraCommBase::onSent() = [](std::int64_t channel) { TraversalOrder::instance().sent(channel); };
  }
  auto traversal = std::make_shared<Traversal>(primaryFocus());
  open_.push_back(traversal);
  ++begun_;
  return traversal;
}

void TraversalOrder::retire() {
  // Settled traversals leave in begin order; a later one waits for the first.
  while (!open_.empty() && open_.front()->isSettled()) {
    open_.pop_front();
    ++settled_;
  }
  release();
}

void TraversalOrder::after(std::int64_t count, std::function<void()> callback) {
  waiting_.emplace_back(count, std::move(callback));
  release();
}

void TraversalOrder::release() {
  if (waiting_.empty() || waiting_.front().first > settled_ || releaseQueued_) return;
  releaseQueued_ = true;
  tk::Loop::current().scheduleMicrotask([] {
    TraversalOrder& order = TraversalOrder::instance();
    order.releaseQueued_ = false;
    std::vector<std::function<void()>> due;
    while (!order.waiting_.empty() && order.waiting_.front().first <= order.settled_) {
      due.push_back(std::move(order.waiting_.front().second));
      order.waiting_.pop_front();
    }
    for (auto& callback : due) callback();
  });
}

void TraversalOrder::sent(std::int64_t channel) {
  if (channel != channel::kFocusFocusIn) return;
  for (const auto& traversal : open_) {
    if (traversal->isMoved() && !traversal->isSettled()) {
      traversal->settle();
      return;
    }
  }
}

// ---- controls' focus nodes ----

ControlFocusNodes& ControlFocusNodes::instance() { return tk::EngineContext::current().get<ControlFocusNodes>(); }

tk::Element* ControlFocusNodes::innermostControl(const tk::FocusNode* node) const {
  for (const tk::FocusNode* n = node; n != nullptr; n = n->parent()) {
    if (const auto it = controls_.find(n); it != controls_.end()) return it->second;
  }
  return nullptr;
}

bool ControlFocusNodes::insideControl(const tk::FocusNode* node) const {
  for (const tk::FocusNode* n = node; n != nullptr; n = n->parent()) {
    if (controls_.count(n) != 0) return true;
  }
  return false;
}

// ---- gated traversal ----

std::any GatedTraversal::invoke(const tk::Intent&) {
  const std::shared_ptr<Traversal> traversal = TraversalOrder::instance().begin();
  if (gate_ == nullptr || !gate_->armed()) {
    move(isNext_, traversal);
    traversal->moved(true);
    return true;
  }
  gate_->propose([isNext = isNext_, traversal](bool doit) {
    if (doit) move(isNext, traversal);
    traversal->moved(doit);
  });
  // A proposal dropped unanswered still settles its traversal.
  gate_->afterApplied(gate_->proposedCount(), [traversal] { traversal->moved(false); });
  return true;
}

tk::FocusNode* GatedTraversal::traversalStart() {
  tk::FocusNode* focus = primaryFocus();
  tk::Element* holder = FocusRequests::instance().holder();
  if (holder == nullptr) return focus;
  const ControlFocusNodes& controls = ControlFocusNodes::instance();
  tk::Element* control = focus != nullptr ? controls.innermostControl(focus) : nullptr;
  if (control != nullptr && !isWithin(holder, control)) return focus;
  if (control == holder) return focus;
  // The focus is outside every control, or in one that encloses the holder.
  for (tk::FocusNode* node : tk::FocusManager::instance().rootScope().traversalDescendants()) {
    tk::Element* owner = controls.innermostControl(node);
    if (owner != nullptr && isWithin(owner, holder) && node->canRequestFocus() && !node->skipTraversal()) return node;
  }
  return focus;
}

void GatedTraversal::move(bool isNext, const std::shared_ptr<Traversal>& traversal) {
  traversal->moving();
  tk::FocusNode* start = traversalStart();
  if (start == nullptr) return;
  if (start != primaryFocus()) start->requestFocus();
  TabOnlyFocusNode::keyMove([isNext, start] {
    if (isNext) {
      start->nextFocus();
    } else {
      start->previousFocus();
    }
  });
}

bool TabOnlyFocusNode::acceptsFocusNow() const {
  return moveFlags().inKeyMove || tk::HardwareKeyboard::instance().isLogicalKeyPressed(tk::LogicalKeyboardKey::tab);
}

void TabOnlyFocusNode::keyMove(const std::function<void()>& action) {
  moveFlags().inKeyMove = true;
  const auto clearLater = [] { tk::Loop::current().scheduleMicrotask([] { moveFlags().inKeyMove = false; }); };
  try {
    action();
  } catch (...) {
    clearLater();
    throw;
  }
  clearLater();
}

bool NoDirectionalFocusNode::acceptsFocusNow() const { return !moveFlags().inDirectionalMove; }

void NoDirectionalFocusNode::directional(const std::function<void()>& action) {
  if (dynamic_cast<const NoDirectionalFocusNode*>(primaryFocus()) != nullptr) return;
  moveFlags().inDirectionalMove = true;
  try {
    action();
  } catch (...) {
    moveFlags().inDirectionalMove = false;
    throw;
  }
  moveFlags().inDirectionalMove = false;
}

std::any ControlAwareDirectionalFocusAction::invoke(const tk::Intent& intent) {
  tk::FocusNode* focus = primaryFocus();
  if (focus == nullptr) return false;
  if (ControlFocusNodes::instance().insideControl(focus)) {
    consumed_ = false;  // the control's own key handling takes the arrow
    return false;
  }
  consumed_ = true;
  bool moved = false;
  NoDirectionalFocusNode::directional(
      [&] { moved = focus->focusInDirection(static_cast<const tk::DirectionalFocusIntent&>(intent).direction); });
  return moved;
}

tk::Actions TraversalVetoScope::appActions() {
  tk::Actions actions;
  actions.set<tk::NextFocusIntent>(std::make_shared<GatedTraversal>(nullptr, true));
  actions.set<tk::PreviousFocusIntent>(std::make_shared<GatedTraversal>(nullptr, false));
  actions.set<tk::DirectionalFocusIntent>(std::make_shared<ControlAwareDirectionalFocusAction>());
  return actions;
}

tk::WidgetPtr TraversalVetoScope::build(tk::BuildContext&) const {
  tk::Actions actions = appActions();
  actions.set<tk::NextFocusIntent>(std::make_shared<GatedTraversal>(gate_, true));
  actions.set<tk::PreviousFocusIntent>(std::make_shared<GatedTraversal>(gate_, false));
  return tk::make<tk::Shortcuts>(tk::defaultTraversalShortcuts(), tk::make<tk::ActionsWidget>(actions, child_),
                                 "Traversal");
}

void FocusTransitions::update(bool focused, const std::function<void()>& gained, const std::function<void()>& lost) {
  if (focused_ == focused) return;
  focused_ = focused;
  if (focused) {
    gained();
  } else {
    lost();
  }
}

}  // namespace kestrel
