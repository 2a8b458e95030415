#include "kestrel/src/families/tree/tree_tessel.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/theme/settings/tree_theme_settings.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/scrolling/fixed_extent_list.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

// Field numbers of the tree's model that decide how a host change applies.
constexpr std::int64_t kSelectionTag = 5961;
constexpr std::int64_t kTopItemTag = 5964;
constexpr std::int64_t kItemsTag = 5958;
constexpr std::int64_t kStyleTag = 6208;

const std::vector<std::shared_ptr<VTreeItem>> kNoItems;

std::int64_t roundedOffset(double offset) { return static_cast<std::int64_t>(std::llround(offset)); }

bool knownExtent(const std::optional<double>& h) { return h && std::isfinite(*h) && *h > 0; }

// Depth-first pre-order over every loaded item; `visit` answers false to stop.
template <class Visit>
bool walkAll(const std::vector<std::shared_ptr<VTreeItem>>& items, std::int64_t depth, const VTreeItem* parent,
             const Visit& visit) {
  for (const auto& item : items) {
    if (!item) continue;
    if (!visit(item, depth, parent)) return false;
    if (item->items && !walkAll(*item->items, depth + 1, item.get(), visit)) return false;
  }
  return true;
}

std::string identifierOf(const VWidget& model) { return model.widgetName + "/" + std::to_string(model.id); }

}  // namespace

TreeImpl::TreeImpl()
    : contentWidthNotifier_(std::make_shared<TreeContentWidth>(std::nullopt)),
      rowsKey_(std::make_shared<const tk::GlobalKey>()),
      dropFeedback_(std::make_shared<DropRowFeedback>()),
      headerRowKey_(std::make_shared<const tk::GlobalKey>()) {}

TreeImpl::~TreeImpl() = default;

// ---- life cycle ----

void TreeImpl::initState() {
  CompositeImpl::initState();
  horizontalScroll_ = std::make_shared<tk::ScrollController>();
  verticalScroll_ = std::make_shared<tk::ScrollController>();
  horizontalListener_ = horizontalScroll_->addListener(life_.guard([this] { reportScrollOffset(); }));
  verticalListener_ = verticalScroll_->addListener(life_.guard([this] {
    reportScrollOffset();
    requestVisibleChildren();
  }));
  testTreeKey_ = identifierOf(state());
  auto handle = std::make_shared<TestTreeHandle>();
  handle->items = [this, watch = life_.watch()] { return watch.alive() ? testTreeItems() : std::vector<TaggedMap>{}; };
  handle->expand = [this, watch = life_.watch()](const std::string& identifier) {
    return watch.alive() && testExpandTreeItem(identifier);
  };
  testTreeHandle_ = std::move(handle);
  registerTestTree(testTreeKey_, testTreeHandle_);
  if (state().topItem) scrollToTopItemAfterLayout();
}

void TreeImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  rowsDirty_ = true;
  forceNewRowEpoch_ = true;
  const std::shared_ptr<VWidget> before = stateModel();
  const std::int64_t id = before->id;
  const std::optional<std::int64_t> ownerDrawHeight = static_cast<const VTree&>(*before).ownerDrawItemHeight;
  CompositeImpl::didUpdateWidget(oldWidget);
  VTree& now = mutableModel();
  if (now.id == id && !now.ownerDrawItemHeight) now.ownerDrawItemHeight = ownerDrawHeight;
}

void TreeImpl::didChangeDependencies() {
  CompositeImpl::didChangeDependencies();
  rowsDirty_ = true;
}

void TreeImpl::dispose() {
  unregisterTestTree(testTreeKey_, testTreeHandle_);
  if (horizontalListener_) horizontalScroll_->removeListener(*horizontalListener_);
  if (verticalListener_) verticalScroll_->removeListener(*verticalListener_);
  life_.end();
  CompositeImpl::dispose();
}

void TreeImpl::rebuildWith(const std::function<void()>& body) {
  if (!applyingSelectionOnly_) {
    rowsDirty_ = true;
    if (!applyingDescendantChange_) forceNewRowEpoch_ = true;
  }
  CompositeImpl::rebuildWith(body);
}

void TreeImpl::rebuildTree(const std::function<void()>& body) { rebuildWith(body); }

