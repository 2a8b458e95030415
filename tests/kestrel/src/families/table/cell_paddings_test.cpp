/*
 * Checks the padding a table column gets at a given width, by hand-worked cases and by comparison
 * with a plain scan over the items. The index is told of items and inputs through update, and only
 * then asked for a column's padding; it learns which overlays are shown through a callback into
 * the fixture's own set. A counter of measured items shows that later updates and queries reuse
 * earlier measurements. Seeded random edits then compare index and scan after each step.
 */
#include "kestrel/src/families/table/cell_paddings.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/models/models.h"
#include "tests/kestrel/src/comm/engine_fixture.h"

namespace kestrel {
namespace {

using Items = CellPaddingIndex::Items;

class CellPaddingsTest : public EngineTest {
 protected:
  CellPaddingsTest() {
    tk::TextStyle style;
    style.fontSize = 14;
    style.color = 0xFF202020;
    inputs.bodyStyle = style;
    inputs.themeBodyStyle = style;
    inputs.cellPadding = {8, 4, 8, 4};
  }

  // Both the index's callback and fullScan ask here, so toggling an id in shownOverlays changes
  // the two answers together.
  bool shown(int64_t id) const { return shownOverlays.count(id) != 0; }

  // The padding as the whole scan over every item gives it.
  tk::EdgeInsets fullScan(const Items& items, int64_t k, std::optional<double> width) const {
    const tk::EdgeInsets theme = inputs.cellPadding;
    if (!width || !inputs.bodyStyle) return theme;
    tk::EdgeInsets result = theme;
    // The tightest fitting item wins. With 8 on each side and a width of 80, contents of 70 and 76
    // leave rooms of 10 and 4, so the candidates are 5 and 2 and the result is 2 on each side.
    for (const auto& item : items) {
      const auto content = cellContentWidth(*item, k, inputs, shown(item->id));
      // Items without a measured width, or wider than the column, have no say.
      if (!content || *content > *width) continue;
      const double room = *width - *content;
      tk::EdgeInsets padding = theme;
      if (room < theme.horizontal()) padding.left = padding.right = room / 2 > 0 ? room / 2 : 0;
      // Only the left sides are compared. With unequal theme insets a halved room can be no
      // smaller than the theme's left, and then the theme padding stays.
      if (padding.left < result.left) result = padding;
    }
    return result;
  }

  // Every call takes a fresh id, so two items with equal texts still count as different items.
  std::shared_ptr<VTableItem> item(std::vector<std::u16string> texts) {
    auto made = std::make_shared<VTableItem>();
    made->id = nextId++;
    made->version = 1;
    std::vector<std::optional<std::u16string>> list(texts.begin(), texts.end());
    made->texts = std::move(list);
    return made;
  }

