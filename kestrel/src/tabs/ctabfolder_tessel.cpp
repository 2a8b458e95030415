/*
 * Keeps a mounted tab folder in step with the host's model and turns what the user does on the
 * strip into host events. Host updates arrive through setValue and extraSetState, which settle the
 * selected index; tab clicks and popup picks meet in handleTabSelection, which changes the local
 * state first and then sends the event. A local pick stays pending until the host's model shows
 * the same index, so an older update can't undo it. Registry listeners on the items lead to
 * rebuilds, and getTabItems lets each build reuse earlier tab widgets. Callbacks handed out are
 * mostly tied to life_, which dispose ends.
 */
#include "kestrel/src/tabs/ctabfolder_tessel.h"

#include <algorithm>
#include <cmath>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/tabs/tab_geometry.h"
#include "kestrel/src/test_channels/test_harness.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/menu_theme_extension.h"
#include "kestrel/src/theme/records/menuitem_theme_extension.h"
#include "kestrel/src/theme/settings/menu_theme_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr std::int64_t kStripLayoutSeqTag = 537;
constexpr std::int64_t kBoundsTag = 1154;
// The item changes a mounted tab leaves to the folder: itemChanged rebuilds for these three and
// ignores the others while the tab is mounted.
constexpr std::int64_t kItemControlTag = 576, kItemShowCloseTag = 580, kItemShowDirtyTag = 583;
// The same bit with two meanings, told apart by the field it is tested on: close on the folder's
// style, wrap on topRightAlignment.
constexpr std::int64_t kSwtClose = 64, kSwtWrap = 64;
// The comm service holds at most this many operations per id.
constexpr int kHeldOpsPerId = 64;

// Activations told to the view rails on arrival while their folder was not
// mounted: their replay from the hold must not tell the rails again.
struct ActivationsToldAhead {
  // A count and not a flag, because several activations may wait for the same folder and each is
  // replayed on its own.
  std::map<std::int64_t, int> byFolder;
};
// Kept per engine context, not in a plain static, so each engine has its own counts.
ActivationsToldAhead& toldAhead() { return tk::EngineContext::current().get<ActivationsToldAhead>(); }

void tellRailsAhead(std::int64_t folder, bool active) {
  ViewRails::folderActivated(folder, active);
  int& told = toldAhead().byFolder[folder];
  // Capped at what the hold can replay. Without the cap, 70 early activations would leave 6 counts
  // over after 64 replays, and the next 6 real ones would be taken for replays and kept from the
  // rails.
  told = std::min(told + 1, kHeldOpsPerId);
}

// True, once for each activation told ahead, as the hold replays it.
bool isReplayOfToldAhead(std::int64_t folder) {
  std::map<std::int64_t, int>& ahead = toldAhead().byFolder;
  const auto told = ahead.find(folder);
  if (told == ahead.end()) return false;
  // Entries are erased at zero, so a folder id found in the map has at least one replay still to
  // come.
  if (--told->second == 0) ahead.erase(told);
  return true;
}

std::int64_t activeKey() {
  static const std::int64_t key = TaggedValues::keyNumber("active");
  return key;
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }

std::size_t itemCount(const VCTabFolder& model) { return model.items ? model.items->size() : 0; }

// The tab's close button and dirty mark, from the folder's style and the item.
bool closeMark(const VCTabFolder& model, const VCTabItem& item) {
  // Either source is enough for the close button, while the dirty mark below needs both the
  // folder's flag and the item's.
  return (model.style & kSwtClose) != 0 || item.showClose == true;
}
bool dirtyMark(const VCTabFolder& model, const VCTabItem& item) {
  return model.showDirty == true && item.showDirty == true;
}
// Reads through tab.item, which must be set and not null before the call.
void readMarks(const VCTabFolder& model, CTabItem& tab) {
  tab.close = closeMark(model, *tab.item);
  tab.dirty = dirtyMark(model, *tab.item);
}

const tk::RenderBox* laidOutBox(const tk::BuildContext& context) { return kestrel::laidOutBox(context.renderObject()); }

