// The strip report: its text from boxes laid out at chosen places (tabs,
// close marks, shortened labels, the shown strip, nothing finite), and the
// folder's sending through the loopback host: once per change of the text,
// again for a new stripLayoutSeq, one report for many changes in a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/tabs/ctab_strip_report.h"
#include "kestrel/src/tabs/ctab_tab_compression.h"
#include "kestrel/src/tabs/ctabitem_tessel.h"
#include "tests/kestrel/src/tabs/tabs_fixture.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/widgets/basic.h"

namespace kestrel::testing {
namespace {

// ---------------------------------------------------------------- the text

// A scrolling viewport as the report sees one: it fills its place and lays
// its content out in it.
class RenderTestViewport final : public tk::RenderScrollableBox {
 public:
  std::size_t maxChildren() const override { return 1; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override { defaultPaint(context, offset); }

 protected:
  void positionChanged() override {}
  void performLayout() override {
    setSize(constraints().biggest());
    if (tk::RenderBox* c = child()) c->layout(tk::BoxConstraints::tight(size()));
  }
};

class TestViewport final : public tk::SingleChildRenderObjectWidget {
 public:
  using SingleChildRenderObjectWidget::SingleChildRenderObjectWidget;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderTestViewport>();
  }
};

// A box of the given size whatever its constraints, infinite ones too.
class RenderFixedSize final : public tk::RenderProxyBox {
 public:
  explicit RenderFixedSize(tk::Size size) : fixed_(size) {}

 protected:
  void performLayout() override {
    setSize(fixed_);
    if (tk::RenderBox* c = child()) c->layout(tk::BoxConstraints::loose({1000, 1000}));
  }

 private:
  tk::Size fixed_;
};

class FixedSize final : public tk::SingleChildRenderObjectWidget {
 public:
  FixedSize(tk::Size size, tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)), size_(size) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderFixedSize>(size_);
  }

 private:
  tk::Size size_;
};

tk::WidgetPtr at(double left, double top, double width, double height, tk::WidgetPtr child) {
  return tk::make<tk::Positioned>(tk::Positioned::Edges{left, top, std::nullopt, std::nullopt, width, height},
                                  std::move(child));
}

tk::WidgetPtr marker(const char* value, tk::WidgetPtr child = tk::make<tk::SizedBox>(0.0, 0.0)) {
  return tk::make<TabMarker>(value, tk::HitTestBehavior::deferToChild, std::move(child));
}

struct PlacedTab {
  double left = 0, width = 0;
  tk::WidgetPtr content;  // placed inside the tab's stack
};

class StripReportTest : public ::testing::Test {
 protected:
  // The folder (at the origin) holds a strip from x 0 of the width, the tabs in it.
  void show(double folderWidth, std::optional<double> stripWidth, const std::vector<PlacedTab>& tabs) {
    tabKeys_.clear();
    std::vector<tk::WidgetPtr> placed;
    for (const PlacedTab& tab : tabs) {
      tabKeys_.push_back(std::make_shared<const tk::GlobalKey>());
      std::vector<tk::WidgetPtr> inside;
      if (tab.content) inside.push_back(tab.content);
      placed.push_back(
          at(tab.left, 0, tab.width, 32,
             tk::make<tk::KeyedSubtree>(tk::make<tk::Stack>(inside, tk::Alignment::topLeft(), tk::StackFit::expand),
                                        tabKeys_.back())));
    }
    tk::WidgetPtr strip = tk::make<tk::Stack>(placed, tk::Alignment::topLeft(), tk::StackFit::expand);
    if (stripWidth) strip = at(0, 0, *stripWidth, 32, tk::make<TestViewport>(strip));
    const tk::WidgetPtr folder = tk::make<FixedSize>(
        tk::Size{folderWidth, 40},
        tk::make<tk::KeyedSubtree>(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{strip}), folderKey_));
    // Laid out but not painted where nothing finite can be drawn.
    harness_.show(tk::make<tk::Align>(tk::Alignment::topLeft(),
                                      std::isfinite(folderWidth) ? folder : tk::make<tk::Offstage>(folder)));
  }
  const tk::RenderBox& folder() {
    // The fixed-size box is the folder; the keyed stack is its child.
    return static_cast<const tk::RenderBox&>(*folderKey_->currentRenderObject()->parent());
  }
  std::vector<DrawnTab> drawn() {
    std::vector<DrawnTab> tabs;
    for (const auto& key : tabKeys_) tabs.push_back(markedIn(static_cast<tk::RenderBox&>(*key->currentRenderObject())));
    return tabs;
  }
  std::optional<std::string> report(std::int64_t seq) { return stripReport(folder(), drawn(), seq); }

  tk::testing::Harness harness_{{600, 100}};
  tk::GlobalKeyPtr folderKey_ = std::make_shared<const tk::GlobalKey>();
  std::vector<tk::GlobalKeyPtr> tabKeys_;
};

