// Live states mounted in a headless view against the engine's registry:
// which model `state` answers, which states a registry change rebuilds,
// re-keying, live maps with held widget operations, and the GC overlay.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/factory/family_placeholder.h"
#include "kestrel/src/factory/live_states.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::LiveTest;
using testing::model;
using testing::RecordBytes;
using testing::WireMessage;

// Mounts live states in a headless view, feeds the registry and the comm by hand, and checks what
// the states did. A test owns the counters and passes them by reference through the widget to its
// state, so they can still be read after the state is unmounted. apply() decodes records into the
// registry, which notifies the states mounted on a changed node at once; their builds wait for
// pump(). GC messages enter through receiveBinary() and need a run of the loop before a state
// reacts, then a pump before the overlay changes.
struct Counts {
  int builds = 0;
  int extra = 0;
  int awaited = 0;
};

// A button whose family state counts what the base calls of it.
class CountingButtonState : public PlaceholderState<ButtonSwt, VButton> {
 public:
  // Holds a reference, so the test declares its Counts before it shows the widget.
  explicit CountingButtonState(Counts& counts) : counts_(counts) {}
  tk::WidgetPtr build(tk::BuildContext& context) override {
    ++counts_.builds;
    return PlaceholderState::build(context);
  }
  // This hook and the next one replace the base versions without calling them; build() counts and
  // then delegates.
  void extraSetState() override { ++counts_.extra; }
  void onGCAwaited() override { ++counts_.awaited; }

 private:
  Counts& counts_;
};

class CountingButtonSwt : public ButtonSwt {
 public:
  // keyId is the widget's key in the tree and is independent of the model's id. Two widgets shown
  // in turn with the same keyId update one state, even when their models differ.
  CountingButtonSwt(std::shared_ptr<VButton> value, Counts& counts, int64_t keyId)
      : ButtonSwt(std::move(value), std::make_shared<const tk::ValueKey<int64_t>>(keyId)), counts_(counts) {}
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<CountingButtonState>(counts_); }

 private:
  Counts& counts_;
};

// The default key 0 lets a test swap the model under a mounted state; siblings in one stack need
// different keys.
tk::WidgetPtr counting(std::shared_ptr<VButton> m, Counts& counts, int64_t keyId = 0) {
  return tk::make<CountingButtonSwt>(std::move(m), counts, keyId);
}

tk::WidgetPtr stack(std::vector<tk::WidgetPtr> children) { return tk::make<tk::Stack>(std::move(children)); }

class LiveStateTest : public LiveTest {
 protected:
  void apply(const WireMessage& m) {
    const auto bytes = m.bytes();
    registry().applyWire(bytes);
  }
  // Gives 0 both for a node without mounts and for a key the registry does not hold.
  int64_t mounts(const VWidget& m) {
    const NodePtr node = registry().nodeAt(VRegistry::keyOf(m));
    return node ? node->mounts : 0;
  }
  static constexpr int64_t kButton = type::kButton;
};

TEST_F(LiveStateTest, StateAnswersTheWidgetValueOnlyWhileTheRegistryHoldsNoModel) {
  // The registry already holds a newer copy of the key: the state answers it.
  apply(WireMessage().whole(kButton, 3, 4, RecordBytes().field(325).string("held")));
  // The key depends on the model's type and id, so a throwaway model is enough to look it up.
  const std::shared_ptr<VWidget> held = registry().valueAt(VRegistry::keyOf(*model<VButton>(3)));
  ASSERT_TRUE(held);
  auto own = model<VButton>(3);
  Counts counts;
  show(counting(own, counts));
  auto* s = stateOf<CountingButtonState>(3);
  ASSERT_NE(s, nullptr);
  // Mounting does not overwrite what the registry holds: the widget's own model has no text, and
  // the state answers "held".
  EXPECT_EQ(s->stateModel(), held);
  EXPECT_EQ(s->state().text, u"held");

  // No model at the key: the widget's own value, nothing cached.
  registry().clear();
  // Clearing the registry sends the state back to the model its widget was given, which is why
  // that object must stay reachable from the widget.
  EXPECT_EQ(s->stateModel(), own);
  // A new node under the key: its object from the next read on.
  auto fresh = model<VButton>(3);
  registry().registerModel(fresh);
  EXPECT_EQ(s->stateModel(), fresh);
}

