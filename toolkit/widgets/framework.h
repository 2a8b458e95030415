// The widget framework: immutable widget configurations, the element tree
// that mounts them, states with their life cycle, keys, inherited scopes and
// the build owner that rebuilds dirty elements once per frame.
//
//   WidgetPtr w = std::make_shared<const MyWidget>(...);   // immutable, shared
//   Element::updateChild keeps an element when the new configuration is the
//   very same pointer (no rebuild) or of the same type and key (update).
//   State::setState(fn) runs fn and marks its element to be built next frame.
//   context.dependOnInheritedWidgetOfExactType<T>() registers a dependency;
//   getInheritedWidgetOfExactType<T>() reads without one.
//   A GlobalKey finds its element, state and render object, and an element
//   under a global key keeps its state when its widget moves within a frame.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "toolkit/foundation/recycled_blocks.h"

namespace tk {

class BuildOwner;
class Element;
class RootElement;
class InheritedElement;
class RenderObject;
class RenderObjectElement;
class State;
class StatefulElement;
class Widget;

using WidgetPtr = std::shared_ptr<const Widget>;
using BuildContext = Element;

// ---------------------------------------------------------------- keys

class Key {
 public:
  virtual ~Key() = default;
  virtual bool equals(const Key& other) const = 0;
  virtual std::size_t hash() const = 0;
  virtual bool isGlobal() const { return false; }
};
using KeyPtr = std::shared_ptr<const Key>;

bool keysEqual(const KeyPtr& a, const KeyPtr& b);

// Equal when the values are equal and of the same type.
template <class T>
class ValueKey final : public Key {
 public:
  explicit ValueKey(T value) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  bool equals(const Key& other) const override {
    const auto* o = dynamic_cast<const ValueKey*>(&other);
    return o != nullptr && o->value_ == value_;
  }
  std::size_t hash() const override { return std::hash<T>()(value_) ^ typeid(T).hash_code(); }

 private:
  T value_;
};

// Equal when it refers to the very same object.
class ObjectKey final : public Key {
 public:
  explicit ObjectKey(std::shared_ptr<const void> object) : object_(std::move(object)) {}
  const void* identity() const { return object_.get(); }
  bool equals(const Key& other) const override;
  std::size_t hash() const override { return std::hash<const void*>()(object_.get()); }

 private:
  std::shared_ptr<const void> object_;
};

// A key unique within the tree of one build owner. A plain GlobalKey equals
// only itself; see GlobalObjectKey for one that equals others by value.
class GlobalKey : public Key {
 public:
  bool equals(const Key& other) const override { return &other == this; }
  std::size_t hash() const override { return std::hash<const void*>()(this); }
  bool isGlobal() const final { return true; }

  Element* currentElement() const;
  BuildContext* currentContext() const { return currentElement(); }
  State* currentState() const;
  RenderObject* currentRenderObject() const;
  template <class S>
  S* currentStateAs() const {
    return dynamic_cast<S*>(currentState());
  }
};
using GlobalKeyPtr = std::shared_ptr<const GlobalKey>;

// A global key that equals every other GlobalObjectKey of the same value.
template <class T>
class GlobalObjectKey final : public GlobalKey {
 public:
  explicit GlobalObjectKey(T value) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  bool equals(const Key& other) const override {
    const auto* o = dynamic_cast<const GlobalObjectKey*>(&other);
    return o != nullptr && o->value_ == value_;
  }
  std::size_t hash() const override { return std::hash<T>()(value_) ^ 0x9e3779b97f4a7c15ull; }

 private:
  T value_;
};

// ---------------------------------------------------------------- widgets

class Widget {
 public:
  explicit Widget(KeyPtr key = nullptr) : key_(std::move(key)) {}
  virtual ~Widget() = default;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  const KeyPtr& key() const { return key_; }
  virtual std::unique_ptr<Element> createElement() const = 0;

  // An element of `oldWidget` may take `newWidget`: same type and equal keys.
  static bool canUpdate(const Widget& oldWidget, const Widget& newWidget);

 private:
  KeyPtr key_;
};

class StatelessWidget : public Widget {
 public:
  using Widget::Widget;
  virtual WidgetPtr build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatefulWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<State> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// A widget that passes its one child through and does something about it.
class ProxyWidget : public Widget {
 public:
  ProxyWidget(WidgetPtr child, KeyPtr key = nullptr) : Widget(std::move(key)), child_(std::move(child)) {}
  const WidgetPtr& child() const { return child_; }

