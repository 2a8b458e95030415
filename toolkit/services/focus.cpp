/*
 * Maintains the focus tree, moves the primary focus through it and walks key events and action
 * lookups up from a node to the root. Requests, unfocusing, detaching and traversal lead to
 * FocusManager::setPrimaryFocus, which first updates the histories of the enclosing scopes, then
 * stores the new node, then notifies the nodes on the old and new paths and last the manager's own
 * listeners. Tree links and histories are plain pointers that own nothing, so a node must go
 * through detach, as its destructor does, before it disappears.
 */
#include "toolkit/services/focus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/stable_sort.h"

namespace tk {

namespace {

template <class L>
void callAll(const L& listeners) {
  // The copy lets a listener add or remove listeners while the loop runs. One removed during the
  // round is still called in that round, and one added waits for the next.
  const auto snapshot = listeners;
  for (const auto& [id, listener] : snapshot) listener();
}

// The node itself comes first and the top of its tree last; a null node gives an empty path.
std::vector<FocusNode*> pathOf(FocusNode* node) {
  std::vector<FocusNode*> path;
  for (FocusNode* n = node; n != nullptr; n = n->parent()) path.push_back(n);
  return path;
}

// Rows from top to bottom: the topmost node opens a row of every node that
// overlaps it vertically, read left to right.
std::vector<FocusNode*> readingOrder(std::vector<std::pair<FocusNode*, FocusRect>> items) {
  // Example: A has top 0, bottom 20, left 50; B has top 5, bottom 25, left 0; C has top 22, bottom
  // 40, left 0. A is topmost and its band is 0 to 20, so B joins the row and C does not, although
  // C overlaps B. The result is B, A, C.
  std::vector<FocusNode*> order;
  while (!items.empty()) {
    const auto top = std::min_element(items.begin(), items.end(), [](const auto& a, const auto& b) {
      return a.second.top != b.second.top ? a.second.top < b.second.top : a.second.left < b.second.left;
    });
    const FocusRect band = top->second;
    std::vector<std::pair<FocusNode*, FocusRect>> row, rest;
    for (const auto& item : items) {
      // Boxes that merely touch the band start a later row. A topmost node of zero height does not
      // overlap even its own band, so it is let in by identity below; without that the loop would
      // never use it up.
      const bool overlaps = item.second.top < band.bottom && item.second.bottom > band.top;
      (overlaps || item.first == top->first ? row : rest).push_back(item);
    }
    stableSort(row, [](const auto& a, const auto& b) { return a.second.left < b.second.left; });
    for (const auto& item : row) order.push_back(item.first);
    items = std::move(rest);
  }
  return order;
}

// Compares the candidate's centre with the origin's far edge, so a slight overlap is allowed.
// Going right from an edge at 100, a box from 90 to 130 has its centre at 110 and counts; one from
// 60 to 120 has it at 90 and does not.
bool isBeyond(const FocusRect& from, const FocusRect& c, TraversalDirection d) {
  switch (d) {
    case TraversalDirection::right: return c.centerX() >= from.right;
    case TraversalDirection::left: return c.centerX() <= from.left;
    case TraversalDirection::down: return c.centerY() >= from.bottom;
    case TraversalDirection::up: return c.centerY() <= from.top;
  }
  return false;
}

// True when the two boxes share some extent across the direction of travel: vertical extent for
// left and right, horizontal extent for up and down.
bool inBand(const FocusRect& from, const FocusRect& c, TraversalDirection d) {
  const bool horizontal = d == TraversalDirection::left || d == TraversalDirection::right;
  return horizontal ? c.top < from.bottom && c.bottom > from.top : c.left < from.right && c.right > from.left;
}

// Gap along the direction, then distance across it.
std::pair<double, double> distance(const FocusRect& from, const FocusRect& c, TraversalDirection d) {
  switch (d) {
    // An overlapping candidate would give a negative gap, so the gap is held at 0: with from.right
    // at 100 and c.left at 90 it is 0, not -10.
    case TraversalDirection::right: return {std::max(0.0, c.left - from.right), std::abs(c.centerY() - from.centerY())};
    case TraversalDirection::left: return {std::max(0.0, from.left - c.right), std::abs(c.centerY() - from.centerY())};
    case TraversalDirection::down: return {std::max(0.0, c.top - from.bottom), std::abs(c.centerX() - from.centerX())};
    case TraversalDirection::up: return {std::max(0.0, from.top - c.bottom), std::abs(c.centerX() - from.centerX())};
  }
  return {0, 0};
}

}  // namespace

// --- FocusNode ---

FocusNode::FocusNode(std::string label) : FocusNode(FocusManager::instance(), std::move(label)) {}

FocusNode::FocusNode(FocusManager& manager, std::string label) : debugLabel(std::move(label)), manager_(manager) {}

// Detaching comes first, while the children are still linked, so focus or history entries anywhere
// below this node are cleared too. The children then become tops of their own separate trees. When
// a scope is being destroyed, isScope already answers false here, because the derived part is
// gone.
FocusNode::~FocusNode() {
  detach();
  for (FocusNode* child : children_) child->parent_ = nullptr;
}

bool FocusNode::canRequestFocus() const {
  if (!canRequestFocus_ || !acceptsFocusNow()) return false;
  // Starts at the parent because a node's own descendantsAreFocusable_ flag limits what lies below
  // it, not the node itself.
  for (const FocusNode* n = parent_; n != nullptr; n = n->parent_) {
    if (!n->descendantsAreFocusable_) return false;
  }
  return true;
}

void FocusNode::setCanRequestFocus(bool value) {
  canRequestFocus_ = value;
  // Focus held by a descendant stays where it is, since this flag speaks for this node alone.
  if (!value && hasPrimaryFocus()) unfocus(UnfocusDisposition::previouslyFocusedChild);
}

void FocusNode::setDescendantsAreFocusable(bool value) {
  // The flag must change before the focus is released: the search for a successor asks
  // canRequestFocus, and would otherwise settle on another node below this one. This node itself
  // may still receive the focus.
  descendantsAreFocusable_ = value;
  if (!value && hasFocus() && !hasPrimaryFocus())
    manager_.primaryFocus_->unfocus(UnfocusDisposition::previouslyFocusedChild);
}

// Only a tree whose top is the manager's root scope is live; a detached subtree can be built and
// changed but its nodes cannot request focus.
bool FocusNode::isAttached() const {
  const FocusNode* n = this;
  while (n->parent_ != nullptr) n = n->parent_;
  return n == manager_.rootScope_.get();
}

void FocusNode::adoptChild(FocusNode& child) {
  if (child.parent_ == this) return;
  // The walk starts at this node, so adopting oneself is refused as well. A cycle would make every
  // climb along parent_ endless.
  for (const FocusNode* n = this; n != nullptr; n = n->parent_) {
    if (n == &child) throw ArgumentError("A focus node cannot adopt its own ancestor");
  }
  // Leaves the old place completely, so a child that holds the focus gives it up and does not
  // regain it by being adopted here.
  child.detach();
  child.parent_ = this;
  children_.push_back(&child);
}

void FocusNode::detach() {
  if (parent_ == nullptr) return;
  // Both calls climb through parent_, so they must run before the link is cut. The second is
  // needed even without focus, because a scope above may still remember a node of this subtree
  // from earlier.
  if (hasFocus()) manager_.leave(*this, UnfocusDisposition::previouslyFocusedChild);
  manager_.forgetInHistories(*this);
  std::erase(parent_->children_, this);
  parent_ = nullptr;
}

std::vector<FocusNode*> FocusNode::ancestors() const {
  std::vector<FocusNode*> result;
  for (FocusNode* n = parent_; n != nullptr; n = n->parent_) result.push_back(n);
  return result;
}

std::vector<FocusNode*> FocusNode::descendants() const {
  std::vector<FocusNode*> result;
  for (FocusNode* child : children_) {
    result.push_back(child);
    const auto below = child->descendants();
    result.insert(result.end(), below.begin(), below.end());
  }
  return result;
}

void FocusNode::collectTraversable(std::vector<FocusNode*>& out) const {
  // Either flag closes the whole subtree, while a child that is left out below only loses its own
  // place and its children are still visited. Scopes are never listed themselves, but the nodes
  // inside them are.
  if (!descendantsAreFocusable_ || !descendantsAreTraversable_) return;
  for (FocusNode* child : children_) {
    if (!child->isScope() && child->canRequestFocus() && !child->skipTraversal_) out.push_back(child);
    child->collectTraversable(out);
  }
}

std::vector<FocusNode*> FocusNode::traversalDescendants() const {
  std::vector<FocusNode*> result;
  collectTraversable(result);
  return result;
}

FocusScopeNode* FocusNode::enclosingScope() const {
  for (FocusNode* n = parent_; n != nullptr; n = n->parent_) {
    if (n->isScope()) return static_cast<FocusScopeNode*>(n);
  }
  return nullptr;
}

bool FocusNode::hasFocus() const {
  // Climbs from the primary focus rather than searching downwards, so the answer is true for the
  // primary focus and each of its ancestors.
  for (const FocusNode* n = manager_.primaryFocus_; n != nullptr; n = n->parent_) {
    if (n == this) return true;
  }
  return false;
}

bool FocusNode::hasPrimaryFocus() const { return manager_.primaryFocus_ == this; }

void FocusNode::requestFocus() {
  // A request from a detached or disallowed node is dropped silently and is not retried once the
  // node becomes eligible.
  if (!isAttached() || !canRequestFocus()) return;
  manager_.setPrimaryFocus(this);
}

void FocusNode::unfocus(UnfocusDisposition disposition) {
  if (hasFocus()) manager_.leave(*this, disposition);
}

bool FocusNode::nextFocus() { return manager_.moveFocus(*this, true); }
bool FocusNode::previousFocus() { return manager_.moveFocus(*this, false); }
bool FocusNode::focusInDirection(TraversalDirection direction) { return manager_.moveInDirection(*this, direction); }

FocusNode::ListenerId FocusNode::addListener(std::function<void()> listener) {
  const ListenerId id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void FocusNode::removeListener(ListenerId id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; }),
                   listeners_.end());
}

