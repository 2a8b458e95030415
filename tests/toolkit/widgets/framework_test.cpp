/*
 * Checks how the element tree follows changing widget configurations: what is rebuilt, what keeps
 * its state and when states are disposed. Small probe widgets write their builds and life-cycle
 * events into one log, reached through a global pointer that the fixture sets before anything is
 * built. Most tests swap the content of a holder at the root with setState, pump a frame and
 * compare the log, the elements or the render tree. The last ones cover subtrees that are built
 * during layout.
 */
#include "toolkit/widgets/framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"

namespace tk {
namespace {

using testing::Harness;

// Build counts and life-cycle events by name.
struct Log {
  std::map<std::string, int> builds;
  std::vector<std::string> events;
};
// Widgets are made deep in the trees and have no link to the fixture, so they log through this
// pointer. It is dereferenced unchecked and has to be set before the first build.
Log* logSink = nullptr;

class Leaf final : public StatelessWidget {
 public:
  explicit Leaf(std::string name, KeyPtr key = nullptr) : StatelessWidget(std::move(key)), name_(std::move(name)) {}
  WidgetPtr build(BuildContext&) const override {
    ++logSink->builds[name_];
    // The fixed height of 10 is what the reordering test relies on when it expects the second
    // child at y = 10.
    return make<SizedBox>(10.0, 10.0);
  }