// The rectangle spanned by the rectangle's corners, each made local.
std::optional<tk::Rect> localOf(const tk::RenderBox& box, tk::Rect global) {
  // If either corner can't be mapped there is no rectangle at all, rather than one built from a
  // single corner.
  const auto topLeft = kestrel::localOf(box, global.topLeft());
  const auto bottomRight = kestrel::localOf(box, tk::Offset{global.right, global.bottom});
  if (!topLeft || !bottomRight) return std::nullopt;
  return tk::Rect::fromLTRB(topLeft->dx, topLeft->dy, bottomRight->dx, bottomRight->dy);
}

// ---- the chevron's list

// The tabs the chevron lists, with their indexes: the hidden ones, or all
// when none is hidden.
using ChevronEntries = std::vector<std::pair<std::int64_t, std::shared_ptr<VCTabItem>>>;
// The indexes are places in the model's full item list, so a pick can go straight to
// handleTabSelection. With tabs 3 and 4 of five hidden, the list holds two entries numbered 3 and
// 4.
ChevronEntries chevronEntries(const VCTabFolder& model) {
  ChevronEntries hidden, all;
  for (std::size_t i = 0; i < itemCount(model); ++i) {
    const auto& item = (*model.items)[i];
    if (!item) continue;
    all.emplace_back(static_cast<std::int64_t>(i), item);
    // Only an explicit false counts as hidden; a tab whose showing flag is absent is taken as
    // visible.
    if (item->showing == false) hidden.emplace_back(static_cast<std::int64_t>(i), item);
  }
  return hidden.empty() ? all : hidden;
}

// One entry of the chevron's list: the tab's text as the host gave it.
tk::WidgetPtr chevronEntry(const std::u16string& text, const CTabFolderThemeExtension& folderTheme,
                           const MenuItemThemeExtension& itemTheme, std::function<void()> onPick) {
  tk::GestureDetector::Callbacks taps;
  taps.onTap = std::move(onPick);
  tk::WidgetPtr label = tk::make<tk::Text>(text, getMenuItemTextStyle(itemTheme, true));
  tk::WidgetPtr row =
      tk::make<tk::SizedBox>(std::nullopt, folderTheme.chevronMenuItemHeight,
                             tk::make<tk::Padding>(folderTheme.chevronMenuItemPadding,
                                                   tk::make<tk::Align>(tk::Alignment::centerLeft(), std::move(label))));
  // Opaque hit testing lets the whole row take the tap, including the padding and the space beside
  // the text.
  return tk::make<tk::GestureDetector>(taps, std::move(row), tk::HitTestBehavior::opaque);
}

}  // namespace

// ---- CTabFolderImpl: state

CTabFolderImpl::CTabFolderImpl() = default;
CTabFolderImpl::~CTabFolderImpl() = default;

// Hooks up the activation operation and the test facts. Both look the folder up by id in the live
// map, so neither holds on to a folder.
void CTabFolderImpl::registerOps() {
  VintraCommService::onWidgetOp(type::kCTabFolder, channel::kActivation, activationOp);
  test_harness::addRenderFacts([](std::int64_t id) -> std::optional<TaggedMap> {
    const LiveMap& live = liveMapOf<CTabFolderImpl>();
    const auto it = live.find(id);
    if (it == live.end()) return std::nullopt;
    return static_cast<const CTabFolderImpl*>(it->second)->debugRenderFacts();
  });
}

// Returns false when no live folder has this id, which leaves the operation to be replayed later,
// and true once a live folder has dealt with it.
OpResult CTabFolderImpl::activationOp(std::int64_t id, Bytes bytes, std::size_t start, std::size_t /*end*/) {
  const std::optional<bool> active = TaggedValues::boolField(bytes, start, activeKey());
  const LiveMap& live = liveMapOf<CTabFolderImpl>();
  const auto it = live.find(id);
  if (it == live.end()) {
    // The rails hear it now; the folder when it mounts.
    if (active) tellRailsAhead(id, *active);
    return false;
  }
  // Without the active field there is nothing to apply, but a live folder still counts the
  // operation as handled.
  if (!active) return true;
  // The check also uses up one told-ahead count, so it must run once per activation. The folder
  // itself is updated either way, since a replay is the first it hears of the change.
  if (!isReplayOfToldAhead(id)) ViewRails::folderActivated(id, *active);
  static_cast<CTabFolderImpl*>(it->second)->setActive(*active);
  return true;
}

