/*
 * Turns widget configurations into a lasting tree of elements and keeps a render tree in step with
 * it. Marking an element puts it on its owner's dirty list; buildScope drains that list,
 * shallowest first, and rebuilding reconciles children through updateChild, which keeps, updates,
 * replaces or removes them. Removed children are deactivated and parked with the owner, where a
 * global key can reclaim them until finalizeTree unmounts what is left. Inherited lookups use a
 * hash-sorted table passed down from parent to child, and each dependency is recorded on both
 * sides so that either end can undo it.
 */
#include "toolkit/widgets/framework.h"

#include <algorithm>

#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/stable_sort.h"
#include "toolkit/rendering/render_object.h"

namespace tk {

namespace {

// Global keys resolve through this pointer, one per thread. buildScope sets it for its own
// duration and then puts back the previous value, so nested builds of different owners each see
// their own.
thread_local BuildOwner* currentOwner = nullptr;

// The configuration the root element carries; it builds nothing itself.
class RootWidget final : public Widget {
 public:
  // The root element installs this widget through setRoot, so it does not pass through
  // inflateWidget, which would throw on the null.
  std::unique_ptr<Element> createElement() const override { return nullptr; }
};

}  // namespace

BuildOwner* currentBuildOwner() { return currentOwner; }
void setCurrentBuildOwner(BuildOwner* owner) { currentOwner = owner; }

// ---------------------------------------------------------------- keys

bool keysEqual(const KeyPtr& a, const KeyPtr& b) {
  // Two null keys count as equal here, which is what lets unkeyed widgets of the same type update
  // each other's elements.
  if (a == b) return true;
  if (!a || !b) return false;
  return a->equals(*b);
}

bool ObjectKey::equals(const Key& other) const {
  const auto* o = dynamic_cast<const ObjectKey*>(&other);
  // Compares the address of the held objects, not their contents: two separate objects with equal
  // values make different keys.
  return o != nullptr && o->object_.get() == object_.get();
}

Element* GlobalKey::currentElement() const {
  BuildOwner* owner = currentOwner;
  return owner == nullptr ? nullptr : owner->elementForGlobalKey(*this);
}

State* GlobalKey::currentState() const {
  Element* found = currentElement();
  StatefulElement* element = found == nullptr ? nullptr : found->asStatefulElement();
  return element == nullptr ? nullptr : &element->state();
}

RenderObject* GlobalKey::currentRenderObject() const {
  Element* element = currentElement();
  return element == nullptr ? nullptr : element->renderObject();
}

// ---------------------------------------------------------------- widgets

bool Widget::canUpdate(const Widget& oldWidget, const Widget& newWidget) {
  // The exact dynamic types must agree because the update methods cast the new configuration,
  // unchecked, to the widget class the element works with.
  return typeid(oldWidget) == typeid(newWidget) && keysEqual(oldWidget.key(), newWidget.key());
}

std::unique_ptr<Element> StatelessWidget::createElement() const { return std::make_unique<StatelessElement>(); }
std::unique_ptr<Element> StatefulWidget::createElement() const { return std::make_unique<StatefulElement>(); }
std::unique_ptr<Element> InheritedWidget::createElement() const { return std::make_unique<InheritedElement>(); }
std::unique_ptr<Element> ParentDataWidget::createElement() const { return std::make_unique<ParentDataElement>(); }
std::unique_ptr<Element> LeafRenderObjectWidget::createElement() const {
  return std::make_unique<LeafRenderObjectElement>();
}
std::unique_ptr<Element> SingleChildRenderObjectWidget::createElement() const {
  return std::make_unique<SingleChildRenderObjectElement>();
}
std::unique_ptr<Element> MultiChildRenderObjectWidget::createElement() const {
  return std::make_unique<MultiChildRenderObjectElement>();
}

// ---------------------------------------------------------------- element

Element::~Element() {
  // The dirty list holds raw pointers, so an element destroyed while still listed has to take
  // itself off.
  if (inDirtyList_ && owner_ != nullptr) {
    auto& list = owner_->dirty_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

RenderObject* Element::renderObject() const {
  RenderObject* found = nullptr;
  visitChildren([&](Element& child) {
    // The visitor cannot stop the walk, so the null test makes the first render object found win
    // and skips the search below later children.
    if (found == nullptr) found = child.renderObject();
  });
  return found;
}

void Element::visitDescendants(const std::function<bool(Element&)>& visitor) const {
  visitChildren([&](Element& child) {
    if (visitor(child)) child.visitDescendants(visitor);
  });
}

void Element::visitAncestors(const std::function<bool(Element&)>& visitor) const {
  for (Element* e = parent_; e != nullptr; e = e->parent_) {
    if (!visitor(*e)) return;
  }
}

RenderObject* Element::findAncestorRenderObject() const {
  for (Element* e = parent_; e != nullptr; e = e->parent_) {
    if (RenderObjectElement* r = e->asRenderObjectElement()) return r->renderObject();
  }
  return nullptr;
}

InheritedElement* Element::inheritedElementOf(const std::type_info& type, std::size_t hash) const {
  auto it = std::lower_bound(inherited_.begin(), inherited_.end(), hash,
                             [](const InheritedEntry& e, std::size_t h) { return e.hash < h; });
  // Different types may share a hash code, so the search lands on the first entry with this hash
  // and the real types are compared from there on.
  for (; it != inherited_.end() && it->hash == hash; ++it) {
    if (*it->type == type) return it->element;
  }
  return nullptr;
}

const Widget* Element::dependOnInheritedElement(InheritedElement& ancestor) {
  const bool known = std::any_of(dependencies_.begin(), dependencies_.end(),
                                 [&](const Dependency& d) { return d.element == &ancestor; });
  // One record per pair is enough: a second one would make the ancestor notify this element twice
  // for a single change.
  if (!known) ancestor.addDependent(*this);
  return ancestor.widget_.get();
}

const Widget* Element::inheritedWidgetOf(const InheritedElement& element) { return element.widget_.get(); }

State* Element::stateOf(Element& element) {
  StatefulElement* stateful = element.asStatefulElement();
  return stateful == nullptr ? nullptr : &stateful->state();
}

void Element::markNeedsBuild() {
  // A mark on an inactive element is dropped. An element that is already dirty is not scheduled
  // again here, which is why activate() has to reschedule one that came back dirty.
  if (lifecycle_ != ElementLifecycle::active) return;
  if (dirty_) return;
  dirty_ = true;
  if (owner_ != nullptr) owner_->scheduleBuildFor(*this);
}

void Element::rebuild() {
  if (lifecycle_ != ElementLifecycle::active || !dirty_) return;
  if (owner_ != nullptr) ++owner_->buildCount_;
  performRebuild();
}

// A plain element shares its parent's table: copying the map copies a shared pointer and a size,
// not the entries.
void Element::updateInheritance() { inherited_ = parent_ != nullptr ? parent_->inherited_ : InheritedMap(); }

// widget_ must be set before this runs, since the key is read from it. The owner comes from the
// parent, so a root needs setRoot() first. The depth is one more than the parent's, and buildDirty
// relies on that to build parents before their children.
void Element::mount(Element* parent) {
  parent_ = parent;
  if (parent != nullptr) {
    owner_ = parent->owner_;
    depth_ = parent->depth_ + 1;
  }
  lifecycle_ = ElementLifecycle::active;
  if (const auto& key = widget_->key(); key && key->isGlobal()) {
    owner_->registerGlobalKey(static_cast<const GlobalKey&>(*key), *this);
  }
  updateInheritance();
}

void Element::update(WidgetPtr newWidget) {
  widget_ = std::move(newWidget);
  // The registry holds a pointer to the key of the current configuration.
  if (const auto& key = widget_->key(); key && key->isGlobal() && owner_ != nullptr) {
    // emplace leaves an entry with an equal key as it is, so the old entry must go first for the
    // map to hold the new widget's key.
    owner_->globalKeys_.erase(key.get());
    owner_->globalKeys_.emplace(key.get(), this);
  }
}

void Element::didChangeDependencies() { markNeedsBuild(); }

void Element::attachRenderObject() {
  visitChildren([](Element& child) { child.attachRenderObject(); });
}

void Element::detachRenderObject() {
  visitChildren([](Element& child) { child.detachRenderObject(); });
}

void Element::dropDependencies() {
  // Remembered across the time spent inactive, so that activate() can report changed dependencies
  // once the element sits under a new parent.
  hadUnsatisfiedDependencies_ = hadUnsatisfiedDependencies_ || !dependencies_.empty();
  // Each removal may move another dependent's index, never this one's.
  while (!dependencies_.empty()) {
    const Dependency d = dependencies_.back();
    dependencies_.pop_back();
    d.element->removeDependent(d.index);
  }
}

void Element::deactivate() {
  if (!dependencies_.empty()) {
    dropDependencies();
    hadUnsatisfiedDependencies_ = true;
  }
  lifecycle_ = ElementLifecycle::inactive;
}

void Element::activate() {
  const bool hadDependencies = hadUnsatisfiedDependencies_;
  lifecycle_ = ElementLifecycle::active;
  hadUnsatisfiedDependencies_ = false;
  updateInheritance();
  // buildDirty clears inDirtyList_ even for an element that rebuild() then skips as inactive. Such
  // an element comes back with dirty_ set but no place on the list, and markNeedsBuild would
  // return early for it, so it is listed again here.
  if (dirty_ && owner_ != nullptr) owner_->scheduleBuildFor(*this);
  if (hadDependencies) didChangeDependencies();
}

void Element::unmount() {
  if (const auto& key = widget_->key(); key && key->isGlobal() && owner_ != nullptr) {
    owner_->unregisterGlobalKey(static_cast<const GlobalKey&>(*key), *this);
  }
  dropDependencies();
  lifecycle_ = ElementLifecycle::defunct;
}

void Element::deactivateSubtree(Element& element) {
  element.deactivate();
  element.visitChildren([](Element& child) { deactivateSubtree(child); });
}

// Works from the top down: each element needs its parent's new depth and inherited table before it
// can derive its own.
void Element::activateSubtree(Element* newParent) {
  parent_ = newParent;
  depth_ = newParent->depth_ + 1;
  activate();
  visitChildren([this](Element& child) { child.activateSubtree(this); });
}

// Children are unmounted before their parent, so a state is disposed while the elements above it
// are still mounted, and a child's render object is removed before its parent's is disposed.
void Element::unmountSubtree(Element& element) {
  element.willUnmountChildren();
  element.visitChildren([](Element& child) { unmountSubtree(child); });
  element.unmount();
}

void Element::deactivateChild(std::unique_ptr<Element> child) {
  // Detaching comes before parent_ is cleared: a render object element with no render ancestor
  // walks up the parents to tell the root that its render object is gone.
  child->detachRenderObject();
  child->parent_ = nullptr;
  deactivateSubtree(*child);
  owner_->addInactive(std::move(child));
}

// Brings the element that holds this global key under this one, whether it is parked as inactive
// or still active elsewhere. A null result means there was nothing usable to take, for example
// because the type changed, and inflateWidget then makes a new element.
std::unique_ptr<Element> Element::retakeInactiveElement(const GlobalKey& key, const WidgetPtr& widget) {
  Element* element = owner_->elementForGlobalKey(key);
  if (element == nullptr || !Widget::canUpdate(element->widget(), *widget)) return nullptr;
  std::unique_ptr<Element> owned;
  if (element->lifecycle_ == ElementLifecycle::inactive) {
    owned = owner_->takeInactive(*element);
  } else {
    // The loop begins with this element itself, so placing the keyed widget directly or deeply
    // inside its own subtree throws before anything has been moved.
    for (Element* e = this; e != nullptr; e = e->parent_) {
      if (e == element) throw StateError("A global key's widget was placed inside itself");
    }
    Element* oldParent = element->parent_;
    if (oldParent == nullptr) return nullptr;
    owned = oldParent->forgetChild(*element);
    if (owned) {
      // An active element goes through the same deactivation as a parked one, so its inherited
      // dependencies at the old place are dropped before it is activated at the new one.
      owned->detachRenderObject();
      owned->parent_ = nullptr;
      deactivateSubtree(*owned);
    }
  }
  if (!owned) return nullptr;
  // Activation sets the new parent, and attachRenderObject walks up from there to find where the
  // render object belongs, so the two calls cannot be swapped.
  owned->activateSubtree(this);
  owned->attachRenderObject();
  return owned;
}

std::unique_ptr<Element> Element::inflateWidget(const WidgetPtr& widget) {
  if (const auto& key = widget->key(); key && key->isGlobal()) {
    if (auto retaken = retakeInactiveElement(static_cast<const GlobalKey&>(*key), widget)) {
      if (retaken->widget_ != widget) retaken->update(widget);
      return retaken;
    }
  }
  std::unique_ptr<Element> element = widget->createElement();
  if (!element) throw StateError("A widget made no element");
  element->widget_ = widget;
  try {
    element->mount(this);
  } catch (...) {
    // Leave no half-mounted render objects or registrations behind.
    element->detachRenderObject();
    unmountSubtree(*element);
    throw;
  }
  return element;
}

// Brings one child slot in line with a new configuration and returns the element now in it, or
// null. The same widget pointer means nothing changed, so the subtree below is left alone. A
// matching type and key update the element in place. Otherwise the old child is parked before the
// new one is inflated, so a global key in the new subtree can still reclaim a part of the old one.
Element* Element::updateChild(std::unique_ptr<Element>& slot, const WidgetPtr& newWidget) {
  if (!newWidget) {
    if (slot) deactivateChild(std::move(slot));
    return nullptr;
  }
  if (slot) {
    if (slot->widget_ == newWidget) return slot.get();
    if (Widget::canUpdate(*slot->widget_, *newWidget)) {
      slot->update(newWidget);
      return slot.get();
    }
    deactivateChild(std::move(slot));
  }
  slot = inflateWidget(newWidget);
  return slot.get();
}

// Matches old elements to new widgets in four steps: equal heads, equal tails, the middle by key,
// then the tail's updates. With keyed children A B C D becoming A C X D, A is kept as the head and
// D as the tail; C is found by key and moved to position 1, X is inflated at position 2, B is
// parked, and D is updated last.
std::vector<std::unique_ptr<Element>> Element::updateChildren(std::vector<std::unique_ptr<Element>> oldChildren,
                                                              const std::vector<WidgetPtr>& newWidgets) {
  auto matches = [&](std::size_t oldIndex, std::size_t newIndex) {
    const auto& old = oldChildren[oldIndex];
    return old && (old->widget_ == newWidgets[newIndex] || Widget::canUpdate(*old->widget_, *newWidgets[newIndex]));
  };
  // Mostly every child takes the new configuration at its own place: the
  // list serves again as it is.
  if (oldChildren.size() == newWidgets.size()) {
    // All positions are tested before any child is updated, so a mismatch leaves the old list
    // untouched for the general path below.
    std::size_t kept = 0;
    while (kept < newWidgets.size() && matches(kept, kept)) ++kept;
    if (kept == newWidgets.size()) {
      for (std::size_t i = 0; i < kept; ++i) updateChild(oldChildren[i], newWidgets[i]);
      return oldChildren;
    }
  }
  std::vector<std::unique_ptr<Element>> result(newWidgets.size());
  std::size_t newTop = 0, oldTop = 0;
  std::size_t newBottom = newWidgets.size(), oldBottom = oldChildren.size();
  // Matching heads and tails keep their elements.
  while (newTop < newBottom && oldTop < oldBottom && matches(oldTop, newTop)) {
    result[newTop] = std::move(oldChildren[oldTop]);
    updateChild(result[newTop], newWidgets[newTop]);
    ++newTop, ++oldTop;
  }
  std::vector<std::size_t> tail;
  while (newTop < newBottom && oldTop < oldBottom && matches(oldBottom - 1, newBottom - 1)) {
    --oldBottom, --newBottom;
    result[newBottom] = std::move(oldChildren[oldBottom]);
    tail.push_back(newBottom);
  }
  // In the middle, keyed old children are found by key; unkeyed ones go.
  struct KeyHash {
    std::size_t operator()(const Key* k) const { return k->hash(); }
  };
  struct KeyEq {
    bool operator()(const Key* a, const Key* b) const { return a->equals(*b); }
  };
  std::unordered_map<const Key*, std::size_t, KeyHash, KeyEq> keyed;
  for (std::size_t i = oldTop; i < oldBottom; ++i) {
    auto& old = oldChildren[i];
    if (!old) continue;
    if (old->widget_->key()) {
      // emplace keeps the first of two equal keys. A later duplicate stays in oldChildren and is
      // parked with the other unclaimed ones after the middle is done.
      keyed.emplace(old->widget_->key().get(), i);
    } else {
      deactivateChild(std::move(old));
    }
  }
  for (std::size_t n = newTop; n < newBottom; ++n) {
    const WidgetPtr& widget = newWidgets[n];
    if (const auto& key = widget->key()) {
      const auto it = keyed.find(key.get());
      if (it != keyed.end() && oldChildren[it->second] &&
          Widget::canUpdate(*oldChildren[it->second]->widget_, *widget)) {
        result[n] = std::move(oldChildren[it->second]);
        // The map's key pointer belongs to the old widget, which the element may release in the
        // updateChild call below, so the entry is removed first.
        keyed.erase(it);
      }
    }
    updateChild(result[n], widget);
  }
  for (std::size_t i = oldTop; i < oldBottom; ++i) {
    if (oldChildren[i]) deactivateChild(std::move(oldChildren[i]));
  }
  // The tail was collected from the end inwards, so it is walked backwards to update in list
  // order: positions collected as 4, 3 are updated as 3, 4.
  for (auto it = tail.rbegin(); it != tail.rend(); ++it) updateChild(result[*it], newWidgets[*it]);
  return result;
}

void Element::setRoot(BuildOwner& owner, WidgetPtr widget) {
  owner_ = &owner;
  widget_ = std::move(widget);
}

// ---------------------------------------------------------------- component elements

void ComponentElement::mount(Element* parent) {
  Element::mount(parent);
  rebuild();
}

void ComponentElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (child_) visitor(*child_);
}

void ComponentElement::performRebuild() {
  WidgetPtr built = build();
  // dirty_ stays set while build() runs, so a mark made on this element from inside its own build
  // schedules nothing. It is cleared before the child is updated, so a mark made from then on does
  // count.
  dirty_ = false;
  updateChild(child_, built);
}

std::unique_ptr<Element> ComponentElement::forgetChild(Element& child) {
  // Ownership passes to the caller without any deactivation, which is the caller's task. The slot
  // is left null, and a later updateChild on it simply inflates.
  if (child_.get() != &child) return nullptr;
  return std::move(child_);
}

void StatelessElement::update(WidgetPtr newWidget) {
  Element::update(std::move(newWidget));
  // rebuild() does nothing unless dirty_ is set. The build happens at once; if the element was
  // also on the dirty list, its turn there finds dirty_ cleared and returns.
  dirty_ = true;
  rebuild();
}

WidgetPtr StatelessElement::build() { return static_cast<const StatelessWidget&>(widget()).build(*this); }

BuildContext& State::context() const {
  if (element_ == nullptr) throw StateError("This state is not mounted");
  return *element_;
}

// The change is applied at once, while the build waits for the owner's next pass. On an inactive
// element the mark is dropped, and StatefulElement::activate() makes up for it.
void State::setState(const std::function<void()>& fn) {
  if (element_ == nullptr) throw StateError("setState() called on a state that is not mounted");
  if (fn) fn();
  element_->markNeedsBuild();
}

StatefulElement::~StatefulElement() = default;

void StatefulElement::mount(Element* parent) {
  Element::mount(parent);
  state_ = static_cast<const StatefulWidget&>(widget()).createState();
  if (!state_) throw StateError("A stateful widget made no state");
  // The state is linked to its element and widget before initState(), which may already use them.
  // widgetHold_ keeps the widget behind the raw widget_ pointer alive.
  state_->element_ = this;
  state_->widget_ = static_cast<const StatefulWidget*>(&widget());
  state_->widgetHold_ = widgetPtr();
  state_->initState();
  state_->didChangeDependencies();
  rebuild();
}

WidgetPtr StatefulElement::build() { return state_->build(*this); }

void StatefulElement::performRebuild() {
  // Dependency changes only set a flag and mark the element, so several of them before the next
  // build reach the state as one call, just ahead of build().
  if (didChangeDependencies_) {
    didChangeDependencies_ = false;
    state_->didChangeDependencies();
  }
  ComponentElement::performRebuild();
}

void StatefulElement::update(WidgetPtr newWidget) {
  // Holds the old widget alive across Element::update(), which replaces widget_. By the time
  // didUpdateWidget() runs, the state's own widget is the new one, and the old one is available
  // only as the argument.
  const WidgetPtr old = widgetPtr();
  Element::update(std::move(newWidget));
  state_->widget_ = static_cast<const StatefulWidget*>(&widget());
  state_->widgetHold_ = widgetPtr();
  state_->didUpdateWidget(static_cast<const StatefulWidget&>(*old));
  dirty_ = true;
  rebuild();
}

void StatefulElement::activate() {
  Element::activate();
  state_->activate();
  // Element::activate() schedules a build only for an element that was dirty or had dependencies.
  // A state builds again after any move; FocusState, for one, hangs its node under the new
  // ancestor in build().
  markNeedsBuild();
}

void StatefulElement::deactivate() {
  if (state_) state_->deactivate();
  Element::deactivate();
}

void StatefulElement::unmount() {
  Element::unmount();
  if (!state_) return;
  // element_ is cleared only after dispose(), so the state can still reach its context there. From
  // then on context() and setState() throw.
  state_->dispose();
  state_->element_ = nullptr;
}

void StatefulElement::didChangeDependencies() {
  Element::didChangeDependencies();
  didChangeDependencies_ = true;
}

std::unique_ptr<State> StatefulBuilder::createState() const {
  class BuilderState final : public StateOf<StatefulBuilder> {
   public:
    WidgetPtr build(BuildContext& context) override {
      // The setter captures this state by pointer, so the builder may keep it only as long as the
      // state lives.
      return widget().builder()(context, [this](const std::function<void()>& fn) { setState(fn); });
    }
  };
  return std::make_unique<BuilderState>();
}

// ---------------------------------------------------------------- proxies

void ProxyElement::update(WidgetPtr newWidget) {
  // Kept alive by its move here, without counting a reference more.
  const WidgetPtr old = std::move(widget_);
  Element::update(std::move(newWidget));
  // updated() comes before the rebuild because the rebuild may stop right here: if the new widget
  // carries the same child pointer, updateChild leaves the subtree alone, and inherited dependents
  // further down build only because they were marked.
  updated(static_cast<const ProxyWidget&>(*old));
  dirty_ = true;
  rebuild();
}

WidgetPtr ProxyElement::build() { return static_cast<const ProxyWidget&>(widget()).child(); }

// Makes a new table, since the parent's is shared with other elements, and puts this element in by
// hash order. Above hashes 3 and 8, an element with hash 5 yields 3, 5, 8. If the table above
// already has an entry of the same type, that entry is left out and the size stays the same, so
// lookups below find the nearer element.
void InheritedElement::updateInheritance() {
  const Widget& w = widget();
  const std::type_info& type = typeid(w);
  const std::size_t hash = type.hash_code();
  const InheritedMap above = parent() != nullptr ? parent()->inherited_ : InheritedMap();
  const bool hides = std::any_of(above.begin(), above.end(),
                                 [&](const InheritedEntry& e) { return e.hash == hash && *e.type == type; });
  const std::size_t size = above.size + (hides ? 0 : 1);
  std::shared_ptr<InheritedEntry[]> entries = std::make_shared<InheritedEntry[]>(size);
  std::size_t n = 0;
  bool placed = false;
  for (const InheritedEntry& e : above) {
    if (e.hash == hash && *e.type == type) continue;  // this element hides the one above
    if (!placed && e.hash > hash) {
      entries[n++] = {hash, &type, this};
      placed = true;
    }
    entries[n++] = e;
  }
  if (!placed) entries[n++] = {hash, &type, this};
  inherited_ = InheritedMap{std::move(entries), size};
}

void InheritedElement::addDependent(Element& dependent) {
  // The index stored is the dependent's position in dependents_, read before the push, and lets it
  // be removed later without a search.
  dependent.dependencies_.push_back({this, dependents_.size()});
  dependents_.push_back(&dependent);
}

// Fills the gap with the last dependent instead of shifting the rest. Removing index 0 from a, b,
// c moves c to the front, and c's own record is then changed from 2 to 0. The caller takes its
// record off the removed dependent itself.
void InheritedElement::removeDependent(std::size_t index) {
  Element* moved = dependents_.back();
  dependents_.pop_back();
  if (index == dependents_.size()) return;
  dependents_[index] = moved;
  for (Dependency& d : moved->dependencies_) {
    if (d.element == this) d.index = index;
  }
}

void InheritedElement::deactivate() {
  // Both sides of each link go together: a dependent that kept its record would later ask for
  // removal by an index into an emptied list.
  for (Element* dependent : dependents_) {
    auto& list = dependent->dependencies_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Dependency& d) { return d.element == this; }),
               list.end());
  }
  dependents_.clear();
  ProxyElement::deactivate();
}