TEST_F(StripReportTest, TabsShortenedLabelsAndTheStripRoundHalvesAwayFromZero) {
  show(400.4, 300, {{0, 97.5, nullptr}, {97.5, 120.4, at(10, 8, 60, 16, marker(kCtabShortenedLabelMarker))}});
  const std::vector<DrawnTab> tabs = drawn();
  EXPECT_FALSE(tabs[0].shortened) << "a label that fits";
  EXPECT_TRUE(tabs[1].shortened);
  EXPECT_EQ(tabs[1].closeMarker, nullptr);
  EXPECT_EQ(report(3), "0,98,98,120;0,0,0,0,0,0,0,0;0,300;0,1;400;3");
}

TEST_F(StripReportTest, CloseButtonsAreFoundInsideOtherMarkers) {
  // The second tab's close mark sits inside a marker of another kind.
  show(500, std::nullopt,
       {{0, 120, at(80.5, 8, 16, 16, marker(kCtabCloseButtonMarker))},
        {-40.5, 100, at(0, 0, 100, 32, marker("ctabOther", marker(kCtabCloseButtonMarker)))}});
  const std::vector<DrawnTab> tabs = drawn();
  ASSERT_NE(tabs[0].closeMarker, nullptr);
  ASSERT_NE(tabs[1].closeMarker, nullptr);
  EXPECT_EQ(report(0), "0,120,-41,100;81,8,16,16,-41,0,100,32;;0,0;500;0")
      << "no shown strip: an empty field; a tab scrolled out left has a negative x";
}

TEST_F(StripReportTest, AFolderWithoutTabs) {
  show(250, 200, {});
  EXPECT_EQ(report(0), ";;;;250;0");
}

TEST_F(StripReportTest, NothingWhenARectangleIsNotFinite) {
  const tk::WidgetPtr far = tk::make<tk::Offstage>(tk::make<tk::Transform>(
      tk::Matrix::translation(INFINITY, 0), tk::make<tk::SizedBox>(10.0, 10.0, marker(kCtabCloseButtonMarker))));
  show(400, 300, {{0, 100, far}});
  ASSERT_NE(drawn()[0].closeMarker, nullptr);
  EXPECT_EQ(report(1), std::nullopt) << "a close mark at an infinite place";

  show(INFINITY, 300, {{0, 100, nullptr}});
  EXPECT_EQ(report(1), std::nullopt) << "a folder of infinite width";
}

// ---------------------------------------------------------------- one report after another

class TestTabRow final : public tk::Flex {
 public:
  explicit TestTabRow(std::vector<tk::WidgetPtr> children) : Flex(config(), std::move(children)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderTabRow>(config());
  }

 private:
  static tk::RenderFlex::Config config() {
    tk::RenderFlex::Config c;
    c.mainAxisSize = tk::MainAxisSize::min;
    return c;
  }
};

class StripReporterTest : public StripReportTest {
 protected:
  // A row of tabs of the widths at `left` in a 300 px strip of a 400 px
  // folder; the second tab holds a close mark when asked.
  void showRow(double left, const std::vector<double>& widths, bool close = false) {
    tabKeys_.resize(widths.size());
    std::vector<tk::WidgetPtr> tabs;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      if (!tabKeys_[i]) tabKeys_[i] = std::make_shared<const tk::GlobalKey>();
      std::vector<tk::WidgetPtr> inside;
      if (close && i == 1) inside.push_back(at(widths[i] - 20.25, 8, 16, 16, marker(kCtabCloseButtonMarker)));
      tabs.push_back(tk::make<tk::SizedBox>(
          widths[i], 32.0,
          tk::make<tk::KeyedSubtree>(tk::make<tk::Stack>(inside, tk::Alignment::topLeft(), tk::StackFit::expand),
                                     tabKeys_[i])));
    }
    const tk::WidgetPtr strip =
        at(0, 0, 300, 32,
           tk::make<TestViewport>(tk::make<tk::Stack>(
               std::vector<tk::WidgetPtr>{
                   at(left, 0, 2000, 32, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<TestTabRow>(tabs)))},
               tk::Alignment::topLeft(), tk::StackFit::expand)));
    harness_.show(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<FixedSize>(
            tk::Size{400, 40},
            tk::make<tk::KeyedSubtree>(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{strip}), folderKey_))));
  }
  // The tabs' boxes are the keyed stacks' parents, the sized boxes in the row.
  std::vector<DrawnTab> rowTabs() {
    std::vector<DrawnTab> tabs;
    for (const DrawnTab& drawn : drawn()) {
      DrawnTab tab = drawn;
      tab.box = static_cast<const tk::RenderBox*>(drawn.box->parent());
      tabs.push_back(tab);
    }
    return tabs;
  }
};

