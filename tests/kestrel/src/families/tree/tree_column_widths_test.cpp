/*
 * Checks an incremental index of column widths against a plain full measure of the same tree. The
 * tests build items by hand, edit them, and report the edits through update or let sync walk the
 * whole model; widest() must then equal measureTreeColumnsFully. The count of measured cells pins
 * down how much text measuring an edit may cost. Both sides read the same inputs, which derive
 * from the tree's style, the theme and the column count, so they are rebuilt when a changed style
 * is to take effect.
 */
#include "kestrel/src/families/tree/tree_column_widths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "tests/kestrel/src/comm/engine_fixture.h"

namespace kestrel {
namespace {

using ItemPtr = std::shared_ptr<VTreeItem>;
using Texts = std::vector<std::optional<std::u16string>>;

class TreeColumnWidthsTest : public EngineTest {
 protected:
  TreeColumnWidthsTest() {
    theme = buildTreeTheme(ThemeInputs{}, false);
    // Sets the optional list, so tests can push through tree.items without checking it. The inputs
    // on the next line read both theme and tree and so come last.
    tree.items = std::vector<ItemPtr>{};
    inputs = treeColumnWidthInputs(tree, *theme, 3);
  }

  ItemPtr item(std::u16string text, Texts texts = {}) {
    auto made = std::make_shared<VTreeItem>();
    made->id = nextId++;
    made->version = 1;
    made->text = std::move(text);
    // With no texts given the field stays unset, so the model holds no list at all rather than an
    // empty one.
    if (!texts.empty()) made->texts = std::move(texts);
    return made;
  }
  // Changes the child list only. The caller raises the version or lists the parent as changed when
  // the index has to hear of it.
  static void addChild(VTreeItem& parent, ItemPtr child) {
    if (!parent.items) parent.items = std::vector<ItemPtr>{};
    parent.items->push_back(std::move(child));
  }
  // The reference result. It reads the current inputs, so these must match the ones last given to
  // the index or the comparison means nothing.
  std::vector<double> full() const { return measureTreeColumnsFully(tree.items, inputs); }
  // Measures in the tree's own text style, so it predicts a cell only when the item brings no
  // font.
  double textWidth(const std::u16string& text) const { return singleLineTextWidth(text, inputs.treeTextStyle); }

