// What a tree row does with the pointer: hover, the primary press (select,
// extend, toggle, the start-editing double click, the default selection),
// the expander, the check box, context-menu presses, dragging the row and
// the host-painted layer of owner-drawn rows.
//
// The row never changes the tree's selection or expansion itself: it asks
// the tree state to update its local model, then sends the SWT event on the
// tree with the ids of the tree's selection. The primary press waits for
// the tree's press answer (ControlImpl::answerPress), so that it runs after
// the tree's own press handling and never after the row is gone.
//
// Control is the toggle modifier here and only the secondary button asks
// for a context menu: a Control-click is an ordinary click.
#include <cmath>
#include <utility>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/families/tree/tree_item.h"
#include "kestrel/src/families/tree/tree_tessel.h"
#include "kestrel/src/input/swt_keys.h"
#include "kestrel/src/theme/core/color_utils.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

constexpr std::int64_t kCheckDetail = 32;
// The selection colour an owner-drawn row's PaintItem is told of.
constexpr tk::Color kOwnerDrawSelection = 0xFF3399FF;
constexpr tk::Color kWhite = 0xFFFFFFFF;
// A secondary release farther than this from its press opens no menu.
constexpr double kMenuReleaseSlop = 18;

std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// Hover looks wait while any pointer is held, anywhere in the engine.
bool pointerHeldAnywhere() { return HoverExclusivityArbiter::instance().pointerDown(); }

}  // namespace

// ---- events ----

VEvent TreeItemImpl::createEvent(std::optional<std::int64_t> detail, std::optional<std::int64_t> stateMask) {
  VEvent event;
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  if (tree == nullptr || !tree->theme()) return event;
  const TreeThemeExtension& theme = *tree->theme();
  const std::int64_t id = state().id;
  event.index = tree->findItemIndex(id);
  event.itemId = id;
  event.detail = detail.value_or(theme.defaultEventDetail);
  event.x = theme.defaultEventX;
  event.y = theme.defaultEventY;
  event.width = roundHalfAway(theme.defaultEventWidth);
  event.height = roundHalfAway(theme.defaultEventHeight);
  if (stateMask) event.stateMask = *stateMask;
  return event;
}

VEvent TreeItemImpl::withTreeSelection(VEvent event) {
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  return tree != nullptr ? tree->withSelection(std::move(event)) : event;
}

const VTree* TreeItemImpl::eventTree() {
  if (!context_) return nullptr;
  if (context_->treeState != nullptr && context_->treeState->mounted()) return &context_->treeState->state();
  return context_->treeModel.get();
}

void TreeItemImpl::sendOnTree(std::int64_t channel, const VEvent& event) {
  const VTree* model = eventTree();
  if (model == nullptr || !context_->tree) return;
  const TreeSwt& tree = *context_->tree;
  switch (channel) {
    case channel::kSelectionSelection: tree.sendSelectionSelection(*model, event); break;
    case channel::kSelectionDefaultSelection: tree.sendSelectionDefaultSelection(*model, event); break;
    case channel::kTreeExpand: tree.sendTreeExpand(*model, event); break;
    case channel::kTreeCollapse: tree.sendTreeCollapse(*model, event); break;
    default: WidgetSwt::sendEvent(*model, channel, &event); break;
  }
}

// ---- the row's layers ----

tk::WidgetPtr TreeItemImpl::wrapRowInteraction(tk::WidgetPtr rowBox, const TreeRowFacts& facts) {
  facts_ = facts;
  const tk::Lifetime::Watch watch = interactionLife_.watch();
  auto alive = [this, watch] { return watch.alive() && mounted(); };

  tk::GestureDetector::Callbacks taps;
  taps.onTapDown = [this, alive](const tk::TapDownDetails& down) {
    if (!alive()) return;
    lastPressLocal_ = down.localPosition;
    lastPressGlobal_ = down.globalPosition;
  };
  taps.onSecondaryTapDown = taps.onTapDown;
  taps.onTap = [this, alive] {
    if (alive()) onTap();
  };
  tk::WidgetPtr row = tk::make<tk::GestureDetector>(std::move(taps), std::move(rowBox), tk::HitTestBehavior::opaque);

  OwnPressListener::Callbacks press;
  press.onPointerDown = [this, alive](const tk::PointerEvent& down) {
    if (alive()) onPrimaryPointerDown(down);
  };
  row = tk::make<OwnPressListener>(std::move(press), std::move(row), tk::HitTestBehavior::deferToChild);

  row = notingContextMenuPress(std::move(row));

  tk::MouseRegion::Callbacks hover;
  hover.onEnter = [this, alive](const tk::PointerEvent&) {
    if (alive() && !pointerHeldAnywhere()) setHovered(true);
  };
  hover.onHover = [this, alive](const tk::PointerEvent&) {
    if (alive() && !hovered_ && !pointerHeldAnywhere()) setHovered(true);
  };
  hover.onExit = [this, alive](const tk::PointerEvent&) {
    if (alive() && hovered_) setHovered(false);
  };
  const tk::SystemMouseCursor cursor = facts.enabled ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow;
  return tk::make<tk::MouseRegion>(std::move(hover), std::move(row), cursor, true);
}

