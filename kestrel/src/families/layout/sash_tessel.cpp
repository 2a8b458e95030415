/*
 * Turns pointer presses on a thin bar into Selection events and shows the bar at the dragged place
 * before the host has moved it. A press stores the grab offset and starts a local override of the
 * position, moves update that override and report it, and the release keeps it until extraSetState
 * sees an answer in the model. build compares the override with the model's place: while they
 * differ the bar is drawn in the overlay, or shifted in place if there is none. The box that takes
 * the pointer stays at the model's place, so heldLocal corrects local positions for the pointer
 * that pressed.
 */
#include "kestrel/src/families/layout/sash_tessel.h"

#include <algorithm>

#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/config/swt_zoom_scale.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/input/swt_keys.h"
#include "kestrel/src/theme/settings/sash_theme_settings.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/painting/matrix.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layer_link.h"

namespace kestrel {
namespace {

constexpr std::int64_t kHorizontal = 0x100;

// Between 0 and the upper end; when the parent is smaller than the sash the
// upper end is below 0 and the lower bound wins.
std::int64_t confine(std::int64_t position, std::int64_t upper) {
  return std::max<std::int64_t>(0, std::min(position, upper));
}

}  // namespace

void SashImpl::initState() {
  ControlImplOf::initState();
  // The first position stands in for half the parent's extent where no parent bounds are known: a
  // sash first placed at x 150 is taken to have a parent 300 wide.
  if (const auto at = modelPosition()) {
    initialX_ = at->first;
    initialY_ = at->second;
  }
}

void SashImpl::dispose() {
  // The hover hold and the overlay entry live outside this state, so both are given back here;
  // after life_ ends, the guarded pointer callbacks do nothing.
  answered();
  hideDraggedBar();
  life_.end();
  focusNode_.reset();
  ControlImplOf::dispose();
}

bool SashImpl::hasStyle() { return (state().style & kHorizontal) != 0; }

std::optional<SashImpl::Position> SashImpl::modelPosition() {
  const VSash& model = state();
  if (!model.bounds) return std::nullopt;
  return Position{model.bounds->x, model.bounds->y};
}

std::optional<SashImpl::Position> SashImpl::shownOverride() const {
  // The override counts only with both coordinates set, though a sash moves along one of them.
  if (!dragX_ || !dragY_) return std::nullopt;
  return Position{*dragX_, *dragY_};
}

SashImpl::Position SashImpl::shownPosition() {
  if (const auto shown = shownOverride()) return *shown;
  return modelPosition().value_or(Position{0, 0});
}

tk::Size SashImpl::getParentDimensions(tk::BuildContext& context) const {
  if (auto* parent = context.findAncestorStateOfType<CompositeImpl>()) {
    if (const auto& bounds = parent->compositeModel().bounds)
      return {static_cast<double>(bounds->width), static_cast<double>(bounds->height)};
  }
  return {initialX_ ? 2.0 * static_cast<double>(*initialX_) : 400.0,
          initialY_ ? 2.0 * static_cast<double>(*initialY_) : 300.0};
}

// ---- the drag ----

void SashImpl::onDown(const tk::PointerEvent& press) {
  // Compared for equality, not as a mask: a press with a second button held down as well starts no
  // drag.
  pressedPrimary_ = press.buttons == tk::kPrimaryButton;
  if (!pressedPrimary_) return;
  dropPosition_.reset();
  pressPointer_ = press.pointer;
  pressOrigin_.reset();
  if (const auto at = modelPosition()) {
    // The global corner of the sash's box less its place in the parent leaves the parent's origin,
    // in host units. A box at 340 with a model x of 300 gives 40, which heldLocal later subtracts.
    const tk::Offset origin = logicalToSwt(press.position - press.localPosition());
    pressOrigin_ = tk::Offset{origin.dx - static_cast<double>(at->first), origin.dy - static_cast<double>(at->second)};
  }
  // The second press of a double click drags, but reports no press.
  if (!continuesClickChain(press)) sendPositionSelection(true);
  // Set after the press is reported, so that report carries the position from before
  // enterLocalEditMode resets it.
  dragging_ = true;
  handleSelectionStart(press.position);
}

void SashImpl::onMove(const tk::PointerEvent& move) {
  if (dragging_ && (move.buttons & tk::kPrimaryButton) != 0) handleSelectionDrag(move.position);
}

void SashImpl::onUp(const tk::PointerEvent& /*release*/) {
  if (pressedPrimary_ && clickCount() <= 1) {
    // A hold left from an earlier release is let go first, since the assignment below would drop
    // it without releasing it.
    answered();
    // Hover stays with the sash until the host has moved it under the pointer.
    if (modelPosition()) hoverHold_ = HoverExclusivityArbiter::instance().holdSettle();
    sendPositionSelection(false);
  }
  pressedPrimary_ = false;
  endDrag();
}

void SashImpl::onCancel(const tk::PointerEvent& /*cancel*/) {
  // A cancelled drag reports no release, but endDrag still leaves the bar where the last move put
  // it until the host answers.
  pressedPrimary_ = false;
  endDrag();
}

void SashImpl::handleSelectionStart(tk::Offset globalPosition) {
  if (!modelPosition()) return;
  enterLocalEditMode();
  // enterLocalEditMode has just put the override at the model's place, so a new drag starts there
  // even if an earlier drop was still unanswered.
  const Position shown = shownPosition();
  lastX_ = shown.first;
  lastY_ = shown.second;
  const tk::Offset host = logicalToSwt(globalPosition);
  // The distance from the bar to the pointer, in which the parent's own offset is included and so
  // cancels out. With the bar at 100 and the pointer at 343 it is 243; a move to 350 then gives
  // 107.
  grabX_ = swtRound(host.dx) - lastX_;
  grabY_ = swtRound(host.dy) - lastY_;
}

void SashImpl::handleSelectionDrag(tk::Offset globalPosition) {
  const VSash& model = state();
  if (!model.bounds) return;
  const tk::Offset host = logicalToSwt(globalPosition);
  // The size found by the last build; without one the first position is doubled, as in
  // getParentDimensions.
  const tk::Size parent = parentSize_.value_or(
      tk::Size(2.0 * static_cast<double>(initialX_.value_or(0)), 2.0 * static_cast<double>(initialY_.value_or(0))));
  std::int64_t x = lastX_, y = lastY_;
  if (hasStyle()) {
    // The far limit leaves room for the bar itself: a bar 5 high in a parent 300 high stops at
    // 295.
    y = confine(swtRound(host.dy) - grabY_, swtRound(parent.height) - model.bounds->height);
  } else {
    x = confine(swtRound(host.dx) - grabX_, swtRound(parent.width) - model.bounds->width);
  }
  // Compared after confining, so a pointer pushed on past the parent's edge sends nothing more.
  if (x == lastX_ && y == lastY_) return;
  if (localEdit_)
    setState([&] {
      dragX_ = x;
      dragY_ = y;
    });
  lastX_ = x;
  lastY_ = y;
  // extraSetState looks here to tell a late echo of this drag from a real answer.
  sentPositions_.insert({x, y});
  VEvent event;
  event.x = x;
  event.y = y;
  event.width = model.bounds->width;
  event.height = model.bounds->height;
  event.detail = 0;
  event.stateMask = 0;
  widget().sendSelectionSelection(model, event);
}

void SashImpl::enterLocalEditMode() {
  setState([this] {
    // Starting a drag gives up any wait for an earlier drop and forgets the positions that drag
    // had sent.
    const Position at = modelPosition().value_or(Position{0, 0});
    localEdit_ = true;
    awaitingHost_ = false;
    sentPositions_.clear();
    dragX_ = at.first;
    dragY_ = at.second;
  });
}

void SashImpl::endDrag() {
  dragging_ = false;
  localEdit_ = false;
  // The bar stays at the drop until the host answers.
  if (const auto shown = shownOverride()) {
    dropPosition_ = *shown;
    awaitingHost_ = true;
  }
}

void SashImpl::sendPositionSelection(bool pressed) {
  const VSash& model = state();
  if (!model.bounds) return;
  // The shown place, not the model's: at the release the host may not have applied the last move
  // yet.
  const Position at = shownPosition();
  VEvent event;
  event.x = at.first;
  event.y = at.second;
  event.width = model.bounds->width;
  event.height = model.bounds->height;
  event.detail = 0;
  event.stateMask = pressed ? swt::kButton1 : 0;
  event.button = pressed ? 0 : 1;
  widget().sendSelectionSelection(model, event);
}

void SashImpl::answered() {
  if (!hoverHold_) return;
  // Taken out and cleared before the call, so that a release leading back here finds nothing to
  // release twice.
  const std::function<void()> release = std::move(hoverHold_);
  hoverHold_ = nullptr;
  release();
}

// ---- the host's answer ----

void SashImpl::extraSetState() {
  // For a drag that reported 110 and 120 and was dropped at 120, a model at 110 keeps the wait. A
  // model at 120 confirms the drop, and one at 90, never reported, overrules it; both end the
  // wait.
  if (!awaitingHost_ || !dropPosition_) return;
  const auto at = modelPosition();
  if (!at) return;
  // A late echo of an earlier move of this drag: the host has not answered the drop yet.
  if (*at != *dropPosition_ && sentPositions_.count(*at) != 0) return;
  awaitingHost_ = false;
  dragX_.reset();
  dragY_.reset();
  answered();
}

void SashImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  ControlImplOf::didUpdateWidget(oldWidget);
  const auto at = modelPosition();
  // An override equal to the model's place has nothing left to show. During a drag it is kept, as
  // the next move builds on it.
  if (at && !localEdit_ && shownOverride() == at) {
    dragX_.reset();
    dragY_.reset();
  }
}

