// A sliding box follows its animation on paint alone: every frame of the
// slide paints it further right, and no element is built again; a quiet
// container blends its decoration over its underlay.
#include <gtest/gtest.h>

#include <algorithm>

#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/quiet_animations.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

// Each test shows a widget in a small harness, swaps in a new configuration with setContent, then
// pumps the binding with hand-picked microsecond timestamps, so animation progress is exact and no
// real clock is involved. Results are read back as surface pixels, render object geometry,
// hit-test paths, and the harness's build and the pipeline's repaint counters. A swap is followed
// by two pumps at the same time: the first applies the update, the second gives the animation its
// first tick at zero progress. Counters are sampled after the update, so that its own build is not
// charged to the animation.
constexpr tk::Color kPill = 0xffff0000;

tk::WidgetPtr slidingAt(double left, tk::Curve curve = tk::curves::easeInOut) {
  tk::BoxDecoration pill;
  pill.color = kPill;
  return tk::make<SlidingBox>(left, 20.0, pill, std::move(curve), 200'000);
}

// The first column of row 5 that shows the pill, or -1.
int pillLeft(tk::testing::Harness& harness) {
  const tk::Surface& surface = harness.view().surface();
  surface.flush();
  // Only an exact colour match counts, so a column where the pill's edge is blended with the
  // background is passed over.
  for (int x = 0; x < surface.width(); ++x)
    if (surface.pixel(x, 5) == kPill) return x;
  return -1;
}

TEST(QuietAnimationsTest, SlidingBoxRepaintsWithoutRebuilding) {
  tk::testing::Harness harness({120, 10});
  auto& binding = tk::WidgetsBinding::instance();
  harness.show(slidingAt(0));
  EXPECT_EQ(pillLeft(harness), 0);
  harness.view().setContent(slidingAt(60, tk::curves::linear));
  binding.pump(1'000'000);  // the update starts the slide; its first tick comes next frame
  // Sampled after the update's own build, so any later increase can only come from the slide.
  const auto builds = harness.builds();
  // The timestamp is unchanged, so this first tick has zero elapsed time and the pill still stands
  // at 0.
  binding.pump(1'000'000);
  int last = pillLeft(harness);
  EXPECT_EQ(last, 0);
  // The linear slide covers 60 px in 200 ms, so a 16 ms step moves it 4.8 px. That is more than
  // one column, which is why each sample can be required to be strictly greater than the last.
  for (tk::Micros t = 1'016'000; t < 1'200'000; t += 16'000) {
    binding.pump(t);
    const int now = pillLeft(harness);
    EXPECT_GT(now, last) << t;
    last = now;
  }
  binding.pump(1'200'000);
  EXPECT_EQ(pillLeft(harness), 60);
  EXPECT_EQ(harness.builds(), builds);
  // A finished slide must stop asking for frames, otherwise the binding would never go idle.
  EXPECT_FALSE(binding.hasScheduledFrame());
}

TEST(QuietAnimationsTest, SlidingBoxRetargetsFromWhereItStands) {
  tk::testing::Harness harness({120, 10});
  auto& binding = tk::WidgetsBinding::instance();
  harness.show(slidingAt(0));
  harness.view().setContent(slidingAt(60));
  binding.pump(1'000'000);
  binding.pump(1'000'000);
  binding.pump(1'100'000);  // half-way in time, half-way on the ease
  // The default ease is symmetric, so 100 of 200 ms gives exactly half of the 60 px.
  EXPECT_EQ(pillLeft(harness), 30);
  harness.view().setContent(slidingAt(0));
  // The old slide is still running in this frame and ticks to 110 ms before the new target is
  // applied, hence a position past 30.
  binding.pump(1'110'000);
  const int turned = pillLeft(harness);
  EXPECT_GT(turned, 30);  // the turn starts where the box stands, no jump back
  binding.pump(1'120'000);
  // This is the new slide's first tick. Its clock starts here and not at the update, so 10 ms
  // later the box has not moved yet; the slide then ends 200 ms on, at 1'320'000.
  EXPECT_EQ(pillLeft(harness), turned);
  binding.pump(1'220'000);
  EXPECT_LT(pillLeft(harness), turned);
  binding.pump(1'320'000);
  EXPECT_EQ(pillLeft(harness), 0);
  EXPECT_FALSE(binding.hasScheduledFrame());
}

// The Align lets the container keep its 40 by 10 size inside the larger harness. A border width of
// 0 leaves the border unset instead of adding one of zero width.
tk::WidgetPtr container(tk::Color color, double borderWidth) {
  tk::BoxDecoration decoration;
  decoration.color = color;
  if (borderWidth > 0) decoration.border = tk::Border::all(0xff000000, borderWidth);
  QuietAnimatedContainer::Options options;
  options.decoration = decoration;
  options.width = 40;
  options.height = 10;
  // The empty SizedBox is a marker: childAt looks for this type, and its origin shows how far the
  // container's padding pushes the child in.
  options.child = tk::make<tk::SizedBox>(0.0, 0.0);
  return tk::make<tk::Align>(tk::Alignment::topLeft(),
                             tk::make<tk::RepaintBoundary>(tk::make<QuietAnimatedContainer>(150'000, options)));
}

tk::Offset childAt(tk::testing::Harness& harness) {
  // Stays at -1, -1 when no SizedBox with a render object is found, which no expected offset
  // equals. With several matches the last one visited wins.
  tk::Offset at{-1, -1};
  harness.view().rootElement().visitDescendants([&](tk::Element& e) {
    if (const auto* box = dynamic_cast<const tk::SizedBox*>(&e.widget()); box != nullptr && e.renderObject()) {
      // With a null ancestor the transform runs up to the root, so the offset is in view
      // coordinates.
      at = static_cast<tk::RenderBox*>(e.renderObject())->getTransformTo(nullptr).mapPoint({});
    }
    return true;
  });
  return at;
}

TEST(QuietAnimationsTest, AColourChangeRepaintsEachTickAndBuildsNothing) {
  tk::testing::Harness harness({60, 20});
  auto& binding = tk::WidgetsBinding::instance();
  harness.show(container(0xff0000ff, 0));
  harness.view().setContent(container(0xffff0000, 0));
  binding.pump(1'000'000);
  binding.pump(1'000'000);
  const auto builds = harness.builds();
  const auto repaints = harness.view().pipelineOwner().repaintCount();
  // Starting from 0 means even the first 16 ms tick has to show some red over the pure blue.
  uint32_t last = 0;
  int ticks = 0;
  for (tk::Micros t = 1'016'000; t < 1'150'000; t += 16'000, ++ticks) {
    binding.pump(t);
    const tk::Surface& surface = harness.view().surface();
    surface.flush();
    const uint32_t red = tk::colorRed(surface.pixel(20, 5));
    EXPECT_GT(red, last) << t;  // on its way from blue to red
    last = red;
  }
  EXPECT_EQ(harness.builds(), builds);
  // The loop makes 9 ticks, from 1'016'000 to 1'144'000, and each must have caused at least one
  // repaint.
  EXPECT_GE(harness.view().pipelineOwner().repaintCount() - repaints, ticks);
}

// Unlike a colour, the border width feeds into the child's padding, so this blend has to go
// through builds and layout.
TEST(QuietAnimationsTest, ABorderChangeRebuildsEachTickAndThePaddingFollowsIt) {
  tk::testing::Harness harness({60, 20});
  auto& binding = tk::WidgetsBinding::instance();
  harness.show(container(0xff0000ff, 0));
  EXPECT_EQ(childAt(harness), (tk::Offset{0, 0}));
  harness.view().setContent(container(0xff0000ff, 2));
  binding.pump(1'000'000);
  binding.pump(1'000'000);
  const auto builds = harness.builds();
  binding.pump(1'075'000);  // half-way: a 1 px border
  EXPECT_GT(harness.builds(), builds);
  EXPECT_EQ(childAt(harness), (tk::Offset{1, 1}));
  // Past the end of the 150 ms blend, so the border has its full 2 px.
  binding.pump(1'200'000);
  EXPECT_EQ(childAt(harness), (tk::Offset{2, 2}));
}

// The underlay paints and takes hits as a decorated box around the
// container does, and changes at once while the border blends.
TEST(QuietAnimationsTest, TheUnderlayIsADecoratedBoxAroundTheContainer) {
  tk::testing::Harness harness({60, 20});
  // Shows the same box either with the underlay in the options or with a DecoratedBox wrapped
  // around it, and returns every pixel plus the hit results at four points.
  auto shown = [&](tk::Color fill, bool inside) {
    tk::BoxDecoration underlay;
    underlay.color = fill;
    underlay.borderRadius = tk::BorderRadius::circular(4);
    QuietAnimatedContainer::Options options;
    options.decoration = tk::BoxDecoration{};
    options.decoration->border = tk::Border::all(0xff000000, 1);
    options.decoration->borderRadius = tk::BorderRadius::circular(4);
    options.width = 40;
    options.height = 10;
    options.child = tk::make<tk::SizedBox>(0.0, 0.0);
    if (inside) options.underlay = underlay;
    tk::WidgetPtr box = tk::make<QuietAnimatedContainer>(150'000, options);
    if (!inside) box = tk::make<tk::DecoratedBox>(underlay, box);
    harness.show(tk::make<tk::Align>(tk::Alignment::topLeft(), box));
    const tk::Surface& surface = harness.view().surface();
    surface.flush();
    std::vector<tk::Color> pixels;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 60; ++x) pixels.push_back(surface.pixel(x, y));
    // The point lies outside the 40 by 10 box, so its path length is the baseline; a longer path
    // at another point means the box was hit.
    const std::size_t outside = harness.view().renderView().hitTestAt({55, 15}).path().size();
    std::vector<bool> hits;
    for (const tk::Offset p : {tk::Offset{0, 0}, tk::Offset{20, 5}, tk::Offset{39, 9}, tk::Offset{2, 2}})
      hits.push_back(harness.view().renderView().hitTestAt(p).path().size() > outside);
    return std::make_pair(pixels, hits);
  };
  const auto around = shown(0xff00ff00, false);
  const auto inside = shown(0xff00ff00, true);
  EXPECT_TRUE(around.first == inside.first);
  EXPECT_EQ(around.second, inside.second);
  // The corners are rounded by 4. Point 0,0 is about 5.7 from the corner's centre at 4,4 and
  // misses, while 2,2 is about 2.8 away and hits. Likewise 39,9 is about 4.2 from the centre at
  // 36,6 and misses.
  EXPECT_EQ(inside.second, (std::vector<bool>{false, true, false, true}));
  // Only the underlay's colour differs from the previous show, and the pixel is read without
  // pumping through the 150 ms.
  shown(0xff0000ff, true);
  harness.view().surface().flush();
  EXPECT_EQ(harness.view().surface().pixel(20, 5), 0xff0000ffu);
}

// The container lays out, measures and places its child as a constrained
// box around a padding does.
TEST(QuietAnimationsTest, ItLaysOutAsAConstrainedBoxAroundAPadding) {
  tk::testing::Harness harness({100, 60});
  struct Case {
    const char* what;
    std::optional<double> width;
    std::optional<tk::BoxConstraints> constraints;
    tk::EdgeInsets padding;
  };
  // Four different insets make a swapped side visible in the child's offset.
  const std::vector<Case> cases = {
      {"padding alone", std::nullopt, std::nullopt, {3, 1, 2, 4}},
      {"a fixed width", 40.0, std::nullopt, {3, 1, 2, 4}},
      {"loose constraints", std::nullopt, tk::BoxConstraints{5, 30, 2, 50}, {2, 2, 2, 2}},
  };
  // The top render object below the Align, laid out.
  auto top = [&](tk::WidgetPtr w) {
    harness.show(tk::make<tk::Align>(tk::Alignment::topLeft(), w));
    // The view's child is the Align's render object, and its first child is the box under test.
    return static_cast<tk::RenderBox*>(harness.view().renderView().child()->children().front());
  };
  for (const Case& c : cases) {
    QuietAnimatedContainer::Options options;
    options.decoration = tk::BoxDecoration{};
    options.decoration->color = 0xff0000ff;
    options.padding = c.padding;
    options.width = c.width;
    options.constraints = c.constraints;
    options.child = tk::make<tk::SizedBox>(12.0, 6.0);
    tk::BoxDecoration plain;
    plain.color = 0xff0000ff;
    tk::WidgetPtr reference = tk::make<tk::DecoratedBox>(plain, tk::make<tk::Padding>(c.padding, options.child));
    // This container is never shown; it is only asked for the limits that its width and
    // constraints combine to. Without any, the reference stays a plain decorated padding.
    if (const auto limits = QuietAnimatedContainer(0, options).effectiveConstraints())
      reference = tk::make<tk::ConstrainedBox>(*limits, reference);
    struct Measures {
      tk::Size size, dry;
      double minW, maxW, minH, maxH;
      tk::Offset child;
      bool operator==(const Measures&) const = default;
    };
    // The child offset comes from the harness and not from the box passed in, so the box must
    // belong to the tree now shown.
    auto measure = [&](tk::RenderBox* box) {
      return Measures{box->size(),
                      box->getDryLayout(tk::BoxConstraints::loose({70, 40})),
                      box->getMinIntrinsicWidth(20),
                      box->getMaxIntrinsicWidth(tk::kInfinity),
                      box->getMinIntrinsicHeight(15),
                      box->getMaxIntrinsicHeight(tk::kInfinity),
                      childAt(harness)};
    };
    // The measures are held by value, because the next call to top replaces the tree this box
    // belongs to.
    const Measures expected = measure(top(reference));
    const Measures got = measure(top(tk::make<QuietAnimatedContainer>(150'000, options)));
    EXPECT_TRUE(got == expected) << c.what << ": " << got.size.width << "x" << got.size.height << " against "
                                 << expected.size.width << "x" << expected.size.height;
  }
}

TEST(QuietAnimationsTest, WithoutAChildItFillsABoundedParentAndIsEmptyInAnUnboundedOne) {
  tk::testing::Harness harness({60, 20});
  QuietAnimatedContainer::Options options;
  options.color = 0xff00ff00;
  harness.show(tk::make<QuietAnimatedContainer>(150'000, options));
  const tk::Surface& surface = harness.view().surface();
  surface.flush();
  EXPECT_EQ(surface.pixel(59, 19), 0xff00ff00u);
  // A Row gives its non-flexible children unbounded width, so there is nothing to fill and the far
  // corner stays unpainted.
  harness.show(tk::make<tk::Row>(std::vector<tk::WidgetPtr>{tk::make<QuietAnimatedContainer>(150'000, options)}));
  surface.flush();
  EXPECT_NE(surface.pixel(59, 19), 0xff00ff00u);
}

tk::WidgetPtr label(const std::u16string& text, tk::Color color) {
  tk::TextStyle style;
  style.fontSize = 14;
  style.color = color;
  return tk::make<tk::Align>(
      tk::Alignment::topLeft(),
      tk::make<tk::SizedBox>(60.0, 20.0, tk::make<AnimatedStyledText>(text, style, tk::curves::linear, 200'000)));
}

// The darkest red channel among the label's inked pixels.
uint32_t inkRed(tk::testing::Harness& harness) {
  const tk::Surface& surface = harness.view().surface();
  surface.flush();
  // The highest red value wins. The result is 0 both for black text and when no opaque pixel is
  // found.
  uint32_t red = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (tk::colorAlpha(surface.pixel(x, y)) == 255 && surface.pixel(x, y) != 0xffffffffu)
        red = std::max(red, tk::colorRed(surface.pixel(x, y)));
  return red;
}

TEST(QuietAnimationsTest, AnAnimatedStyleKeepsItsLabelAndANewTextReplacesIt) {
  tk::testing::Harness harness({60, 20});
  // On a transparent background, blended glyph edges are not fully opaque, so inkRed sees only
  // pixels that the text covers completely.
  harness.view().setBackground(tk::colors::transparent);
  auto& binding = tk::WidgetsBinding::instance();
  harness.show(label(u"Tab", 0xff000000));
  const tk::RenderObject* text = nullptr;
  const auto find = [&] {
    const tk::RenderObject* found = nullptr;
    harness.view().rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const ColorCachedText*>(&e.widget()) != nullptr) found = e.renderObject();
      // Returning false ends the search once a match with a render object is found.
      return found == nullptr;
    });
    return found;
  };
  text = find();
  harness.view().setContent(label(u"Tab", 0xffff0000));
  binding.pump(1'000'000);
  binding.pump(1'000'000);
  const auto builds = harness.builds();
  binding.pump(1'100'000);  // half-way from black to red
  const uint32_t half = inkRed(harness);
  // Linear half-way from 0 to 255 is about 127; the band from 90 to 170 leaves room for rounding
  // and text rendering.
  EXPECT_GT(half, 90u);
  EXPECT_LT(half, 170u);
  binding.pump(1'200'000);
  EXPECT_GT(inkRed(harness), 240u);
  EXPECT_EQ(harness.builds(), builds);
  // The same render object as before the change, so the colour was animated in place and not by
  // replacing the label.
  EXPECT_EQ(find(), text);
  harness.view().setContent(label(u"Tabs", 0xffff0000));
  binding.pump(1'300'000);
  EXPECT_GT(harness.builds(), builds);
}

}  // namespace
}  // namespace kestrel