void TreeItemImpl::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  setState([this, hovered] { hovered_ = hovered; });
}

// ---- the primary press ----

void TreeItemImpl::onPrimaryPointerDown(const tk::PointerEvent& press) {
  const bool onCheckbox = checkboxPressed_;
  checkboxPressed_ = false;
  if (press.buttons != tk::kPrimaryButton || onCheckbox) return;
  const tk::Offset local = press.localPosition();
  const tk::Micros timeStamp = press.timeStamp;
  // The tap-down stores the same place, but only once the arena has
  // decided; the start-editing event needs it now.
  lastPressLocal_ = local;
  lastPressGlobal_ = press.position;
  const tk::Lifetime::Watch watch = interactionLife_.watch();
  auto continuation = [this, watch, local, timeStamp] {
    if (watch.alive() && mounted()) primaryPress(local, timeStamp);
  };
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  if (tree != nullptr) {
    tree->answerPress(std::move(continuation));
  } else {
    tk::Loop::current().scheduleMicrotask(std::move(continuation));
  }
}

void TreeItemImpl::primaryPress(tk::Offset local, tk::Micros timeStamp) {
  const TreeRowFacts facts = facts_;
  // Each press decides anew: a drag that cancelled the last tap leaves no
  // deferred selection behind for the next one.
  selectOnTap_ = false;
  if (!facts.enabled) return;
  if (facts.hasChildren && local.dx >= facts.expanderStart && local.dx < facts.expanderEnd) {
    toggleExpand(facts.expanded);
    return;
  }
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  const int count = tree != nullptr ? tree->registerRowTap(state().id, timeStamp) : 1;
  if (count == 2) {
    sendStartEditing();
    sendOnTree(channel::kSelectionDefaultSelection, withTreeSelection(createEvent(std::nullopt, swt::kButton1)));
    return;
  }
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  const bool toggle = keyboard.isControlPressed();
  const bool shift = keyboard.isShiftPressed();
  const std::int64_t selectedRows = tree != nullptr ? tree->selectedRowCount() : 0;
  if (toggle || shift || !facts.selected || selectedRows < 2) {
    if (tree != nullptr) selectRow(*tree, shift, toggle);
    if (facts.selected) sendStartEditing();
  } else {
    // A plain press on one row of a multi-selection: a drag keeps them all,
    // the tap keeps this one.
    selectOnTap_ = true;
  }
}

void TreeItemImpl::selectRow(TreeImpl& tree, bool shift, bool toggle) {
  tree.handleTreeItemSelection(state().id, toggle, shift, false);
  const std::int64_t modifiers = tree.swtStateMask(false, 0);
  sendOnTree(channel::kSelectionSelection, withTreeSelection(createEvent(std::nullopt, modifiers | swt::kButton1)));
}

void TreeItemImpl::onTap() {
  if (!facts_.enabled) return;
  if (!selectOnTap_) return;
  selectOnTap_ = false;
  if (TreeImpl* tree = context_ ? context_->treeState : nullptr) selectRow(*tree, false, false);
}

void TreeItemImpl::toggleExpand(bool expanded) {
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  if (tree == nullptr) return;
  const VEvent event = createEvent();
  if (!tree->expandFromInput(state().id, !expanded)) return;
  sendOnTree(expanded ? channel::kTreeCollapse : channel::kTreeExpand, event);
}

void TreeItemImpl::sendStartEditing() {
  if (!context_) return;
  VEvent event = createEvent();
  if (lastPressLocal_) event.x = roundHalfAway(lastPressLocal_->dx);
  TreeImpl* tree = context_->treeState;
  const TreeThemeExtension* theme = tree != nullptr ? tree->theme().get() : nullptr;
  if (theme == nullptr) {
    if (lastPressLocal_) event.y = roundHalfAway(lastPressLocal_->dy);
  } else {
    const std::size_t columns = tree->getTreeColumns().size();
    const bool multiColumn = columns > 1;
    const double rowHeight = tree->rowExtent().value_or(multiColumn ? theme->rowHeightWithCols
                                                                    : theme->itemHeight + theme->rowPadding.vertical());
    const VTree* model = eventTree();
    const bool header = model != nullptr && model->headerVisible == true && columns > 0;
    const double headerOffset = header ? (multiColumn ? theme->headerHeightWithCols : theme->headerHeight) : 0;
    const auto index = static_cast<double>(tree->findItemIndex(state().id));
    event.y = roundHalfAway(headerOffset + index * rowHeight + (lastPressLocal_ ? lastPressLocal_->dy : 0));
  }
  // The host's tree editors read the item from the index.
  event.index = state().id;
  event.count = 2;
  event.button = 1;
  sendOnTree(channel::kMouseMouseDoubleClick, event);
}