void CTabFolderImpl::setActive(bool active) {
  rebuildWith([&] { static_cast<VCTabFolder&>(*stateModel()).highlightActive = active; });
}

// Lists the changes that concern where things stand, not what is drawn: the bounds and the strip
// report request.
const std::set<std::int64_t>& CTabFolderImpl::placementKeys() const {
  static const std::set<std::int64_t> keys{kBoundsTag, kStripLayoutSeqTag};
  return keys;
}

bool CTabFolderImpl::sizeIsLayoutOnly(const tk::Size& /*builtSize*/, double /*newHeight*/) {
  // A wrapping top-right composite may move to a row of its own.
  return (state().topRightAlignment.value_or(0) & kSwtWrap) == 0;
}

bool CTabFolderImpl::enabled() { return state().enabled == true; }

// Computed once and kept, so dispose takes the entry out under the very key that initState
// registered.
std::int64_t CTabFolderImpl::heldKey() {
  if (!heldKey_) heldKey_ = VRegistry::keyOf(*stateModel());
  return *heldKey_;
}

// True for the top-right control and for each tab's control: the folder gives these their places,
// so looseChildren leaves them out.
bool CTabFolderImpl::placedByFolder(std::int64_t key) {
  const VCTabFolder& model = state();
  if (model.topRight && VRegistry::keyOf(*model.topRight) == key) return true;
  if (!model.items) return false;
  return std::any_of(model.items->begin(), model.items->end(), [key](const std::shared_ptr<VCTabItem>& item) {
    return item && item->control && VRegistry::keyOf(*item->control) == key;
  });
}

// Answers no in one case: a ToolBar among the children that is neither the top-right control nor a
// tab's control. A key that is not among the children gets yes.
bool CTabFolderImpl::drawsHeld(std::int64_t childKey) {
  const VCTabFolder& model = state();
  if (!model.children) return true;
  for (const auto& child : *model.children) {
    if (child && child->widgetName == "ToolBar" && VRegistry::keyOf(*child) == childKey)
      return placedByFolder(childKey);
  }
  return true;
}

void CTabFolderImpl::initState() {
  CompositeImplOf::initState();
  const VCTabFolder& model = state();
  // Kept in a member because dispose has to hand back the same pointer. The function holds a bare
  // this, so it must leave the registry before the folder goes.
  drawsHeld_ = std::make_shared<const std::function<bool(std::int64_t)>>(
      [this](std::int64_t childKey) { return drawsHeld(childKey); });
  VRegistry::instance().drawsHeldAt(heldKey(), drawsHeld_);
  // An absent selection, or -1 for none, starts at the first tab.
  selectedIndex_ = std::max<std::int64_t>(0, model.selection.value_or(0));
  // A request raised before the folder mounted opens nothing.
  shownListSeq_ = model.showListPopupSeq.value_or(0);
  railsListener_ = ViewRails::current().addListener(life_.guard([this] { viewRailsChanged(); }));
  watchItems();
}

void CTabFolderImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  CompositeImplOf::didUpdateWidget(oldWidget);
  watchItems();
}

// Undoes initState and ends life_ before the base class is disposed. The popup closes after the
// frame, and by then life_ has ended, so its closing can't select a tab in a folder that has gone.
void CTabFolderImpl::dispose() {
  if (railsListener_) ViewRails::current().removeListener(*railsListener_);
  railsListener_.reset();
  VRegistry::instance().forgetDrawsHeldAt(heldKey(), drawsHeld_);
  unwatchItems();
  closeChevronPopup();
  life_.end();
  CompositeImplOf::dispose();
}