void TreeImpl::afterThisFrame(std::function<void()> step) {
  widget_utils::afterNextFrame(life_.guard([this, step = std::move(step)] {
    if (mounted()) step();
  }));
}

// ---- host changes ----

void TreeImpl::setValue(const VWidget& current) {
  if (!mounted()) return;
  applyHostChange(current);
}

void TreeImpl::applyHostChange(const VWidget& current) {
  indexHostChange();
  VTree& model = mutableModel();
  if (!expandAwaiting_.empty()) {
    std::erase_if(expandAwaiting_, [this](std::int64_t id) {
      const ItemPtr item = findTreeItemById(id);
      return !item || item->expanded == true;
    });
  }
  const bool selectionOnly =
      lastChange && !lastChange->fromReference && lastChange->isOnly({kSelectionTag, kTopItemTag});
  const bool namesSelection = lastChange && lastChange->count >= 0 && lastChange->touches(kSelectionTag);
  if (localSelection_ && localSelection_->empty()) localSelection_.reset();
  if (localSelection_) {
    std::set<std::int64_t> pending;
    for (const auto& item : *localSelection_) {
      if (item) pending.insert(item->id);
    }
    std::set<std::int64_t> host;
    if (model.selection) {
      for (const auto& item : *model.selection) {
        if (item) host.insert(item->id);
      }
    }
    if (pending == host || namesSelection) {
      localSelection_.reset();
    } else {
      // The user's pick is newer than what this update carries.
      model.selection = *localSelection_;
      noteSelectionChanged();
    }
  }
  if (selectionOnly && !localSelection_ && !rowsDirty_ && reselectRows()) {
    if (lastChange->touches(kTopItemTag)) {
      tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
      binding.scheduleFrameCallback(life_.guard([this](tk::Micros) {
        if (mounted()) scrollToTopItem();
      }));
      binding.scheduleFrame();
    }
    return;
  }
  applyingSelectionOnly_ = selectionOnly;
  applyingDescendantChange_ = lastChange && lastChange->fromReference;
  try {
    CompositeImpl::setValue(current);
  } catch (...) {
    applyingSelectionOnly_ = false;
    applyingDescendantChange_ = false;
    throw;
  }
  applyingSelectionOnly_ = false;
  applyingDescendantChange_ = false;
  if (!lastChange || lastChange->touches(kTopItemTag)) scrollToTopItemAfterLayout();
}

bool TreeImpl::reselectRows() {
  if (!builtRowsVersion_) return false;
  std::set<std::int64_t> now;
  const VTree& model = state();
  if (model.selection) {
    for (const auto& item : *model.selection) {
      if (item) now.insert(item->id);
    }
  }
  std::vector<std::int64_t> changed;
  std::set_symmetric_difference(selectedIds_.begin(), selectedIds_.end(), now.begin(), now.end(),
                                std::back_inserter(changed));
  selectedIds_ = std::move(now);
  lastReselected_.clear();
  for (const std::int64_t id : changed) {
    const std::optional<std::int64_t> row = lastFlatRow(id);
    if (!row) continue;
    markRowForRebuild(id, *row);
    if (*row > 0) {
      if (const std::optional<FlatTreeItem> above = flatRowAt(*row - 1)) markRowForRebuild(above->item->id, *row - 1);
    }
  }
  return true;
}

void TreeImpl::markRowForRebuild(std::int64_t id, std::int64_t row) {
  lastReselected_.insert(id);
  const auto found = rowElements_.find(id);
  if (found != rowElements_.end() && found->second != nullptr) found->second->markNeedsBuild();
  // The list asks for the row again: its key (selected, next selected) changed.
  if (auto* list = rowsKey_->currentStateAs<tk::FixedExtentListState>()) list->rebuildRow(row);
}

void TreeImpl::itemContentChanged(std::int64_t itemId) {
  rowsDirty_ = true;
  if (const ItemPtr item = rows().itemById(itemId)) noteItemChanged(*item);
}

void TreeImpl::itemStructureChanged(std::int64_t itemId) {
  indexItemChanged(itemId);
  if (!mounted()) return;
  if (tk::WidgetsBinding::instance().inFrame()) {
    afterThisFrame([this] { rebuildWith([] {}); });
  } else {
    rebuildWith([] {});
  }
}