TEST_F(LiveStateTest, AChangeRebuildsExactlyTheStatesMountedOnItsNode) {
  Counts a, b, other;
  // Two buttons share model 1 and so one node with two mounts. The second sits in a SizedBox,
  // which keeps its key 1 from clashing with the first among the stack's children.
  show(stack({counting(model<VButton>(1), a, 1), tk::make<tk::SizedBox>(10.0, 10.0, counting(model<VButton>(1), b, 1)),
              counting(model<VButton>(2), other, 2)}));
  EXPECT_EQ(mounts(*model<VButton>(1)), 2);
  const int builds = a.builds;
  apply(WireMessage().whole(kButton, 1, 5, RecordBytes().field(325).string("x")));
  // The hook has already run when apply() returns, before any frame is pumped.
  EXPECT_EQ(a.extra, 1);
  EXPECT_EQ(b.extra, 1);
  EXPECT_EQ(other.extra, 0);
  pump();
  EXPECT_EQ(a.builds, builds + 1);
  EXPECT_EQ(b.builds, builds + 1);
  // Still 1, the build from mounting: a change to node 1 does not touch the state on node 2.
  EXPECT_EQ(other.builds, 1);
  EXPECT_TRUE(stateOf(1)->lastChange.has_value());
  EXPECT_FALSE(stateOf(2)->lastChange.has_value());
}

TEST_F(LiveStateTest, ANoticeWhileUnmountedIsDropped) {
  Counts counts;
  show(counting(model<VButton>(1), counts, 1));
  auto* element = dynamic_cast<tk::StatefulElement*>(view().rootElement().child());
  ASSERT_NE(element, nullptr);
  // Sharing ownership keeps the state object alive after its element is gone, so late calls on it
  // can be observed.
  std::shared_ptr<tk::State> kept = element->sharedState();
  auto& s = static_cast<WidgetSwtState&>(*kept);
  show(tk::SizedBox::shrink());  // disposed, kept alive here
  EXPECT_FALSE(s.mounted());
  EXPECT_FALSE(s.mountedKey().has_value());
  EXPECT_EQ(mounts(*model<VButton>(1)), 0);
  // Setting a value on the unmounted state must not notify it either; the counter checked at the
  // end covers this call and the record below.
  s.setValue(*s.stateModel());
  apply(WireMessage().whole(kButton, 1, 5, RecordBytes().field(325).string("later")));
  // The record applied, yet the unmounted state heard nothing.
  const auto held = std::dynamic_pointer_cast<VButton>(registry().valueAt(VRegistry::keyOf(*model<VButton>(1))));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->version, 5);
  EXPECT_EQ(held->text, u"later");
  EXPECT_FALSE(s.lastChange.has_value());
  EXPECT_EQ(counts.extra, 0);
}

TEST_F(LiveStateTest, ReKeyingMovesTheMountAndTheSameKeyRegistersNothing) {
  Counts counts;
  auto first = model<VButton>(1);
  show(counting(first, counts));
  EXPECT_EQ(mounts(*first), 1);

  // Another model object of the same key: nothing registered, extraSetState once.
  auto sameKey = model<VButton>(1);
  sameKey->text = u"ignored";
  // The widget key is unchanged, so the same state is updated. The registry keeps the first
  // object, and the text "ignored" never shows up in the state's model.
  show(counting(sameKey, counts));
  EXPECT_EQ(counts.extra, 1);
  EXPECT_EQ(mounts(*first), 1);
  EXPECT_EQ(stateOf(1)->stateModel(), first);

  // A model of another key: the mount moves.
  auto second = model<VButton>(2);
  // The state survives again, but the model's key differs: node 1 drops to 0 mounts, node 2 gains
  // one, and the new model is registered.
  show(counting(second, counts));
  EXPECT_EQ(counts.extra, 2);
  EXPECT_EQ(mounts(*first), 0);
  EXPECT_EQ(mounts(*second), 1);
  EXPECT_EQ(stateOf(2)->stateModel(), second);
  EXPECT_EQ(stateOf(2)->mountedKey(), VRegistry::keyOf(*second));
}

