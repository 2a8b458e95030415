/*
 * Checks the triangle geometry built for rectangles, gradients, lines, segments and convex
 * polygons, first as buffers against written-out values and then as painted pixels. The mesh tests
 * keep one order: a count sizes a TriangleList over reusable TriangleBuffers, add calls write into
 * it, and build() yields the vertices to compare or draw. Other tests cover the choices made
 * before that: which shapes land on whole device pixels, which outlines pass as convex, and where
 * collectRun ends a run. The painted tests draw the same shapes with plain canvas calls and
 * compare pixels or summed alpha. The last test pins the row layout and size of the line atlas.
 */
#include "kestrel/src/batch/batch_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kestrel/src/batch/sdf_line_atlas.h"
#include "tests/toolkit/painting/pixels.h"
#include "toolkit/painting/canvas.h"

namespace kestrel::batch {
namespace {

// Opaque, so faded versions differ in the top byte alone: 0x7f336699 is the same colour at about
// half alpha, 0x00336699 the same at none.
constexpr tk::Color C = 0xff336699;

// Expected buffers of one mesh. Positions are x, y pairs, so eight floats stand for four vertices,
// and three indices in a row name one triangle.
struct Golden {
  std::vector<float> positions;
  std::vector<tk::Color> colors;  // empty: every vertex C
  std::vector<uint16_t> indices;
};

// The size check comes first because the loop indexes both arrays. A failed ASSERT leaves only
// this helper; the calling test goes on with its next case. Positions get a small tolerance, while
// colours and indices must match exactly, so a changed vertex order fails too.
void expectGolden(const tk::Vertices& got, const Golden& want) {
  ASSERT_EQ(got.positions().size(), want.positions.size());
  for (size_t i = 0; i < want.positions.size(); ++i) EXPECT_NEAR(got.positions()[i], want.positions[i], 1e-5) << i;
  // An empty colour list expands to one C per vertex: 16 position floats give 8 colours.
  const std::vector<tk::Color> colors =
      want.colors.empty() ? std::vector<tk::Color>(want.positions.size() / 2, C) : want.colors;
  EXPECT_EQ(got.colors(), colors);
  EXPECT_EQ(got.indices(), want.indices);
}

TEST(BatchGeometry, WritesGoldenBuffersForEachShapeKind) {
  // One set of buffers serves all cases, so each golden also shows that a new list starts empty,
  // whatever the case before it wrote.
  TriangleBuffers buffers;
  const PaintContext aa{true, 1}, aliased{false, 1};
  const DeviceGrid grid{1, 0, 0};
  struct Case {
    const char* name;
    // Kept apart from the drawing because a list takes its counts in the constructor, before
    // anything is added.
    std::function<MeshCounts()> counts;
    std::function<void(TriangleList&)> add;
    Golden want;
    PaintContext context;
  };
  const RectParams fill{{2, 3, 6, 8}, C, 0, joinMiter, true};
  // The corners are reversed and normalise to 0..10. Half the width of 2 goes to each side, so the
  // outer rectangle runs from -1 to 11 and the inner from 1 to 9; the golden lists the four outer
  // corners, then the four inner.
  const RectParams ring{{10, 10, 0, 0}, C, 2, joinMiter, false};
  const RectParams hairRect{{0, 0, 1, 1}, C, 0, joinMiter, false};
  const tk::Color half = 0x7f336699;
  // The box starts at x 8 and ends at x 0. The first colour stays with x 8, so in left-to-right
  // vertex order the golden begins with the second colour.
  const GradientParams gradient{{8, 0, 0, 4}, 0xffff0000, 0xff0000ff, false};
  const LineParams thick{0, 5, 10, 5, C, 2, capFlat};
  // Four points, the last equal to the first. The golden has three inner and three outer vertices,
  // so the repeated point must not become a corner of its own.
  const std::vector<double> triangle = {0, 0, 10, 0, 0, 10, 0, 0};
  const Case cases[] = {
      {"filled rectangle",
       [&] { return rectCounts(fill); },
       [&](TriangleList& l) { addRect(l, fill); },
       {{2, 3, 6, 3, 6, 8, 2, 8}, {}, {0, 1, 2, 0, 2, 3}},
       aa},
      {"stroked rectangle, width 2, corners given backwards",
       [&] { return rectCounts(ring); },
       [&](TriangleList& l) { addRect(l, ring); },
       {{-1, -1, 11, -1, 11, 11, -1, 11, 1, 1, 9, 1, 9, 9, 1, 9}, {}, {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5,
                                                                       2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7}},
       aa},
      {"hairline rectangle one unit wide: corner squares twice, no edges", [&] { return rectCounts(hairRect); },
       [&](TriangleList& l) { addRect(l, hairRect); },
       [&] {
         Golden g;
         // The rectangle's corners, each moved by half a pixel: (0, 0) becomes (0.5, 0.5) and its
         // unit square covers 0 to 1. With sides one unit long, neighbouring squares touch and
         // leave no length for an edge.
         const float cs[4][2] = {{0.5f, 0.5f}, {1.5f, 0.5f}, {0.5f, 1.5f}, {1.5f, 1.5f}};
         // Both passes write the same squares, at alpha 0x7f each time. That makes 8 squares, 32
         // vertices and 48 indices.
         for (int pass = 0; pass < 2; ++pass) {
           for (const auto& c : cs) {
             // Read before the positions below go in, so it is the index of the square's first
             // vertex: 0 for the first square, 4 for the second.
             const uint16_t v = static_cast<uint16_t>(g.positions.size() / 2);
             g.positions.insert(g.positions.end(), {c[0] - 0.5f, c[1] - 0.5f, c[0] + 0.5f, c[1] - 0.5f, c[0] + 0.5f,
                                                    c[1] + 0.5f, c[0] - 0.5f, c[1] + 0.5f});
             g.colors.insert(g.colors.end(), 4, half);
             g.indices.insert(g.indices.end(),
                              {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)});
           }
         }
         return g;
       }(),
       aa},
      {"horizontal gradient with a negative width swaps its colours",
       [] { return gradientCounts(); },
       [&](TriangleList& l) { addGradient(l, gradient); },
       {{0, 0, 8, 0, 8, 4, 0, 4}, {0xff0000ff, 0xffff0000, 0xffff0000, 0xff0000ff}, {0, 1, 2, 0, 2, 3}},
       aa},
      {"thick line on the grid is a quad",
       [] { return lineCounts(false); },
       [&](TriangleList& l) { addLine(l, thick, grid); },
       {{0, 4, 10, 4, 10, 6, 0, 6}, {}, {0, 1, 2, 0, 2, 3}},
       aa},
      {"anti-aliased one-pixel segment takes the hairline form",
       [] { return lineCounts(false); },
       [&](TriangleList& l) { l.addSegment(capFlat, C, 0, 0, 10, 0, 1); },
       {{1, 0.5f, 10, 0.5f, 0, -0.5f, 11, -0.5f, 11, 1.5f, 0, 1.5f},
        {C, C, 0x00336699, 0x00336699, 0x00336699, 0x00336699},
        {0, 2, 3, 0, 3, 1, 1, 3, 4, 1, 4, 5, 1, 5, 0, 0, 5, 2}},
       aa},
      {"aliased segment: inner and outer rectangles coincide",
       [] { return lineCounts(false); },
       [&](TriangleList& l) { l.addSegment(capFlat, C, 0, 0, 10, 0, 1); },
       {{0.5f, 0, 10.5f, 0, 10.5f, 1, 0.5f, 1, 0.5f, 0, 10.5f, 0, 10.5f, 1, 0.5f, 1},
        {C, C, C, C, 0x00336699, 0x00336699, 0x00336699, 0x00336699},
        {0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0}},
       aliased},
      {"convex fill of a triangle listed with its first point again",
       [] {
         // Three inner and three outer points make 6 vertices. One triangle fills the inside and
         // two more join each of the three edges to the fringe: 7 triangles, 21 indices.
         return MeshCounts{6, 21};
       },
       [&](TriangleList& l) {
         // The optional is dereferenced unchecked, so the outline has to be one that convexFillOf
         // accepts. Without anti-aliasing the inner and outer points coincide and the fringe has
         // no area.
         convexFillOf({triangle, C, true}, 1, aliased)->addTo(l);
       },
       {{0, 0, 10, 0, 0, 10, 0, 0, 10, 0, 0, 10},
        {C, C, C, 0x00336699, 0x00336699, 0x00336699},
        {0, 1, 2, 0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 3, 2, 3, 0}},
       aliased},
      {"a built mesh is offset to the list's end",
       [] {
         return MeshCounts{7, 9};
       },
       [&](TriangleList& l) {
         // Takes vertices 0 to 3, so the mesh added next starts at vertex 4 and its indices 2, 1,
         // 0 have to come out as 6, 5, 4.
         l.addQuad(C, 0, 0, 1, 1);
         const float pos[] = {5, 5, 6, 5, 6, 6};
         const tk::Color col[] = {C, C, C};
         const uint16_t idx[] = {2, 1, 0};
         l.addMesh(pos, col, idx);
       },
       {{0, 0, 1, 0, 1, 1, 0, 1, 5, 5, 6, 5, 6, 6}, {}, {0, 1, 2, 0, 2, 3, 6, 5, 4}},
       aa},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleList list(buffers, c.counts(), 1, c.context);
    c.add(list);
    EXPECT_FALSE(list.textured());
    expectGolden(list.build(), c.want);
  }
}

TEST(BatchGeometry, AtlasLinesCarryTextureCoordinates) {
  SdfLineAtlas atlas;
  atlas.build();
  TriangleBuffers buffers;
  const DeviceGrid grid{1, 0, 0};
  struct Case {
    double width;
    // Of the line alone. They come in stations of three, and two neighbouring stations are joined
    // by 12 indices: 12 vertices are four stations with three gaps, so 36 indices.
    int vertices;
  };
  // One device pixel: the hairline rows; 2: a centre station; 3: two inner ones.
  for (const Case& c : {Case{1, 6}, Case{2, 9}, Case{3, 12}, Case{0.5, 6}}) {
    SCOPED_TRACE(c.width);
    // Room for the quad and the largest line case. The narrower lines fill less, so the counts
    // checked below must be those written, not those reserved.
    TriangleList list(buffers, {4 + 12, 6 + 36}, 1, {true, 1}, &atlas);
    list.addQuad(C, 0, 0, 1, 1);
    addLine(list, {0, 10, 20, 13, C, c.width, capFlat}, grid);
    ASSERT_TRUE(list.textured());
    const tk::Vertices v = list.build();
    ASSERT_EQ(v.vertexCount(), 4 + c.vertices);
    EXPECT_EQ(v.indexCount(), 6 + 12 * (c.vertices / 3 - 1));
    // The quad samples the fully covered first texel.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.texCoords()[2 * i], 0.5f);
    // The quad's four vertices use floats 0 to 7, so index 8 is the first coordinate of the line's
    // first vertex.
    EXPECT_FLOAT_EQ(v.texCoords()[8], 25.3f);
    // Half a pixel wide: drawn one pixel wide at about half the alpha.
    if (c.width == 0.5) {
      EXPECT_NEAR(tk::colorAlpha(v.colors()[4]), 128, 2);
    }
  }
  // The same kind of line without an atlas falls back to untextured geometry, which
  // lineCounts(false) has to hold.
  TriangleList plain(buffers, lineCounts(false), 1, {true, 1});
  addLine(plain, {0, 10, 20, 13, C, 1, capFlat}, grid);
  EXPECT_FALSE(plain.textured());
}

TEST(BatchGeometry, SegmentMeshesAreChunkedUnderTheIndexLimit) {
  TriangleBuffers buffers;
  struct Case {
    double width;
    int segments;
    std::vector<int> perMesh;
  };
  // Indices are 16 bits wide. At eight vertices a segment, 8191 segments make 65528 vertices and
  // one more would reach 65536; at six, 10922 make 65532. The last case fills one mesh exactly and
  // must not open a second.
  const Case cases[] = {{2, 8192, {8191, 1}}, {1, 10923, {10922, 1}}, {2, 8191, {8191}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segments);
    std::vector<float> points;
    // Four floats a segment. Each has a real length, from y 0 to y 3, because a zero-length one
    // would write nothing and upset the counts.
    for (int i = 0; i < c.segments; ++i) points.insert(points.end(), {float(i % 100), 0, float(i % 100) + 0.5f, 3});
    points.push_back(7);  // a trailing incomplete group draws nothing
    const std::vector<tk::Vertices> meshes = segmentMeshes(buffers, {points, c.width, capFlat, C}, 1, {true, 1});
    ASSERT_EQ(meshes.size(), c.perMesh.size());
    const int per = TriangleList::segmentCounts(c.width, 1, true).vertices;
    for (size_t i = 0; i < meshes.size(); ++i) EXPECT_EQ(meshes[i].vertexCount(), c.perMesh[i] * per);
  }
  // Zero-length segments write nothing, square caps too.
  const std::vector<float> dot = {3, 3, 3, 3};
  EXPECT_EQ(segmentMeshes(buffers, {dot, 2, capSquare, C}, 1, {true, 1})[0].vertexCount(), 0);

  // Keeps its mesh between calls and rebuilds it when an argument changes. The second call repeats
  // the first and reuses it; each of the next three changes one thing, the third argument, the
  // colour, then anti-aliasing, so the count goes from 1 to 4.
  HeldTriangles held;
  const std::vector<float> dash = {0, 0, 10, 0, 20, 0, 30, 0};
  const SegmentsParams s{dash, 2, capSquare, C};
  held.of(buffers, s, 1, {true, 1});
  held.of(buffers, s, 1, {true, 1});
  EXPECT_EQ(held.builds(), 1);
  held.of(buffers, s, 0.5, {true, 1});
  held.of(buffers, {dash, 2, capSquare, 0xff000000}, 0.5, {true, 1});
  held.of(buffers, {dash, 2, capSquare, 0xff000000}, 0.5, {false, 1});
  EXPECT_EQ(held.builds(), 4);
}

TEST(BatchGeometry, JoinsOnlyWhatLandsOnWholeDevicePixels) {
  const DeviceGrid one{1, 0, 0}, zoom{1.5, 0, 0}, two{2, 0, 0};
  const PaintContext aa{true, 1}, aliased{false, 1};
  // At 1.5 the left edge 1 lands on 1.5, between pixels. Moved to 2 it lands on 3, and the other
  // edges on 0 and 6.
  EXPECT_FALSE(rectJoinsRun({{1, 0, 4, 4}, C, 0, joinMiter, true}, zoom, aa));
  EXPECT_TRUE(rectJoinsRun({{2, 0, 4, 4}, C, 0, joinMiter, true}, zoom, aa));
  EXPECT_TRUE(rectJoinsRun({{1, 1, 9, 9}, C, 1, joinMiter, false}, one, aa));
  EXPECT_FALSE(rectJoinsRun({{1, 1, 9, 9}, C, 1, joinRound, false}, one, aa));
  // A hairline joins only when anti-aliased and at scale one; the two checks after it change one
  // of these each.
  EXPECT_TRUE(rectJoinsRun({{1, 1, 9, 9}, C, 0, joinMiter, false}, one, aa));
  EXPECT_FALSE(rectJoinsRun({{1, 1, 9, 9}, C, 0, joinMiter, false}, one, aliased));
  EXPECT_FALSE(rectJoinsRun({{1, 1, 9, 9}, C, 0, joinMiter, false}, two, aa));
  EXPECT_FALSE(rectJoinsRun({{1, 1, 9, 9}, C, 0, joinMiter, true}, DeviceGrid{}, aa));

  // An odd width shifts the line by half a unit, so flat ends fall on 10.5 and 20.5. Square caps
  // add half a unit at both ends and reach 10 and 21. At scale two the flat ends become 21 and 41,
  // whole again.
  EXPECT_FALSE(lineGridQuad({10, 10, 20, 10, C, 1, capFlat}, one));
  EXPECT_EQ(lineGridQuad({10, 10, 20, 10, C, 1, capSquare}, one), (Box{10, 10, 21, 11}));
  EXPECT_EQ(lineGridQuad({10, 10, 20, 10, C, 1, capFlat}, two), (Box{10.5, 10, 20.5, 11}));
  EXPECT_FALSE(lineGridQuad({10, 10, 20, 11, C, 2, capFlat}, one));

  // The matrix scale 2 times the ratio 1.5. Rotation and unequal scales yield 0, a grid that
  // nothing joins.
  EXPECT_EQ(DeviceGrid::read(tk::Matrix::translation(3, 4).scaled(2, 2), 1.5).scale, 3);
  EXPECT_EQ(DeviceGrid::read(tk::Matrix::rotation(0.1), 1).scale, 0);
  EXPECT_EQ(DeviceGrid::read(tk::Matrix::scaling(2, 3), 1).scale, 0);
}

TEST(BatchGeometry, ConvexFillsRefuseConcaveCrossedAndSharpOutlines) {
  const PaintContext aa{true, 1};
  const std::vector<double> concave = {0, 0, 10, 0, 5, 3, 10, 10, 0, 10};
  // All five corners turn the same way although the edges cross, so checking the turns alone would
  // take this outline for convex.
  const std::vector<double> star = {5, 0, 8, 10, 0, 4, 10, 4, 2, 10};
  const std::vector<double> sharp = {0, 0, 20, 1, 0, 2};
  const std::vector<double> collinear = {0, 0, 5, 0, 10, 0};
  const std::vector<double> square = {0, 0, 10, 0, 10, 10, 0, 10};
  EXPECT_FALSE(convexFillOf({concave, C, true}, 1, aa));
  EXPECT_FALSE(convexFillOf({star, C, true}, 1, aa));
  EXPECT_FALSE(convexFillOf({sharp, C, true}, 1, aa));
  // The last argument lets the sharp tip through; without it the same outline is refused.
  EXPECT_TRUE(convexFillOf({sharp, C, true}, 1, aa, true));
  EXPECT_FALSE(convexFillOf({collinear, C, true}, 1, aa));
  EXPECT_FALSE(convexFillOf({square, C, false}, 1, aa));
  const std::optional<ConvexFill> fill = convexFillOf({square, C, true}, 1, aa);
  ASSERT_TRUE(fill);
  // The fringe straddles the true edge by half a device pixel each way.
  EXPECT_EQ(fill->inner, (std::vector<float>{0.5f, 0.5f, 9.5f, 0.5f, 9.5f, 9.5f, 0.5f, 9.5f}));
  EXPECT_EQ(fill->outer, (std::vector<float>{-0.5f, -0.5f, 10.5f, -0.5f, 10.5f, 10.5f, -0.5f, 10.5f}));
}

TEST(BatchGeometry, RunsSplitAtTheVertexAndDeferralLimits) {
  // 16384 one-pixel fills: 16383 make 65532 vertices, the last starts a run.
  std::vector<RunEntry> rects(16384,
                              RunEntry{true, MeshCounts{4, 6}, true, std::nullopt, std::nullopt, Box{0, 0, 1, 1}});
  ShapeRun run = collectRun(rects, 0);
  EXPECT_EQ(run.pieces.size(), 16383u);
  EXPECT_EQ(run.consumed, 16383);
  // Starting again at the consumed count picks up exactly where the first run ended.
  run = collectRun(rects, 16383);
  EXPECT_EQ(run.pieces.size(), 1u);

  // One piece larger than a mesh never joins; it is painted on its own.
  const std::vector<RunEntry> huge = {{true, MeshCounts{80000, 300000}, false, {}, {}, {}}, rects[0]};
  // The small fill behind it is not collected either: an entry that cannot join ends the run at
  // once.
  EXPECT_TRUE(collectRun(huge, 0).pieces.empty());

  // Texts between rectangles are deferred behind the mesh; 32 at most.
  const auto text = [](double x) { return RunEntry{true, std::nullopt, false, {}, {}, Box{x, 100, x + 5, 110}}; };
  const auto rect = [](double x) { return RunEntry{true, MeshCounts{4, 6}, true, {}, {}, Box{x, 0, x + 1, 1}}; };
  std::vector<RunEntry> mixed = {rect(0)};
  for (int i = 0; i < 40; ++i) mixed.insert(mixed.end(), {text(10 * i), rect(i + 1)});
  run = collectRun(mixed, 0);
  EXPECT_EQ(run.deferred.size(), 32u);
  EXPECT_EQ(run.pieces.size(), 33u);
  // 33 rectangles with 32 texts between them; the 33rd text would be one deferral too many.
  EXPECT_EQ(run.consumed, 65);

  // A rectangle that overlaps a deferred text ends the run before it.
  const std::vector<RunEntry> overlap = {
      rect(0), text(0), rect(1), {true, MeshCounts{4, 6}, true, {}, {}, Box{2, 100, 3, 101}}};
  run = collectRun(overlap, 0);
  EXPECT_EQ(run.pieces, (std::vector<int>{0, 2}));
  EXPECT_EQ(run.deferred, (std::vector<int>{1}));
  // Deferred entries are painted after the mesh. Were the last rectangle joined, the text it
  // should cover would end up on top of it.
  EXPECT_EQ(run.consumed, 3);

  // A non-leaf stops the run; deferrals after the last piece are not part of it.
  const std::vector<RunEntry> tail = {rect(0), rect(1), text(0), {false, {}, false, {}, {}, {}}};
  run = collectRun(tail, 0);
  EXPECT_TRUE(run.deferred.empty());
  EXPECT_EQ(run.consumed, 2);
}

// A grid scene as the batch paints it and as Cairo paints it shape by shape.
TEST(BatchGeometry, GridSceneMatchesShapeByShapePainting) {
  TriangleBuffers buffers;
  const DeviceGrid grid{1, 0, 0};
  const PaintContext context{true, 1};
  std::vector<RectParams> rects;
  std::vector<LineParams> lines;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const double l = 4 + 10 * x, t = 4 + 10 * y;
      rects.push_back({{l, t, l + 7, t + 7}, tk::colorFromARGB(255, 40 * x, 40 * y, 200), 0, joinMiter, true});
      // Translucent and laid over the fill, so a wrong order or a pixel covered twice would show.
      rects.push_back({{l + 1, t + 1, l + 5, t + 5}, 0x80ffffff, 1, joinMiter, false});
    }
    lines.push_back({2, 2.0 + 10 * y, 64, 2.0 + 10 * y, 0xff202020, 2, capFlat});
  }
  // Anti-aliased segments (not grid quads): their ends fall on half pixels.
  lines.push_back({3, 66, 60, 66, 0xff802020, 1, capFlat});
  lines.push_back({66, 3, 66, 60, 0xc0208020, 0, capFlat});
  lines.push_back({3, 68, 9, 68, 0xff2020ff, 1, capSquare});
  const tk::Surface batched = tk::Surface::make(70, 70), plain = tk::Surface::make(70, 70);
  batched.clear(tk::colors::white);
  plain.clear(tk::colors::white);
  // Summed over all shapes first, since the list is sized once. Lines are counted with
  // lineCounts(false) even where they turn out to be quads.
  MeshCounts counts;
  for (const RectParams& r : rects) {
    ASSERT_TRUE(rectJoinsRun(r, grid, context));
    counts.vertices += rectCounts(r).vertices, counts.indices += rectCounts(r).indices;
  }
  for (const LineParams& l : lines) {
    // Fixes which path each line takes, so the scene is sure to hold both grid quads and
    // anti-aliased segments.
    ASSERT_EQ(lineGridQuad(l, grid).has_value(), l.width == 2 || l.cap == capSquare);
    counts.vertices += lineCounts(false).vertices, counts.indices += lineCounts(false).indices;
  }
  TriangleList list(buffers, counts, 1, context);
  for (const RectParams& r : rects) addRect(list, r);
  for (const LineParams& l : lines) addLine(list, l, grid);
  tk::Canvas(batched).drawVertices(list.build(), tk::BlendMode::dst, tk::Paint{});
  {
    tk::Canvas canvas(plain);
    for (const RectParams& r : rects) {
      const Box d = drawnRect(r);
      canvas.drawRect(tk::Rect::fromLTRB(d.left, d.top, d.right, d.bottom),
                      r.fill ? tk::Paint::fill(r.color) : tk::Paint::stroke(r.color, r.width));
    }
    for (const LineParams& l : lines) {
      // addLine applies this shift itself; the plain drawing has to add it to both ends by hand.
      const double s = strokeShift(true, l.width);
      tk::Paint stroke = tk::Paint::stroke(l.color, l.width);
      stroke.strokeCap = l.cap == capSquare ? tk::StrokeCap::square : tk::StrokeCap::butt;
      canvas.drawLine({l.x1 + s, l.y1 + s}, {l.x2 + s, l.y2 + s}, stroke);
    }
  }
  EXPECT_TRUE(tk::testing::pixelsNear(batched, plain, 1));
}