  std::shared_ptr<const TreeThemeExtension> theme;
  VTree tree;
  TreeColumnWidthInputs inputs;
  TreeColumnWidthIndex index;
  int64_t nextId = 100;
};

TEST_F(TreeColumnWidthsTest, CellsAddThePrefixInTheFirstColumnOnly) {
  const auto root = item(u"Documents", Texts{std::nullopt, u"12 KB", u"Folder"});
  auto child = item(u"a");
  child->texts = Texts{u"ignored: the text wins", u"Wide second column text"};
  addChild(*root, child);
  tree.items->push_back(root);
  const double pad = theme->cellPadding.horizontal();
  const double expander = theme->expanderSize + theme->expanderGap;
  EXPECT_EQ(treeCellWidth(*root, 0, 0, inputs), textWidth(u"Documents") + pad + expander);
  // The second argument is the depth: the child at depth 1 gets one indentWidth on top of what the
  // root pays at depth 0.
  EXPECT_EQ(treeCellWidth(*child, 1, 0, inputs), textWidth(u"a") + pad + expander + theme->indentWidth);
  EXPECT_EQ(treeCellWidth(*root, 0, 1, inputs), textWidth(u"12 KB") + pad);
  // A missing entry is an empty text: the padding alone.
  EXPECT_EQ(treeCellWidth(*child, 1, 2, inputs), pad);
  // Only text absent: the first entry of texts.
  child->text.reset();
  EXPECT_EQ(treeCellWidth(*child, 1, 0, inputs),
            textWidth(u"ignored: the text wins") + pad + expander + theme->indentWidth);

  // CHECK adds the check box; the icon counts only in a single-column tree.
  root->image = std::make_shared<VImage>();
  tree.style = 0x20;
  const double base = textWidth(u"Documents") + pad + expander;
  const double check = theme->checkboxSize + theme->checkboxGap, icon = theme->imageSize + theme->imageGap;
  EXPECT_EQ(treeCellWidth(*root, 0, 0, treeColumnWidthInputs(tree, *theme, 3)), base + check);
  EXPECT_EQ(treeCellWidth(*root, 0, 0, treeColumnWidthInputs(tree, *theme, 1)), base + check + icon);

  // The inputs member was built before the style changed, so this pass and full() both measure
  // three columns without the check box.
  index.sync(tree.items, inputs);
  EXPECT_EQ(index.widest(), full());
  // The root was never expanded, yet its child sets this width: collapsed items count too.
  EXPECT_EQ(index.widest()[1], textWidth(u"Wide second column text") + pad);
}

TEST_F(TreeColumnWidthsTest, PreferredWidthsHoldTheFloorsAndTheGap) {
  struct Case {
    std::vector<double> widest;
    std::vector<std::optional<int64_t>> host;
    std::vector<double> preferred;
  };
  // Traced with the numbers used here: a host width of 20 is raised to the minimum 50 and gets the
  // gap of 8, giving 58, while the last column keeps its 300 without a gap. In the final case
  // nothing was measured, yet one host entry still yields one column at the default 100.
  const Case cases[] = {
      // Narrow texts: the default width, plus the gap but for the last.
      {{10, 10, 10}, {std::nullopt, std::nullopt, std::nullopt}, {108, 108, 100}},
      // A host width below the minimum gives the minimum; a wide text wins.
      {{10, 300}, {20, 40}, {58, 300}},
      {{10, 10}, {120, 0}, {128, 50}},
      {{}, {std::nullopt}, {100}},
  };
  for (const Case& c : cases) EXPECT_EQ(preferredTreeColumnWidths(c.widest, c.host, *theme), c.preferred);
}

TEST_F(TreeColumnWidthsTest, OnlyNewAndChangedItemsAreMeasured) {
  std::vector<ItemPtr> parents;
  for (int i = 0; i < 20; ++i) {
    auto parent = item(u"folder " + std::u16string(1, u'a' + i), Texts{std::nullopt, u"size", u"kind"});
    for (int k = 0; k < 9; ++k) addChild(*parent, item(u"file", Texts{std::nullopt, u"1 KB", u"text"}));
    parents.push_back(parent);
    tree.items->push_back(parent);
  }
  index.sync(tree.items, inputs);
  // 20 folders with 9 files each make 200 items, and each item costs one measurement per column,
  // even where it has no text.
  EXPECT_EQ(index.measuredCells(), 200 * 3);
  EXPECT_EQ(index.itemCount(), 200u);

  // The steps run in order on one model, so each starts from what the earlier ones left. Calling
  // change makes the edit and returns the items to report; measured is the number of cells that
  // edit may cost.
  struct Step {
    const char* what;
    std::function<std::vector<const VTreeItem*>()> change;
    int64_t measured;
  };
  const Step steps[] = {
      {"expanding changes no width",
       [&] {
         parents[3]->expanded = true;
         return std::vector<const VTreeItem*>{};
       },
       0},
      {"one changed item",
       [&] {
         (*parents[4]->items)[2]->text = u"renamed file with a long name";
         // The raised version marks the item's own fields as changed. All three of its cells are
         // measured again, although only the first text differs.
         ++(*parents[4]->items)[2]->version;
         return std::vector<const VTreeItem*>{(*parents[4]->items)[2].get()};
       },
       3},
      {"children sent for a node",
       [&] {
         for (int k = 0; k < 10; ++k) addChild(*parents[5], item(u"new"));
         // The parent's new version costs its own 3 cells, and the ten new children cost 10 * 3 =
         // 30. The nine old children keep their stored widths.
         ++parents[5]->version;
         return std::vector<const VTreeItem*>{parents[5].get()};
       },
       3 + 30},
      {"a removed subtree",
       [&] {
         parents[6]->items.reset();
         ++parents[6]->version;
         return std::vector<const VTreeItem*>{parents[6].get()};
       },
       3},
      {"a subtree moved one level down keeps its texts",
       [&] {
         const ItemPtr moved = (*parents[7]->items)[0];
         // The file must be taken before the erase below, which shifts another one to the front.
         // addChild holds its own shared pointer, so the file outlives its removal from the old
         // list.
         addChild(*moved, (*parents[8]->items)[0]);
         parents[8]->items->erase(parents[8]->items->begin());
         // Both parents are reported for their child lists alone, with versions unchanged, so
         // neither is measured. The moved file gets a deeper indent, but its text width does not
         // depend on depth and is reused.
         return std::vector<const VTreeItem*>{moved.get(), parents[8].get()};
       },
       0},
  };
  for (const Step& step : steps) {
    const int64_t before = index.measuredCells();
    // The false says that the top-level list itself did not change, which holds for each step.
    index.update(tree.items, false, step.change(), inputs);
    EXPECT_EQ(index.measuredCells() - before, step.measured) << step.what;
    EXPECT_EQ(index.widest(), full()) << step.what;
  }
  // A whole pass over an unchanged model measures nothing; new inputs measure all.
  const int64_t before = index.measuredCells();
  index.sync(tree.items, inputs);
  EXPECT_EQ(index.measuredCells(), before);
  tree.style = 0x20;
  inputs = treeColumnWidthInputs(tree, *theme, 3);
  index.update(tree.items, false, {}, inputs);
  // The steps added ten items and removed nine, so 201 items cost 603 cells. No item was reported:
  // the different inputs alone make the stored widths stale.
  EXPECT_EQ(index.measuredCells() - before, static_cast<int64_t>(index.itemCount()) * 3);
  EXPECT_EQ(index.widest(), full());
}

// Random scripts of host edits, each told to the index as the tree would
// (the items whose fields or child lists changed), against the full measure.
TEST_F(TreeColumnWidthsTest, SeededRandomEditsMatchTheFullMeasure) {
  const std::vector<std::u16string> words{
      u"", u"a", u"Mo", u"Total", u"Warehouse", u"iiii", u"WWWWWWWWWW", u"Report", u"North-east region"};
  auto bold = std::make_shared<VFont>();
  auto data = std::make_shared<VFontData>();
  data->style = 1;
  bold->fontData = std::vector<std::shared_ptr<VFontData>>{data};
  auto image = std::make_shared<VImage>();
  for (const unsigned seed : {3u, 17u, 2024u, 65537u}) {
    std::mt19937 random(seed);
    // n must not be 0, since a remainder by zero is undefined; hence the checks for an empty list
    // around the calls.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto randomItem = [&] {
      auto made = item(words[pick(words.size())]);
      if (pick(3) == 0) made->text.reset();
      if (pick(2) == 0) made->texts = Texts{words[pick(words.size())], words[pick(words.size())]};
      if (pick(6) == 0) made->font = bold;
      if (pick(6) == 0) made->fonts = std::vector<std::shared_ptr<VFont>>{nullptr, bold};
      if (pick(4) == 0) made->image = image;
      return made;
    };
    // The fixture is shared by all seeds, so the model, the style and, further down, the index are
    // reset for each.
    tree.items = std::vector<ItemPtr>{};
    tree.style = 0;
    // Every item with its parent (none for top-level ones).
    std::vector<std::pair<ItemPtr, VTreeItem*>> all;
    auto insert = [&](ItemPtr made, VTreeItem* parent) {
      auto& list = parent != nullptr ? parent->items : tree.items;
      if (!list) list = std::vector<ItemPtr>{};
      list->insert(list->begin() + static_cast<ptrdiff_t>(pick(list->size() + 1)), made);
      all.emplace_back(made, parent);
    };
    // Climbs the parent links kept in all and counts a node as under itself. It needs those links
    // intact, so call it before entries are erased.
    auto isUnder = [&](const VTreeItem* node, const VTreeItem* ancestor) {
      for (const VTreeItem* at = node; at != nullptr;) {
        if (at == ancestor) return true;
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.first.get() == at; });
        at = it == all.end() ? nullptr : it->second;
      }
      return false;
    };
    // Takes the item out of its list only; the caller must bring all up to date. The item has to
    // be in that list, because erasing end() is undefined.
    auto detach = [&](const ItemPtr& gone, VTreeItem* parent) {
      auto& list = parent != nullptr ? parent->items : tree.items;
      list->erase(std::find(list->begin(), list->end(), gone));
    };
    for (int i = 0; i < 40; ++i)
      insert(randomItem(), all.empty() || pick(3) == 0 ? nullptr : all[pick(all.size())].first.get());
    int64_t columns = 3;
    inputs = treeColumnWidthInputs(tree, *theme, columns);
    index.clear();
    index.sync(tree.items, inputs);
    for (int step = 0; step < 300; ++step) {
      std::vector<const VTreeItem*> changed;
      bool rootsChanged = false;
      // Top-level items have no parent whose version could rise, so a change to their list is told
      // by the flag instead.
      auto touched = [&](VTreeItem* parent) {
        if (parent != nullptr) {
          ++parent->version;
          changed.push_back(parent);
        } else {
          rootsChanged = true;
        }
      };
      const size_t at = all.empty() ? 0 : pick(all.size());
      switch (pick(10)) {
        case 0:
        case 1: {
          // New children (a subtree of up to three).
          VTreeItem* parent = all.empty() || pick(4) == 0 ? nullptr : all[at].first.get();
          ItemPtr made = randomItem();
          if (pick(2) == 0) addChild(*made, randomItem());
          insert(made, parent);
          // insert recorded only the top of the new subtree, so its child is entered here by hand.
          if (made->items) all.emplace_back((*made->items)[0], made.get());
          touched(parent);
          break;
        }
        case 2:
          if (!all.empty()) {
            // A subtree removed.
            const auto [gone, parent] = all[at];
            detach(gone, parent);
            // The set is filled completely before anything is erased, because isUnder still looks
            // up parents in all.
            std::set<const VTreeItem*> under;
            for (const auto& e : all)
              if (isUnder(e.first.get(), gone.get())) under.insert(e.first.get());
            std::erase_if(all, [&](const auto& e) { return under.contains(e.first.get()); });
            touched(parent);
          }
          break;
        case 3:
        case 4:
          if (!all.empty()) {
            // The host changes an item in place.
            VTreeItem& edited = *all[at].first;
            edited.text = words[pick(words.size())];
            if (pick(2) == 0) edited.texts = Texts{std::nullopt, words[pick(words.size())], words[pick(words.size())]};
            if (pick(3) == 0) edited.font = edited.font ? nullptr : bold;
            if (pick(3) == 0) edited.image = edited.image ? nullptr : image;
            ++edited.version;
            changed.push_back(&edited);
          }
          break;
        case 5:
          if (all.size() > 1) {
            // A subtree moved under another parent (or to the top).
            auto& [moved, from] = all[at];
            VTreeItem* to = pick(4) == 0 ? nullptr : all[pick(all.size())].first.get();
            // Moving an item into itself or its own subtree would close a cycle, so the step then
            // changes nothing.
            if (to != nullptr && isUnder(to, moved.get())) break;
            const ItemPtr keep = moved;
            detach(keep, from);
            touched(from);
            auto& list = to != nullptr ? to->items : tree.items;
            if (!list) list = std::vector<ItemPtr>{};
            list->push_back(keep);
            from = to;
            // When the target is the old parent, it is reported twice in one update, and the
            // widths must still come out right.
            touched(to);
          }
          break;
        case 6:
          if (!all.empty()) {
            // Expansion by the host: a new version, no new width.
            VTreeItem& edited = *all[at].first;
            edited.expanded = !edited.expanded.value_or(false);
            ++edited.version;
            changed.push_back(&edited);
          }
          break;
        case 7:
          // No item is reported for these changes; the index has to notice them from the inputs.
          if (pick(3) == 0) tree.style ^= 0x20;
          if (pick(3) == 0) columns = columns == 3 ? 1 : 3;
          break;
        case 8:
          // A child list replaced by an equal-looking one of new objects.
          if (!all.empty() && all[at].first->items && !all[at].first->items->empty()) {
            VTreeItem* parent = all[at].first.get();
            const ItemPtr old = (*parent->items)[0];
            // An item with a child list is left alone, since replacing it would drop children that
            // all still names.
            if (old->items) break;
            ItemPtr fresh = item(old->text.value_or(u""));
            (*parent->items)[0] = fresh;
            std::erase_if(all, [&](const auto& e) { return e.first == old; });
            all.emplace_back(fresh, parent);
            touched(parent);
          }
          break;
        // A draw of 9 edits nothing, so updates with an empty change list are covered too.
        default: break;
      }
      inputs = treeColumnWidthInputs(tree, *theme, columns);
      // Whole passes are mixed with updates at random, so each must leave a state the other can go
      // on from.
      if (pick(10) == 0)
        index.sync(tree.items, inputs);
      else
        index.update(tree.items, rootsChanged, changed, inputs);
      ASSERT_EQ(index.widest(), full()) << "seed " << seed << " step " << step;
      // Catches removed items that linger in the index without being the widest, which the widths
      // alone would not show.
      ASSERT_EQ(index.itemCount(), all.size()) << "seed " << seed << " step " << step;
    }
  }
}

}  // namespace
}  // namespace kestrel
