/*
 * Checks how table rows are matched between one configuration and the next, and how rows of
 * unequal length are made even. The probe cells keep the label from their first build in their
 * state, so after the rows change, the labels read back through the table's element tell which
 * states were kept and which are new.
 */
#include "toolkit/widgets/table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace tk {
namespace {

using testing::Harness;

// A cell that remembers the label it was first built with.
class Probe final : public StatefulWidget {
 public:
  explicit Probe(std::string label) : label(std::move(label)) {}
  std::unique_ptr<State> createState() const override;
  std::string label;
};
// The label is copied once, when the state is made. A state that is reused therefore goes on
// showing the old label even though its widget has a new one.
class ProbeState final : public StateOf<Probe> {
 public:
  void initState() override { first = widget().label; }
  WidgetPtr build(BuildContext&) override { return make<SizedBox>(std::nullopt, 10.0); }
  std::string first;
};
std::unique_ptr<State> Probe::createState() const { return std::make_unique<ProbeState>(); }

// Collects in the order the elements are visited. Returning true keeps the walk going down and on,
// and other stateful widgets are skipped by the cast.
std::vector<std::string> firstLabels(const GlobalKeyPtr& table) {
  std::vector<std::string> labels;
  table->currentElement()->visitDescendants([&](Element& e) {
    if (StatefulElement* s = e.asStatefulElement()) {
      if (auto* probe = dynamic_cast<ProbeState*>(&s->state())) labels.push_back(probe->first);
    }
    return true;
  });
  return labels;
}

// The key compares by value, so a row made anew with the same name matches the earlier one.
// row("b", true) has the cells b0 and b1.
TableRow row(const std::string& name, bool keyed, std::size_t cells = 2) {
  TableRow r;
  if (keyed) r.key = std::make_shared<ValueKey<std::string>>(name);
  for (std::size_t c = 0; c < cells; ++c) r.children.push_back(make<Probe>(name + std::to_string(c)));
  return r;
}

TEST(TableRows, KeyedRowsKeepTheirCellsAsTheyMoveAndUnkeyedOnesGoByPosition) {
  Harness h({200, 100});
  auto key = make<GlobalKey>();
  const auto show = [&](std::vector<TableRow> rows) {
    h.show(make<Align>(Alignment::topLeft(), make<Table>(std::move(rows), TableConfig{}, key)));
  };
  show({row("a", true), row("b", true), row("c", true)});
  show({row("b", true), row("c", true), row("d", true)});
  // b and c kept their states (built as b0.. first); d is new.
  EXPECT_EQ(firstLabels(key), (std::vector<std::string>{"b0", "b1", "c0", "c1", "d0", "d1"}));

  show({row("p", false), row("q", false)});
  // With no keys, x takes over the states of p and y those of q.
  show({row("x", false), row("y", false)});
  EXPECT_EQ(firstLabels(key), (std::vector<std::string>{"p0", "p1", "q0", "q1"}));
}

TEST(TableRows, ShortRowsAreFilledWithEmptyCells) {
  Harness h({200, 100});
  auto key = make<GlobalKey>();
  TableRow empty;
  empty.children = {nullptr};
  h.show(make<Align>(
      Alignment::topLeft(),
      make<Table>(std::vector<TableRow>{row("a", false, 3), row("b", false, 1), empty}, TableConfig{}, key)));
  auto& table = static_cast<RenderTable&>(*key->currentRenderObject());
  EXPECT_EQ(table.config().columns, 3u);
  // Three columns by three rows: b gets two empty cells beside its one, and the last row has
  // three.
  EXPECT_EQ(table.childCount(), 9u);
  EXPECT_EQ(table.rowCount(), 3u);
  // The empty cells add no height, so a row has the 10 of its probes, or 0 without one.
  EXPECT_EQ(table.rowHeights(), (std::vector<double>{10, 10, 0}));
}

}  // namespace
}  // namespace tk