 private:
  std::string name_;
};

// A stateful widget whose state logs its life cycle; its child is either a
// fixed configuration or a new Leaf per build.
class Probe final : public StatefulWidget {
 public:
  Probe(std::string name, WidgetPtr fixedChild = nullptr, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), name_(std::move(name)), fixedChild_(std::move(fixedChild)) {}
  // Defined below ProbeState, because make_unique needs that type complete.
  std::unique_ptr<State> createState() const override;
  std::string name_;
  WidgetPtr fixedChild_;
};

// Logs each life-cycle call under the name of the widget the state has at that moment. The
// overrides change nothing themselves, so the log shows the framework's own order.
class ProbeState final : public StateOf<Probe> {
 public:
  // Marks this particular state: a value set here is still there after a move only if the state
  // object was kept.
  int counter = 0;
  void initState() override { logSink->events.push_back(widget().name_ + ".initState"); }
  void didChangeDependencies() override { logSink->events.push_back(widget().name_ + ".didChangeDependencies"); }
  void didUpdateWidget(const StatefulWidget&) override {
    logSink->events.push_back(widget().name_ + ".didUpdateWidget");
  }
  void deactivate() override { logSink->events.push_back(widget().name_ + ".deactivate"); }
  void activate() override { logSink->events.push_back(widget().name_ + ".activate"); }
  void dispose() override { logSink->events.push_back(widget().name_ + ".dispose"); }
  WidgetPtr build(BuildContext&) override {
    ++logSink->builds[widget().name_];
    // A fixed child is handed back as the same object in each build, which lets the framework
    // leave it alone. The other branch makes a new Leaf, which has to be built again.
    return widget().fixedChild_ ? widget().fixedChild_ : make<Leaf>(widget().name_ + "/leaf");
  }
};

std::unique_ptr<State> Probe::createState() const { return std::make_unique<ProbeState>(); }

// An inherited value; scopes of several tags are of several types.
template <int Tag>
class TaggedScope final : public InheritedWidget {
 public:
  TaggedScope(int value, WidgetPtr child) : InheritedWidget(std::move(child)), value(value) {}
  bool updateShouldNotify(const InheritedWidget& old) const override {
    // The cast is valid because an element is updated only with a widget of its own type, and each
    // tag is a type of its own. Equal values mean that dependents are not told.
    return static_cast<const TaggedScope&>(old).value != value;
  }
  int value;
};
using Scope = TaggedScope<-1>;

// Reads the scope with or without a dependency.
class Reader final : public StatelessWidget {
 public:
  Reader(std::string name, bool depend) : name_(std::move(name)), depend_(depend) {}
  WidgetPtr build(BuildContext& context) const override {
    ++logSink->builds[name_];
    // Both calls find the same scope. Only the first registers this element as a dependent, to be
    // rebuilt when the scope's value changes.
    const Scope* scope =
        depend_ ? context.dependOnInheritedWidgetOfExactType<Scope>() : context.getInheritedWidgetOfExactType<Scope>();
    seen = scope != nullptr ? scope->value : -1;
    return make<SizedBox>(1.0, 1.0);
  }
  std::string name_;
  bool depend_;
  // Mutable since build() is const and the widgets are shared as const. The test keeps its own
  // pointer to the reader and looks up here what the last build saw, -1 if there was no scope.
  mutable int seen = -1;
};

class FrameworkTest : public ::testing::Test {
 protected:
  // The log outlives the harness, whose teardown still logs disposals.
  FrameworkTest() { logSink = &log; }
  Log log;
  Harness harness;
};

// A holder whose child list the test swaps between frames.
class Holder final : public StatefulWidget {
 public:
  std::unique_ptr<State> createState() const override;
};
class HolderState final : public StateOf<Holder> {
 public:
  // Null until a test sets it, so a holder shown by itself has no child. Assign it inside
  // setState, then pump: the assignment alone schedules no build.
  WidgetPtr content;
  WidgetPtr build(BuildContext&) override { return content; }
};
std::unique_ptr<State> Holder::createState() const { return std::make_unique<HolderState>(); }

// The casts are unchecked: this works only while a Holder is itself the view's content. The
// reference is good until other content replaces it.
HolderState& holderIn(Harness& h) {
  auto* root = h.view().rootElement().child();
  return static_cast<HolderState&>(static_cast<StatefulElement*>(root)->state());
}

TEST_F(FrameworkTest, SetStateRebuildsOnlyItsSubtreeAndIdenticalConfigurationsAreKept) {
  const WidgetPtr shared = make<Leaf>("shared");
  // The global key is there so that the test can reach a's state without walking the tree.
  auto a = make<Probe>("a", nullptr, make<GlobalKey>());
  auto b = make<Probe>("b", shared);
  harness.show(make<Row>(std::vector<WidgetPtr>{a, b}));
  EXPECT_EQ(log.builds["a"], 1);
  EXPECT_EQ(log.builds["a/leaf"], 1);
  EXPECT_EQ(log.builds["b"], 1);
  EXPECT_EQ(log.builds["shared"], 1);

  auto* stateA = static_cast<const GlobalKey&>(*a->key()).currentStateAs<ProbeState>();
  ASSERT_NE(stateA, nullptr);
  // Only a is marked dirty. b and its child keep their counts of 1 although they stand in the same
  // row.
  stateA->setState([&] { ++stateA->counter; });
  harness.pump();
  EXPECT_EQ(log.builds["a"], 2);
  EXPECT_EQ(log.builds["a/leaf"], 2);  // a new Leaf configuration each build
  EXPECT_EQ(log.builds["b"], 1);
  EXPECT_EQ(log.builds["shared"], 1);

  // b rebuilt, but handing back the identical child configuration.
  auto* elementB = harness.view().rootElement().child();
  std::vector<Element*> probes;
  // The walk starts at the row's element and keeps the stateful ones. Leaves are stateless, so
  // exactly the two probes are found, in child order: a, then b.
  elementB->visitDescendants([&](Element& e) {
    if (dynamic_cast<StatefulElement*>(&e) != nullptr) probes.push_back(&e);
    return true;
  });
  ASSERT_EQ(probes.size(), 2u);
  // setState without a function changes nothing but still marks b for a rebuild.
  static_cast<StatefulElement*>(probes[1])->state().setState();
  harness.pump();
  EXPECT_EQ(log.builds["b"], 2);
  EXPECT_EQ(log.builds["shared"], 1);
}

TEST_F(FrameworkTest, InheritedDependentsRebuildExactlyWhenTheScopeSaysSo) {
  auto depending = make<Reader>("depending", true);
  auto reading = make<Reader>("reading", false);
  // Made once and passed to each new scope. As the child configuration stays identical, a new
  // scope alone rebuilds neither reader; only the dependency can.
  auto content = make<Row>(std::vector<WidgetPtr>{depending, reading});
  harness.show(make<Holder>());
  auto& holder = holderIn(harness);
  holder.setState([&] { holder.content = make<Scope>(1, content); });
  harness.pump();
  EXPECT_EQ(log.builds["depending"], 1);
  EXPECT_EQ(log.builds["reading"], 1);
  EXPECT_EQ(depending->seen, 1);
  EXPECT_EQ(reading->seen, 1);

  struct Step {
    int value;
    int dependingBuilds;
  };
  // Same value: updateShouldNotify is false, nobody rebuilds. New value: only
  // the dependent does; the plain reader keeps its old reading.
  for (const Step step : {Step{1, 1}, Step{2, 2}, Step{2, 2}, Step{3, 3}}) {
    holder.setState([&] { holder.content = make<Scope>(step.value, content); });
    harness.pump();
    EXPECT_EQ(log.builds["depending"], step.dependingBuilds) << "value " << step.value;
    EXPECT_EQ(log.builds["reading"], 1) << "value " << step.value;
    EXPECT_EQ(depending->seen, step.value);
  }
  // Built once, while the value was 1; without a dependency it was not told of the later ones.
  EXPECT_EQ(reading->seen, 1);
}

TEST_F(FrameworkTest, DependentsThatLeaveAreNotToldAndTheOthersStillAre) {
  // Dependents leave from the middle and the end of the scope's list, and
  // new ones join, between changes of the scope's value.
  const std::array<std::string, 5> names{"r0", "r1", "r2", "r3", "r4"};
  std::vector<std::shared_ptr<const Reader>> readers;
  // One configuration per reader for the whole test, so a reader that keeps its place is not built
  // merely because the row is new.
  for (const std::string& name : names) readers.push_back(make<Reader>(name, true));
  const auto row = [&](std::vector<int> which) {
    std::vector<WidgetPtr> children;
    for (const int i : which) children.push_back(readers[static_cast<std::size_t>(i)]);
    return make<Row>(std::move(children));
  };
  harness.show(make<Holder>());
  auto& holder = holderIn(harness);
  struct Step {
    int value;
    std::vector<int> children;
    std::array<int, 5> builds;
  };
  // Each step gives the scope's value, the readers in the row and the total builds expected of
  // each reader. In step 3, value 2 reaches r0 and r3, which go from 1 to 2 and from 2 to 3; r1
  // and r2 have left and stay at 1. In step 4 the value is unchanged and only the new r4 is built.
  // In the last step r4 gets a new element place and a new value together, yet goes up by one
  // build only, from 2 to 3.
  const Step steps[] = {
      {1, {0, 1, 2, 3}, {1, 1, 1, 1, 0}}, {1, {0, 3}, {1, 1, 1, 2, 0}},  // r1's element takes r3; the last two leave
      {2, {0, 3}, {2, 1, 1, 3, 0}},       {2, {0, 3, 4}, {2, 1, 1, 3, 1}},
      {3, {0, 3, 4}, {3, 1, 1, 4, 2}},    {4, {4}, {3, 1, 1, 4, 3}},  // r0's element takes r4
  };
  for (const Step& step : steps) {
    holder.setState([&] { holder.content = make<Scope>(step.value, row(step.children)); });
    harness.pump();
    for (std::size_t i = 0; i < readers.size(); ++i) {
      // A name not logged yet reads as 0 from the map, which is what r4 is expected to have in the
      // first three steps.
      EXPECT_EQ(log.builds[names[i]], step.builds[i]) << "value " << step.value << ", reader " << i;
    }
  }
  EXPECT_EQ(readers[4]->seen, 4);
}

// What a reader below the scopes saw of each type (-1: none).
class TaggedReader final : public StatelessWidget {
 public:
  WidgetPtr build(BuildContext& context) const override {
    // The scope's type has to be known at compile time, so the tag travels in the type of the
    // argument and N is deduced from it. A loop over an int could not pick the type.
    const auto read = [&]<int N>(std::integral_constant<int, N>) {
      const auto* scope = context.dependOnInheritedWidgetOfExactType<TaggedScope<N>>();
      seen[N] = scope != nullptr ? scope->value : -1;
    };
    read(std::integral_constant<int, 0>{});
    read(std::integral_constant<int, 1>{});
    read(std::integral_constant<int, 2>{});
    read(std::integral_constant<int, 3>{});
    read(std::integral_constant<int, 4>{});
    return make<SizedBox>(1.0, 1.0);
  }
  mutable std::array<int, 5> seen{};
};

TEST_F(FrameworkTest, EachInheritedTypeFindsItsNearestScope) {
  auto reader = make<TaggedReader>();
  // Outermost first: type 2 twice (the inner one hides the outer), type 4 never.
  WidgetPtr tree = make<TaggedScope<3>>(30, make<TaggedScope<2>>(21, make<TaggedScope<1>>(10, reader)));
  tree = make<TaggedScope<0>>(0, make<TaggedScope<2>>(20, tree));
  harness.show(tree);
  EXPECT_EQ(reader->seen, (std::array<int, 5>{0, 10, 21, 30, -1}));

  // A new value of the hidden scope reaches nobody; the nearest one does.
  WidgetPtr inner = make<TaggedScope<3>>(30, make<TaggedScope<2>>(22, make<TaggedScope<1>>(10, reader)));
  // The reader is the same object as before, so it sees a new value only by being told. It gets 22
  // from the nearer scope, not 99 from the outer one.
  harness.show(make<TaggedScope<0>>(0, make<TaggedScope<2>>(99, inner)));
  EXPECT_EQ(reader->seen, (std::array<int, 5>{0, 10, 22, 30, -1}));
}

TEST_F(FrameworkTest, GlobalKeyKeepsStateWhenItsWidgetMovesToAnotherParent) {
  auto key = make<GlobalKey>();
  auto probe = make<Probe>("moving", nullptr, key);
  harness.show(make<Holder>());
  auto& holder = holderIn(harness);
  holder.setState([&] { holder.content = make<Padding>(EdgeInsets::all(4), probe); });
  harness.pump();
  auto* state = key->currentStateAs<ProbeState>();
  ASSERT_NE(state, nullptr);
  // Holds the state beyond its removal from the tree, so that mounted() can still be asked at the
  // end.
  const std::shared_ptr<State> held = state->shared_from_this();
  state->counter = 42;
  RenderObject* before = key->currentRenderObject();
  ASSERT_NE(before, nullptr);

  // Moved under another parent of another type, one level deeper.
  holder.setState([&] {
    // The probe sat directly under the padding; now it is under a Center inside a Row. Neither
    // parent can be updated from the old one, so only the global key can carry the element over.
    holder.content = make<Row>(std::vector<WidgetPtr>{make<SizedBox>(5.0, 5.0), make<Center>(probe)});
  });
  harness.pump();
  EXPECT_EQ(key->currentStateAs<ProbeState>(), state);
  EXPECT_EQ(state->counter, 42);
  EXPECT_TRUE(state->mounted());
  // The render object moved too and was not made anew, just like the state with its counter of 42.
  EXPECT_EQ(key->currentRenderObject(), before);
  EXPECT_EQ(key->currentElement()->parent()->widget().key(), nullptr);
  EXPECT_NE(dynamic_cast<const Center*>(&key->currentElement()->parent()->widget()), nullptr);
  const auto& events = log.events;
  // One initState and no dispose show a move. Building the probe afresh in the new place would
  // have logged a second initState.
  EXPECT_EQ(std::count(events.begin(), events.end(), "moving.initState"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "moving.dispose"), 0);

  // Removed for good: disposed at the end of the frame, no longer found.
  holder.setState([&] { holder.content = make<SizedBox>(1.0, 1.0); });
  harness.pump();
  // The key finds nothing once the element is gone, while the state itself is still readable
  // through the pointer held above.
  EXPECT_EQ(key->currentState(), nullptr);
  EXPECT_FALSE(state->mounted());
  EXPECT_EQ(events.back(), "moving.dispose");
}

TEST_F(FrameworkTest, LifeCycleRunsInOrder) {
  harness.show(make<Holder>());
  auto& holder = holderIn(harness);
  holder.setState([&] { holder.content = make<Probe>("p"); });
  harness.pump();
  holder.setState([&] { holder.content = make<Probe>("p"); });  // same type, no key: updated
  harness.pump();
  auto* element = holder.context().renderObject();
  ASSERT_NE(element, nullptr);
  std::shared_ptr<State> probeState;
  holder.context().visitDescendants([&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e)) probeState = s->sharedState();
    // Returning false ends the walk, so it stops at the first stateful element below the holder.
    return probeState == nullptr;
  });
  ASSERT_NE(probeState, nullptr);
  // Null content leaves the holder without a child, which removes the probe for good.
  holder.setState([&] { holder.content = nullptr; });
  harness.pump();
  // The second probe of the same type only brought didUpdateWidget: the state was kept. Removal
  // deactivates first and disposes after that.
  EXPECT_EQ(log.events, (std::vector<std::string>{"p.initState", "p.didChangeDependencies", "p.didUpdateWidget",
                                                  "p.deactivate", "p.dispose"}));
  EXPECT_FALSE(probeState->mounted());
  // The pointer keeps the object alive but not mounted, and setState on such a state throws
  // instead of being ignored.
  EXPECT_THROW(probeState->setState(), StateError);
}