 private:
  WidgetPtr child_;
};

// Data that descendants read; dependents rebuild when a new configuration
// says so through updateShouldNotify.
class InheritedWidget : public ProxyWidget {
 public:
  using ProxyWidget::ProxyWidget;
  virtual bool updateShouldNotify(const InheritedWidget& oldWidget) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// Writes layout data (e.g. position in a stack) into the parent data of the
// render object below it.
class ParentDataWidget : public ProxyWidget {
 public:
  using ProxyWidget::ProxyWidget;
  // Returns true when the data changed (the parent then lays out again).
  virtual bool applyParentData(RenderObject& renderObject) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class RenderObjectWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const = 0;
  virtual void updateRenderObject(BuildContext& /*context*/, RenderObject& /*renderObject*/) const {}
};

class LeafRenderObjectWidget : public RenderObjectWidget {
 public:
  using RenderObjectWidget::RenderObjectWidget;
  std::unique_ptr<Element> createElement() const override;
};

class SingleChildRenderObjectWidget : public RenderObjectWidget {
 public:
  explicit SingleChildRenderObjectWidget(WidgetPtr child = nullptr, KeyPtr key = nullptr)
      : RenderObjectWidget(std::move(key)), child_(std::move(child)) {}
  const WidgetPtr& child() const { return child_; }
  std::unique_ptr<Element> createElement() const override;

 private:
  WidgetPtr child_;
};

class MultiChildRenderObjectWidget : public RenderObjectWidget {
 public:
  explicit MultiChildRenderObjectWidget(std::vector<WidgetPtr> children = {}, KeyPtr key = nullptr)
      : RenderObjectWidget(std::move(key)), children_(std::move(children)) {}
  const std::vector<WidgetPtr>& children() const { return children_; }
  std::unique_ptr<Element> createElement() const override;

 private:
  std::vector<WidgetPtr> children_;
};

// ---------------------------------------------------------------- elements

enum class ElementLifecycle { initial, active, inactive, defunct };

class Element {
 public:
  Element() = default;
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const Widget& widget() const { return *widget_; }
  const WidgetPtr& widgetPtr() const { return widget_; }
  Element* parent() const { return parent_; }
  int depth() const { return depth_; }
  BuildOwner* owner() const { return owner_; }
  bool mounted() const { return lifecycle_ == ElementLifecycle::active || lifecycle_ == ElementLifecycle::inactive; }
  ElementLifecycle lifecycle() const { return lifecycle_; }
  bool dirty() const { return dirty_; }

  // The nearest render object at or below this element.
  virtual RenderObject* renderObject() const;

  // Kind tests for the walks along the tree, which a dynamic_cast would
  // slow by a type-name comparison per element passed.
  virtual RenderObjectElement* asRenderObjectElement() { return nullptr; }
  virtual StatefulElement* asStatefulElement() { return nullptr; }
  virtual RootElement* asRootElement() { return nullptr; }
  virtual bool isParentDataElement() const { return false; }

  // Children in order; element walks go through this.
  virtual void visitChildren(const std::function<void(Element&)>& visitor) const = 0;
  // Depth-first, parents before children; the visitor may stop a branch by
  // returning false.
  void visitDescendants(const std::function<bool(Element&)>& visitor) const;
  void visitAncestors(const std::function<bool(Element&)>& visitor) const;

  template <class T>
  const T* dependOnInheritedWidgetOfExactType() {
    InheritedElement* found = inheritedElementOf(typeid(T), typeHash<T>());
    return found == nullptr ? nullptr : static_cast<const T*>(dependOnInheritedElement(*found));
  }
  template <class T>
  const T* getInheritedWidgetOfExactType() const {
    InheritedElement* found = inheritedElementOf(typeid(T), typeHash<T>());
    return found == nullptr ? nullptr : static_cast<const T*>(inheritedWidgetOf(*found));
  }
  template <class S>
  S* findAncestorStateOfType() const {
    S* result = nullptr;
    visitAncestors([&](Element& e) {
      result = dynamic_cast<S*>(stateOf(e));
      return result == nullptr;
    });
    return result;
  }
  template <class W>
  const W* findAncestorWidgetOfExactType() const {
    const W* result = nullptr;
    visitAncestors([&](Element& e) {
      const Widget& w = e.widget();
      if (typeid(w) == typeid(W)) result = static_cast<const W*>(&w);
      return result == nullptr;
    });
    return result;
  }
  RenderObject* findAncestorRenderObject() const;

