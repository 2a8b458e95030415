// The Tree's header in every theme: a one-column header (its text as
// given, an image and an upward sort arrow), a three-column header (upper
// case texts, an image, a downward arrow, a centred and a right-aligned
// column), and a header cell being dragged. The trees have no rows, so
// that only the header shows.
#include <gtest/gtest.h>

#include "tests/kestrel/src/families/tree/tree_columns_fixture.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kImageId = 880;

std::vector<uint8_t> folderImage() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x > 1 && x < 14 && y > 3 && y < 13;
      const bool tab = x > 1 && x < 7 && y > 1 && y <= 3;
      const bool on = inside || tab;
      rgba.insert(rgba.end(),
                  {uint8_t(on ? 0xE8 : 0), uint8_t(on ? 0xA8 : 0), uint8_t(on ? 0x30 : 0), uint8_t(on ? 0xFF : 0)});
    }
  return rgba;
}

class TreeHeaderGoldens : public TreeColumnsTest, public ::testing::WithParamInterface<SceneLook> {
 protected:
  TreeHeaderGoldens() { sceneImages.push_back({kImageId, pngImage(16, 16, folderImage())}); }

  static ColumnsScene scene(std::vector<ColumnShape> columns) {
    ColumnsScene s;
    s.shape.x = 10;
    s.shape.y = 10;
    s.shape.width = 300;
    // No rows: the header alone, over the empty body.
    s.shape.height = 56;
    s.columns = std::move(columns);
    return s;
  }
};

TEST_P(TreeHeaderGoldens, OneColumn) {
  ColumnsScene s = scene({{std::nullopt, "Name", std::nullopt, std::nullopt, kImageId}});
  s.sortColumn = 0;
  s.sortDirection = 128;
  showColumns(s, GetParam());
  expectGolden("tree_header_one_" + GetParam().name());
}

TEST_P(TreeHeaderGoldens, ThreeColumns) {
  ColumnsScene s = scene({{130, "Name", std::nullopt, std::nullopt, kImageId},
                          {80, "Size", std::nullopt, std::nullopt, std::nullopt, 0x20000},
                          {90, "Kind", std::nullopt, std::nullopt, std::nullopt, 0x1000000}});
  s.sortColumn = 1;
  s.sortDirection = 1024;
  s.shape.linesVisible = true;
  showColumns(s, GetParam());
  expectGolden("tree_header_three_" + GetParam().name());
}

TEST_P(TreeHeaderGoldens, ADraggedCell) {
  ColumnsScene s = scene({{130, "Name", true}, {80, "Size", true}, {90, "Kind", true}});
  showColumns(s, GetParam());
  press({180, 30});
  moveTo({200, 30});
  moveTo({215, 30});
  expectGolden("tree_header_dragged_" + GetParam().name());
  release({215, 30});
}

KESTREL_IN_EVERY_LOOK(TreeHeaderGoldens);

}  // namespace
}  // namespace kestrel::testing