TEST_F(LiveStateTest, LiveMapsKeepTheLastMountedStateAndReplayHeldOperations) {
  // A widget operation of StyledText that finds its state in the live map.
  constexpr int64_t kStyledText = type::kStyledText, kChannel = channel::kTextChange;
  std::vector<uint8_t> applied;
  VintraCommService::onWidgetOp(kStyledText, kChannel, [&](int64_t id, Bytes bytes, size_t start, size_t end) {
    // Answering false tells the comm that no state took the operation, so it keeps the bytes and
    // offers them again once a StyledText with this id is mounted.
    if (!liveMapOf<StyledTextImpl>().count(id)) return OpResult(false);
    for (size_t i = start; i < end; ++i) applied.push_back(bytes[i]);
    return OpResult(true);
  });
  VintraCommService::comm().receiveBinary(testhost::frameTo(kStyledText, 7, kChannel, std::vector<uint8_t>{1}));
  VintraCommService::comm().receiveBinary(testhost::frameTo(kStyledText, 7, kChannel, std::vector<uint8_t>{2}));
  loop().runUntilIdle();
  EXPECT_TRUE(applied.empty());

  auto text = [](int64_t id) { return mapWidgetFromValue(model<VStyledText>(id)); };
  // Each text has its own slot in the stack, with an empty box standing in when it is off, so one
  // can come or go without remounting the other.
  const auto scene = [&](bool first, bool second) {
    return stack({first ? tk::make<tk::SizedBox>(1.0, 1.0, text(7)) : tk::SizedBox::shrink(),
                  second ? tk::make<tk::SizedBox>(2.0, 2.0, text(7)) : tk::SizedBox::shrink()});
  };
  show(scene(true, false));
  loop().runUntilIdle();
  // Both held operations are replayed in arrival order once the first state is mounted.
  EXPECT_EQ(applied, (std::vector<uint8_t>{1, 2}));

  LiveMap& live = liveMapOf<StyledTextImpl>();
  WidgetSwtState* firstState = live.at(7);
  show(scene(true, true));
  auto states = statesOf<StyledTextImpl>(7);
  ASSERT_EQ(states.size(), 2u);
  // Whichever state is not the one recorded earlier was mounted last, whatever the tree order.
  WidgetSwtState* last = states[0] == firstState ? states[1] : states[0];
  EXPECT_EQ(live.at(7), last);
  // A leaving state may remove the map entry only if the entry is its own; otherwise the remaining
  // state would no longer be found by operations.
  show(scene(false, true));  // the earlier one leaves: the entry stays
  EXPECT_EQ(live.at(7), last);
  show(scene(false, false));
  EXPECT_FALSE(live.count(7));
}

class GcOverlayTest : public LiveStateTest {
 protected:
  // Gives the button bounds, which set its size: a width of 80 and a height of 24 lay out as an 80
  // by 24 box.
  std::shared_ptr<VButton> buttonAt(int64_t id, int64_t w, int64_t h) {
    auto m = model<VButton>(id);
    m->bounds = std::make_shared<VRectangle>();
    m->bounds->width = w;
    m->bounds->height = h;
    return m;
  }
  // A control's GC has the same id as the control, so the frame is addressed by the GC type and
  // that id. The loop must run before the waiting state hears of it.
  void gcMessageFor(int64_t id) {
    VintraCommService::comm().receiveBinary(testhost::frameTo(type::kGC, id, channel::kB, std::vector<uint8_t>{0}));
    loop().runUntilIdle();
  }
  // The overlay's GCSwt, or null while none is placed.
  const GCSwt* overlayOf(WidgetSwtState& s) {
    tk::Element* e = s.gcKey->currentElement();
    return e ? dynamic_cast<const GCSwt*>(&e->widget()) : nullptr;
  }
  // False means either shown or not placed at all, so the tests check overlayOf() for null as
  // well.
  bool overlayOffstage(WidgetSwtState& s) {
    tk::Element* e = s.gcKey->currentElement();
    return e && e->findAncestorWidgetOfExactType<tk::Offstage>() != nullptr;
  }
};

TEST_F(GcOverlayTest, AControlWaitsForItsFirstGcMessageAndCancelsOnDispose) {
  Counts counts;
  show(stack({counting(buttonAt(4, 80, 24), counts)}));
  auto* s = stateOf<CountingButtonState>(4);
  ASSERT_NE(s, nullptr);
  auto* box = dynamic_cast<tk::RenderBox*>(s->context().renderObject());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), (tk::Size{80, 24}));
  // With no GC message yet, the state holds a waiter and places no overlay, not even an offstage
  // one.
  EXPECT_TRUE(s->gcWait);
  EXPECT_EQ(overlayOf(*s), nullptr);
  EXPECT_EQ(counts.awaited, 1);

  // Another build while waiting for the same id: no second wait.
  const int builds = counts.builds;
  apply(WireMessage().whole(kButton, 4, 5, RecordBytes().field(325).string("again")));
  pump();
  EXPECT_EQ(counts.builds, builds + 1);
  EXPECT_EQ(s->state().text, u"again");
  EXPECT_EQ(s->state().version, 5);
  EXPECT_EQ(counts.awaited, 1);

  GcWaiter waiter = s->gcWait;
  EXPECT_GT(waiter.use_count(), 2);  // the state's, the comm's and this one
  show(tk::SizedBox::shrink());
  // Disposing must release both the state's and the comm's reference; the local copy is then the
  // last one.
  EXPECT_EQ(waiter.use_count(), 1);
}

