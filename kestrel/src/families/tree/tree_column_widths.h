// The widest cell of every tree column, over every item of the model
// (collapsed subtrees too), kept incrementally.
//
// A cell's width is its text in one line plus the cell padding; the first
// column adds the item's prefix (expander, indent by depth, check box, and
// the icon when the tree has a single column). TreeColumnWidthIndex keeps
// each item's cell widths with the item (by identity) and every column's
// widths in an ordered multiset, so the widest is at hand and an item that
// changes costs its own cells only. Expanding a node changes nothing here;
// a child list that changes adds and removes the subtrees that came and
// went. Only a change of the inputs (CHECK, theme, tree font and
// foreground, column count, the text measures) measures everything again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrel/src/models/tree.h"
#include "kestrel/src/models/treeitem.h"
#include "kestrel/src/theme/records/tree_theme_extension.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

// What every measure depends on besides the item.
struct TreeColumnWidthInputs {
  std::int64_t columnCount = 0;
  bool check = false;
  // The theme's item text style: the base of an item's own font.
  tk::TextStyle themeTextStyle;
  // The same with the tree's font: the style of items without a font.
  tk::TextStyle treeTextStyle;
  // The tree's foreground (it changes no width but starts over all the same).
  std::optional<std::uint32_t> treeForeground;
  double cellPadding = 0;  // horizontal
  double expanderRoom = 0;
  double indentWidth = 0;
  double checkRoom = 0;
  double iconRoom = 0;
  // The text service's measure epoch: fonts or scale changed.
  std::int64_t measureEpoch = 0;
  bool operator==(const TreeColumnWidthInputs&) const = default;
};

TreeColumnWidthInputs treeColumnWidthInputs(const VTree& tree, const TreeThemeExtension& theme,
                                            std::int64_t columnCount);

// The width of one item's cell in a column at a depth.
double treeCellWidth(const VTreeItem& item, std::int64_t depth, std::int64_t column,
                     const TreeColumnWidthInputs& inputs);

// The widest cell of each column, measuring every item in one walk (0 for
// a tree without items).
std::vector<double> measureTreeColumnsFully(const OptionalList<std::shared_ptr<VTreeItem>>& roots,
                                            const TreeColumnWidthInputs& inputs);

// The widest cells made preferred widths: at least the theme's minimum, at
// least the column's host width (the theme's default without one), and
// every column but the last a little wider.
std::vector<double> preferredTreeColumnWidths(const std::vector<double>& widest,
                                              const std::vector<std::optional<std::int64_t>>& hostWidths,
                                              const TreeThemeExtension& theme);

class TreeColumnWidthIndex {
 public:
  using Items = OptionalList<std::shared_ptr<VTreeItem>>;

  // Brings the index in step with the whole model: every item is compared
  // with what was measured, only new and changed ones are measured. Starts
  // over when the inputs changed.
  void sync(const Items& roots, const TreeColumnWidthInputs& inputs);
  // Brings the index in step after a change of these items alone (their
  // fields or their child lists) and, with `rootsChanged`, of the tree's
  // item list (compared, and diffed only when it differs). Items the index
  // does not know are left to their parents.
  // Starts over (a whole sync) when the inputs changed.
  void update(const Items& roots, bool rootsChanged, const std::vector<const VTreeItem*>& changed,
              const TreeColumnWidthInputs& inputs);
  // Whether the index was brought in step for these inputs.
  bool readyFor(const TreeColumnWidthInputs& inputs) const { return inputs_ && *inputs_ == inputs; }
  // The widest cell per column; 0 for a column without cells.
  std::vector<double> widest() const;
  // Forgets everything.
  void clear();

  std::size_t itemCount() const { return nodes_.size(); }
  // Cells measured since the index was made (read by tests).
  std::int64_t measuredCells() const { return measured_; }

 private:
  struct Cell {
    std::u16string text;
    const VFont* font = nullptr;
    double width = 0;
  };
  struct Node {
    std::weak_ptr<VTreeItem> item;
    const VTreeItem* parent = nullptr;
    std::int64_t depth = 0;
    std::int64_t version = 0;
    bool image = false;
    // The last sync that saw the item.
    std::uint64_t mark = 0;
    std::vector<Cell> cells;
    std::vector<const VTreeItem*> children;
  };
  struct Visit {
    std::shared_ptr<VTreeItem> item;
    const VTreeItem* parent = nullptr;
    std::int64_t depth = 0;
  };

  void start(const TreeColumnWidthInputs& inputs);
  // The node of a live item; a node left by a dead item at its address goes.
  Node* find(const std::shared_ptr<VTreeItem>& item);
  bool inPlace(const std::shared_ptr<VTreeItem>& child, const VTreeItem* parent, std::int64_t depth);
  std::vector<Visit> rootVisits(const Items& roots, bool everything);
  // Measures what is new or changed from the pending items down: with
  // `everything` every item below them, else only new, moved or stale ones.
  void visit(std::vector<Visit> pending, bool everything);
  void measure(Node& node, const VTreeItem& item, bool all);
  void moveDepth(Node& node, std::int64_t depth);
  void unmeasure(const Node& node);
  // The item's subtree, unless the item now has another parent.
  void drop(const VTreeItem* key, const VTreeItem* parent);
  void dropMissing(const std::vector<const VTreeItem*>& before, const Items& now, const VTreeItem* parent);
  static std::vector<const VTreeItem*> identities(const Items& items);
  bool sameRoots(const Items& roots) const;

  std::optional<TreeColumnWidthInputs> inputs_;
  std::unordered_map<const VTreeItem*, Node> nodes_;
  std::vector<const VTreeItem*> roots_;
  // Children that left their parent's list in this pass, with that parent.
  std::vector<std::pair<const VTreeItem*, const VTreeItem*>> orphans_;
  std::vector<std::multiset<double>> columns_;
  std::uint64_t mark_ = 0;
  std::int64_t measured_ = 0;
};

}  // namespace kestrel