  CellPaddingInputs inputs;
  std::set<int64_t> shownOverlays;
  CellPaddingIndex index{[this](int64_t id) { return shown(id); }};
  int64_t nextId = 100;
};

TEST_F(CellPaddingsTest, TheWidestFittingTextSetsTheColumnsPadding) {
  // Measures a separate item with the same text, so the expected paddings hold whatever the font's
  // metrics are.
  const double text = cellContentWidth(*item({u"Quarterly totals"}), 0, inputs, false).value();
  Items items{item({u"Quarterly totals"}), item({u"Q1"})};
  index.update(items, inputs);
  // Ten pixels to spare: five on each side, for every cell of the column.
  EXPECT_EQ(index.padding(0, text + 10), (tk::EdgeInsets{5, 4, 5, 4}));
  // The 40 to spare exceed the theme's 8 + 8, so the theme padding stays whole.
  EXPECT_EQ(index.padding(0, text + 40), inputs.cellPadding);
  EXPECT_EQ(index.padding(0, std::nullopt), inputs.cellPadding);
  // A text wider than the column is cut anyway and changes nothing.
  items.push_back(item({u"Quarterly totals by region and product line"}));
  index.update(items, inputs);
  EXPECT_EQ(index.padding(0, text + 10), (tk::EdgeInsets{5, 4, 5, 4}));
  // A text that just fits leaves no padding at all.
  EXPECT_EQ(index.padding(0, text), (tk::EdgeInsets{0, 4, 0, 4}));
}

TEST_F(CellPaddingsTest, OnlyNewAndChangedItemsAreMeasured) {
  Items items;
  // The first texts repeat after 26 rows, yet each item counts as measured on its own.
  for (int i = 0; i < 200; ++i) items.push_back(item({u"row " + std::u16string(1, u'a' + i % 26), u"second"}));
  index.update(items, inputs);
  index.padding(0, 80);
  index.padding(1, 80);
  const int64_t first = index.measuredItems();
  // 200 items in each of the two columns asked for so far.
  EXPECT_EQ(first, 400);
  // An answer that adds rows measures those rows alone, in both kept columns.
  for (int i = 0; i < 5; ++i) items.push_back(item({u"more", u"cells"}));
  index.update(items, inputs);
  EXPECT_EQ(index.measuredItems(), first + 10);
  // A changed item measures again; one taken out measures nothing.
  items[7]->texts = std::vector<std::optional<std::u16string>>{u"changed"};
  // The object stays the same, so the raised version is what marks its texts as changed.
  items[7]->version = 2;
  // Moves the changed item from position 7 to 6, and the later ones up by one, without any of them
  // being measured again.
  items.erase(items.begin() + 3);
  index.update(items, inputs);
  // The changed item costs two measurements, one for each kept column, though it now has a single
  // text.
  EXPECT_EQ(index.measuredItems(), first + 12);
  // Other widths are searches, not scans.
  for (double w = 0; w < 300; w += 7) index.padding(0, w);
  EXPECT_EQ(index.measuredItems(), first + 12);
}

TEST_F(CellPaddingsTest, SeededRandomEditsMatchTheFullScan) {
  const std::vector<std::u16string> words{
      u"", u"a", u"Mo", u"Total", u"Warehouse", u"North-east region", u"iiiiii", u"WWWWWW", u"12,345.67"};
  auto image = std::make_shared<VImage>();
  auto bigFont = std::make_shared<VFont>();
  auto data = std::make_shared<VFontData>();
  data->height = 20;
  bigFont->fontData = std::vector<std::shared_ptr<VFontData>>{data};
  for (const unsigned seed : {1u, 7u, 42u, 99u, 1234u, 31337u}) {
    std::mt19937 random(seed);
    // Taking the remainder directly keeps a seed's numbers the same across standard libraries,
    // which distributions would not promise. n must not be 0, hence the checks for empty lists
    // below.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto randomItem = [&] {
      std::vector<std::u16string> texts;
      // Up to three texts, while the queries reach column 3, so columns beyond an item's texts are
      // asked for too.
      const size_t columns = pick(4);
      for (size_t c = 0; c < columns; ++c) texts.push_back(words[pick(words.size())]);
      auto made = item(texts);
      if (columns == 0) {
        made->texts.reset();
        made->text = words[pick(words.size())];
      }
      if (pick(3) == 0) made->image = image;
      // A null first entry is mixed in, so a list that exists but holds nothing for column 0 is
      // covered as well.
      if (pick(4) == 0) made->images = std::vector<std::shared_ptr<VImage>>{pick(2) ? image : nullptr, image};
      if (pick(5) == 0) made->font = bigFont;
      if (pick(5) == 0) made->fonts = std::vector<std::shared_ptr<VFont>>{nullptr, bigFont};
      if (pick(4) == 0) made->paintedImages = std::vector<int64_t>{static_cast<int64_t>(pick(3))};
      return made;
    };
    Items items;
    for (int i = 0; i < 30; ++i) items.push_back(randomItem());
    // Each seed starts with no overlays, both flags off and an empty index. The cell padding
    // carries over from the seed before.
    shownOverlays.clear();
    inputs.check = false;
    inputs.firstColumnImage = false;
    index.clear();
    for (int step = 0; step < 400; ++step) {
      switch (pick(9)) {
        case 0: items.push_back(randomItem()); break;
        case 1:
          if (!items.empty()) items.erase(items.begin() + static_cast<ptrdiff_t>(pick(items.size())));
          break;
        case 2: items.insert(items.begin() + static_cast<ptrdiff_t>(pick(items.size() + 1)), randomItem()); break;
        case 3:
          if (!items.empty()) {
            // The host changes an item in place: same object, next version.
            auto& changed = *items[pick(items.size())];
            changed.texts =
                std::vector<std::optional<std::u16string>>{words[pick(words.size())], words[pick(words.size())]};
            changed.paintedImages = std::vector<int64_t>{0};
            // Without this step the index could keep the widths of the old texts.
            ++changed.version;
          }
          break;
        case 4:
          if (!items.empty()) items[pick(items.size())] = randomItem();
          break;
        case 5: {
          // An empty table toggles id 0, which belongs to no item since ids start at 100.
          const int64_t id = items.empty() ? 0 : items[pick(items.size())]->id;
          // A toggle: erase returns 0 when the id was absent, and then it is inserted. No item's
          // version changes here.
          if (!shownOverlays.erase(id)) shownOverlays.insert(id);
          break;
        }
        case 6:
          // These inputs change the outcome while items and versions stay as they are, so update
          // has to notice them by itself.
          if (pick(4) == 0) inputs.check = !inputs.check;
          if (pick(4) == 0) inputs.firstColumnImage = !inputs.firstColumnImage;
          if (pick(8) == 0) inputs.cellPadding = pick(2) ? tk::EdgeInsets{8, 4, 8, 4} : tk::EdgeInsets{3, 1, 12, 1};
          break;
        case 7:
          if (items.size() > 1) std::swap(items[pick(items.size())], items[pick(items.size())]);
          break;
        default: break;
      }
      index.update(items, inputs);
      for (int query = 0; query < 3; ++query) {
        const int64_t k = static_cast<int64_t>(pick(4));
        const std::optional<double> width =
            pick(10) == 0 ? std::nullopt : std::optional<double>(static_cast<double>(pick(160)));
        // ASSERT ends the test at the first mismatch, and the message gives the seed and step to
        // replay it.
        ASSERT_EQ(index.padding(k, width), fullScan(items, k, width))
            << "seed " << seed << " step " << step << " column " << k << " width " << width.value_or(-1);
      }
    }
  }
}

}  // namespace
}  // namespace kestrel
