/*
 * Ties a node of the focus tree to a place in the element tree. The state borrows the caller's
 * node or makes its own, copies the widget's options onto it at the start and after each widget
 * update, and on build hangs it under the nearest enclosing state's node or the root scope. The
 * listener and rectangle callback it installs capture the state, so they are taken off the node
 * before the state lets go of it.
 */
#include "toolkit/widgets/focus_widgets.h"

#include <typeinfo>

#include "toolkit/rendering/render_object.h"

namespace tk {

namespace {

class FocusState;
const FocusState* enclosingFocus(const BuildContext& context);

class FocusState final : public StateOf<Focus> {
 public:
  explicit FocusState(bool scope) : scope_(scope) {}

  FocusNode& node() const { return widget().options().focusNode ? *widget().options().focusNode : *own_; }

  void initState() override {
    if (widget().options().focusNode == nullptr) makeOwnNode();
    configure(node());
  }

  void didUpdateWidget(const StatefulWidget& oldWidget) override {
    FocusNode* before = static_cast<const Focus&>(oldWidget).options().focusNode;
    if (before != widget().options().focusNode) {
      // widget() already gives the new configuration here, so node() could dereference an own_
      // that was not made yet. The old node is worked out from the old options instead, and
      // forgotten before reset() destroys it.
      forget(before ? *before : *own_);
      own_.reset();
      if (widget().options().focusNode == nullptr) makeOwnNode();
    }
    configure(node());
  }

  void dispose() override {
    forget(node());
    own_.reset();
  }

  WidgetPtr build(BuildContext& context) override {
    // Each build re-homes the node: an ancestor Focus may have come or gone.
    FocusNode& n = node();
    const FocusState* ancestor = enclosingFocus(context);
    FocusNode& parent = ancestor ? ancestor->node() : FocusManager::instance().rootScope();
    if (n.parent() != &parent) parent.adoptChild(n);
    if (widget().options().autofocus && !autofocused_) {
      // Set even when another node holds the focus: autofocus gets one chance, at the first build
      // that asks for it, and a later rebuild cannot pull the focus back.
      autofocused_ = true;
      if (FocusManager::instance().primaryFocus() == nullptr) n.requestFocus();
    }
    return widget().child();
  }

 private:
  void makeOwnNode() {
    if (scope_) {
      own_ = std::make_unique<FocusScopeNode>(widget().options().debugLabel);
    } else {
      own_ = std::make_unique<FocusNode>(widget().options().debugLabel);
    }
  }

  void configure(FocusNode& n) {
    const FocusOptions& o = widget().options();
    if (!o.debugLabel.empty()) n.debugLabel = o.debugLabel;
    n.setCanRequestFocus(o.canRequestFocus);
    n.setSkipTraversal(o.skipTraversal);
    n.setDescendantsAreFocusable(o.descendantsAreFocusable);
    n.setDescendantsAreTraversable(o.descendantsAreTraversable);
    n.onKeyEvent = o.onKeyEvent;
    if (o.actions) n.actions = *o.actions;
    n.rectSupplier = [this]() -> std::optional<FocusRect> {
      // This runs whenever the rectangle is asked for, so it has to cope with an unmounted state
      // and with a box that has no size yet.
      if (!mounted()) return std::nullopt;
      auto* box = dynamic_cast<RenderBox*>(context().renderObject());
      if (box == nullptr || !box->hasSize() || !box->attached()) return std::nullopt;
      const Rect r = box->getTransformTo(nullptr).mapRect(box->paintBounds());
      return FocusRect{r.left, r.top, r.right, r.bottom};
    };
    if (listener_) n.removeListener(*listener_);
    listener_ = n.addListener([this, &n] {
      // hadFocus_ filters out notifications that leave hasFocus() as it was.
      if (widget().options().onFocusChange && n.hasFocus() != hadFocus_) widget().options().onFocusChange(n.hasFocus());
      hadFocus_ = n.hasFocus();
    });
    hadFocus_ = n.hasFocus();
  }

  // Leaves the node as the caller found it (an owned one goes away next).
  void forget(FocusNode& n) {
    if (listener_) n.removeListener(*listener_);
    listener_.reset();
    n.rectSupplier = nullptr;
    n.onKeyEvent = nullptr;
    n.detach();
  }

  bool scope_;
  std::unique_ptr<FocusNode> own_;
  std::optional<FocusNode::ListenerId> listener_;
  bool hadFocus_ = false;
  bool autofocused_ = false;
};

// The nearest Focus above. FocusState is final, so an exact type check
// finds it, where a dynamic_cast per state passed costs a name comparison.
const FocusState* enclosingFocus(const BuildContext& context) {
  // The walk starts at the parent, so a Focus does not find itself when it looks for its ancestor.
  for (Element* e = context.parent(); e != nullptr; e = e->parent()) {
    StatefulElement* stateful = e->asStatefulElement();
    if (stateful == nullptr) continue;
    const State& state = stateful->state();
    if (typeid(state) == typeid(FocusState)) return static_cast<const FocusState*>(&state);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<State> Focus::createState() const { return std::make_unique<FocusState>(false); }
std::unique_ptr<State> FocusScope::createState() const { return std::make_unique<FocusState>(true); }

FocusNode* Focus::of(const BuildContext& context) {
  const FocusState* state = enclosingFocus(context);
  return state ? &state->node() : nullptr;
}

}  // namespace tk
