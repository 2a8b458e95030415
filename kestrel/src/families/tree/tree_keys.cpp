// The tree's keyboard: moving the selection (Ctrl toggles and Shift ranges
// in MULTI trees), expanding and collapsing, Space, Enter and type-ahead;
// and the selection operations and queries that keys and rows share.
//
// Every move reads its target from the flat row index (the row before or
// after the current item's, the first or the last row); type-ahead walks
// from the current row to the first match. The selection queries rows ask
// at every build answer from a set of the selected ids, made once per
// selection.
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestrel/src/families/tree/tree_tessel.h"
#include "kestrel/src/families/tree/tree_type_ahead.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

namespace {

// Switches type-ahead off.
constexpr std::int64_t kNoTypeAhead = 0x400;
// The Selection detail of a check-box change.
constexpr std::int64_t kCheckDetail = 0x20;

// The visible rows as type-ahead walks them.
class VisibleTreeRows final : public TypeAheadRows {
 public:
  explicit VisibleTreeRows(TreeImpl& tree) : tree_(tree), count_(tree.visibleRowCount()) {}
  std::int64_t rowCount() const override { return count_; }
  const VTreeItem* itemAt(std::int64_t row) const override { return tree_.getItemAtFlatIndex(row).get(); }

 private:
  TreeImpl& tree_;
  const std::int64_t count_;
};

}  // namespace

// The type-ahead buffer, and the ids of the model's selection with what they
// were made from: the model object, its version and the local selection
// changes since, and the list itself.
struct TreeImpl::KeysState {
  TypeAheadBuffer typeAhead;
  const VTree* model = nullptr;
  std::int64_t version = -1;
  std::uint64_t localChanges = 0;
  const void* list = nullptr;
  std::size_t size = 0;
  bool made = false;
  std::unordered_set<std::int64_t> selectedIds;
  std::int64_t entries = 0;
};

TreeImpl::KeysState& TreeImpl::keys() {
  if (!keys_) keys_ = std::make_shared<KeysState>();
  return *keys_;
}

TreeImpl::KeysState& TreeImpl::selectionIndexed() {
  KeysState& k = keys();
  const VTree& model = state();
  const void* list = model.selection ? static_cast<const void*>(model.selection->data()) : nullptr;
  const std::size_t size = model.selection ? model.selection->size() : 0;
  if (k.made && k.model == &model && k.version == model.version && k.localChanges == localSelectionChanges_ &&
      k.list == list && k.size == size)
    return k;
  k.selectedIds.clear();
  k.entries = 0;
  if (model.selection) {
    for (const auto& item : *model.selection) {
      if (!item) continue;
      k.selectedIds.insert(item->id);
      ++k.entries;
    }
  }
  k.made = true;
  k.model = &model;
  k.version = model.version;
  k.localChanges = localSelectionChanges_;
  k.list = list;
  k.size = size;
  return k;
}

// ---- key dispatch ----

tk::KeyEventResult TreeImpl::handleKeyEvent(tk::FocusNode& /*node*/, const tk::KeyEvent& event) {
  using Key = tk::LogicalKeyboardKey;
  if (event.type != tk::KeyEventType::down) return tk::KeyEventResult::ignored;
  if (!focusNode_.hasPrimaryFocus() || !enabledForInput()) return tk::KeyEventResult::ignored;
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  // Control, never the Command key, is the toggle modifier here.
  const bool ctrl = keyboard.isControlPressed();
  const bool shift = keyboard.isShiftPressed();
  const Key key = event.logicalKey;
  if (key == Key::arrowUp) {
    navigateUp(ctrl, shift);
  } else if (key == Key::arrowDown) {
    navigateDown(ctrl, shift);
  } else if (key == Key::arrowLeft) {
    navigateLeft();
  } else if (key == Key::arrowRight) {
    navigateRight();
  } else if (key == Key::space) {
    handleSpaceKey();
  } else if (key == Key::home) {
    navigateToFirst(ctrl, shift);
  } else if (key == Key::end) {
    navigateToLast(ctrl, shift);
  } else if (key == Key::enter || key == Key::numpadEnter) {
    sendDefaultSelectionOfSelected();
  } else if (key == Key::numpadAdd) {
    setSelectedExpanded(true);
  } else if (key == Key::numpadSubtract) {
    setSelectedExpanded(false);
  } else if (key == Key::numpadMultiply) {
    if (const ItemPtr current = currentItem()) expandSubtree(treeItemOf(current));
  } else {
    if (ctrl || keyboard.isAltPressed() || keyboard.isMetaPressed()) return tk::KeyEventResult::ignored;
    return selectByTyping(event.character) ? tk::KeyEventResult::handled : tk::KeyEventResult::ignored;
  }
  return tk::KeyEventResult::handled;
}

