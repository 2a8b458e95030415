// The at-rest hand-over on the toolkit's frames: hovering rebuilds once per
// change, a hand-over makes the control live for the next frame and then
// runs its step, and a control gone before that frame runs nothing.
#include <gtest/gtest.h>

#include "kestrel/src/scrolling/at_rest_handover.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

class Field final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::State> createState() const override;
};

class FieldState final : public tk::StateOf<Field> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    ++builds;
    liveWhenBuilt = handover.live();
    return tk::SizedBox::shrink();
  }
  AtRestHandover handover{*this};
  int builds = 0;
  bool liveWhenBuilt = false;
};

std::unique_ptr<tk::State> Field::createState() const { return std::make_unique<FieldState>(); }

FieldState* fieldIn(tk::testing::Harness& harness) {
  FieldState* found = nullptr;
  harness.view().rootElement().visitDescendants([&](tk::Element& e) {
    if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) found = dynamic_cast<FieldState*>(&se->state());
    return found == nullptr;
  });
  return found;
}

TEST(AtRestHandover, HoveringRebuildsOncePerChange) {
  tk::testing::Harness harness;
  harness.show(tk::make<Field>());
  FieldState* field = fieldIn(harness);
  ASSERT_NE(field, nullptr);
  field->handover.setHovered(true);
  field->handover.setHovered(true);
  harness.pump();
  EXPECT_EQ(field->builds, 2);
  EXPECT_TRUE(field->liveWhenBuilt);
  field->handover.setHovered(false);
  harness.pump();
  EXPECT_FALSE(field->liveWhenBuilt);
}

TEST(AtRestHandover, AHandOverRunsOnTheLiveEditorAfterTheNextFrame) {
  tk::testing::Harness harness;
  harness.show(tk::make<Field>());
  FieldState* field = fieldIn(harness);
  bool ranLive = false;
  field->handover.handOver([&] {
    ranLive = field->liveWhenBuilt;
    field->handover.handedOver();
  });
  EXPECT_FALSE(ranLive);
  harness.pump();
  EXPECT_TRUE(ranLive);
  EXPECT_FALSE(field->handover.live());

  // Gone before its frame: nothing runs.
  bool ran = false;
  fieldIn(harness)->handover.handOver([&] { ran = true; });
  harness.show(tk::SizedBox::shrink());
  harness.pump();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kestrel