void InheritedElement::updated(const ProxyWidget& oldWidget) {
  if (!static_cast<const InheritedWidget&>(widget()).updateShouldNotify(
          static_cast<const InheritedWidget&>(oldWidget))) {
    return;
  }
  // The loop runs over a copy, so dependents_ may change while the dependents are being told.
  const std::vector<Element*> dependents(dependents_.begin(), dependents_.end());
  for (Element* dependent : dependents) dependent->didChangeDependencies();
}

namespace {

// Applies the parent data to the render object elements at or right below `e`.
void applyParentDataBelow(Element& e) {
  if (RenderObjectElement* r = e.asRenderObjectElement()) {
    r->applyParentData();
  } else {
    e.visitChildren(applyParentDataBelow);
  }
}

}  // namespace

void ParentDataElement::updated(const ProxyWidget&) {
  // Its one child directly: no visitor made for every positioned child.
  if (Element* c = child()) applyParentDataBelow(*c);
}

// ---------------------------------------------------------------- render object elements

RenderObjectElement::~RenderObjectElement() = default;

void RenderObjectElement::mount(Element* parent) {
  Element::mount(parent);
  renderObject_ = static_cast<const RenderObjectWidget&>(widget()).createRenderObject(*this);
  if (!renderObject_) throw StateError("A render object widget made no render object");
  // The render object is attached before subclasses mount their children, so a child attaching
  // later finds it in place and can take its depth from it.
  attachRenderObject();
  dirty_ = false;
}