// Anti-aliased segments carry the ink of the ideal stroke.
TEST(BatchGeometry, SegmentInkMatchesTheIdealStroke) {
  TriangleBuffers buffers;
  for (const double width : {0.0, 1.0, 2.5, 4.0}) {
    SCOPED_TRACE(width);
    const tk::Surface mesh = tk::Surface::make(64, 64), ideal = tk::Surface::make(64, 64);
    TriangleList list(buffers, TriangleList::segmentCounts(width, 1, true), 1, {true, 1});
    list.addSegment(capFlat, tk::colors::black, 7.3, 9.1, 51.7, 40.2, width);
    tk::Canvas(mesh).drawVertices(list.build(), tk::BlendMode::dst, tk::Paint{});
    const double s = strokeShift(true, width);
    tk::Canvas(ideal).drawLine({7.3 + s, 9.1 + s}, {51.7 + s, 40.2 + s}, tk::Paint::stroke(tk::colors::black, width));
    // Summed alpha over surfaces that start transparent measures the amount of ink wherever it
    // falls, so the two edges may be shaded differently as long as the totals agree.
    double a = 0, b = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) a += tk::testing::alphaAt(mesh, x, y), b += tk::testing::alphaAt(ideal, x, y);
    }
    EXPECT_NEAR(a / b, 1, 0.06);
  }
}

