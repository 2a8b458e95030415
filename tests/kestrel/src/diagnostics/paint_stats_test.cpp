// The paint statistics extension over a real widget tree in a headless
// view: feature tags, example paths, GC scene shapes and layers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

#include "kestrel/src/diagnostics/paint_stats.h"
#include "kestrel/src/diagnostics/service_extensions.h"
#include "kestrel/src/marks/perf_marks.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using boost::property_tree::ptree;
using tk::make;

// Builds small widget trees in a headless view, asks the paint statistics extension about them
// through the service registry, and reads the JSON answer back as a property tree. The two stub
// types stand in for a GC scene with chosen shapes, so the counts by shape, image and layer have
// known inputs. A test sets the performance flag before it registers the extension, since the flag
// decides whether registering does anything, then shows its content and calls. The helpers read a
// count from one section of the answer, or the example paths kept for a tag.
struct StubShape final : StatsShape {
  explicit StubShape(std::string t, std::optional<ImageFacts> i = std::nullopt, std::vector<StubShape> n = {})
      : type(std::move(t)), image(std::move(i)), nested(std::move(n)) {}
  std::string type;
  std::optional<ImageFacts> image;
  std::vector<StubShape> nested;

  std::string_view shapeType() const override { return type; }
  std::optional<ImageFacts> imageFacts() const override { return image; }
  // Hands out direct children only. A shape nested deeper is reached when the visitor calls
  // visitNested again on the shape it was given.
  void visitNested(const std::function<void(const StatsShape&)>& visit) const override {
    for (const StubShape& s : nested) visit(s);
  }
};

class SceneStub final : public tk::CustomPainter, public StatsScene {
 public:
  SceneStub(tk::Color background, std::vector<StubShape> shapes)
      : background_(background), shapes_(std::move(shapes)) {}
  void paint(tk::Canvas&, tk::Size) override {}
  bool shouldRepaint(const tk::CustomPainter&) const override { return false; }
  // The alpha of this colour is what separates the two scenes of the test: with 0x00000000 the
  // scene is counted under scene:ownLayer, with 0xffffffff it is not.
  tk::Color backgroundColor() const override { return background_; }
  void visitShapes(const std::function<void(const StatsShape&)>& visit) const override {
    for (const StubShape& s : shapes_) visit(s);
  }

 private:
  tk::Color background_;
  std::vector<StubShape> shapes_;
};

class PlainPainter final : public tk::CustomPainter {
 public:
  void paint(tk::Canvas&, tk::Size) override {}
  bool shouldRepaint(const tk::CustomPainter&) const override { return false; }
};

tk::WidgetPtr box() { return make<tk::SizedBox>(10.0, 10.0); }

class PaintStats : public EngineTest {
 protected:
  void perfMode(bool on) {
    // Replaces the environment lookup with one that knows a single variable, so the variables of
    // the machine running the test have no influence. The flag is captured by value because the
    // lambda outlives this call.
    PerfFlags::current().setEnvironment([on](const char* name) -> std::optional<std::string> {
      if (on && std::string_view(name) == "VINTRA_SWT_PERF") return "true";
      return std::nullopt;
    });
  }
  void show(tk::WidgetPtr content) {
    // Manual frames go on before the content is set, so the pump below is what builds and lays out
    // the tree that the extension walks later.
    binding.setManualFrames(true);
    view.setContent(std::move(content));
    binding.pump();
  }
  ptree call(ServiceExtensions::Params params = {}) {
    tk::Future<std::string> answer = ServiceExtensions::current().call(kPaintStatsExtension, params);
    // The answer may be completed by a task on the loop, so the loop runs dry before get() reads
    // it.
    loop().runUntilIdle();
    std::istringstream in(answer.get());
    ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
  }
  // A key that was not counted reads as 0, while a missing section throws from get_child. The key
  // is looked up with find, which matches it whole and does not split it at dots as a path.
  static std::int64_t count(const ptree& tree, const std::string& part, const std::string& key) {
    const auto& section = tree.get_child(part);
    const auto it = section.find(key);
    return it == section.not_found() ? 0 : it->second.get_value<std::int64_t>();
  }
  static std::vector<std::string> where(const ptree& tree, const std::string& tag) {
    std::vector<std::string> out;
    const auto& section = tree.get_child("where");
    const auto it = section.find(tag);
    if (it == section.not_found()) return out;
    // A JSON array becomes children with empty keys, so only their values are collected.
    for (const auto& [k, v] : it->second) out.push_back(v.get_value<std::string>());
    return out;
  }

  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  tk::HeadlessView view{tk::Size{200, 50}};
};