void FocusNode::notify() {
  const bool focus = hasFocus();
  const bool primary = hasPrimaryFocus();
  // The remembered pair filters out repeats: a node on both the old and the new path is visited
  // twice but calls its listeners only if its state changed. The pair is stored before the calls,
  // so a listener that moves the focus again is compared with the current state.
  if (focus == hadFocus_ && primary == hadPrimaryFocus_) return;
  hadFocus_ = focus;
  hadPrimaryFocus_ = primary;
  callAll(listeners_);
}

// --- FocusScopeNode ---

FocusScopeNode::~FocusScopeNode() { history_.clear(); }

void FocusScopeNode::requestFocus() {
  if (!isAttached() || !canRequestFocus()) return;
  // Only the newest entry is tried. If it is an inner scope, its own requestFocus repeats this
  // step, so the focus sinks to the innermost remembered node.
  FocusNode* child = focusedChild();
  if (child != nullptr && child->canRequestFocus()) {
    child->requestFocus();
  } else {
    manager().setPrimaryFocus(this);
  }
}

void FocusScopeNode::setFirstFocus(FocusScopeNode& scope) { scope.requestFocus(); }

// --- FocusManager ---

FocusManager::FocusManager() : rootScope_(std::make_unique<FocusScopeNode>(*this, "Root Focus Scope")) {
  // Without a current engine there is no keyboard to hook into, and events reach this manager only
  // through direct calls to handleKeyEvent.
  if (EngineContext::currentOrNull() != nullptr) {
    keyboard_ = &HardwareKeyboard::instance();
    keyboard_->setKeyMessageHandler([this](const KeyEvent& event) { return handleKeyEvent(event); });
  }
}