void CTabFolderImpl::setValue(const VWidget& current) {
  // With no record of what changed, a report is requested to be on the safe side.
  if (!lastChange || lastChange->touches(kStripLayoutSeqTag)) {
    // Raising the count changes the value each time, so two requests in a row are both noticed.
    // The frame is scheduled because nothing else in the update need ask for one.
    stripReportRequests_->setValue(stripReportRequests_->value() + 1);
    tk::WidgetsBinding::instance().scheduleFrame();
  }
  CompositeImplOf::setValue(current);
  // Runs after the base class has taken the new value, since watchItems reads the items from
  // state().
  watchItems();
}

void CTabFolderImpl::extraSetState() {
  const VCTabFolder& model = state();
  const std::size_t n = itemCount(model);
  // Say the user picks tab 2 and an older update with selection 0 arrives: the index stays 2 and
  // the model is set back to 2. When the host sends 2, the pending pick is cleared and its updates
  // count again.
  if (pendingSelection_) {
    if (model.selection.value_or(0) != *pendingSelection_) {
      // An older echo: the local pick stands until its own echo comes.
      selectedIndex_ = *pendingSelection_;
      static_cast<VCTabFolder&>(*stateModel()).selection = *pendingSelection_;
      return;
    }
    pendingSelection_.reset();
  }
  // Reached with no pick pending, so the host's selection may move the index.
  reconcileSelection(n);
  noteListPopupRequest();
  if (model.maximized || model.minimized) rebuildWith([] {});
}

// A selection within range is taken as it is. With three tabs and a host selection of 5, an index
// of 4 falls back to 2, the last tab, while an index of 1 stays. An absent or negative selection
// leads to tab 0, and an empty folder leaves the index alone.
void CTabFolderImpl::reconcileSelection(std::size_t count) {
  const std::optional<std::int64_t> selection = state().selection;
  const auto n = static_cast<std::int64_t>(count);
  if (selection && *selection >= 0 && *selection < n) {
    selectedIndex_ = *selection;
  } else if (n > 0) {
    if (selectedIndex_ >= n) {
      selectedIndex_ = n - 1;
    } else if (!selection || *selection < 0) {
      selectedIndex_ = 0;
    }
  }
}

// The host raises the number to ask for the popup. A jump of several steps opens it once; a lower
// number is remembered as the new base and opens nothing.
void CTabFolderImpl::noteListPopupRequest() {
  const std::int64_t seq = state().showListPopupSeq.value_or(0);
  if (seq == shownListSeq_) return;
  const bool raised = seq > shownListSeq_;
  shownListSeq_ = seq;
  if (!raised) return;
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // Put off until the frame is done, because the popup needs the folder's laid-out box. Adding a
  // callback doesn't ask for a frame by itself, hence the scheduleFrame below.
  binding.addPostFrameCallback(life_.guard([this](tk::Micros) {
    if (mounted()) doShowChevronPopup();
  }));
  binding.scheduleFrame();
}

// ---- items

void CTabFolderImpl::watchItems() {
  const VCTabFolder& model = state();
  std::vector<std::int64_t> keys;
  if (model.items) {
    for (const auto& item : *model.items)
      if (item) keys.push_back(VRegistry::keyOf(*item));
  }
  // Compares the keys as a set, so tabs that merely change places keep their listeners.
  const bool same = keys.size() == itemListeners_.size() &&
                    std::all_of(keys.begin(), keys.end(), [this](std::int64_t k) { return itemListeners_.count(k); });
  if (same) return;
  unwatchItems();
  VRegistry& registry = VRegistry::instance();
  for (const std::int64_t key : keys) {
    // The key is captured by value, which lets itemChanged find the item's node without keeping
    // the item.
    Listener listener = makeListener(life_.guard([this, key](const VChange& change) { itemChanged(key, change); }));
    registry.watchAt(key, listener);
    itemListeners_.emplace(key, std::move(listener));
  }
}