// Lines drawn from the hairline atlas (texel times vertex colour) carry about
// the ink of the ideal line; one-pixel lines in dark colours a lighter fringe,
// in light colours a fuller one.
TEST(HairlineAtlas, AtlasLinesCarryTheInkOfTheLine) {
  SdfLineAtlas atlas;
  atlas.build();
  TriangleBuffers buffers;
  const DeviceGrid grid{1, 0, 0};
  struct Case {
    tk::Color color;
    double width, least, most;  // ink against Cairo's stroke
  };
  const Case cases[] = {{0xff000000, 3, 0.85, 1.15},
                        {0xffffffff, 3, 0.85, 1.15},
                        {0xff808080, 1, 0.85, 1.15},
                        {0xff000000, 1, 0.6, 0.85},
                        {0xffffffff, 1, 1.15, 1.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << tk::testing::hex(c.color) << " width " << c.width);
    const tk::Surface mesh = tk::Surface::make(64, 64), ideal = tk::Surface::make(64, 64);
    TriangleList list(buffers, lineCounts(true), 1, {true, 1}, &atlas);
    addLine(list, {6, 9, 52, 41, c.color, c.width, capFlat}, grid);
    ASSERT_TRUE(list.textured());
    // Modulate multiplies the atlas texel, which holds the coverage, by the vertex colour.
    tk::Canvas(mesh).drawVertices(list.build(), tk::BlendMode::modulate, atlas.paint());
    const double s = strokeShift(true, c.width);
    tk::Canvas(ideal).drawLine({6 + s, 9 + s}, {52 + s, 41 + s}, tk::Paint::stroke(c.color, c.width));
    double a = 0, b = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) a += tk::testing::alphaAt(mesh, x, y), b += tk::testing::alphaAt(ideal, x, y);
    }
    EXPECT_GE(a / b, c.least);
    EXPECT_LE(a / b, c.most);
  }
}