void TreeImpl::expandAnswered(std::int64_t itemId) { expandAwaiting_.erase(itemId); }

// ---- model reads ----

const std::vector<std::shared_ptr<VTreeItem>>& TreeImpl::topItems() {
  const auto& items = state().items;
  return items ? *items : kNoItems;
}

bool TreeImpl::hasStyle(std::int64_t bit) { return (state().style & bit) != 0; }
bool TreeImpl::enabledForInput() { return state().enabled == true; }
bool TreeImpl::enabledForRows() { return state().enabled.value_or(true); }
bool TreeImpl::treeFocused() const { return focusNode_.hasFocus(); }

// ---- rows ----

FlatRowIndex& TreeImpl::rows() {
  const std::shared_ptr<VWidget>& model = stateModel();
  if (indexedModel_ != model) {
    indexedModel_ = model;
    rowIndex_.setTracksChildren(isVirtual());
    rowIndex_.reset(state().items);
  }
  return rowIndex_;
}

void TreeImpl::indexHostChange() {
  FlatRowIndex& index = rows();
  if (lastChange && lastChange->fromReference) {
    // The items the change started at; none named: anything may have changed.
    const std::span<const std::int64_t> origins = lastChange->origins();
    if (origins.empty()) {
      index.reset(state().items);
      noteAllItemsChanged();
      return;
    }
    for (const std::int64_t key : origins) {
      if (WidgetKey::typeOfKey(key) == type::kTreeItem) indexItemChanged(WidgetKey::idOfKey(key));
    }
    return;
  }
  if (!lastChange || lastChange->count < 0 || lastChange->touches(kStyleTag)) {
    index.setTracksChildren(isVirtual());
    index.reset(state().items);
    noteAllItemsChanged();
    return;
  }
  if (lastChange->touches(kItemsTag)) {
    index.topChanged();
    noteAllItemsChanged();
  }
}

void TreeImpl::indexItemChanged(std::int64_t itemId) {
  FlatRowIndex& index = rows();
  if (const ItemPtr item = index.itemById(itemId)) {
    index.itemChanged(*item);
    noteItemChanged(*item);
  }
}

bool TreeImpl::reusesItems() {
  const bool reused = !rowsDirty_ && builtRowsVersion_.has_value();
  rowsDirty_ = false;
  return reused;
}

void TreeImpl::refreshRows() {
  if (reusesItems()) return;
  FlatRowIndex& index = rows();
  // The index follows every change in place; its version tells whether the
  // rows are the same as at the last build.
  const bool same = builtRowsVersion_ == index.rowsVersion();
  builtRowsVersion_ = index.rowsVersion();
  if (forceNewRowEpoch_ || !same) {
    ++rowEpoch_;
    rowWidgets_.clear();
  }
  forceNewRowEpoch_ = false;
  moreRows_ = isVirtual() ? index.moreRows() : std::vector<MoreRows>{};
  if (!moreRows_.empty()) afterThisFrame([this] { requestVisibleChildren(); });
}

void TreeImpl::requestVisibleChildren() {
  if (!mounted() || moreRows_.empty() || !knownExtent(rowExtent_)) return;
  tk::ScrollPosition* position = verticalScroll_->position();
  if (position == nullptr) return;
  const double h = *rowExtent_;
  const double viewport = position->viewportDimension();
  const auto perView = static_cast<std::int64_t>(std::ceil(viewport / h));
  const auto bottom = static_cast<std::int64_t>(std::ceil((position->pixels() + viewport) / h));
  const std::int64_t horizon = bottom + (perView + 1) / 2;
  FlatRowIndex& index = rows();
  for (const MoreRows& more : moreRows_) {
    if (more.lastRow >= horizon) continue;
    const std::int64_t wanted = more.sentChildren + (horizon - more.lastRow);
    if (index.childrenRequested(more.item->id) >= wanted) continue;
    index.setChildrenRequested(more.item->id, wanted);
    VEvent event;
    event.index = more.item->id;
    event.end = wanted;
    widget().sendSetDataSetData(state(), event);
  }
}

// ---- lookups ----