// ---- the check box ----

tk::WidgetPtr TreeItemImpl::wrapCheckboxInteraction(tk::WidgetPtr checkbox, const TreeRowFacts&) {
  const tk::Lifetime::Watch watch = interactionLife_.watch();
  OwnPressListener::Callbacks press;
  press.onPointerDown = [this, watch](const tk::PointerEvent&) {
    // The row's own press handler runs next for this pointer and leaves it.
    if (watch.alive()) checkboxPressed_ = true;
  };
  // An empty tap of its own, so that a click on the box is no tap of the row.
  tk::GestureDetector::Callbacks taps;
  taps.onTap = [] {};
  tk::WidgetPtr inner =
      tk::make<tk::GestureDetector>(std::move(taps), std::move(checkbox), tk::HitTestBehavior::opaque);
  return tk::make<OwnPressListener>(std::move(press), std::move(inner), tk::HitTestBehavior::deferToChild);
}

void TreeItemImpl::checkboxClicked(const TreeRowFacts& facts) {
  if (!facts.enabled) return;
  if (TreeImpl* tree = context_ ? context_->treeState : nullptr) {
    tree->handleTreeItemSelection(state().id, false, false, false);
  }
  // `checked` stays the host's: the box shows it until the host answers.
  sendOnTree(channel::kSelectionSelection, withTreeSelection(createEvent(kCheckDetail)));
}

// ---- context-menu presses ----

tk::WidgetPtr TreeItemImpl::notingContextMenuPress(tk::WidgetPtr child) {
  const tk::Lifetime::Watch watch = interactionLife_.watch();
  tk::Listener::Callbacks callbacks;
  callbacks.onPointerDown = [this, watch](const tk::PointerEvent& press) {
    if (watch.alive() && mounted()) onMenuPointerDown(press);
  };
  callbacks.onPointerUp = [this, watch](const tk::PointerEvent& release) {
    if (watch.alive() && mounted()) onMenuPointerUp(release);
  };
  callbacks.onPointerCancel = [this, watch](const tk::PointerEvent& cancel) {
    if (!watch.alive() || menuPressPointer_ != cancel.pointer) return;
    menuPressPointer_.reset();
    forgetPendingMenuPress();
  };
  return tk::make<tk::Listener>(std::move(callbacks), std::move(child), tk::HitTestBehavior::deferToChild);
}

void TreeItemImpl::onMenuPointerDown(const tk::PointerEvent& press) {
  const std::int64_t button = swtButtonOf(press.buttons);
  if (!isMenuDetectTrigger(button)) return;
  const tk::Lifetime::Watch watch = interactionLife_.watch();
  if (TreeImpl* tree = context_ ? context_->treeState : nullptr) {
    pendingMenuPressSet_ = true;
    tree->setPendingMenuPress([this, watch, button] {
      if (!watch.alive()) return;
      pendingMenuPressSet_ = false;
      if (mounted()) selectForContextMenu(button);
    });
  }
  menuTriggerPointer_ = press.pointer;
  if (button != 3) return;
  menuPressPointer_ = press.pointer;
  menuPressOrigin_ = press.position;
  lastPressGlobal_ = press.position;
  lastPressLocal_ = press.localPosition();
}

void TreeItemImpl::onMenuPointerUp(const tk::PointerEvent& release) {
  if (!menuPressPointer_ || *menuPressPointer_ != release.pointer) return;
  menuPressPointer_.reset();
  forgetPendingMenuPress();
  if (!menuPressOrigin_) return;
  const double moved =
      std::hypot(release.position.dx - menuPressOrigin_->dx, release.position.dy - menuPressOrigin_->dy);
  if (moved > kMenuReleaseSlop) return;
  if (!ControlImpl::claimMenuRelease(release)) return;
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  // The tree's own menu detection answers a press it withheld the menu for.
  if (tree != nullptr && tree->detectsMenuFor(release.pointer)) return;
  openContextMenu();
}