TEST(HairlineAtlas, CoverageRowsAndLevels) {
  EXPECT_EQ(SdfLineAtlas::luma(0xff000000), 0);
  EXPECT_EQ(SdfLineAtlas::luma(0xffffffff), 63);
  EXPECT_EQ(SdfLineAtlas::luma(0xff00ff00), 45);
  EXPECT_NEAR(SdfLineAtlas::coverage(-0.5, 0, 0.5), 0.5, 1e-9);
  for (const double a : {-2.0, -0.5, 0.0, 1.0}) EXPECT_EQ(SdfLineAtlas::coverage(a, 0.5, 0.3), 0);
  EXPECT_EQ(SdfLineAtlas::coverage(-0.5, -0.5, 0.3), 1);
  // The atlas has one block of 122 rows for each luma level 0 to 63. White is level 63, so its
  // block starts at row 122 * 63.
  EXPECT_EQ(SdfLineAtlas::rowOf(0xffffffff), 122 * 63 + 18.5);
  EXPECT_EQ(SdfLineAtlas::hairlineRowOf(0xff000000), 87.5);
  const std::vector<uint8_t> px = SdfLineAtlas::pixels();
  // 17 columns, 64 * 122 = 7808 rows and 4 bytes a pixel make 530944. Asserted because the lines
  // below index into the buffer.
  ASSERT_EQ(px.size(), 530944u);
  EXPECT_EQ(px[0], 255);
  // Hairline rows are symmetric about the line's centre (row 53 + 34 of a block).
  const auto at = [&](int column, int row) { return px[(size_t(row) * 17 + column) * 4]; };
  // Rows 83 and 91 of block 5 lie four above and four below the centre row 87.
  EXPECT_EQ(at(3, 122 * 5 + 53 + 30), at(3, 122 * 5 + 53 + 38));

  SdfLineAtlas cpu;
  cpu.prepare(false);  // our rasteriser does not multisample: no atlas
  EXPECT_FALSE(cpu.ready());
  SdfLineAtlas gpu;
  gpu.prepare(true);
  // A repeated prepare has to leave the atlas ready.
  gpu.prepare(true);
  ASSERT_TRUE(gpu.ready());
  EXPECT_EQ(std::get<tk::ImageShader>(gpu.paint().shader->kind()).image.height(), 7808);
}

}  // namespace
}  // namespace kestrel::batch