TreeImpl::ItemPtr TreeImpl::findTreeItemById(std::int64_t id) { return rows().itemById(id); }

TreeItemSearchResult TreeImpl::findFlatIndexForItem(std::int64_t id) { return rows().find(id); }

std::int64_t TreeImpl::findItemIndex(std::int64_t id) { return rows().indexOf(id); }

std::optional<std::int64_t> TreeImpl::lastFlatRow(std::int64_t id) {
  if (!builtRowsVersion_) return std::nullopt;
  const std::int64_t index = rows().indexOf(id);
  if (index < 0) return std::nullopt;
  return index;
}

TreeImpl::ItemPtr TreeImpl::getItemAtFlatIndex(std::int64_t index) {
  const std::optional<FlatTreeItem> row = rows().row(index);
  return row ? row->item : nullptr;
}

std::int64_t TreeImpl::visibleRowCount() { return rows().rowCount(); }

std::optional<FlatTreeItem> TreeImpl::flatRowAt(std::int64_t index) { return rows().row(index); }

TreeImpl::ItemPtr TreeImpl::nextVisibleItem(std::int64_t id) { return rows().nextVisible(id); }

TreeImpl::ItemPtr TreeImpl::previousVisibleItem(std::int64_t id) { return rows().previousVisible(id); }

TreeImpl::ItemPtr TreeImpl::firstVisibleItem() { return rows().firstVisible(); }

TreeImpl::ItemPtr TreeImpl::lastVisibleItem() { return rows().lastVisible(); }

std::optional<std::int64_t> TreeImpl::parentItemId(std::int64_t id) { return rows().parentId(id); }

std::vector<TreeImpl::ItemPtr> TreeImpl::getItemsInRange(std::int64_t a, std::int64_t b) {
  return rows().itemsInRange(a, b);
}

std::vector<TreeImpl::ItemPtr> TreeImpl::collectAllTreeItems() {
  std::vector<ItemPtr> all;
  walkAll(topItems(), 0, nullptr, [&](const ItemPtr& item, std::int64_t, const VTreeItem*) {
    all.push_back(item);
    return true;
  });
  return all;
}

const TreeImpl::Columns& TreeImpl::getTreeColumns() {
  const VTree& model = state();
  const void* columns = model.columns ? static_cast<const void*>(&*model.columns) : nullptr;
  const void* items = model.items ? static_cast<const void*>(&*model.items) : nullptr;
  if (columnsCache_ && columnsCache_->columns == columns && columnsCache_->items == items) return columnsCache_->found;
  ColumnsCache cache{columns, items, {}};
  std::set<std::int64_t> seen;
  if (model.columns) {
    for (const auto& column : *model.columns) {
      if (column && seen.insert(column->id).second) cache.found.push_back(column);
    }
  }
  columnsCache_ = std::move(cache);
  return columnsCache_->found;
}

// ---- rows on screen and clicks ----

tk::Element& TreeImpl::rowShown(std::int64_t id, tk::Element& element) {
  rowElements_[id] = &element;
  return element;
}

void TreeImpl::rowGone(std::int64_t id, const tk::Element& element) {
  const auto found = rowElements_.find(id);
  if (found != rowElements_.end() && found->second == &element) rowElements_.erase(found);
}

int TreeImpl::registerRowTap(std::int64_t id, std::optional<tk::Micros> at) { return rowTaps_.registerTap(at, id); }

// ---- expansion ----

bool TreeImpl::hasChildItems(const VTreeItem& item) {
  if (item.items && !item.items->empty()) return true;
  return item.itemCount.value_or(0) >= 1;
}

bool TreeImpl::expandFromInput(std::int64_t id, bool expand) {
  const ItemPtr item = findTreeItemById(id);
  if (!item) return false;
  if (expand == item->expanded.value_or(false)) return false;
  if (expandAwaiting_.contains(id)) return false;
  rebuildWith([this, &item, expand, id] {
    if (expand && state().expandListened == true) {
      expandAwaiting_.insert(id);
    } else {
      item->expanded = expand;
      rows().itemChanged(*item);
      noteItemChanged(*item);
    }
  });
  return true;
}