  // Marks the element to be built in the next frame.
  void markNeedsBuild();
  // Builds now when dirty and active.
  void rebuild();

  // Tree operations, used by elements on their children.
  virtual void mount(Element* parent);
  virtual void update(WidgetPtr newWidget);
  virtual void activate();
  virtual void deactivate();
  virtual void unmount();
  // When a subtree unmounts: called on each element before its children unmount.
  virtual void willUnmountChildren() {}
  virtual void didChangeDependencies();
  virtual void attachRenderObject();
  virtual void detachRenderObject();

 protected:
  // Keeps, updates, replaces, creates or removes one child for a new
  // configuration and answers the child now in place (or null).
  Element* updateChild(std::unique_ptr<Element>& slot, const WidgetPtr& newWidget);
  // Reconciles a child list by type and key; answers the new list.
  std::vector<std::unique_ptr<Element>> updateChildren(std::vector<std::unique_ptr<Element>> oldChildren,
                                                       const std::vector<WidgetPtr>& newWidgets);
  std::unique_ptr<Element> inflateWidget(const WidgetPtr& widget);
  void deactivateChild(std::unique_ptr<Element> child);
  // Releases a child that an element elsewhere takes over through its global key.
  virtual std::unique_ptr<Element> forgetChild(Element& child) = 0;
  virtual void performRebuild() = 0;

 private:
  friend class BuildOwner;
  friend class InheritedElement;
  friend class ProxyElement;
  friend class RenderObjectElement;
  friend class ParentDataElement;

  // A type's hash, worked out from its name once.
  template <class T>
  static std::size_t typeHash() {
    static const std::size_t hash = typeid(T).hash_code();
    return hash;
  }
  InheritedElement* inheritedElementOf(const std::type_info& type, std::size_t hash) const;
  const Widget* dependOnInheritedElement(InheritedElement& ancestor);
  static const Widget* inheritedWidgetOf(const InheritedElement& element);
  static State* stateOf(Element& element);
  virtual void updateInheritance();
  void dropDependencies();
  void activateSubtree(Element* newParent);
  static void deactivateSubtree(Element& element);

  std::unique_ptr<Element> retakeInactiveElement(const GlobalKey& key, const WidgetPtr& widget);

  WidgetPtr widget_;
  Element* parent_ = nullptr;
  BuildOwner* owner_ = nullptr;
  int depth_ = 0;
  ElementLifecycle lifecycle_ = ElementLifecycle::initial;
  bool inDirtyList_ = false;
  bool hadUnsatisfiedDependencies_ = false;

 protected:
  void setRoot(BuildOwner& owner, WidgetPtr widget);
  static void unmountSubtree(Element& element);
  bool dirty_ = true;
  // The nearest inherited element of each widget type above, sorted by the
  // types' hashes: an inherited element makes one small array (one
  // allocation, shared by the elements below), and a lookup searches it in
  // place.
  struct InheritedEntry {
    std::size_t hash;
    const std::type_info* type;
    InheritedElement* element;
  };
  struct InheritedMap {
    std::shared_ptr<const InheritedEntry[]> entries;
    std::size_t size = 0;
    const InheritedEntry* begin() const { return entries.get(); }
    const InheritedEntry* end() const { return entries.get() + size; }
  };
  InheritedMap inherited_;
  // Where this element sits in its ancestor's list of dependents, so that
  // leaving it takes no search. Few per element: held in place.
  struct Dependency {
    InheritedElement* element;
    std::size_t index;
  };
  boost::container::small_vector<Dependency, 2> dependencies_;
};

// An element with one child made by build().
class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  Element* child() const { return child_.get(); }
  // The child's, without a walk through visitChildren.
  RenderObject* renderObject() const override { return child_ ? child_->renderObject() : nullptr; }

 protected:
  virtual WidgetPtr build() = 0;
  void performRebuild() override;
  std::unique_ptr<Element> forgetChild(Element& child) override;

 private:
  std::unique_ptr<Element> child_;
};

class StatelessElement final : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetPtr newWidget) override;

 protected:
  WidgetPtr build() override;
};

// States are shared so that a pending callback can hold one weakly (via
// weak_from_this()) and see after disposal that it is no longer mounted.
class State : public std::enable_shared_from_this<State> {
 public:
  virtual ~State() = default;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  const StatefulWidget& widgetBase() const { return *widget_; }
  BuildContext& context() const;
  bool mounted() const { return element_ != nullptr; }