void RenderObjectElement::update(WidgetPtr newWidget) {
  Element::update(std::move(newWidget));
  static_cast<const RenderObjectWidget&>(widget()).updateRenderObject(*this, *renderObject_);
  renderObject_->configurationMayChange();
  dirty_ = false;
}

void RenderObjectElement::performRebuild() {
  static_cast<const RenderObjectWidget&>(widget()).updateRenderObject(*this, *renderObject_);
  renderObject_->configurationMayChange();
  dirty_ = false;
}

// Walks up to the nearest render object element and inserts there. Along the way, slot trails one
// step behind, so it ends as that ancestor's direct child on this path; a multi-child parent needs
// it to find the position. If a component C lies between the two, slot is C and not this element.
// With no render ancestor, the root's callback receives the render object instead.
void RenderObjectElement::attachRenderObject() {
  Element* slot = this;
  for (Element* e = parent(); e != nullptr; slot = e, e = e->parent()) {
    if (RenderObjectElement* r = e->asRenderObjectElement()) {
      ancestorRenderObjectElement_ = r;
      if (r->renderObject_) renderObject_->takeDepthBelow(*r->renderObject_);
      r->insertRenderObjectChild(*renderObject_, *slot);
      applyParentData();
      return;
    }
    if (RootElement* root = e->asRootElement()) {
      if (root->onRenderObject_) root->onRenderObject_(renderObject_.get());
      return;
    }
  }
}