TEST_F(FrameworkTest, KeyedChildrenKeepTheirStatesWhenReordered) {
  harness.show(make<Holder>());
  auto& holder = holderIn(harness);
  auto list = [](std::vector<int> order) {
    std::vector<WidgetPtr> children;
    // append, not "k" + ...: GCC 12 at -O3 reports a false -Wrestrict there.
    for (int id : order)
      children.push_back(make<Probe>(std::string("k").append(std::to_string(id)), nullptr, make<ValueKey<int>>(id)));
    return make<Column>(std::move(children));
  };
  holder.setState([&] { holder.content = list({1, 2, 3}); });
  harness.pump();
  std::map<std::string, State*> states;
  holder.context().visitDescendants([&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e))
      states[static_cast<const Probe&>(s->widget()).name_] = &s->state();
    return true;
  });
  holder.setState([&] { holder.content = list({3, 1, 2}); });
  harness.pump();
  std::vector<std::string> order;
  std::vector<RenderObject*> renderOrder;
  holder.context().visitDescendants([&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e)) {
      const std::string name = static_cast<const Probe&>(s->widget()).name_;
      order.push_back(name);
      renderOrder.push_back(s->renderObject());
      // The same object as before under the same name, so each state moved along with its key.
      EXPECT_EQ(&s->state(), states[name]) << name;
    }
    return true;
  });
  EXPECT_EQ(order, (std::vector<std::string>{"k3", "k1", "k2"}));
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "k1.dispose"), 0);
  // The render children follow the new order.
  auto* column = static_cast<RenderBox*>(holder.context().renderObject());
  ASSERT_EQ(column->childCount(), 3u);
  // Compares the render objects met in element order with the column's own children, as the
  // elements could be in order while the render tree is not.
  EXPECT_TRUE(std::equal(renderOrder.begin(), renderOrder.end(), column->children().begin(), column->children().end()));
  EXPECT_EQ(column->child(0)->offset().dy, 0);
  // The first child is 10 high, so the second starts at y = 10: the layout has followed the new
  // order.
  EXPECT_EQ(column->child(1)->offset().dy, 10);
}

