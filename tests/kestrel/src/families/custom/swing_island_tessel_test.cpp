// The Swing island and the Zyra widget, shown headless against the test
// host: the island's announcement, its focus reports and the host's window
// record; which of the two shows its SWT children.
#include <gtest/gtest.h>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/island_focus.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/custom/custom_composites.h"
#include "kestrel/src/families/custom/swing_island_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using F = testhost::Frame;
using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kIslandId = 3, kLabelId = 8;

// SetUp puts the label into the received models, and show() hangs that same model under a
// composite whose name decides which widget is built. The tests then compare the frames the host
// got and look for the label's state.
class Islands : public testing::HostTest {
 protected:
  void SetUp() override {
    testing::HostTest::SetUp();
    registerWidgetOps();
    RecordBytes label;
    testing::rect(label, 5, 5, 80, 20);
    label.field(2945).string("Inside");
    sendModels(WireMessage().whole(type::kLabel, kLabelId, 1, label), type::kLabel, kLabelId);
  }
  // The label's model must have arrived before this runs, since modelAt looks it up here. The name
  // goes to the model and to customCompositeWidget alike, so the island and the Zyra widget differ
  // in nothing else.
  void show(const std::string& name) {
    auto model = std::make_shared<VComposite>();
    model->widgetName = name;
    model->id = kIslandId;
    model->bounds = std::make_shared<VRectangle>();
    model->bounds->width = 200;
    model->bounds->height = 100;
    model->children =
        std::vector<std::shared_ptr<VControl>>{std::dynamic_pointer_cast<VControl>(modelAt(type::kLabel, kLabelId))};
    view_->setContent(tk::make<ControlOverlay>(
        tk::make<tk::Align>(tk::Alignment::topLeft(), customCompositeWidget(name, kIslandId, model))));
    pump();
  }
  // Waits until the op is handled before the caller checks the region. A check that nothing
  // changed would otherwise pass on an op that is still on its way.
  void sendOp(const TaggedMap& body) {
    host.send(testhost::frameTo(type::kSwingIsland, kIslandId, channel::kSwingIsland, testhost::tagged(body)));
    handled();
  }
  // Gives the frames of these three channels since the test began, in order, so a second call
  // returns the earlier ones again.
  std::vector<F> toHost() {
    barrier();
    return frames({channel::kSwingIsland, channel::kFocusFocusIn, channel::kFocusFocusOut});
  }
  static F island(int64_t channel) { return F{channel, type::kSwingIsland, kIslandId, {}}; }
};

TEST_F(Islands, AnIslandAnnouncesItselfReportsFocusAndKeepsTheHostsWindow) {
  show("SwingIsland");
  EXPECT_EQ(toHost(), (std::vector<F>{island(channel::kSwingIsland)}));
  SwingIslandRegionState* region = SwingIslandRegionState::live(kIslandId);
  ASSERT_NE(region, nullptr);
  region->focusNode().requestFocus();
  pump();
  EXPECT_TRUE(SwingIslandFocus::instance().any());  // the Display root forwards no keys now
  region->focusNode().unfocus();
  pump();
  EXPECT_FALSE(SwingIslandFocus::instance().any());
  // The announcement is the one already seen above. It stands here once, so neither focus change
  // made the island announce itself again.
  EXPECT_EQ(toHost(), (std::vector<F>{island(channel::kSwingIsland), island(channel::kFocusFocusIn),
                                      island(channel::kFocusFocusOut)}));
  // Without a port nothing changes; with both the window is kept.
  sendOp(TaggedMap{{"windowId", 7}});
  EXPECT_FALSE(region->windowId());
  sendOp(TaggedMap{{"windowId", 7}, {"port", 9}, {"surface", true}, {"javaScale", 1.5}});
  EXPECT_EQ(region->windowId(), 7);
  EXPECT_EQ(region->port(), 9);
  EXPECT_TRUE(region->surface());
  // 1.5 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(region->hostScale(), 1.5);
  // Its SWT children are not shown.
  EXPECT_EQ(stateOf<ControlImpl>(kLabelId), nullptr);
}

TEST_F(Islands, AnOpForAnIslandNotShownYetWaitsForItsRegion) {
  host.send(testhost::frameTo(type::kSwingIsland, kIslandId, channel::kSwingIsland,
                              testhost::tagged(TaggedMap{{"windowId", 4}, {"port", 2}})));
  // The op has to be handled before show(). If it came later, the region would already exist and
  // nothing would have to wait.
  handled();
  show("SwingIsland");
  // The lambda below dereferences live() without a check, so a missing region has to end the test
  // here.
  ASSERT_NE(SwingIslandRegionState::live(kIslandId), nullptr);
  ASSERT_TRUE(waitFor([] { return SwingIslandRegionState::live(kIslandId)->windowId() == 4; }));
}

TEST_F(Islands, AZyraWidgetShowsItsChildrenLikeAComposite) {
  show("ZyraWidget");
  EXPECT_NE(stateOf<ControlImpl>(kLabelId), nullptr);
  // The list covers the island's own channel too, so this also shows that a Zyra widget does not
  // announce itself.
  EXPECT_TRUE(toHost().empty());
}

}  // namespace
}  // namespace kestrel