void RenderObjectElement::detachRenderObject() {
  if (!renderObject_) return;
  if (ancestorRenderObjectElement_ != nullptr) {
    ancestorRenderObjectElement_->removeRenderObjectChild(*renderObject_);
    // Cleared so that a later unmount does not remove the render object from its parent a second
    // time.
    ancestorRenderObjectElement_ = nullptr;
    return;
  }
  for (Element* e = parent(); e != nullptr; e = e->parent()) {
    if (RootElement* root = e->asRootElement()) {
      if (root->onRenderObject_) root->onRenderObject_(nullptr);
      return;
    }
  }
}

void RenderObjectElement::unmount() {
  Element::unmount();
  if (!renderObject_) return;
  // Detaching a removed subtree stops at its topmost render objects. Those further down are still
  // linked to their render parents and are let go here, before disposal.
  if (ancestorRenderObjectElement_ != nullptr) {
    ancestorRenderObjectElement_->removeRenderObjectChild(*renderObject_);
    ancestorRenderObjectElement_ = nullptr;
  }
  renderObject_->dispose();
}

void RenderObjectElement::applyParentData() {
  if (ancestorRenderObjectElement_ == nullptr) return;
  // The data record may not exist yet while the parent defers adopting;
  // once adopted, the parent has set it up.
  RenderObject* renderParent = ancestorRenderObjectElement_->renderObject();
  if (renderObject_->parent() != renderParent) renderParent->setupParentData(*renderObject_);
  bool changed = false;
  // The walk goes outwards and stops at the render ancestor, because parent data set above it is
  // meant for other render objects. Where two widgets set the same field, the outer one is applied
  // last.
  for (Element* e = parent(); e != nullptr && e != ancestorRenderObjectElement_; e = e->parent()) {
    if (e->isParentDataElement()) {
      // The call stands on the left of the || so that it still runs once changed is true.
      changed = static_cast<const ParentDataWidget&>(e->widget()).applyParentData(*renderObject_) || changed;
    }
  }
  if (changed && renderObject_->parent() != nullptr) renderObject_->parent()->markNeedsLayout();
}