FocusManager::~FocusManager() {
  // The installed handler captures this manager, so it has to be removed before the manager is
  // gone.
  if (keyboard_ != nullptr) keyboard_->setKeyMessageHandler(nullptr);
  primaryFocus_ = nullptr;
}

FocusManager& FocusManager::instance() { return EngineContext::current().get<FocusManager>(); }

void FocusManager::setPrimaryFocus(FocusNode* node) {
  FocusNode* const old = primaryFocus_;
  if (node != nullptr) {
    // Each enclosing scope remembers the way in: the node, then each inner scope.
    FocusNode* inner = node;
    // Focusing node N in scope S under the root leaves N last in S's history and S last in the
    // root's. Erasing before appending keeps an entry unique and moves it to the newest place.
    for (FocusScopeNode* scope = node->enclosingScope(); scope != nullptr; scope = scope->enclosingScope()) {
      std::erase(scope->history_, inner);
      scope->history_.push_back(inner);
      inner = scope;
    }
  }
  primaryFocus_ = node;
  // Histories have been refreshed by now even if the focus stays put; only the notifications are
  // skipped.
  if (old == node) return;
  // Both paths are collected after primaryFocus_ is set, so listeners that ask hasFocus get the
  // new answer. Old path nodes are told first.
  std::vector<FocusNode*> touched = pathOf(old);
  const auto now = pathOf(node);
  touched.insert(touched.end(), now.begin(), now.end());
  for (FocusNode* n : touched) n->notify();
  callAll(listeners_);
}