void CTabFolderImpl::unwatchItems() {
  VRegistry& registry = VRegistry::instance();
  // Needs the very listener that was registered, which is why the map stores listeners and not
  // just keys.
  for (const auto& [key, listener] : itemListeners_) registry.unwatchAt(key, listener);
  itemListeners_.clear();
}

void CTabFolderImpl::itemChanged(std::int64_t key, const VChange& change) {
  if (!mounted()) return;
  const NodePtr node = VRegistry::instance().nodeAt(key);
  // A tab whose node has no mounts can't rebuild itself, so any change to it rebuilds the folder.
  const bool tabMounted = node && node->mounts > 0;
  // A mounted tab rebuilds itself for its text and image.
  if (tabMounted && !change.touches(kItemShowDirtyTag) && !change.touches(kItemShowCloseTag) &&
      !change.touches(kItemControlTag))
    return;
  rebuildWith([] {});
}

CTabItem CTabFolderImpl::tabItemFor(const VCTabFolder& model, const std::shared_ptr<VCTabItem>& item,
                                    std::size_t index) const {
  CTabItem tab;
  tab.item = item;
  readMarks(model, tab);
  // A kept widget is preferred; a new one is made only when the last build had none for this item.
  tab.widget = keptTabWidget(item, index);
  if (!tab.widget) tab.widget = std::static_pointer_cast<const CTabItemSwt>(mapWidgetFromValue(item));
  return tab;
}

// The last build's widget of the item, looked for where it stood first: the
// bar leaves a tab with the same widget alone.
std::shared_ptr<const CTabItemSwt> CTabFolderImpl::keptTabWidget(const std::shared_ptr<VCTabItem>& item,
                                                                 std::size_t index) const {
  const std::vector<CTabItem>& last = *tabs_;
  // The common case, an item still at its old index, costs one comparison. Items match by pointer,
  // so a new object for the same tab gets a new widget.
  if (index < last.size() && last[index].item == item) return last[index].widget;
  const auto before = std::find_if(last.begin(), last.end(), [&](const CTabItem& t) { return t.item == item; });
  return before != last.end() ? before->widget : nullptr;
}

// There are three outcomes: the very same list when nothing changed, a copy with fresh marks when
// only the marks did, and a new list when items came, went or moved.
std::shared_ptr<const std::vector<CTabItem>> CTabFolderImpl::getTabItems() {
  const VCTabFolder& model = state();
  // The same items in the same places keep the last build's widgets: only
  // their marks are read again, and the list itself is kept while they stay.
  const std::size_t count = itemCount(model);
  const std::vector<CTabItem>& last = *tabs_;
  bool inPlace = last.size() == count, marksKept = true;
  for (std::size_t i = 0; inPlace && i < count; ++i) {
    const CTabItem& tab = last[i];
    // A null item fails the test too, as null items are left out of the kept list.
    inPlace = (*model.items)[i] && tab.item == (*model.items)[i] && tab.widget;
    // After the first changed mark the loop goes on, since the remaining items must still prove to
    // be in place.
    if (!inPlace || !marksKept) continue;
    marksKept = closeMark(model, *tab.item) == tab.close && dirtyMark(model, *tab.item) == tab.dirty;
  }
  if (inPlace && marksKept) return tabs_;
  std::vector<CTabItem> tabs;
  if (inPlace) {
    // Copied and not edited, because the bar may still hold the last list.
    tabs = last;
    for (CTabItem& tab : tabs) readMarks(model, tab);
  } else {
    tabs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& item = (*model.items)[i];
      if (item) tabs.push_back(tabItemFor(model, item, i));
    }
  }
  // Assigned last: keptTabWidget reads the old list through tabs_ while the new one is being
  // filled.
  tabs_ = std::make_shared<const std::vector<CTabItem>>(std::move(tabs));
  return tabs_;
}

std::shared_ptr<VComposite> CTabFolderImpl::getTopRightComposite() {
  // Null when there is no top-right control or when it isn't a composite; the pointer tracking
  // treats both as having none.
  return std::dynamic_pointer_cast<VComposite>(state().topRight);
}