void SingleChildRenderObjectElement::mount(Element* parent) {
  RenderObjectElement::mount(parent);
  updateChild(child_, static_cast<const SingleChildRenderObjectWidget&>(widget()).child());
}

void SingleChildRenderObjectElement::update(WidgetPtr newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  updateChild(child_, static_cast<const SingleChildRenderObjectWidget&>(widget()).child());
}

void SingleChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (child_) visitor(*child_);
}

void SingleChildRenderObjectElement::insertRenderObjectChild(RenderObject& child, Element&) {
  renderObject()->setChildren({&child});
}

void SingleChildRenderObjectElement::removeRenderObjectChild(RenderObject& child) {
  renderObject()->removeChild(child);
}

std::unique_ptr<Element> SingleChildRenderObjectElement::forgetChild(Element& child) {
  if (child_.get() != &child) return nullptr;
  return std::move(child_);
}

void MultiChildRenderObjectElement::mount(Element* parent) {
  RenderObjectElement::mount(parent);
  // While this is set, insertRenderObjectChild does nothing. The render children are then handed
  // over in one go at the end, instead of the list being compared again for each child.
  updating_ = true;
  const auto& widgets = static_cast<const MultiChildRenderObjectWidget&>(widget()).children();
  children_.reserve(widgets.size());
  for (const WidgetPtr& w : widgets) {
    if (!w) throw ArgumentError("A child list holds a null widget");
    children_.push_back(inflateWidget(w));
  }
  updating_ = false;
  syncRenderChildren();
}