TEST_F(FrameworkTest, AncestorLookupsAndBuilders) {
  auto key = make<GlobalKey>();
  // The builder stores its own context here, for lookups after the frame. It is used only while
  // that tree is shown; the second half of the test replaces it.
  BuildContext* inner = nullptr;
  harness.show(make<Probe>(
      "outer",
      make<Padding>(EdgeInsets::all(1), make<Align>(Alignment::topLeft(), make<Builder>([&](BuildContext& context) {
                                                      inner = &context;
                                                      return make<SizedBox>(2.0, 2.0, nullptr, key);
                                                    })))));
  ASSERT_NE(inner, nullptr);
  auto* outer = inner->findAncestorStateOfType<ProbeState>();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->widget().name_, "outer");
  EXPECT_NE(inner->findAncestorWidgetOfExactType<Padding>(), nullptr);
  // The tree has an Align but no Center, and the lookup goes by exact type, so a related widget
  // does not count.
  EXPECT_EQ(inner->findAncestorWidgetOfExactType<Center>(), nullptr);
  auto* box = dynamic_cast<RenderBox*>(key->currentRenderObject());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), Size(2, 2));
  // The padding of 1 moves the box to (1, 1) and the top-left alignment adds nothing. With a null
  // ancestor the transform runs up to the root.
  EXPECT_EQ(box->getTransformTo(nullptr).mapPoint({0, 0}), Offset(1, 1));

  // A stateful builder rebuilds only itself.
  StateSetter setter;
  int built = 0;
  harness.show(make<StatefulBuilder>([&](BuildContext&, const StateSetter& set) {
    setter = set;
    ++built;
    return make<SizedBox>(1.0, 1.0);
  }));
  const int before = built;
  // The empty function changes no value; calling the setter is enough to get one more build.
  setter([] {});
  harness.pump();
  EXPECT_EQ(built, before + 1);
}