bool CTabFolderImpl::isViewStack() { return ViewRails::current().value().hostsStack(stateModel()->id); }

void CTabFolderImpl::viewRailsChanged() {
  // Rails changes that don't alter this folder's role since its last build cause no rebuild.
  if (mounted() && isViewStack() != wasViewStack_) rebuildWith([] {});
}

// Reports the list of the last build, so a test sees the marks as they were drawn and not the
// model's newest state.
TaggedMap CTabFolderImpl::debugRenderFacts() const {
  TaggedValue::List list;
  for (const CTabItem& tab : *tabs_)
    list.push_back(TaggedMap{{"id", tab.item->id}, {"dirty", tab.dirty}, {"close", tab.close}});
  return TaggedMap{{"tabs", TaggedValue(std::move(list))}};
}

// ---- handlers

void CTabFolderImpl::rebuildAt(std::int64_t index, bool pending) {
  // Writes the index to the model as well, so an event sent right after with state() already
  // carries the new selection.
  rebuildWith([&] {
    selectedIndex_ = index;
    if (pending) pendingSelection_ = index;
    static_cast<VCTabFolder&>(*stateModel()).selection = index;
  });
}

void CTabFolderImpl::handleTabSelection(std::int64_t index, std::int64_t detail) {
  if (!mounted() || !enabled()) return;
  // Choosing the tab that is already selected is not marked as pending, since the index doesn't
  // change; the event is sent all the same.
  rebuildAt(index, index != selectedIndex_);
  VEvent event;
  event.index = index;
  event.detail = detail;
  widget().sendSelectionSelection(state(), event);
}

// Tells the host and leaves the item list alone; the tab goes when the host's update no longer has
// it.
void CTabFolderImpl::handleTabClose(const std::shared_ptr<VCTabItem>& item) {
  if (!mounted() || !enabled() || !item) return;
  const VCTabFolder& model = state();
  // Stays -1 if the item has left the model since the bar was built; the events are still sent,
  // with the item's id.
  std::int64_t index = -1;
  if (model.items) {
    const auto it = std::find_if(model.items->begin(), model.items->end(),
                                 [&](const std::shared_ptr<VCTabItem>& i) { return i && i->id == item->id; });
    if (it != model.items->end()) index = static_cast<std::int64_t>(it - model.items->begin());
  }
  VEvent event;
  event.index = index;
  event.itemId = item->id;
  // Both events carry the same index and id, the close request first.
  widget().sendCTabFolder2close(model, event);
  widget().sendCTabFolderitemClosed(model, event);
}

// Sends the move to the host without reordering the items here, and lets the selection follow the
// tab it was on.
void CTabFolderImpl::handleTabReorder(std::int64_t from, std::int64_t to) {
  if (!mounted() || !enabled() || from == to) return;
  VEvent event;
  event.index = from;
  event.detail = to;
  widget().sendCTabFolderreorderItems(state(), event);
  const std::int64_t s = selectedIndex_;
  // With tab 2 selected, a move from 0 to 3 closes the gap below it and gives 1, a move from 4 to
  // 1 opens one and gives 3, and a move of tab 2 itself gives its target. A move from 0 to 1
  // leaves it at 2.
  std::int64_t moved = s;
  if (from == s) {
    moved = to;
  } else if (from < to && from < s && to >= s) {
    moved = s - 1;
  } else if (to < from && s >= to && s < from) {
    moved = s + 1;
  }
  if (moved != s) rebuildAt(moved, true);
}

void CTabFolderImpl::toggleMinimize() { toggle(state().minimized == true, &CTabFolderSwt::sendCTabFolder2minimize); }

void CTabFolderImpl::toggleMaximize() { toggle(state().maximized == true, &CTabFolderSwt::sendCTabFolder2maximize); }

// When the state is already on, the restore event goes out in place of the given one, so minimize
// and maximize share one way back.
void CTabFolderImpl::toggle(bool on, ToggleSender turnOn) {
  if (!mounted() || !enabled()) return;
  // The host answers with the new state.
  const VEvent none;
  (widget().*(on ? &CTabFolderSwt::sendCTabFolder2restore : turnOn))(state(), none);
}