void MultiChildRenderObjectElement::update(WidgetPtr newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  const auto& widgets = static_cast<const MultiChildRenderObjectWidget&>(widget()).children();
  // The whole list is checked before any child is touched, so a null widget throws while the child
  // elements are still as they were.
  for (const WidgetPtr& w : widgets) {
    if (!w) throw ArgumentError("A child list holds a null widget");
  }
  updating_ = true;
  children_ = updateChildren(std::move(children_), widgets);
  updating_ = false;
  syncRenderChildren();
}

void MultiChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  for (const auto& child : children_) {
    if (child) visitor(*child);
  }
}

void MultiChildRenderObjectElement::insertRenderObjectChild(RenderObject& child, Element& slot) {
  // Reached with updating_ off when something below a child builds on its own and produces a new
  // render object. The slot tells the sync which child it stands for.
  if (!updating_) syncRenderChildren(&slot, &child);
}

void MultiChildRenderObjectElement::removeRenderObjectChild(RenderObject& child) { renderObject()->removeChild(child); }

void MultiChildRenderObjectElement::willUnmountChildren() {
  // The children leave with this element: letting go of their render objects
  // at once spares each child's own removal a search and a shift of the rest.
  if (RenderObject* r = renderObject()) r->setChildren(RenderChildren());
}