TEST_F(FrameworkTest, AGlobalKeyUsedTwiceIsAnError) {
  auto key = make<GlobalKey>();
  // Two widgets in one frame claim the same key. The error comes out of show() itself, so it is
  // not held back for a later frame.
  EXPECT_THROW(harness.show(make<Row>(std::vector<WidgetPtr>{make<SizedBox>(1.0, 1.0, nullptr, key),
                                                             make<Padding>(EdgeInsets::all(1), nullptr, key)})),
               StateError);
}

// A stateless wrapper, as scopes above a layout are.
class Wrapper final : public StatelessWidget {
 public:
  explicit Wrapper(WidgetPtr child) : child_(std::move(child)) {}
  WidgetPtr build(BuildContext&) const override { return child_; }

 private:
  WidgetPtr child_;
};

// A stateful root whose built widget changes type lays out the new subtree
// in the same frame, wherever the root sits and whatever the new child is.
TEST_F(FrameworkTest, RootWhoseChildChangesTypeLaysOutTheNewSubtree) {
  using Make = std::function<WidgetPtr(WidgetPtr)>;
  // Its child is built only once layout supplies the constraints, so the new subtree does not
  // exist yet when the build phase ends. That makes it the hardest of the new roots.
  const Make layoutBuilder = [](WidgetPtr leaf) {
    return make<LayoutBuilder>(
        [leaf](BuildContext&, const BoxConstraints&) { return make<Align>(Alignment::topLeft(), leaf); });
  };
  const std::vector<std::pair<std::string, Make>> newRoots = {
      {"layout builder", layoutBuilder},
      {"wrapped layout builder", [&](WidgetPtr leaf) { return make<Wrapper>(layoutBuilder(std::move(leaf))); }},
      {"align", [](WidgetPtr leaf) { return make<Align>(Alignment::topLeft(), leaf); }},
  };
  // Each place puts the stateful root under a different kind of parent: the view itself, a box
  // that aligns it, a parent that builds during layout, and a stack where it has a sibling.
  const std::vector<std::pair<std::string, Make>> places = {
      {"view", [](WidgetPtr w) { return w; }},
      {"align", [](WidgetPtr w) { return make<Align>(Alignment::center(), std::move(w)); }},
      {"layout builder",
       [](WidgetPtr w) { return make<LayoutBuilder>([w](BuildContext&, const BoxConstraints&) { return w; }); }},
      {"stack",
       [](WidgetPtr w) {
         return make<Stack>(std::vector<WidgetPtr>{SizedBox::shrink(), std::move(w)});
       }},
  };
  for (const auto& [rootName, makeRoot] : newRoots) {
    // Three roots in four places give twelve cases. The trace names the pair, since the checks are
    // the same for each.
    for (const auto& [placeName, place] : places) {
      {
        SCOPED_TRACE(rootName + " in " + placeName);
        // A harness of its own for each case, so that no tree, pending frame or dirty mark is
        // carried over.
        Harness h;
        bool built = false;
        StateSetter set;
        const WidgetPtr leaf = make<SizedBox>(30.0, 20.0, make<ColoredBox>(colors::black));
        h.view().setContent(place(make<StatefulBuilder>([&](BuildContext&, const StateSetter& s) {
          set = s;
          // Starts as a shrunken box and turns into another type on the second build, which forces
          // a new subtree instead of an update.
          return built ? makeRoot(leaf) : SizedBox::shrink();
        })));
        h.pump();
        set([&] { built = true; });
        // Only one frame is given: the new subtree has to be built and laid out in it.
        h.pump();
        const auto tree = describeRenderTree(h.view().renderView());
        const auto found = std::find_if(tree.begin(), tree.end(), [](const RenderNodeInfo& n) {
          return n.type.find("ColoredBox") != std::string::npos;
        });
        // Looks for the leaf's coloured box by its type name. If the subtree had not been built in
        // this frame, there would be no such node.
        ASSERT_NE(found, tree.end());
        // The leaf asks for 30 x 20; any other size would mean that the layout did not reach it or
        // forced it.
        EXPECT_EQ(found->size, (Size{30, 20}));
        // Nothing is left over for a later frame either.
        EXPECT_FALSE(h.view().renderView().needsLayout());
      }
    }
  }
}