// ---- moving the selection ----

TreeImpl::ItemPtr TreeImpl::currentItem() {
  const VTree& model = state();
  if (!model.selection) return nullptr;
  // Entries that name no item are skipped, as everywhere in the tree.
  for (auto it = model.selection->rbegin(); it != model.selection->rend(); ++it)
    if (*it) return *it;
  return nullptr;
}

TreeImpl::ItemPtr TreeImpl::treeItemOf(const ItemPtr& item) {
  if (!item) return nullptr;
  ItemPtr found = findTreeItemById(item->id);
  return found ? found : item;
}

void TreeImpl::selectTarget(const ItemPtr& target, bool ctrl, bool shift) {
  if (!target) return;
  // Shift wins over Ctrl, and only a MULTI tree makes ranges.
  if (isMultiSelectionMode() && shift) {
    selectByKey(target->id, false, true);
  } else {
    selectByKey(target->id, ctrl, false);
  }
}

void TreeImpl::navigateUp(bool ctrl, bool shift) {
  const ItemPtr current = currentItem();
  if (!current) return navigateToFirst(ctrl, shift);
  selectTarget(previousVisibleItem(current->id), ctrl, shift);
}

void TreeImpl::navigateDown(bool ctrl, bool shift) {
  const ItemPtr current = currentItem();
  if (!current) return navigateToFirst(ctrl, shift);
  selectTarget(nextVisibleItem(current->id), ctrl, shift);
}

void TreeImpl::navigateToFirst(bool ctrl, bool shift) { selectTarget(firstVisibleItem(), ctrl, shift); }

void TreeImpl::navigateToLast(bool ctrl, bool shift) { selectTarget(lastVisibleItem(), ctrl, shift); }

void TreeImpl::navigateRight() {
  const ItemPtr item = treeItemOf(currentItem());
  if (!item) return;
  if (item->expanded != true) {
    if (hasChildItems(*item)) requestExpand(item, true);
    return;
  }
  if (item->items && !item->items->empty() && item->items->front()) selectByKey(item->items->front()->id);
}

void TreeImpl::navigateLeft() {
  const ItemPtr item = treeItemOf(currentItem());
  if (!item) return;
  if (item->expanded == true && hasChildItems(*item)) {
    requestExpand(item, false);
    return;
  }
  if (const std::optional<std::int64_t> parent = findParentItemId(item->id)) selectByKey(*parent);
}

void TreeImpl::setSelectedExpanded(bool expand) {
  const ItemPtr item = treeItemOf(currentItem());
  if (item && hasChildItems(*item)) requestExpand(item, expand);
}

// ---- Space and Enter ----

void TreeImpl::handleSpaceKey() {
  const ItemPtr current = currentItem();
  if (!current) return;
  if (!hasStyle(swt::kTreeCheck)) {
    handleTreeItemSelection(current->id);
    return;
  }
  const std::int64_t id = current->id;
  VEvent before = withSelection(createDefaultEvent(id));
  before.detail = 0;
  widget().sendSelectionSelection(state(), before);
  if (!mounted()) return;
  const ItemPtr item = treeItemOf(current);
  rebuildTree([&item] { item->checked = !item->checked.value_or(false); });
  VEvent after = withSelection(createDefaultEvent(id));
  after.detail = kCheckDetail;
  widget().sendSelectionSelection(state(), after);
}