std::unique_ptr<Element> MultiChildRenderObjectElement::forgetChild(Element& child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == &child) {
      auto owned = std::move(*it);
      children_.erase(it);
      return owned;
    }
  }
  return nullptr;
}

// GCC 12 at -O3 takes moving the list's in-place slot for an overread
// (clang has no such warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
void MultiChildRenderObjectElement::syncRenderChildren(const Element* slot, RenderObject* inserted) {
  // A child element rebuilding below a component attaches its new render
  // object before the component holds the new element, so it is not found
  // by walking down from the child.
  const auto renderOf = [&](const Element& child) { return &child == slot ? inserted : child.renderObject(); };
  // Most updates leave every render child where it was: that is checked in
  // place, without making the list.
  const RenderChildren& now = renderObject()->children();
  std::size_t kept = 0;
  bool same = true;
  for (const auto& child : children_) {
    RenderObject* r = child ? renderOf(*child) : nullptr;
    if (r == nullptr) continue;
    if (kept == now.size() || now[kept] != r) {
      same = false;
      break;
    }
    ++kept;
  }
  // The size test catches render children left over at the end: elements yielding only r1 against
  // a current list of r1, r2 leave same true and kept at 1, and the list still has to be replaced.
  if (same && kept == now.size()) return;
  RenderChildren list;
  list.reserve(children_.size());
  for (const auto& child : children_) {
    if (!child) continue;
    if (RenderObject* r = renderOf(*child)) list.push_back(r);
  }
  renderObject()->setChildren(std::move(list));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------- root

RootElement::RootElement(BuildOwner& owner, std::function<void(RenderObject*)> onRenderObject)
    : onRenderObject_(std::move(onRenderObject)) {
  // There is no parent to take the owner from, and mount() reads the widget's key, so setRoot()
  // has to come first.
  setRoot(owner, std::make_shared<const RootWidget>());
  Element::mount(nullptr);
}

RootElement::~RootElement() { unmountTree(); }

void RootElement::setChild(WidgetPtr widget) {
  pending_ = std::move(widget);
  // Clearing dirty_ lets markNeedsBuild() through even if a build is already due. An element still
  // on the list is not added twice, and the latest pending_ widget is the one that gets built.
  dirty_ = false;
  markNeedsBuild();
}

void RootElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (child_) visitor(*child_);
}

void RootElement::performRebuild() {
  dirty_ = false;
  updateChild(child_, pending_);
}

std::unique_ptr<Element> RootElement::forgetChild(Element& child) {
  if (child_.get() != &child) return nullptr;
  return std::move(child_);
}

void RootElement::unmountTree() {
  if (child_) {
    // Detaching while the child is still in place lets the root's callback hear that the render
    // object is gone before anything is disposed.
    child_->detachRenderObject();
    auto child = std::move(child_);
    unmountSubtree(*child);
  }
  if (owner() != nullptr) owner()->finalizeTree();
}

// ---------------------------------------------------------------- build owner

BuildOwner::~BuildOwner() { finalizeTree(); }

void BuildOwner::scheduleBuildFor(Element& element) {
  if (element.inDirtyList_) {
    return;
  }
  // Asks for a build only for the first entry, and not during a build, where the running pass or
  // the end of the scoped one deals with additions. The test must come before the push, while the
  // list is still empty.
  if (dirty_.empty() && !building_ && onBuildScheduled) onBuildScheduled();
  element.inDirtyList_ = true;
  dirty_.push_back(&element);
}