void TreeImpl::requestExpand(const ItemPtr& item, bool expand) {
  if (item && expandFromInput(item->id, expand)) sendExpandCollapseEvent(*item, expand);
}

void TreeImpl::sendExpandCollapseEvent(const VTreeItem& item, bool expand) {
  VEvent event = createDefaultEvent(item.id);
  event.detail = 0;
  if (expand) {
    widget().sendTreeExpand(state(), event);
  } else {
    widget().sendTreeCollapse(state(), event);
  }
}

void TreeImpl::expandSubtree(const ItemPtr& item) {
  if (!item || !hasChildItems(*item)) return;
  requestExpand(item, true);
  if (!item->items) return;
  // The list may be replaced while expanding: walk a copy.
  const std::vector<ItemPtr> children = *item->items;
  for (const auto& child : children) {
    if (child) expandSubtree(child);
  }
}

// ---- events and reports ----

VEvent TreeImpl::createDefaultEvent(std::int64_t id) {
  VEvent event;
  event.index = findItemIndex(id);
  event.itemId = id;
  // Before the first build the theme's defaults stand in for the record.
  event.detail = theme_ ? theme_->defaultEventDetail : 0;
  event.x = theme_ ? theme_->defaultEventX : 0;
  event.y = theme_ ? theme_->defaultEventY : 0;
  event.width = theme_ ? roundedOffset(theme_->defaultEventWidth) : 100;
  event.height = theme_ ? roundedOffset(theme_->defaultEventHeight) : 20;
  return event;
}

double TreeImpl::verticalOffset() const {
  const tk::ScrollPosition* position = verticalScroll_ ? verticalScroll_->position() : nullptr;
  return position != nullptr ? position->pixels() : 0;
}

double TreeImpl::horizontalOffset() const {
  const tk::ScrollPosition* position = horizontalScroll_ ? horizontalScroll_->position() : nullptr;
  return position != nullptr ? position->pixels() : 0;
}

void TreeImpl::reportScrollOffset() {
  if (!mounted() || verticalScroll_->position() == nullptr) return;
  const std::int64_t top = roundedOffset(verticalOffset());
  const std::int64_t left = roundedOffset(horizontalOffset());
  if (top == reportedTop_ && left == reportedLeft_) return;
  reportedTop_ = top;
  reportedLeft_ = left;
  VEvent event;
  event.x = left;
  event.y = top;
  WidgetSwt::sendEvent(state(), channel::kScrollScroll, &event);
}

void TreeImpl::takeFocusOnRowsPress(const tk::PointerEvent& press) {
  if (!enabledForInput() || hasStyle(swt::kNoFocus)) return;
  if ((press.buttons & (tk::kPrimaryButton | tk::kSecondaryButton)) == 0) return;
  if (focusNode_.hasFocus()) return;
  // Set first: the focus change is told while the request runs.
  focusFromRowPress_ = true;
  focusNode_.requestFocus();
  tk::Loop::current().scheduleMicrotask(life_.guard([this] { focusFromRowPress_ = false; }));
}

void TreeImpl::focusChanged(bool focused) {
  if (theme_ && showsTreeItemFocusRing(*theme_) && mounted()) rebuildWith([] {});
  if (focused == reportedFocus_) return;
  if (focused && !focusNode_.hasPrimaryFocus()) return;
  reportedFocus_ = focused;
  if (!focused) {
    WidgetSwt::sendEvent(state(), channel::kFocusFocusOut);
  } else if (!focusFromRowPress_) {
    WidgetSwt::sendEvent(state(), channel::kFocusFocusIn);
  }
}

void TreeImpl::handleMenuDetect(const tk::PointerEvent& press) {
  if (pendingMenuPress_) {
    const std::function<void()> hook = std::move(pendingMenuPress_);
    pendingMenuPress_ = nullptr;
    hook();
  }
  CompositeImpl::handleMenuDetect(press);
}