void CTabFolderImpl::handleTabDrop(std::int64_t index, std::optional<std::int64_t> itemId, tk::Offset point) {
  // Without a drop target registered by the host there is nobody to address, and the drop is
  // ignored.
  if (!mounted() || !state().dropTargetId) return;
  // Only to address the event.
  VDropTarget target;
  target.id = *state().dropTargetId;
  VEvent drop;
  drop.x = rounded(point.dx);
  drop.y = rounded(point.dy);
  drop.index = index;
  drop.itemId = itemId;
  WidgetSwt::sendEvent(target, control_channel::kDrop, &drop);
}

// Null when the folder is unmounted or has no layout yet; callers must check it before they
// measure.
const tk::RenderBox* CTabFolderImpl::folderBox() const { return mounted() ? laidOutBox(context()) : nullptr; }

// Returns false in one case, when the reporter met a measure that isn't finite. A missing box and
// an unchanged report both count as done.
bool CTabFolderImpl::handleStripLayout(const std::vector<DrawnTab>& tabs) {
  const tk::RenderBox* folder = folderBox();
  // No size yet: the next scheduled report will find one.
  if (folder == nullptr) return true;
  const StripReporter::Outcome outcome = stripReporter_.update(*folder, tabs, state().stripLayoutSeq.value_or(0));
  if (outcome == StripReporter::Outcome::notFinite) return false;
  // Every text the reporter writes is sent: one unchanged is the last sent.
  if (outcome == StripReporter::Outcome::unchanged) return true;
  const std::string_view report = stripReporter_.text();
  VintraCommService::holdThisTurn();
  VEvent event;
  // Digits and separators only: ASCII.
  event.text = std::u16string(report.begin(), report.end());
  widget().sendCTabFolderstripLaidOut(state(), event);
  return true;
}

// Notes where the chevron stands and tells the host. The popup isn't opened here: it comes when
// the host raises showListPopupSeq, and doShowChevronPopup then uses the noted place.
void CTabFolderImpl::handleChevronShowList(tk::BuildContext& chevron, const CTabFolderThemeExtension& /*theme*/) {
  if (!mounted()) return;
  const tk::RenderBox* chevronBox = laidOutBox(chevron);
  // Global: the list opens through the folder's own overlay.
  chevronAnchor_ = chevronBox != nullptr ? std::optional(globalRect(*chevronBox)) : std::nullopt;
  const tk::RenderBox* folder = folderBox();
  if (chevronBox == nullptr || folder == nullptr) return;
  // The host gets the corner relative to the folder, unlike the anchor, which stays global.
  const auto corner = localOf(*folder, globalRect(*chevronBox).topLeft());
  if (!corner) return;
  VEvent event;
  event.x = rounded(corner->dx);
  event.y = rounded(corner->dy);
  event.width = rounded(chevronBox->size().width);
  event.height = rounded(chevronBox->size().height);
  widget().sendCTabFolder2showList(state(), event);
}

bool CTabFolderImpl::chevronPopupOpen() const { return chevronRoute_ && chevronRoute_->isOpen(); }

void CTabFolderImpl::closeChevronPopup() {
  if (!chevronRoute_ || !chevronRoute_->isOpen()) return;
  // The overlay may be building: close after the frame.
  std::shared_ptr<MenuPopup> route(std::move(chevronRoute_));
  tk::WidgetsBinding::instance().addPostFrameCallback([route](tk::Micros) { route->close(); });
}