TEST_F(PaintStats, OutsidePerformanceModeThereIsNoExtension) {
  perfMode(false);
  registerPaintStats();
  EXPECT_FALSE(ServiceExtensions::current().has(kPaintStatsExtension));
  // The call itself returns normally; the error sits in the future and is thrown by get(). That is
  // why the call stands outside the EXPECT_THROW.
  tk::Future<std::string> answer = ServiceExtensions::current().call(kPaintStatsExtension);
  EXPECT_THROW(answer.get(), tk::StateError);
}

TEST_F(PaintStats, CountsFeaturesShapesAndLayersWithTheirPaths) {
  perfMode(true);
  registerPaintStats();
  registerPaintStats();  // once
  EXPECT_THAT(ServiceExtensions::current().names(), ::testing::ElementsAre(kPaintStatsExtension));

  const StubShape image("ImageShape", StatsShape::ImageFacts{.kind = "raster", .colorFilter = true, .alpha = 128});
  // The image is reachable only through the region, so its single count below shows that nested
  // shapes are visited too.
  const StubShape region("RegionShape", std::nullopt, {image});
  auto scene = std::make_shared<SceneStub>(0x00000000, std::vector<StubShape>{region, StubShape("OvalShape")});
  auto opaqueScene = std::make_shared<SceneStub>(0xffffffff, std::vector<StubShape>{StubShape("EraseShape")});

  tk::BoxDecoration shadow;
  shadow.boxShadow = {tk::BoxShadow{.color = 0x00000000, .blurRadius = 4}};
  // Nine custom painters around a translucent box: its path keeps eight.
  tk::WidgetPtr deep = make<tk::Opacity>(0.5, box());
  // Each turn wraps the result of the one before, so the translucent box ends up with nine
  // painters above it, one more than a path keeps.
  for (int i = 0; i < 9; ++i) deep = make<tk::CustomPaint>(std::make_shared<PlainPainter>(), deep);

  show(make<tk::Row>(std::vector<tk::WidgetPtr>{
      make<tk::Opacity>(0.5, box()),
      make<tk::Opacity>(1.0, make<tk::Opacity>(0.25, box())),
      make<tk::Opacity>(0.0, box()),
      make<tk::DecoratedBox>(shadow, box()),
      make<tk::CustomPaint>(scene, make<tk::Opacity>(0.5, box())),
      make<tk::CustomPaint>(opaqueScene, box()),
      make<tk::Offstage>(make<tk::Opacity>(0.5, box())),
      make<tk::RepaintBoundary>(make<tk::ClipRRect>(tk::BorderRadius::circular(4), deep)),
  }));

  const ptree stats = call();
  // The four are the 0.5 box in the row, the 0.25 inside the 1.0, the one under the scene and the
  // one under the nine painters. Adding the 1.0 and the 0.0 gives the six RenderOpacity objects
  // expected below.
  EXPECT_EQ(count(stats, "render", "opacity<1"), 4);  // not at 1.0 or 0.0, not offstage
  EXPECT_EQ(count(stats, "render", "boxShadow(transparent)"), 1);
  EXPECT_EQ(count(stats, "render", "painter:SceneStub"), 2);
  EXPECT_EQ(count(stats, "render", "painter:PlainPainter"), 9);
  EXPECT_EQ(count(stats, "render", "scene:ownLayer"), 1);  // the opaque scene paints in place
  EXPECT_EQ(count(stats, "render", "shape:RegionShape"), 1);
  EXPECT_EQ(count(stats, "render", "shape:ImageShape"), 1);
  EXPECT_EQ(count(stats, "render", "img:raster colorFilter alpha"), 1);
  EXPECT_EQ(count(stats, "render", "shape:EraseShape"), 1);
  EXPECT_EQ(count(stats, "types", "RenderOpacity"), 6);  // the offstage one is not walked
  EXPECT_GE(count(stats, "layers", "OffsetLayer"), 2);

  const auto examples = where(stats, "opacity<1");
  ASSERT_EQ(examples.size(), 3u);  // three kept by default
  // The first match sits directly in the row and has an empty path, so the row is not named. The
  // third is the one under the scene and names that painter's render object.
  EXPECT_EQ(examples[0], "");
  EXPECT_EQ(examples[2], "RenderCustomPaint");
  // Four boxes match and three are kept by default, so the deepest one, last in tree order, is
  // listed only when more samples are asked for.
  const auto deepest = where(call({{"samples", "9"}}), "opacity<1").back();
  std::string eight = "RenderCustomPaint";
  for (int i = 1; i < 8; ++i) eight += " < RenderCustomPaint";
  EXPECT_EQ(deepest, eight);

  EXPECT_EQ(where(call({{"samples", "1"}}), "opacity<1").size(), 1u);
  // A sample count that is not a number falls back to the default of three and does not fail the
  // call.
  EXPECT_EQ(where(call({{"samples", "many"}}), "opacity<1").size(), 3u);
}

}  // namespace
}  // namespace kestrel