void FocusManager::forgetInHistories(const FocusNode& subtree) {
  // The whole subtree is removed from the scopes above it, while scopes inside it keep their
  // histories. A detached scope therefore still knows its last focused child when it is adopted
  // again.
  std::set<const FocusNode*> gone{&subtree};
  for (const FocusNode* d : subtree.descendants()) gone.insert(d);
  for (FocusScopeNode* scope = subtree.enclosingScope(); scope != nullptr; scope = scope->enclosingScope()) {
    std::erase_if(scope->history_, [&](FocusNode* n) { return gone.count(n) != 0; });
  }
}

void FocusManager::leave(FocusNode& node, UnfocusDisposition disposition) {
  // The root scope has no enclosing scope, so it stands in for itself. For other nodes a null
  // scope means there is nowhere above to go, and the focus is cleared.
  FocusScopeNode* scope = node.isScope() && &node == rootScope_.get() ? rootScope_.get() : node.enclosingScope();
  if (scope == nullptr) {
    setPrimaryFocus(nullptr);
    return;
  }
  // Forgetting the node first keeps it from being offered again, now or when the scope next
  // requests focus.
  if (scope != &node) forgetInHistories(node);
  if (disposition == UnfocusDisposition::previouslyFocusedChild) {
    // Back to the most recent remembered node that may still take focus.
    for (FocusScopeNode* s = scope; s != nullptr; s = s->enclosingScope()) {
      while (FocusNode* candidate = s->focusedChild()) {
        if (candidate->canRequestFocus() && candidate != &node) {
          candidate->requestFocus();
          // The focus can still be inside node after the request, as when node is the root scope.
          // That entry is then dropped and the search goes on, so each round shortens the history
          // and the loop ends.
          if (!node.hasFocus()) return;
        }
        s->history_.pop_back();
      }
      // With no usable entry left, the scope takes the focus itself if it may; otherwise the
      // search continues one scope further out.
      if (s->canRequestFocus() && s != &node) {
        setPrimaryFocus(s);
        return;
      }
    }
    setPrimaryFocus(nullptr);
    return;
  }
  setPrimaryFocus(scope);
}

std::vector<FocusNode*> FocusManager::traversalOrder(const FocusScopeNode& scope) {
  const std::vector<FocusNode*> nodes = scope.traversalDescendants();
  std::vector<std::pair<FocusNode*, FocusRect>> placed;
  for (FocusNode* n : nodes) {
    const auto r = n->rect();
    // A single missing rectangle switches off geometric order for the whole scope.
    if (!r) return nodes;  // without every rectangle, tree order
    placed.emplace_back(n, *r);
  }
  return readingOrder(std::move(placed));
}