tk::Offset SashImpl::heldLocal(const tk::PointerEvent& event) {
  const auto at = modelPosition();
  // Other pointers, and presses made while the model had no bounds, keep the usual local position.
  if (pressPointer_ != event.pointer || !pressOrigin_ || !at) return ControlImplOf::heldLocal(event);
  // Measured from where the bar is seen: the override, else the last drop, else the model. With a
  // parent origin of 40, the bar shown at 107 and the pointer at 150, the local position is 3.
  const Position reference = shownOverride().value_or(dropPosition_.value_or(*at));
  const tk::Offset host = logicalToSwt(event.position);
  return {host.dx - pressOrigin_->dx - static_cast<double>(reference.first),
          host.dy - pressOrigin_->dy - static_cast<double>(reference.second)};
}

void SashImpl::handleFocusIn() { focus_.report(*stateModel(), true); }

void SashImpl::handleFocusOut() { focus_.report(*stateModel(), false); }

// ---- build ----

tk::WidgetPtr SashImpl::build(tk::BuildContext& context) {
  const VSash& model = state();
  // An absent `visible` counts as shown; only an explicit false hides the sash.
  if (model.visible == false) {
    hideDraggedBar();
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
  // Kept for the drag, which runs between builds and has no build context.
  parentSize_ = getParentDimensions(context);
  const auto& theme = themeRecordOf<SashThemeExtension>(context);
  const tk::Size size = getSashSize(boundsSize(model), theme);
  const tk::Color color = widget_utils::getBackgroundColor(model.background.get(), theme.backgroundColor, &context);
  std::optional<DraggedBar> dragged;
  // At the start of a drag the override equals the model's place, so the bar is still painted in
  // its own box.
  if (const auto shown = shownOverride(); shown && model.bounds && *shown != *modelPosition())
    dragged = DraggedBar{
        {static_cast<double>(shown->first - model.bounds->x), static_cast<double>(shown->second - model.bounds->y)},
        size,
        color};
  ControlOverlayState* overlay = dragged ? ControlOverlayState::of(context) : nullptr;
  showDraggedBar(overlay, dragged);
  tk::WidgetPtr bar;
  if (!dragged) {
    bar = tk::make<tk::ColoredBox>(color, tk::make<tk::SizedBox>(size.width, size.height));
  } else if (overlay != nullptr) {
    // Seen at the dragged place before the host moves the sash there: the
    // overlay shows it, as the sash's own paint stays inside its bounds.
    bar = tk::make<tk::CompositedTransformTarget>(link_, tk::make<tk::SizedBox>(size.width, size.height));
  } else {
    bar = tk::make<tk::Transform>(tk::Matrix::translation(dragged->shift.dx, dragged->shift.dy),
                                  tk::make<tk::ColoredBox>(color, tk::make<tk::SizedBox>(size.width, size.height)));
  }
  // The box that takes the pointer stays at the model's place.
  bar = tk::make<tk::SizedBox>(size.width, size.height, std::move(bar));
  bar = reportingFocus(
      focusNode_.get(), [this](bool focused) { focused ? handleFocusIn() : handleFocusOut(); }, std::move(bar));
  // A disabled sash gets no press handling, but keeps its resize cursor.
  if (enabledEffective(context)) {
    OwnPressListener::Callbacks input;
    // A pointer path may outlive the sash that a host removes mid-drag.
    input.onPointerDown = life_.guard([this](const tk::PointerEvent& e) { onDown(e); });
    input.onPointerMove = life_.guard([this](const tk::PointerEvent& e) { onMove(e); });
    input.onPointerUp = life_.guard([this](const tk::PointerEvent& e) { onUp(e); });
    input.onPointerCancel = life_.guard([this](const tk::PointerEvent& e) { onCancel(e); });
    bar = tk::make<OwnPressListener>(std::move(input), std::move(bar), tk::HitTestBehavior::opaque);
  }
  const tk::SystemMouseCursor cursor =
      hasStyle() ? tk::SystemMouseCursor::resizeRow : tk::SystemMouseCursor::resizeColumn;
  // The watch is asked first, so that dragging_ is read only while this state is alive.
  bar = tk::make<HeldPointerMouseRegion>(
      tk::MouseRegion::Callbacks{}, cursor, [watch = life_.watch(), this] { return watch.alive() && dragging_; },
      std::move(bar));
  // The pointer chain alone (no wrap): never built "at bounds", so a host
  // move rebuilds too, which the dragged bar and the host's answer need.
  return trackPointer(context, std::move(bar));
}

void SashImpl::showDraggedBar(ControlOverlayState* overlay, const std::optional<DraggedBar>& bar) {
  // The same bar in the same overlay keeps its entry; any change of place, size or colour takes
  // the old entry out and inserts a new one.
  if (bar && overlay != nullptr && barOverlay_.lock().get() == overlay && shownBar_ == bar) return;
  hideDraggedBar();
  if (!bar || overlay == nullptr) return;
  tk::WidgetPtr shown = tk::make<tk::ColoredBox>(bar->color, tk::make<tk::SizedBox>(bar->size.width, bar->size.height));
  shown = tk::make<tk::CompositedTransformFollower>(link_, std::move(shown),
                                                    tk::CompositedTransformFollower::Config{.offset = bar->shift});
  // Loose, so that the follower is as large as the bar; never hit.
  shown = tk::make<tk::IgnorePointer>(tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(shown)));
  barEntry_ = overlay->insert(std::move(shown));
  barOverlay_ = overlay->weak_from_this();
  shownBar_ = bar;
}

void SashImpl::hideDraggedBar() {
  if (!barEntry_) return;
  // The overlay may be gone or unmounted before the sash; then there is no entry to remove and
  // only the record of it is cleared.
  if (const auto overlay = barOverlay_.lock(); overlay && overlay->mounted())
    static_cast<ControlOverlayState&>(*overlay).remove(*barEntry_);
  barEntry_.reset();
  barOverlay_.reset();
  shownBar_.reset();
}

}  // namespace kestrel