TEST_F(GcOverlayTest, TheFirstGcMessagePlacesAnOffstageDrawingAndNotifyShowsIt) {
  Counts counts;
  show(stack({counting(buttonAt(4, 80, 24), counts)}));
  auto* s = stateOf<CountingButtonState>(4);
  gcMessageFor(4);
  // The wait ends as soon as the message is handled, while the overlay itself appears with the
  // next frame.
  EXPECT_FALSE(s->gcWait);
  EXPECT_TRUE(s->gcReady);
  pump();
  const GCSwt* placeholder = overlayOf(*s);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->value().id, 4);
  EXPECT_EQ(placeholder->value().widgetName, "GC");
  EXPECT_TRUE(overlayOffstage(*s));

  // A rebuild for the same decision keeps the very overlay element object.
  const int builds = counts.builds;
  // The whole record replaces the model, so it repeats the 80 by 24 bounds; the change then builds
  // on version 1 and leaves version 2.
  apply(WireMessage()
            .whole(kButton, 4, 1, RecordBytes().field(1154).byte(1).zigzag(0).zigzag(0).zigzag(80).zigzag(24))
            .change(kButton, 4, 1, 1, RecordBytes().field(325).string("x")));
  pump();
  EXPECT_EQ(counts.builds, builds + 1);
  EXPECT_EQ(s->state().text, u"x");
  EXPECT_EQ(s->state().version, 2);
  // Comparing addresses shows that the rebuild reused the overlay widget instead of making an
  // equal one.
  EXPECT_EQ(overlayOf(*s), placeholder);

  auto drawn = model<VGC>(4);
  s->notifyGCReady(drawn);
  // A second notice is ignored: the first drawing stays, as the pointer comparisons here and after
  // the pump show.
  s->notifyGCReady(model<VGC>(4));
  EXPECT_EQ(s->gcValue, drawn);
  pump();
  const GCSwt* shown = overlayOf(*s);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(&shown->value(), drawn.get());
  EXPECT_FALSE(overlayOffstage(*s));
  auto* drawing = dynamic_cast<tk::RenderBox*>(s->gcKey->currentElement()->renderObject());
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(drawing->size(), (tk::Size{80, 24}));  // stretched over the control
}

TEST_F(GcOverlayTest, TheHostFlagKeepsTheDrawingOffstage) {
  // The flag is applied before the button is mounted.
  applyConfigFlags(ConfigFlags::read(testhost::Record().boolean(1099, true).bytes()));
  Counts counts;
  show(stack({counting(buttonAt(4, 80, 24), counts)}));
  auto* s = stateOf<CountingButtonState>(4);
  EXPECT_FALSE(s->paintsGCOverlay());
  gcMessageFor(4);
  s->notifyGCReady(model<VGC>(4));
  pump();
  ASSERT_NE(overlayOf(*s), nullptr);
  // The drawing is still taken over and placed in the tree; the flag affects just whether it is
  // painted.
  EXPECT_EQ(&overlayOf(*s)->value(), s->gcValue.get());
  EXPECT_TRUE(overlayOffstage(*s));
}

TEST_F(GcOverlayTest, CompositesAndItemsDoNotWait) {
  auto composite = model<VComposite>(5);
  show(stack({mapWidgetFromValue(composite), mapWidgetFromValue(model<VTreeItem>(6))}));
  EXPECT_FALSE(stateOf(5)->gcWait);
  // A composite gets its offstage overlay with the first build, without waiting for a message,
  // whereas the tree item below gets neither a wait nor an overlay.
  EXPECT_TRUE(overlayOffstage(*stateOf(5)));
  EXPECT_FALSE(stateOf(6)->gcWait);
  EXPECT_EQ(overlayOf(*stateOf(6)), nullptr);
}

}  // namespace
}  // namespace kestrel