void TreeImpl::sendDefaultSelectionOfSelected() {
  const ItemPtr current = currentItem();
  if (!current) return;
  widget().sendSelectionDefaultSelection(state(), createDefaultEvent(current->id));
}

// ---- type-ahead ----

bool TreeImpl::selectByTyping(const std::optional<std::u16string>& character) {
  if (hasStyle(kNoTypeAhead) || !isTypeAheadCharacter(character)) return false;
  const ItemPtr current = currentItem();
  std::optional<std::int64_t> currentRow;
  if (current) {
    const std::int64_t row = findItemIndex(current->id);
    if (row >= 0) currentRow = row;
  }
  const VisibleTreeRows rows(*this);
  const std::optional<TypeAheadMatch> match =
      typeAheadKey(keys().typeAhead, rows, currentRow, *character, tk::Loop::current().nowMicros());
  if (!match || (current && match->id == current->id)) return true;
  selectByKey(match->id);
  return true;
}

// ---- selecting ----

void TreeImpl::handleTreeItemSelection(std::int64_t id, bool toggle, bool isShiftPressed, bool notifyJava) {
  if (!enabledForInput()) return;
  const ItemPtr item = findTreeItemById(id);
  if (!item) return;
  if (isMultiSelectionMode()) {
    const std::int64_t index = findFlatIndexForItem(id).index;
    rebuildTree([&] {
      handleMultiSelection(item, index, toggle, isShiftPressed);
      noteSelectionChanged();
    });
  } else {
    rebuildTree([&] { handleSingleSelection(item); });
  }
  if (!notifyJava || !mounted()) return;
  VEvent event = createDefaultEvent(id);
  event.stateMask = moveStateMask(0);
  widget().sendSelectionSelection(state(), withSelection(std::move(event)));
}

VEvent TreeImpl::withSelection(VEvent event) {
  std::vector<std::int64_t> ids;
  const VTree& model = state();
  if (model.selection) {
    ids.reserve(model.selection->size());
    for (const auto& item : *model.selection)
      if (item) ids.push_back(item->id);
  }
  event.segments = std::move(ids);
  return event;
}

void TreeImpl::selectByKey(std::int64_t id, bool toggle, bool isShiftPressed) {
  handleTreeItemSelection(id, toggle, isShiftPressed);
  if (mounted()) revealRow(id);
}

void TreeImpl::revealRow(std::int64_t id) {
  const std::optional<double> top = rowTop(id);
  if (!top || !rowExtent_) return;
  const tk::ScrollPosition* position = verticalScroll_ ? verticalScroll_->position() : nullptr;
  if (position == nullptr) return;
  const double offset = position->pixels();
  const double bottom = *top + *rowExtent_;
  if (*top < offset) {
    jumpVertically(*top);
  } else if (bottom > offset + position->viewportDimension()) {
    jumpVertically(bottom - position->viewportDimension());
  }
}

void TreeImpl::handleSingleSelection(const ItemPtr& item) {
  static_cast<VTree&>(*stateModel()).selection = std::vector<ItemPtr>{item};
  localSelection_ = std::vector<ItemPtr>{item};
  anchorId_ = item->id;
  noteSelectionChanged();
}

bool TreeImpl::isMultiSelectionMode() { return hasStyle(swt::kTreeMulti); }

std::optional<std::int64_t> TreeImpl::findParentItemId(std::int64_t id) { return parentItemId(id); }

// ---- queries for rows ----

bool TreeImpl::isItemSelected(std::int64_t id) { return selectionIndexed().selectedIds.contains(id); }

bool TreeImpl::isNextItemSelected(std::int64_t id) {
  const std::unordered_set<std::int64_t>& selected = selectionIndexed().selectedIds;
  if (selected.empty()) return false;
  std::optional<std::int64_t> row = lastFlatRow(id);
  if (!row) {
    const std::int64_t visible = findItemIndex(id);
    if (visible < 0) return false;
    row = visible;
  }
  const ItemPtr next = getItemAtFlatIndex(*row + 1);
  return next && selected.contains(next->id);
}

std::int64_t TreeImpl::selectedRowCount() { return selectionIndexed().entries; }

}  // namespace kestrel
