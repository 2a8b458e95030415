// Traversal bookkeeping: a key typed after Tab must reach the host after
// the FocusIn of the control that the Tab focused. TraversalOrder counts
// the traversals begun and settled; a traversal settles at the first of a
// FocusIn sent to the host, no focus change, the end of the second frame
// after it moved, and 400 ms. Keys wait with TraversalOrder::after.
//
// TraversalVetoScope binds Tab, Shift+Tab and the arrows for its subtree:
// Tab and Shift+Tab go through the Display's traverse gate when the host
// has armed it (the focus moves on doit), arrows move focus between
// controls only when the focus is not inside one (the arrows belong to the
// control then).
//
// ControlFocusNodes knows which focus node stands for which control, so the
// rules can ask whether a focus node lies inside a control.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "toolkit/foundation/loop.h"
#include "toolkit/services/actions.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/shortcuts.h"

namespace kestrel {

class VetoGate;

class Traversal : public std::enable_shared_from_this<Traversal> {
 public:
  explicit Traversal(tk::FocusNode* startFocus) : startFocus_(startFocus) {}
  // The move is done; focusChanges false settles at once.
  void moved(bool focusChanges = true);
  // The move is under way: a FocusIn sent during it already settles.
  void moving() { moving_ = true; }
  bool isMoved() const { return moved_ || moving_; }
  bool isSettled() const { return settled_; }
  void settle();

 private:
  tk::FocusNode* startFocus_;
  bool moved_ = false;
  bool moving_ = false;
  bool settled_ = false;
  tk::TimerHandle settleTimer_;
};

class TraversalOrder {
 public:
  static constexpr tk::Micros kSettleTimeout = 400'000;

  static TraversalOrder& instance();
  std::shared_ptr<Traversal> begin();
  // Runs the callback (in a microtask) once `count` traversals have settled.
  void after(std::int64_t count, std::function<void()> callback);

  std::int64_t begunTraversals() const { return begun_; }
  std::int64_t settledTraversals() const { return settled_; }

  // The comm's sent-event hook: a FocusIn settles the oldest moved traversal.
  void sent(std::int64_t channel);
  void retire();

 private:
  void release();

  std::deque<std::shared_ptr<Traversal>> open_;
  std::deque<std::pair<std::int64_t, std::function<void()>>> waiting_;
  std::int64_t begun_ = 0;
  std::int64_t settled_ = 0;
  bool hookInstalled_ = false;
  bool releaseQueued_ = false;
};

// The focus node a control puts around its content, by control element.
class ControlFocusNodes {
 public:
  static ControlFocusNodes& instance();
  void add(const tk::FocusNode* node, tk::Element* control) { controls_[node] = control; }
  void remove(const tk::FocusNode* node) { controls_.erase(node); }
  // The innermost control element enclosing the node (the node's own too).
  tk::Element* innermostControl(const tk::FocusNode* node) const;
  bool insideControl(const tk::FocusNode* node) const;

 private:
  std::unordered_map<const tk::FocusNode*, tk::Element*> controls_;
};

// The Next and Previous focus actions, gated when a gate is given and armed.
class GatedTraversal final : public tk::Action {
 public:
  GatedTraversal(VetoGate* gate, bool isNext) : gate_(gate), isNext_(isNext) {}
  std::any invoke(const tk::Intent& intent) override;

 private:
  // Static: a verdict may come after this action was replaced by a rebuild.
  static void move(bool isNext, const std::shared_ptr<Traversal>& traversal);
  static tk::FocusNode* traversalStart();

  VetoGate* gate_;
  bool isNext_;
};

class ControlAwareDirectionalFocusAction final : public tk::Action {
 public:
  std::any invoke(const tk::Intent& intent) override;
  // Arrow keys inside a control stay with the control.
  bool consumesKey(const tk::Intent&) const override { return consumed_; }

 private:
  bool consumed_ = true;
};

class TraversalVetoScope final : public tk::StatelessWidget {
 public:
  TraversalVetoScope(VetoGate* gate, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), gate_(gate), child_(std::move(child)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  // The same actions without a gate.
  static tk::Actions appActions();

 private:
  VetoGate* gate_;
  tk::WidgetPtr child_;
};

// A node that takes focus only on a Tab move: Tab held, or inside keyMove
// (tool items: a pointer press does not focus them).
class TabOnlyFocusNode : public tk::FocusNode {
 public:
  using tk::FocusNode::FocusNode;
  bool acceptsFocusNow() const override;
  // Runs the action as a key move; the flag lasts until a microtask after
  // it, so the focus change it queued still sees it.
  static void keyMove(const std::function<void()>& action);
};

// A node that directional (arrow key) moves skip: composite surfaces.
class NoDirectionalFocusNode : public tk::FocusNode {
 public:
  using tk::FocusNode::FocusNode;
  bool acceptsFocusNow() const override;
  static void directional(const std::function<void()>& action);
};

// A one-bit change filter for families that report focus themselves.
class FocusTransitions {
 public:
  void update(bool focused, const std::function<void()>& gained, const std::function<void()>& lost);

 private:
  std::optional<bool> focused_;
};

}  // namespace kestrel