void TreeItemImpl::forgetPendingMenuPress() {
  // The tree runs the hook at the press it detects a menu for; one it did not
  // run (a press its check box took) must not select this row at a later one.
  if (TreeImpl* tree = context_ ? context_->treeState : nullptr; tree != nullptr && pendingMenuPressSet_)
    tree->setPendingMenuPress({});
  pendingMenuPressSet_ = false;
}

void TreeItemImpl::selectForContextMenu(std::int64_t button) {
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  if (!facts_.enabled || tree == nullptr) return;
  const std::int64_t id = state().id;
  if (tree->isItemSelected(id)) return;
  tree->handleTreeItemSelection(id, false, false, false);
  const std::int64_t mask = button == 3 ? swt::kButton3 : swt::kButton2;
  sendOnTree(channel::kSelectionSelection, withTreeSelection(createEvent(std::nullopt, mask)));
}

void TreeItemImpl::openContextMenu() {
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  if (!facts_.enabled || !lastPressGlobal_ || tree == nullptr) return;
  tree->openContextMenu(*lastPressGlobal_);
}

// ---- dragging the row ----

void TreeItemImpl::selectBeforeDrag() {
  TreeImpl* tree = context_ ? context_->treeState : nullptr;
  if (tree == nullptr) return;
  const std::int64_t id = state().id;
  if (tree->isItemSelected(id)) return;
  tree->handleTreeItemSelection(id, false, false, false);
  VEvent event = createEvent();
  event.count = 1;
  event.button = 1;
  sendOnTree(channel::kSelectionSelection, withTreeSelection(std::move(event)));
}

tk::WidgetPtr TreeItemImpl::wrapItemForDrag(tk::WidgetPtr row) {
  if (!context_) return row;
  TreeImpl* tree = context_->treeState;
  std::shared_ptr<const VControl> model;
  if (tree != nullptr && tree->mounted()) {
    model = std::dynamic_pointer_cast<const VControl>(tree->stateModel());
  } else {
    model = context_->treeModel;
  }
  if (!model || model->dragSource != true) return row;
  const double opacity = tree != nullptr && tree->theme() ? tree->theme()->dragOpacity : 0.85;
  const tk::Lifetime::Watch watch = interactionLife_.watch();
  FeedbackBuilder feedback = [this, watch, opacity](const tk::WidgetPtr& child) -> tk::WidgetPtr {
    std::optional<double> width;
    if (watch.alive() && mounted()) {
      if (const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject()); box && box->hasSize())
        width = box->size().width;
    }
    return tk::make<tk::Opacity>(opacity, tk::make<tk::SizedBox>(width, std::nullopt, child));
  };
  DragDetectPayload payload = [this, watch]() -> VEvent {
    TreeImpl* t = watch.alive() && context_ ? context_->treeState : nullptr;
    return t != nullptr && t->mounted() ? t->dragDetectPayload() : VEvent{};
  };
  DraggableOptions options;
  options.beforeDragDetect = [this, watch] {
    if (watch.alive() && mounted()) selectBeforeDrag();
  };
  const std::int64_t treeId = model->id;
  return kestrel::wrapDraggable(std::move(row), DndDragPayload{treeId, state().id}, std::move(payload),
                                std::move(feedback), std::move(model), std::move(options));
}

// ---- owner-drawn rows ----

tk::WidgetPtr TreeItemImpl::withOwnerDrawOverlay(tk::WidgetPtr row, const TreeRowFacts& facts) {
  std::vector<tk::WidgetPtr> layers;
  const VTreeItem& item = state();
  if (item.paintedTexts) {
    TreeImpl* tree = context_ ? context_->treeState : nullptr;
    const VTree* treeModel = eventTree();
    const VColor* host =
        item.background ? item.background.get() : (treeModel != nullptr ? treeModel->background.get() : nullptr);
    OwnerDrawnRowOverlay::Row painted;
    painted.rowId = item.id;
    painted.rowColor = facts.ground;
    painted.hostRowColor = facts.selected ? kOwnerDrawSelection : colorFromVColor(host, kWhite);
    if (tree != nullptr && tree->rowExtent()) painted.rowHeight = *tree->rowExtent();
    painted.itemBackground = colorOrNull(host);
    painted.selected = false;
    painted.clip = tree == nullptr || tree->getTreeColumns().empty();
    tk::WidgetPtr layer =
        tk::make<tk::DecoratedBox>(facts.overlayDecoration, tk::make<OwnerDrawnRowOverlay>(std::move(painted)));
    layers.push_back(tk::Positioned::fill(
        tk::make<tk::KeyedSubtree>(std::move(layer), tk::make<tk::ValueKey<std::int64_t>>(item.id))));
  }
  layers.push_back(std::move(row));
  return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

}  // namespace kestrel