void TreeImpl::handleMultiSelection(const ItemPtr& item, std::int64_t index, bool toggle, bool shift) {
  if (!item) return;
  VTree& model = mutableModel();
  std::vector<ItemPtr> selection = model.selection ? *model.selection : std::vector<ItemPtr>{};
  if (toggle) {
    const auto same = [&](const ItemPtr& entry) { return entry && entry->id == item->id; };
    if (std::any_of(selection.begin(), selection.end(), same)) {
      std::erase_if(selection, same);
    } else {
      selection.push_back(item);
    }
    anchorId_ = item->id;
  } else if (shift && anchorId_) {
    // An anchor no longer visible counts as one past the last row.
    const std::int64_t anchor = findFlatIndexForItem(*anchorId_).index;
    selection = getItemsInRange(anchor, index);
  } else {
    selection = {item};
    anchorId_ = item->id;
  }
  model.selection = selection;
  localSelection_ = std::move(selection);
  noteSelectionChanged();
}

// ---- scrolling ----

std::optional<double> TreeImpl::rowTop(std::int64_t id) {
  if (verticalScroll_->position() == nullptr || !knownExtent(rowExtent_)) return std::nullopt;
  std::optional<std::int64_t> index = lastFlatRow(id);
  if (!index) index = findItemIndex(id);
  if (*index < 0) return std::nullopt;
  return static_cast<double>(*index) * *rowExtent_;
}

void TreeImpl::jumpVertically(double offset) {
  tk::ScrollPosition* position = verticalScroll_->position();
  if (position == nullptr) return;
  position->jumpTo(std::clamp(offset, position->minScrollExtent(), position->maxScrollExtent()));
}

void TreeImpl::scrollToTopItem() {
  const ItemPtr& topItem = state().topItem;
  if (!topItem) return;
  const std::optional<double> top = rowTop(topItem->id);
  if (!top) return;
  const double offset = verticalOffset();
  if (*top <= offset && offset < *top + *rowExtent_) return;
  jumpVertically(*top);
}

void TreeImpl::scrollToTopItemAfterLayout() {
  if (!state().topItem) return;
  afterThisFrame([this] { scrollToTopItem(); });
}

// ---- test hooks ----

std::vector<TaggedMap> TreeImpl::testTreeItems() {
  std::vector<TaggedMap> listed;
  const std::u16string treeIdentifier = tk::utf8ToUtf16(identifierOf(state()));
  std::function<void(const std::vector<ItemPtr>&, std::int64_t, const VTreeItem*, bool)> walk =
      [&](const std::vector<ItemPtr>& items, std::int64_t level, const VTreeItem* parent, bool visible) {
        for (const auto& item : items) {
          if (!item) continue;
          TaggedMap entry;
          entry.set("treeIdentifier", treeIdentifier);
          entry.set("identifier", tk::utf8ToUtf16(identifierOf(*item)));
          entry.set("parentIdentifier",
                    parent != nullptr ? TaggedValue(tk::utf8ToUtf16(identifierOf(*parent))) : TaggedValue());
          entry.set("text", treeItemText(*item));
          entry.set("level", level);
          entry.set("expanded", item->expanded == true);
          entry.set("visible", visible);
          listed.push_back(std::move(entry));
          if (item->items) walk(*item->items, level + 1, item.get(), visible && item->expanded == true);
        }
      };
  walk(topItems(), 0, nullptr, true);
  return listed;
}

TreeImpl::ItemPtr TreeImpl::findTreeItemByIdentifier(const std::string& identifier) {
  ItemPtr found;
  walkAll(topItems(), 0, nullptr, [&](const ItemPtr& item, std::int64_t, const VTreeItem*) {
    if (identifierOf(*item) != identifier) return true;
    found = item;
    return false;
  });
  return found;
}

bool TreeImpl::testExpandTreeItem(const std::string& identifier) {
  const ItemPtr item = findTreeItemByIdentifier(identifier);
  if (!item) return false;
  if (item->expanded != true) sendExpandCollapseEvent(*item, true);
  return true;
}

// ---- the build ----

tk::WidgetPtr TreeImpl::build(tk::BuildContext& context) {
  const auto& record = themeRecordOf<TreeThemeExtension>(context);
  theme_ = std::static_pointer_cast<const TreeThemeExtension>(record.shared_from_this());
  const VTree& model = state();
  tk::WidgetPtr view =
      tk::make<ParentForegroundScope>(model.foreground, nullptr, nullptr, wrapTreeForDrop(createTreeView(context)));
  return wrap(context, std::move(view), 1.0, false);
}

}  // namespace kestrel