  virtual void initState() {}
  virtual void didUpdateWidget(const StatefulWidget& /*oldWidget*/) {}
  virtual void didChangeDependencies() {}
  virtual void deactivate() {}
  virtual void activate() {}
  virtual void dispose() {}
  virtual WidgetPtr build(BuildContext& context) = 0;

  // Runs fn now and builds this state in the next frame.
  void setState(const std::function<void()>& fn = {});

 private:
  friend class StatefulElement;
  const StatefulWidget* widget_ = nullptr;
  WidgetPtr widgetHold_;
  StatefulElement* element_ = nullptr;
};

// A State typed on its widget class: widget() answers the current W.
template <class W>
class StateOf : public State {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
};

class StatefulElement final : public ComponentElement {
 public:
  StatefulElement() = default;
  ~StatefulElement() override;
  State& state() const { return *state_; }
  std::shared_ptr<State> sharedState() const { return state_; }
  StatefulElement* asStatefulElement() override { return this; }
  void update(WidgetPtr newWidget) override;
  void activate() override;
  void deactivate() override;
  void unmount() override;
  void didChangeDependencies() override;

 protected:
  WidgetPtr build() override;
  void performRebuild() override;
  void mount(Element* parent) override;

 private:
  std::shared_ptr<State> state_;
  bool didChangeDependencies_ = false;
};

class ProxyElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetPtr newWidget) override;

 protected:
  WidgetPtr build() override;
  virtual void updated(const ProxyWidget& /*oldWidget*/) {}
};

class InheritedElement final : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  const std::vector<Element*>& dependents() const { return dependents_; }

 protected:
  void updated(const ProxyWidget& oldWidget) override;

 private:
  friend class Element;
  void updateInheritance() override;
  void deactivate() override;
  void addDependent(Element& dependent);
  void removeDependent(std::size_t index);
  // Each dependent once (its own dependency list says whether it is here).
  std::vector<Element*> dependents_;
};

class ParentDataElement final : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  bool isParentDataElement() const override { return true; }

 protected:
  void updated(const ProxyWidget& oldWidget) override;
};

class RenderObjectElement : public Element {
 public:
  using Element::Element;
  ~RenderObjectElement() override;
  RenderObject* renderObject() const override { return renderObject_.get(); }
  RenderObjectElement* asRenderObjectElement() override { return this; }
  void mount(Element* parent) override;
  void update(WidgetPtr newWidget) override;
  void unmount() override;

  // Called by descendant render object elements whose render object joins or
  // leaves this element's render object. `slot` is this element's direct child
  // that holds it.
  virtual void insertRenderObjectChild(RenderObject& child, Element& slot) = 0;
  virtual void removeRenderObjectChild(RenderObject& child) = 0;

  // Reapplies the parent data widgets between this element and its render
  // parent.
  void applyParentData();

 protected:
  void performRebuild() override;
  void attachRenderObject() override;
  void detachRenderObject() override;

 private:
  std::unique_ptr<RenderObject> renderObject_;
  RenderObjectElement* ancestorRenderObjectElement_ = nullptr;
};

class LeafRenderObjectElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void visitChildren(const std::function<void(Element&)>&) const override {}
  void insertRenderObjectChild(RenderObject&, Element&) override {}
  void removeRenderObjectChild(RenderObject&) override {}

 protected:
  std::unique_ptr<Element> forgetChild(Element&) override { return nullptr; }
};

class SingleChildRenderObjectElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent) override;
  void update(WidgetPtr newWidget) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  void insertRenderObjectChild(RenderObject& child, Element& slot) override;
  void removeRenderObjectChild(RenderObject& child) override;

 protected:
  std::unique_ptr<Element> forgetChild(Element& child) override;

 private:
  std::unique_ptr<Element> child_;
};

class MultiChildRenderObjectElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent) override;
  void update(WidgetPtr newWidget) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  void insertRenderObjectChild(RenderObject& child, Element& slot) override;
  void removeRenderObjectChild(RenderObject& child) override;
  void willUnmountChildren() override;

 protected:
  std::unique_ptr<Element> forgetChild(Element& child) override;

 private:
  void syncRenderChildren(const Element* slot = nullptr, RenderObject* inserted = nullptr);
  std::vector<std::unique_ptr<Element>> children_;
  bool updating_ = false;
};