TEST_F(StripReporterTest, EachReportIsTheFullOneWhateverMovedSinceTheLast) {
  // Scrolls move the row alone; a tab that grows or a close mark moves the tabs;
  // a text the same as the last is unchanged, whatever moved.
  struct Step {
    const char* what;
    double left;
    std::vector<double> widths;
    bool close;
    StripReporter::Outcome outcome;
  };
  using O = StripReporter::Outcome;
  const std::vector<Step> steps{
      {"first", 0, {60.25, 57.5, 59}, false, O::written},
      {"again", 0, {60.25, 57.5, 59}, false, O::unchanged},
      {"scrolled", -40.5, {60.25, 57.5, 59}, false, O::written},
      {"scrolled on", -81, {60.25, 57.5, 59}, false, O::written},
      {"a tab grown", -81, {60.25, 90.5, 59}, false, O::written},
      {"moved less than rounds", -81.1, {60.25, 90.5, 59}, false, O::unchanged},
      {"a close mark", -81, {60.25, 90.5, 59}, true, O::written},
      {"scrolled with it", -20.5, {60.25, 90.5, 59}, true, O::written},
      {"without it", -20.5, {60.25, 90.5, 59}, false, O::written},
      {"scrolled back", 0, {60.25, 90.5, 59}, false, O::written},
      {"at rest", 0, {60.25, 90.5, 59}, false, O::unchanged},
  };
  StripReporter reporter;
  std::string last;
  for (const Step& step : steps) {
    showRow(step.left, step.widths, step.close);
    const std::vector<DrawnTab> tabs = rowTabs();
    ASSERT_EQ(tabs[1].closeMarker != nullptr, step.close) << step.what;
    const std::optional<std::string> full = stripReport(folder(), tabs, 2);
    ASSERT_TRUE(full) << step.what;
    EXPECT_EQ(reporter.update(folder(), tabs, 2), step.outcome) << step.what;
    EXPECT_EQ(reporter.text(), *full) << step.what;
    if (step.outcome == O::written) {
      EXPECT_NE(*full, last) << step.what;
    }
    last = *full;
  }
  EXPECT_EQ(last, "0,60,60,91,151,59;0,0,0,0,0,0,0,0,0,0,0,0;0,300;0,0,0;400;2");
}

// ---------------------------------------------------------------- sending

class StripReportHostTest : public TabsHostTest {
 protected:
  std::vector<std::string> reports() {
    std::vector<std::string> texts;
    for (const auto& frame : heardSince({channel::kCTabFolderStripLaidOut})) {
      const VEvent event = eventIn(frame);
      texts.push_back(event.text ? std::string(event.text->begin(), event.text->end()) : "");
    }
    return texts;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) advanceMs(16), pump();
  }
};

std::string lastField(const std::string& report) { return report.substr(report.rfind(';') + 1); }
std::string widthField(const std::string& report) {
  const auto end = report.rfind(';');
  const auto start = report.rfind(';', end - 1) + 1;
  return report.substr(start, end - start);
}

TEST_F(StripReportHostTest, SendsEachNewTextOnceAndAgainForANewSequence) {
  FolderScene scene = tabsScene(3);
  markHeard();
  sendFolder(scene);
  settle();
  std::vector<std::string> sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(lastField(sent[0]), "0");
  EXPECT_EQ(widthField(sent[0]), "400");

  changeFolder(scene);  // rebuilt, nothing moved
  settle();
  EXPECT_EQ(reports().size(), 1u);

  scene.stripLayoutSeq = 5;
  changeFolder(scene);
  settle();
  sent = reports();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(lastField(sent[1]), "5");
  EXPECT_EQ(sent[1].substr(0, sent[1].rfind(';')), sent[0].substr(0, sent[0].rfind(';'))) << "nothing moved";

  // A new width and a new sequence in one record: one report with both.
  scene.width = 360;
  scene.stripLayoutSeq = 6;
  changeFolder(scene);
  settle();
  sent = reports();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(widthField(sent[2]), "360");
  EXPECT_EQ(lastField(sent[2]), "6");
}

}  // namespace
}  // namespace kestrel::testing