void CTabFolderImpl::doShowChevronPopup() {
  const VCTabFolder& model = state();
  // Does nothing for a folder without tabs or while the list is already open, so a repeated
  // request can't stack a second popup.
  if (!mounted() || itemCount(model) == 0 || chevronPopupOpen()) return;
  const ChevronEntries entries = chevronEntries(model);
  const tk::RenderBox* folder = folderBox();
  if (folder == nullptr) return;
  // Below the chevron, aligned to its left edge; else near the window's top right.
  const double windowWidth = tk::MediaQuery::maybeOf(context()).value_or(tk::MediaQueryData{}).size.width;
  // Without a noted chevron, a window 1000 wide gives the global point 940, 40.
  const tk::Offset at =
      chevronAnchor_ ? tk::Offset{chevronAnchor_->left, chevronAnchor_->bottom} : tk::Offset{windowWidth - 60, 40};
  const auto local = localOf(*folder, at);
  if (!local) return;

  // Menu items that carry just the texts, handed to menuPanel beside the rows; the rows themselves
  // are built from the tabs.
  std::vector<std::shared_ptr<VMenuItem>> measured;
  for (const auto& [index, item] : entries) {
    auto entry = std::make_shared<VMenuItem>();
    entry->text = item->text.value_or(u"");
    measured.push_back(std::move(entry));
  }
  // Shared by the rows and the closing callback. It stays empty when the list is dismissed without
  // a pick, and then no tab is selected.
  auto picked = std::make_shared<std::optional<std::int64_t>>();
  // A closed route counts as none; it goes when the next one opens.
  chevronRoute_ = std::make_unique<MenuPopup>(life_.guard([this, picked] {
    if (*picked) handleTabSelection(**picked);
  }));
  // The builder and the rows use a bare pointer, because the folder owns the route; a shared one
  // in the builder could keep the route alive through itself.
  MenuPopup* route = chevronRoute_.get();
  // Copied, since the builder may run again after this call has returned.
  const CTabFolderThemeExtension folderTheme = themeRecordOf<CTabFolderThemeExtension>(context());
  route->open(
      context(), *local,
      [entries, measured, picked, route, folderTheme](tk::BuildContext& c) -> tk::WidgetPtr {
        const auto& menuTheme = themeRecordOf<MenuThemeExtension>(c);
        const auto& itemTheme = themeRecordOf<MenuItemThemeExtension>(c);
        std::vector<tk::WidgetPtr> rows;
        for (const auto& [index, item] : entries) {
          // The pick must be stored before the route closes, because the closing callback is what
          // reads it.
          rows.push_back(chevronEntry(item->text.value_or(u""), folderTheme, itemTheme, [picked, route, index = index] {
            *picked = index;
            route->close();
          }));
        }
        tk::RenderFlex::Config column;
        column.mainAxisSize = tk::MainAxisSize::min;
        column.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
        return menuPanel(menuTheme, true, tk::make<tk::Column>(std::move(rows), column), measured);
      },
      true);
}

// The result isn't held to the folder's area: a point left of or above the folder gives negative
// values.
std::optional<tk::Offset> CTabFolderImpl::folderPointFor(tk::Offset global) {
  const tk::RenderBox* folder = folderBox();
  if (folder == nullptr) return std::nullopt;
  return localOf(*folder, global);
}

// Finds a point inside the visible part of a dragged rectangle, in the folder's coordinates, or
// none when the two don't overlap.
std::optional<tk::Offset> CTabFolderImpl::dragPointFor(tk::Rect global, std::optional<tk::Offset> point) {
  const tk::RenderBox* folder = folderBox();
  if (folder == nullptr) return std::nullopt;
  const std::optional<tk::Rect> local = localOf(*folder, global);
  if (!local) return std::nullopt;
  // In a folder of 400 by 300, a rectangle from 380 to 480 across and 10 to 30 down is cut to 380
  // to 400 across, and its centre is 390, 20.
  const tk::Rect within = local->intersect(tk::Rect::fromLTWH(0, 0, folder->size().width, folder->size().height));
  if (within.left >= within.right || within.top >= within.bottom) return std::nullopt;
  // The given point is preferred, but only if it lies in the visible part; otherwise the centre of
  // that part stands in.
  if (point) {
    if (const auto at = localOf(*folder, *point); at && within.contains(*at)) return at;
  }
  return within.center();
}

}  // namespace kestrel