bool FocusManager::moveFocus(FocusNode& from, bool forward) {
  FocusScopeNode* scope = from.isScope() ? static_cast<FocusScopeNode*>(&from) : from.enclosingScope();
  if (scope == nullptr) return false;
  const auto order = traversalOrder(*scope);
  if (order.empty()) return false;
  const auto it = std::find(order.begin(), order.end(), &from);
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  std::ptrdiff_t index;
  // The starting node may be absent from the order, for instance a scope or a node that skips
  // traversal. Going forward then begins at the first node and going back at the last.
  if (it == order.end()) {
    index = forward ? 0 : n - 1;
  } else {
    // Adding n - 1 steps back without going negative: with three nodes, back from index 0 gives (0
    // + 2) % 3 = 2, so traversal wraps around.
    index = ((it - order.begin()) + (forward ? 1 : n - 1)) % n;
  }
  FocusNode* target = order[static_cast<std::size_t>(index)];
  if (target == &from) return false;
  target->requestFocus();
  return true;
}

bool FocusManager::moveInDirection(FocusNode& from, TraversalDirection direction) {
  const auto origin = from.rect();
  FocusScopeNode* scope = from.enclosingScope();
  if (!origin || scope == nullptr) return false;
  FocusNode* best = nullptr;
  std::tuple<bool, double, double> bestKey{true, 0, 0};
  for (FocusNode* c : traversalOrder(*scope)) {
    // A box with no width or height would count as beyond itself, so the origin is excluded by
    // identity.
    if (c == &from) continue;
    const auto r = c->rect();
    if (!r || !isBeyond(*origin, *r, direction)) continue;
    const auto [along, across] = distance(*origin, *r, direction);
    // Tuples compare from the left and false sorts before true, so a candidate in the origin's
    // band wins over nearer ones outside it: (false, 200, 0) beats (true, 10, 30). The strict
    // comparison below leaves a tie with the node that comes first in traversal order.
    const std::tuple<bool, double, double> key{!inBand(*origin, *r, direction), along, across};
    if (best == nullptr || key < bestKey) {
      best = c;
      bestKey = key;
    }
  }
  if (best == nullptr) return false;
  best->requestFocus();
  return true;
}

bool FocusManager::handleKeyEvent(const KeyEvent& event) {
  // The path is fixed before the first handler runs, so a handler that moves the focus does not
  // change who is asked next.
  for (FocusNode* n : pathOf(primaryFocus_)) {
    if (!n->onKeyEvent) continue;
    const KeyEventResult result = n->onKeyEvent(*n, event);
    if (result == KeyEventResult::handled) return true;
    // Ends the climb but reports the event as unhandled, unlike handled, which ends it and claims
    // the event.
    if (result == KeyEventResult::skipRemainingHandlers) return false;
  }
  return false;
}

FocusNode::ListenerId FocusManager::addListener(std::function<void()> listener) {
  const auto id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void FocusManager::removeListener(FocusNode::ListenerId id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// --- Actions ---

std::shared_ptr<Action> Actions::find(const FocusNode* context, const Intent& intent) {
  const std::type_index type(typeid(intent));
  // The nearest node with a matching action wins, starting with the context itself. A null context
  // goes straight to the manager's defaults.
  for (const FocusNode* n = context; n != nullptr; n = n->parent()) {
    if (auto action = n->actions.get(type)) return action;
  }
  return FocusManager::instance().actions().get(type);
}

std::optional<std::any> Actions::maybeInvoke(const FocusNode* context, const Intent& intent) {
  const auto action = find(context, intent);
  // A disabled action still ends the lookup, so it hides an enabled one further up. Nullopt tells
  // the caller that nothing was invoked.
  if (!action || !action->isEnabled(intent)) return std::nullopt;
  return action->invoke(intent);
}

}  // namespace tk