// ---------------------------------------------------------------- root and owner

// The top of an element tree: holds one child and hands its render object
// to whoever owns the tree (a view).
class RootElement final : public Element {
 public:
  RootElement(BuildOwner& owner, std::function<void(RenderObject*)> onRenderObject);
  ~RootElement() override;
  void setChild(WidgetPtr widget);
  Element* child() const { return child_.get(); }
  RootElement* asRootElement() override { return this; }
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  // Unmounts the whole tree (states disposed).
  void unmountTree();

 protected:
  void performRebuild() override;
  std::unique_ptr<Element> forgetChild(Element& child) override;

 private:
  friend class RenderObjectElement;
  std::unique_ptr<Element> child_;
  WidgetPtr pending_;
  std::function<void(RenderObject*)> onRenderObject_;
};

class BuildOwner {
 public:
  BuildOwner() = default;
  ~BuildOwner();
  BuildOwner(const BuildOwner&) = delete;
  BuildOwner& operator=(const BuildOwner&) = delete;

  // Called when the first element becomes dirty since the last build.
  std::function<void()> onBuildScheduled;

  void scheduleBuildFor(Element& element);
  // Builds every dirty element, shallowest first, then runs `callback`
  // (which may dirty more, built in the same scope).
  void buildScope(const std::function<void()>& callback = {});
  // The same for the subtree of `scope` alone, as a builder that runs during
  // layout needs: dirty elements elsewhere wait for the next build (one is
  // scheduled for them), since rebuilding them now would change parts of the
  // tree that layout has passed or has yet to reach.
  void buildScope(Element& scope, const std::function<void()>& callback);
  // Unmounts the elements deactivated during the frame (their states are
  // disposed); called once per frame after building and layout.
  void finalizeTree();
  bool hasDirtyElements() const { return !dirty_.empty(); }

  // Counting hook for tests and tools: every performRebuild.
  std::int64_t buildCount() const { return buildCount_; }

  Element* elementForGlobalKey(const GlobalKey& key) const;

 private:
  friend class Element;
  friend class GlobalKey;
  struct KeyHash {
    std::size_t operator()(const Key* k) const { return k->hash(); }
  };
  struct KeyEq {
    bool operator()(const Key* a, const Key* b) const { return a->equals(*b); }
  };
  void registerGlobalKey(const GlobalKey& key, Element& element);
  void unregisterGlobalKey(const GlobalKey& key, Element& element);
  void addInactive(std::unique_ptr<Element> element);
  std::unique_ptr<Element> takeInactive(Element& element);

  void buildDirty(Element* scope);

  std::vector<Element*> dirty_;
  bool building_ = false;
  bool buildingAll_ = false;  // a whole-tree build is running, maybe below a scoped one
  std::vector<std::unique_ptr<Element>> inactive_;
  std::unordered_map<const Key*, Element*, KeyHash, KeyEq> globalKeys_;
  std::int64_t buildCount_ = 0;
};

// Lookups of global keys go through the owner that is currently building or
// attached; trees register it here when they start.
BuildOwner* currentBuildOwner();
void setCurrentBuildOwner(BuildOwner* owner);

// ---------------------------------------------------------------- builders

using WidgetBuilder = std::function<WidgetPtr(BuildContext&)>;

class Builder final : public StatelessWidget {
 public:
  explicit Builder(WidgetBuilder builder, KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), builder_(std::move(builder)) {}
  WidgetPtr build(BuildContext& context) const override { return builder_(context); }

 private:
  WidgetBuilder builder_;
};

// A stateful builder: the callback gets a setState of its own.
using StateSetter = std::function<void(const std::function<void()>&)>;
class StatefulBuilder final : public StatefulWidget {
 public:
  using Build = std::function<WidgetPtr(BuildContext&, const StateSetter&)>;
  explicit StatefulBuilder(Build builder, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), builder_(std::move(builder)) {}
  std::unique_ptr<State> createState() const override;
  const Build& builder() const { return builder_; }

 private:
  Build builder_;
};

// A frame may make thousands of widgets and drop as many of the last
// frame's: their blocks are recycled rather than left to the general heap.
template <class W, class... Args>
std::shared_ptr<const W> make(Args&&... args) {
  return std::allocate_shared<const W>(RecyclingAllocator<W>(), std::forward<Args>(args)...);
}

}  // namespace tk