// A layout builder builds its own subtree during layout and nothing else: an
// element elsewhere that became dirty meanwhile is built in the next frame.
TEST_F(FrameworkTest, LayoutBuilderBuildsOnlyItsOwnSubtree) {
  Harness h;
  int outsideBuilds = 0, insideBuilds = 0;
  StateSetter setOutside;
  // Switched on for the second frame only, so that the first one leaves plain counts of 1.
  bool dirtyOutside = false;
  h.view().setContent(make<Stack>(std::vector<WidgetPtr>{
      make<StatefulBuilder>([&](BuildContext&, const StateSetter& set) {
        setOutside = set;
        ++outsideBuilds;
        return SizedBox::shrink();
      }),
      make<LayoutBuilder>([&](BuildContext&, const BoxConstraints&) {
        // Marks the outer builder dirty in the middle of layout, after the frame's normal build
        // phase is over.
        if (dirtyOutside) setOutside([] {});
        // A new inner builder each time, so insideBuilds counts the runs of the layout builder as
        // well.
        return make<StatefulBuilder>([&](BuildContext&, const StateSetter&) {
          ++insideBuilds;
          return SizedBox::shrink();
        });
      }),
  }));
  h.pump();
  ASSERT_EQ(outsideBuilds, 1);
  ASSERT_EQ(insideBuilds, 1);

  dirtyOutside = true;
  h.view().resize({300, 100});  // new constraints: the layout builder builds again
  h.pump();
  EXPECT_EQ(insideBuilds, 2);
  // The outer builder is dirty by now but must wait: it lies outside the subtree whose layout is
  // running.
  EXPECT_EQ(outsideBuilds, 1) << "built during layout, outside the layout builder";
  // The dirty element is not forgotten: it stays listed and a further frame is scheduled for it.
  EXPECT_TRUE(h.binding().hasScheduledFrame());
  EXPECT_TRUE(h.binding().buildOwner().hasDirtyElements());

  // Switched off first, so that the next frame cannot mark the outer builder dirty again. It is
  // then built exactly once more and the list ends empty.
  dirtyOutside = false;
  h.pump();
  EXPECT_EQ(outsideBuilds, 2);
  EXPECT_FALSE(h.binding().buildOwner().hasDirtyElements());
}

}  // namespace
}  // namespace tk