namespace {

bool isWithin(const Element& element, const Element& scope) {
  // Depth falls by one with each step up, so once it drops below the scope's depth the scope
  // cannot be further up and the walk ends.
  for (const Element* e = &element; e != nullptr && e->depth() >= scope.depth(); e = e->parent())
    if (e == &scope) return true;
  return false;
}

}  // namespace

void BuildOwner::buildScope(const std::function<void()>& callback) {
  BuildOwner* previous = currentOwner;
  currentOwner = this;
  const bool wasBuilding = building_, wasBuildingAll = buildingAll_;
  building_ = true;
  // Tells scoped builds nested in this one that the elements they leave behind will be built by
  // this pass, so they need not ask for another.
  buildingAll_ = true;
  // Restoring from a destructor puts the flags and the current owner back even when the callback
  // or a build throws.
  struct Restore {
    BuildOwner* self;
    BuildOwner* previous;
    bool wasBuilding, wasBuildingAll;
    ~Restore() {
      self->building_ = wasBuilding;
      self->buildingAll_ = wasBuildingAll;
      currentOwner = previous;
    }
  } restore{this, previous, wasBuilding, wasBuildingAll};
  if (callback) callback();
  buildDirty(nullptr);
}

void BuildOwner::buildScope(Element& scope, const std::function<void()>& callback) {
  BuildOwner* previous = currentOwner;
  currentOwner = this;
  const bool wasBuilding = building_;
  building_ = true;
  struct Restore {
    BuildOwner* self;
    BuildOwner* previous;
    bool wasBuilding;
    ~Restore() {
      self->building_ = wasBuilding;
      currentOwner = previous;
      // What was left for later needs a frame of its own, unless a
      // whole-tree build around this one picks it up.
      if (!self->dirty_.empty() && !self->buildingAll_ && self->onBuildScheduled) self->onBuildScheduled();
    }
  } restore{this, previous, wasBuilding};
  if (callback) callback();
  buildDirty(&scope);
}

void BuildOwner::buildDirty(Element* scope) {
  // Rebuilding may mark further elements, so batches are taken until none is left.
  for (;;) {
    std::vector<Element*> batch;
    if (scope == nullptr) {
      batch.swap(dirty_);
    } else {
      // Elements elsewhere stay listed, for the next build.
      std::vector<Element*> elsewhere;
      for (Element* e : dirty_) (isWithin(*e, *scope) ? batch : elsewhere).push_back(e);
      dirty_.swap(elsewhere);
    }
    if (batch.empty()) return;
    // Parents go first because updating a child as part of its parent's rebuild clears the child's
    // dirty_, and its own turn then does nothing: depths 5, 2, 3 run as 2, 3, 5. A child removed
    // by an earlier rebuild is only parked, so its pointer in the batch stays valid and rebuild()
    // skips it as inactive.
    stableSort(batch, [](Element* a, Element* b) { return a->depth_ < b->depth_; });
    for (std::size_t i = 0; i < batch.size(); ++i) {
      Element* element = batch[i];
      // Cleared before the rebuild, so that a mark made during it can put the element on the list
      // for the next batch.
      element->inDirtyList_ = false;
      element->rebuild();
    }
  }
}

void BuildOwner::finalizeTree() {
  while (!inactive_.empty()) {
    std::vector<std::unique_ptr<Element>> batch;
    // The list is emptied before unmounting starts, so elements parked meanwhile go into a new one
    // and are picked up by the next round of the loop.
    batch.swap(inactive_);
    for (auto& element : batch) Element::unmountSubtree(*element);
  }
}

Element* BuildOwner::elementForGlobalKey(const GlobalKey& key) const {
  const auto it = globalKeys_.find(&key);
  return it == globalKeys_.end() ? nullptr : it->second;
}

void BuildOwner::registerGlobalKey(const GlobalKey& key, Element& element) {
  const auto it = globalKeys_.find(&key);
  // Only an active holder is a conflict. An inactive one that could not be reused loses the key to
  // the newcomer; its later unregister call finds the entry pointing elsewhere and leaves it
  // alone.
  if (it != globalKeys_.end() && it->second != &element && it->second->lifecycle_ == ElementLifecycle::active) {
    throw StateError("A global key is used by two widgets at once");
  }
  globalKeys_.erase(&key);
  globalKeys_.emplace(&key, &element);
}

void BuildOwner::unregisterGlobalKey(const GlobalKey& key, Element& element) {
  const auto it = globalKeys_.find(&key);
  if (it != globalKeys_.end() && it->second == &element) globalKeys_.erase(it);
}

void BuildOwner::addInactive(std::unique_ptr<Element> element) { inactive_.push_back(std::move(element)); }

std::unique_ptr<Element> BuildOwner::takeInactive(Element& element) {
  for (auto it = inactive_.begin(); it != inactive_.end(); ++it) {
    if (it->get() == &element) {
      auto owned = std::move(*it);
      inactive_.erase(it);
      return owned;
    }
  }
  // Inactive but below another inactive element: cut it out of its parent.
  if (element.parent_ != nullptr) return element.parent_->forgetChild(element);
  return nullptr;
}

}  // namespace tk
