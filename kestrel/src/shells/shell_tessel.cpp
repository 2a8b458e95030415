/*
 * Draws a shell from its host model, either as the main one filling its space or, under a
 * FloatingShellChromeScope, as a placed frame among others. Models come in through setValue and
 * the registry holders and lead to a rebuild; buildFloating turns them into a geometry, stores it,
 * and postReports then sends bounds, close and focus steps after the frame. Gestures change a
 * local offset and size first and tell the host through sendBounds, so both depend on the geometry
 * stored by an earlier build. Remote drags come in by shell id through a per-engine table that
 * attachRemoteDrag and detachRemoteDrag keep. Notification cards outlive their removal for one
 * slide-out, which LeavingShells times.
 */
#include "kestrel/src/shells/shell_tessel.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "kestrel/src/chrome/drop_feedback.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/config/swt_zoom_scale.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/region_clip.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/dialogs/dialog_frame_chrome.h"
#include "kestrel/src/dialogs/dialog_tessel.h"
#include "kestrel/src/dialogs/toast.h"
#include "kestrel/src/images/image_widgets.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/shells/shell_frame.h"
#include "kestrel/src/shells/shell_title_bar.h"
#include "kestrel/src/theme/records/display_theme_extension.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "kestrel/src/tooltips/window_origin.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr int64_t kShellType = type::kShell;
constexpr int64_t kAlphaTag = 4608;

// The mounted shells that receive remote drags, by shell id, and the ids
// of shells that were mounted once and are gone (bounded: emptied when full).
struct RemoteDragTargets {
  // An id lost when the set is emptied is treated from then on like one that never mounted, so a
  // late drop for it gets no answer.
  static constexpr std::size_t kMaxGone = 256;
  // The pointers are not owned: a shell must take itself out through detachRemoteDrag before it
  // goes, which dispose does.
  std::unordered_map<int64_t, ShellImpl*> map;
  std::set<int64_t> gone;
};
// The table belongs to the current engine context, so shells of different engines with equal ids
// do not meet.
RemoteDragTargets& remoteDragTargets() { return tk::EngineContext::current().get<RemoteDragTargets>(); }

// A shell without a presentation counts as kind 0, so callers can compare kinds without checking
// for a value.
int64_t kindOf(const VShell& shell) { return shell.presentation.value_or(0); }
// Code that runs for a page may dereference pageHost, because this check includes it.
bool isPage(const VShell& shell) { return modernDialogs() && kindOf(shell) == 3 && shell.pageHost; }
// Only under modern dialogs, and for a set kind other than 0, 5 and 6: kind 3 is framed, a kind 5
// notification is not.
bool isFramedShell(const VShell& shell) {
  if (!modernDialogs() || !shell.presentation) return false;
  const int64_t kind = *shell.presentation;
  return kind != 0 && kind != 5 && kind != 6;
}

tk::KeyPtr idKey(int64_t id) { return std::make_shared<const tk::ValueKey<int64_t>>(id); }
tk::KeyPtr textKey(std::string text) { return std::make_shared<const tk::ValueKey<std::string>>(std::move(text)); }

// Pins the child to the four edges of the stack around it; width and height stay unset because the
// edges already fix them. The result must be a direct layer of a Stack.
tk::WidgetPtr filling(tk::WidgetPtr child, tk::KeyPtr key = nullptr) {
  return tk::make<tk::Positioned>(tk::Positioned::Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
                                  std::move(child), std::move(key));
}

// The host shows a view drag's drop zones as a shell of this kind whose
// region lists them; the zones stand in for its content.
constexpr int64_t kDropZonesKind = 12;
// Without a region there are no zones to list, so a shell of this kind then shows its ordinary
// content.
bool showsDropZones(const VShell& shell) { return kindOf(shell) == kDropZonesKind && shell.region; }

tk::WidgetPtr shellContent(ShellImpl& shell, tk::BuildContext& context) {
  const VShell& model = shell.shellModel();
  if (!showsDropZones(model)) return shell.buildDecorations(context);
  // Stands in until the host has sent bounds.
  tk::Size size{400, 300};
  if (model.bounds) size = {static_cast<double>(model.bounds->width), static_cast<double>(model.bounds->height)};
  return DropFeedback(model.region->rects.value_or(std::vector<int64_t>{}), size);
}

// Null entries are dropped, so the result may be shorter than the input and its indexes need not
// match.
std::vector<std::shared_ptr<VWidget>> asWidgets(const auto& models) {
  std::vector<std::shared_ptr<VWidget>> out;
  for (const auto& m : models) {
    if (m) out.push_back(m);
  }
  return out;
}

// The host waits for the outcome of a drop; one for a shell that is gone
// found no target.
void answerDropNone(int64_t id) { VintraCommService::sendTo(kShellType, id, channel::kDnDRemoteDropNone, VEvent{}); }

// Ends in one of three ways: an id never seen is ignored, a gone one gets at most a "no target"
// answer, and a mounted one receives the report. It returns true each time, also for a report that
// cannot be read.
OpResult remoteDragOp(int64_t id, Bytes bytes, std::size_t start, std::size_t end) {
  RemoteDragTargets& targets = remoteDragTargets();
  const auto it = targets.map.find(id);
  // Operations for shells that never mounted are dropped, not held.
  if (it == targets.map.end() && targets.gone.count(id) == 0) return true;
  // The report is read before the gone case is settled, because only its detail tells whether it
  // was a drop that the host waits on.
  VEvent event;
  try {
    WidgetWireReader reader(bytes, start);
    reader.readProperties(event, end);
  } catch (const std::exception& e) {
    tk::logLine(std::string("[remote-drag] bad drag report: ") + e.what());
    return true;
  }
  if (it == targets.map.end()) {
    if (event.detail == RemoteDragReceiver::kDrop) answerDropNone(id);
    return true;
  }
  it->second->receiveRemoteDrag(event);
  return true;
}

// The image is only stored in the receiver as pending here. One for a shell that is not mounted is
// dropped without an answer.
OpResult remoteDragImageOp(int64_t id, Bytes bytes, std::size_t start, std::size_t /*end*/) {
  const auto it = remoteDragTargets().map.find(id);
  if (it == remoteDragTargets().map.end()) return true;
  const std::optional<PendingDragImage> image = dragImageOf(TaggedValues::decodeAt(bytes, start));
  if (image) it->second->remoteDragReceiver().setPendingImage(*image);
  return true;
}

}  // namespace

// ---- scopes and layers ----

bool FloatingShellChromeScope::updateShouldNotify(const tk::InheritedWidget& old) const {
  // Shells that depend on the scope rebuild only when one of these fields differs; a new field
  // that shells read must be compared here too, or they would keep showing its old value.
  const auto& o = static_cast<const FloatingShellChromeScope&>(old);
  return o.area != area || o.activeShellId != activeShellId || o.hidden != hidden || o.crumbs != crumbs ||
         o.centreIn != centreIn || o.leaving != leaving;
}

const FloatingShellChromeScope* FloatingShellChromeScope::maybeOf(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<FloatingShellChromeScope>();
}

namespace shell_tessel {

bool isModalShell(const VShell& shell) { return ShellStyle{shell.style}.isModal(); }

tk::Offset wholePixels(tk::Offset offset) { return shell_placement::wholePixels(offset); }

// Gives the layers from bottom to top in list order, with one scrim directly below the topmost
// modal shell. For A, modal B, C, modal D the scrim lies between C and D, so A, B and C are
// dimmed. Null entries get no layer.
std::vector<tk::WidgetPtr> floatingShells(tk::BuildContext& context, const std::vector<std::shared_ptr<VShell>>& shells,
                                          const tk::BoxConstraints& constraints, std::optional<int64_t> activeShellId,
                                          const std::function<bool(int64_t)>& leaving) {
  std::optional<size_t> lastModal;
  for (size_t i = 0; i < shells.size(); ++i) {
    if (shells[i] && isModalShell(*shells[i])) lastModal = i;
  }
  std::vector<tk::WidgetPtr> layers;
  for (size_t i = 0; i < shells.size(); ++i) {
    const auto& shell = shells[i];
    if (!shell) continue;
    // An empty lastModal equals no index, so a list without a modal shell gets no scrim.
    if (lastModal == i) {
      const auto& look = themeRecordOf<DisplayThemeExtension>(context);
      // The fixed key lets the scrim keep its place in the tree when another shell becomes the
      // last modal one.
      layers.push_back(filling(tk::make<tk::ColoredBox>(look.scrimColor), textKey("shell.dimming")));
    }
    // A layer of its own: a move damages only the shell's old and new place.
    layers.push_back(filling(tk::make<tk::RepaintBoundary>(tk::make<FloatingShellChromeScope>(
                                 constraints, activeShellId, false, FrameTrail{}, std::nullopt,
                                 leaving && leaving(shell->id), mapWidgetFromValue(shell))),
                             idKey(shell->id)));
  }
  return layers;
}

}  // namespace shell_tessel

// ---- leaving shells ----

tk::Micros notificationSlideOut(tk::BuildContext& context) {
  // Zero means no exit: withLeaving then keeps no card, and noteVisibility starts no timer.
  return modernDialogs() ? notificationSlideDurations(context).out : 0;
}

// Compares the host's list with that of the previous call and returns it with the departed
// notification cards put back for the time of their slide-out. It changes its own records, so it
// must see each list in turn; buildMain calls it once per build.
std::vector<std::shared_ptr<VShell>> LeavingShells::withLeaving(tk::Micros slideOut,
                                                                const std::vector<std::shared_ptr<VShell>>& list,
                                                                std::function<void()> rebuild) {
  std::set<int64_t> ids;
  for (const auto& shell : list) {
    if (shell) ids.insert(shell->id);
  }
  for (const int64_t id : ids) forget(id);  // a card that came back stops leaving
  if (slideOut > 0) {
    for (size_t i = 0; i < lastList_.size(); ++i) {
      const auto& shell = lastList_[i];
      // lastIds_ holds only what the host listed, while lastList_ also has cards already leaving.
      // Requiring the id in lastIds_ keeps a leaving card from being taken as newly gone at each
      // rebuild and its timer from starting over.
      if (lastIds_.count(shell->id) == 0 || ids.count(shell->id) != 0 || shell->presentation.value_or(0) != 5) continue;
      const int64_t id = shell->id;
      kept_.emplace_back(id, shell);
      // Nearest neighbour first, so that the search below finds the closest one that is still
      // shown.
      std::vector<int64_t> before;
      for (size_t j = i; j-- > 0;) before.push_back(lastList_[j]->id);
      predecessors_[id] = std::move(before);
      timers_[id] = tk::Loop::current().startTimer(slideOut, life_.guard([this, id, rebuild] {
        // Must be asked before forget removes the entry that it looks for.
        const bool held = isLeaving(id);
        timers_.erase(id);
        forget(id);
        if (held && rebuild) rebuild();
      }));
    }
  }
  std::vector<std::shared_ptr<VShell>> result;
  for (const auto& shell : list) {
    if (shell) result.push_back(shell);
  }
  // Each card goes back behind its nearest former predecessor that is still in the result, or to
  // the front if none is left. With A, N, B before and A, B now, N returns after A; with only B
  // now, N comes first. Cards put back earlier in this loop can serve as predecessors too.
  for (const auto& [id, shell] : kept_) {
    auto at = result.begin();
    for (const int64_t before : predecessors_[id]) {
      const auto found = std::find_if(result.begin(), result.end(), [&](const auto& s) { return s->id == before; });
      if (found != result.end()) {
        at = std::next(found);
        break;
      }
    }
    result.insert(at, shell);
  }
  // The list with the leaving cards is remembered for its order, the ids without them to tell what
  // the host itself listed.
  lastList_ = result;
  lastIds_ = std::move(ids);
  return result;
}

bool LeavingShells::isLeaving(int64_t id) const {
  return std::any_of(kept_.begin(), kept_.end(), [&](const auto& entry) { return entry.first == id; });
}

// Does nothing for an id that is not leaving, so withLeaving may call it for every listed shell.
void LeavingShells::forget(int64_t id) {
  if (const auto timer = timers_.find(id); timer != timers_.end()) {
    if (timer->second) timer->second->cancel();
    timers_.erase(timer);
  }
  predecessors_.erase(id);
  std::erase_if(kept_, [&](const auto& entry) { return entry.first == id; });
}

// Cancels the timers, so no rebuild is asked of a shell that is going away.
void LeavingShells::dispose() {
  for (auto& [id, timer] : timers_) {
    if (timer) timer->cancel();
  }
  timers_.clear();
  kept_.clear();
  predecessors_.clear();
}

// ---- the shell ----

ShellImpl::ShellImpl()
    : focusScope_(std::make_unique<tk::FocusScopeNode>("ShellFocusScope")),
      remoteDragReceiver_(std::make_shared<RemoteDragReceiver>()) {}

ShellImpl::~ShellImpl() = default;

// Both operations are registered for the shell type rather than for one shell; the handlers find
// the instance by id in the table of drag targets.
void ShellImpl::registerOps() {
  VintraCommService::onWidgetOp(kShellType, channel::kDnDRemoteDrag, remoteDragOp);
  VintraCommService::onWidgetOp(kShellType, channel::kDragDetectDragImage, remoteDragImageOp);
  installShellDragHooks();
}

void ShellImpl::initState() {
  DecorationsCanvasBase::initState();
  const VShell& model = shellModel();
  // Set from the first model, so that a shell that starts visible is not taken for one that has
  // just been shown.
  wasVisible_ = model.visible.value_or(true);
  noteAlpha(model);
  // Every move of the focus, so that a deactivation held back while a menu
  // was open is judged again when the focus moves on.
  focusListener_ = tk::FocusManager::instance().addListener(life_.guard([this] { handleFocusScopeChange(); }));
  const auto id = DialogFramePopTarget::instance().changes().addListener(life_.guard([this] {
    // Every walk begins with a new pop target: a shell still here after it
    // asked to close in an earlier one was refused, and may ask again.
    closedForPop_.reset();
    const VShell& shell = shellModel();
    // The rebuild brings a floating shell to postReports and so to applyPopWalk, where it finds
    // out whether the new target wants it closed. Other kinds are not rebuilt from here.
    if (kindOf(shell) == 2 || (kindOf(shell) == 3 && !shell.pageHost)) rebuildShell();
  }));
  // The removal is kept as a function holding the listener's id; dispose runs it.
  popListener_ = [id] { DialogFramePopTarget::instance().changes().removeListener(id); };
  attachRemoteDrag();
  openNewDialogs(weak_from_this(), model);
  VRegistry& registry = VRegistry::instance();
  popupsSubscription_ = registry.onHolder<VShellPopups>(
      "ShellPopups", [] { return std::make_shared<VShellPopups>(); },
      life_.guard([this](int64_t id, const std::shared_ptr<VShellPopups>& holder) {
        // The subscription is for the holder type, not for one shell, so holders of other shells
        // are passed over by id.
        if (!holder || id != shellModel().id) return;
        std::vector<std::shared_ptr<VMenu>> menus;
        if (holder->popups) menus.assign(holder->popups->begin(), holder->popups->end());
        std::vector<std::shared_ptr<VToolTip>> tips;
        if (holder->tooltips) tips.assign(holder->tooltips->begin(), holder->tooltips->end());
        showPopups(menus, tips);
      }));
  windowShellsSubscription_ = registry.onHolder<VWindowShells>(
      "WindowShells", [] { return std::make_shared<VWindowShells>(); },
      life_.guard([this](int64_t id, const std::shared_ptr<VWindowShells>& holder) {
        if (holder && id == shellModel().id) showWindowShells(*holder);
      }));
}

void ShellImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  DecorationsCanvasBase::didUpdateWidget(oldWidget);
  const VShell& model = shellModel();
  // Alpha and visibility are compared with the last noted values, so noting the same model again
  // through setValue changes nothing.
  noteAlpha(model);
  noteVisibility(model.visible.value_or(true));
  // The size follows the host's bounds again once no drag runs.
  if (!interacting_) localSize_.reset();
}

void ShellImpl::setValue(const VWidget& current) {
  const auto* shell = dynamic_cast<const VShell*>(&current);
  if (shell == nullptr) return DecorationsCanvasBase::setValue(current);
  // Runs before the early return below, since a change of alpha alone would otherwise never reach
  // the opacity.
  noteAlpha(*shell);
  // The opacity layer follows by itself.
  if (lastChange && lastChange->isOnly({kAlphaTag})) return;
  DecorationsCanvasBase::setValue(current);
  openNewDialogs(weak_from_this(), *shell);
  // The previous visibility is still in wasVisible_ here, which is how a show or a hide is
  // recognised.
  noteVisibility(shell->visible.value_or(true));
}

void ShellImpl::extraSetState() {
  DecorationsCanvasBase::extraSetState();
  // The model may carry another id now; for an unchanged one this returns at once.
  attachRemoteDrag();
}

// Subscriptions end before the slots they fill are emptied, so a late holder cannot fill them
// again. The parts that use the model or other members come before the base class's dispose.
void ShellImpl::dispose() {
  if (popListener_) popListener_();
  if (popupsSubscription_) popupsSubscription_();
  const int64_t id = shellModel().id;
  // Each holder slot is the shell id times 65536 plus the holder's type, so slots of different
  // shells stay apart while type numbers are below 65536. An empty list gives up what showPopups
  // put there.
  VRegistry::instance().holdsAt(id * 65536 + type::kShellPopups, {});
  if (windowShellsSubscription_) windowShellsSubscription_();
  VRegistry::instance().holdsAt(id * 65536 + type::kWindowShells, {});
  leavingShells_.dispose();
  detachRemoteDrag();
  remoteDragReceiver_->dispose();
  if (slideOutTimer_) slideOutTimer_->cancel();
  if (focusListener_) tk::FocusManager::instance().removeListener(*focusListener_);
  DecorationsCanvasBase::dispose();
}

void ShellImpl::rebuildShell() {
  if (mounted()) setState([] {});
}

// Runs a step once the current build and layout are over, which sending events and moving the
// focus from within a build need. It also asks for a frame, so the step is not left waiting when
// nothing else changes. The shell may be unmounted by then, hence the second check.
void ShellImpl::afterFrame(std::function<void()> step) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback(life_.guard([this, step = std::move(step)](tk::Micros) {
    if (mounted()) step();
  }));
  binding.scheduleFrame();
}

// ---- opacity and visibility ----

void ShellImpl::noteAlpha(const VShell& model) {
  const int64_t a = model.alpha.value_or(255);
  // The host's 0 to 255 becomes 0.0 to 1.0, and values outside are clamped: 51 gives 0.2, 300
  // gives 1.0. A missing alpha counts as 255.
  opacity_->setValue(static_cast<double>(std::clamp<int64_t>(a, 0, 255)) / 255.0);
  const std::optional<int64_t> p = lastAlpha_;
  lastAlpha_ = a;
  // The first alpha and a repeated one say nothing about a direction and leave the count as it is.
  if (!p || a == *p) return;
  // Counts falls in a row: 255, 200, 150 gives 1 and then 2, so fading begins at 150. Any rise
  // sets the count back to 0 and ends the fading.
  alphaDrops_ = a < *p ? alphaDrops_ + 1 : 0;
  fading_->setValue(alphaDrops_ > 1);
}

void ShellImpl::noteVisibility(bool visible) {
  // Each new showing may take the focus once more in postReports.
  if (!wasVisible_ && visible) autoFocused_ = false;
  // Shown again during its exit, the card stays, and the timer must not end it.
  if (visible && slideOutTimer_) {
    slideOutTimer_->cancel();
    slideOutTimer_.reset();
  }
  // A hidden notification is drawn until its slide-out has passed. While the timer exists
  // keptDrawn is true; the timer clears itself first and then rebuilds, so that build leaves the
  // card out.
  if (!visible && wasVisible_ && kindOf(shellModel()) == 5 && mounted()) {
    if (const tk::Micros out = notificationSlideOut(context()); out > 0) {
      slideOutTimer_ = tk::Loop::current().startTimer(out, life_.guard([this] {
        slideOutTimer_.reset();
        rebuildShell();
      }));
    }
  }
  wasVisible_ = visible;
}

bool ShellImpl::keptDrawn(const FloatingShellChromeScope* scope) const {
  // Two separate exits: the scope's flag is for a shell the host took off its list, the timer for
  // one still listed but made invisible.
  return (scope != nullptr && scope->leaving) || slideOutTimer_ != nullptr;
}

bool ShellImpl::framed() { return isFramedShell(shellModel()); }

// ---- activation and keys ----

void ShellImpl::handleFocusScopeChange() {
  // True also while a control inside the shell has the focus, so moving between its controls is no
  // deactivation.
  const bool focused = focusScope_->hasFocus();
  // Called for every focus move anywhere, but only a change from what was last reported goes to
  // the host.
  if (focused == reportedActive_) return;
  // A menu took the focus: judged again at the next change.
  if (!focused && OpenMenus::instance().any()) return;
  // Set only when an event is sent. The early return for an open menu leaves it true, so the
  // pending deactivation is noticed again later.
  reportedActive_ = focused;
  WidgetSwt::sendEvent(*stateModel(), focused ? channel::kShellActivate : channel::kShellDeactivate);
}

// Takes only the press of Escape; releases and other keys are left for others to handle.
tk::KeyEventResult ShellImpl::handleShellKey(const tk::KeyEvent& event) {
  if (event.type != tk::KeyEventType::down || event.logicalKey != tk::LogicalKeyboardKey::escape) {
    return tk::KeyEventResult::ignored;
  }
  // The Display root routes keys to the host itself.
  if (mountedDisplayRoots() != 0) return tk::KeyEventResult::handled;
  VEvent escape;
  // 27 is Escape both as key code and as character.
  escape.keyCode = 27;
  escape.character = 27;
  WidgetSwt::sendEvent(*stateModel(), channel::kKeyKeyDown, &escape);
  return tk::KeyEventResult::handled;
}

tk::WidgetPtr ShellImpl::withFocus(tk::WidgetPtr child) {
  tk::Listener::Callbacks press;
  press.onPointerDown = life_.guard([this](const tk::PointerEvent&) {
    // Pressing an on-top shell leaves the focus where it is, so the shell below stays active.
    if (ShellStyle{shellModel().style}.isOnTop()) return;
    // A focus already inside the shell is left alone; asking again would take it from the control
    // that has it.
    if (!focusScope_->hasFocus()) focusScope_->requestFocus();
  });
  child = tk::make<tk::Listener>(std::move(press), std::move(child), tk::HitTestBehavior::deferToChild);
  tk::FocusOptions options;
  options.focusNode = focusScope_.get();
  // The handler must return a result, so it checks by itself that the shell is alive and passes
  // the key on if not.
  options.onKeyEvent = [watch = life_.watch(), this](tk::FocusNode&, const tk::KeyEvent& event) {
    return watch.alive() ? handleShellKey(event) : tk::KeyEventResult::ignored;
  };
  return tk::make<tk::FocusScope>(std::move(options), std::move(child));
}

// The content at the shell's opacity, which follows `alpha` without a
// rebuild of the shell; a notification card is always opaque.
tk::WidgetPtr ShellImpl::withOpacity(tk::WidgetPtr child) {
  if (modernDialogs() && kindOf(shellModel()) == 5) return child;
  // Captures the notifier and the finished child rather than the shell, so an alpha step rebuilds
  // only the opacity widget.
  return tk::make<tk::ListenableBuilder>(opacity_, [opacity = opacity_, child](tk::BuildContext&) -> tk::WidgetPtr {
    return tk::make<FadeOpacity>(opacity->value(), child);
  });
}

// ---- holders ----

void ShellImpl::showWindowShells(const VWindowShells& holder) {
  std::vector<std::shared_ptr<VShell>> list;
  if (holder.shells) list.assign(holder.shells->begin(), holder.shells->end());
  std::erase(list, nullptr);
  VRegistry& registry = VRegistry::instance();
  for (auto& shell : list) {
    // The registry may answer with a model of its own for this id; that one is then used in the
    // list, so that later changes to it are seen here.
    if (auto registered = std::dynamic_pointer_cast<VShell>(registry.registerModel(shell))) shell = registered;
  }
  // Recorded before the check for mounted, so the registry's slot matches the holder even if
  // nothing can be drawn.
  registry.holdsAt(shellModel().id * 65536 + type::kWindowShells, asWidgets(list));
  if (!mounted()) return;
  setState([&] {
    windowShells_ = std::move(list);
    heldActiveShellId_ = holder.activeShellId;
  });
}

void ShellImpl::showPopups(const std::vector<std::shared_ptr<VMenu>>& menus,
                           const std::vector<std::shared_ptr<VToolTip>>& tooltips) {
  // Menus and tooltips share one slot, so they must be handed over together; a second call with
  // only the tooltips would replace the menus.
  std::vector<std::shared_ptr<VWidget>> held = asWidgets(menus);
  const auto tips = asWidgets(tooltips);
  held.insert(held.end(), tips.begin(), tips.end());
  VRegistry::instance().holdsAt(shellModel().id * 65536 + type::kShellPopups, held);
  std::vector<int64_t> tipIds;
  for (const auto& tip : tips) tipIds.push_back(tip->id);
  // Updated even when not mounted, so the count of showings that goes into a tooltip's key misses
  // none.
  toolTipShowings_.update(tipIds);
  if (!mounted()) return;
  setState([&] {
    popupMenus_ = menus;
    popupToolTips_ = tooltips;
  });
}

// ---- remote drags ----

void ShellImpl::attachRemoteDrag() {
  const int64_t id = shellModel().id;
  // Called on each state change, so the usual case of an unchanged id must cost nothing.
  if (remoteDragId_ == id) return;
  detachRemoteDrag();
  remoteDragId_ = id;
  RemoteDragTargets& targets = remoteDragTargets();
  targets.map[id] = this;  // a later shell of the same id takes over
  targets.gone.erase(id);
  // The session gets a callback with a plain pointer to this shell; detachRemoteDrag must take it
  // back before the shell is destroyed.
  TrackerSession::instance().attachHost(id, [this](tk::Offset global) { return toDisplay(global); });
}

void ShellImpl::detachRemoteDrag() {
  if (!remoteDragId_) return;
  RemoteDragTargets& targets = remoteDragTargets();
  // If a later shell has taken over the id, the entry and the tracker host are its own by now, so
  // the older shell only forgets its id. Removing them would cut the newer shell off.
  if (const auto it = targets.map.find(*remoteDragId_); it != targets.map.end() && it->second == this) {
    targets.map.erase(it);
    if (targets.gone.size() >= RemoteDragTargets::kMaxGone) targets.gone.clear();
    targets.gone.insert(*remoteDragId_);
    TrackerSession::instance().detachHost(*remoteDragId_);
  }
  remoteDragId_.reset();
}

// Each drop that cannot be delivered is answered with "no target", because the host waits for an
// outcome.
void ShellImpl::receiveRemoteDrag(const VEvent& event) {
  if (!mounted()) {
    if (event.detail == RemoteDragReceiver::kDrop) answerDropNone(shellModel().id);
    return;
  }
  std::optional<tk::Offset> position;
  tk::RenderBox* box = contentBox();
  if (event.x && event.y && box != nullptr) {
    // The host counts from the content's corner, the receiver works in global coordinates. Without
    // x, y or a laid-out content box the position stays empty.
    position =
        box->getTransformTo(nullptr).mapPoint(tk::Offset{static_cast<double>(*event.x), static_cast<double>(*event.y)});
  }
  // A false result means that the receiver leaves the answer to the shell.
  if (!remoteDragReceiver_->handle(context(), event.detail.value_or(0), position, event.feedback.value_or(0))) {
    const VEvent none;
    WidgetSwt::sendEvent(*stateModel(), channel::kDnDRemoteDropNone, &none);
  }
}

// The drag image of a remote drag where the receiver shows it, over
// everything of the shell; it takes no pointer.
tk::WidgetPtr ShellImpl::dragImageLayer() {
  // The render object is looked up when asked for, not when the layer is built, as it may not
  // exist yet or be gone by then.
  return filling(remoteDragReceiver_->layer([this, watch = life_.watch()]() -> tk::RenderObject* {
    return watch.alive() && mounted() ? context().renderObject() : nullptr;
  }),
                 textKey("shell.dragImage"));
}

// Goes from a global position to one on the host's display: first into the content box, then by
// the shell's origin. With the content at (100, 50), unscaled, and bounds at (300, 200), the point
// (110, 70) is (10, 20) inside and becomes (310, 220). Without a box or an inverse the plain
// conversion is used.
tk::Offset ShellImpl::toDisplay(tk::Offset global) {
  const auto& bounds = shellModel().bounds;
  const tk::Offset origin =
      bounds ? tk::Offset{static_cast<double>(bounds->x), static_cast<double>(bounds->y)} : tk::Offset{};
  tk::RenderBox* box = mounted() ? contentBox() : nullptr;
  if (box != nullptr) {
    if (const auto inverse = box->getTransformTo(nullptr).invert()) {
      const tk::Offset local = inverse->mapPoint(global);
      return {local.dx + origin.dx, local.dy + origin.dy};
    }
  }
  return logicalToSwt(global);
}

// ---- building ----

tk::WidgetPtr ShellImpl::build(tk::BuildContext& context) {
  // Asking for the scope also makes the shell depend on it, so a change of area, active shell or
  // leaving flag builds it again.
  const FloatingShellChromeScope* scope = FloatingShellChromeScope::maybeOf(context);
  if (!shellModel().visible.value_or(true) && !keptDrawn(scope)) {
    if (scope == nullptr) return tk::make<tk::SizedBox>(0.0, 0.0);
    // A floating shell's layer fills the stack around it; the empty box is positioned in a stack
    // of its own so that it keeps its zero size there.
    return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::Positioned>(
        tk::Positioned::Edges{0.0, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        tk::make<tk::SizedBox>(0.0, 0.0))});
  }
  return scope == nullptr ? buildMain(context) : buildFloating(context, *scope);
}

// The order of the layers is the stacking order: content, menus, floating shells, tooltips, and
// the drag image over them.
tk::WidgetPtr ShellImpl::buildMain(tk::BuildContext& context) {
  std::vector<tk::WidgetPtr> layers;
  layers.push_back(filling(withOpacity(withFocus(shellContent(*this, context))), textKey("shell.content")));
  for (const auto& menu : popupMenus_) {
    if (menu) layers.push_back(filling(mapWidgetFromValue(menu), idKey(menu->id)));
  }
  const auto shells =
      leavingShells_.withLeaving(notificationSlideOut(context), windowShells_, life_.guard([this] { rebuildShell(); }));
  if (!shells.empty()) {
    const auto active = heldActiveShellId_;
    // The builder may run again after this build, even once the shell is gone, hence the check
    // before using the shell.
    const auto leaving = [this, watch = life_.watch()](int64_t id) {
      return watch.alive() && leavingShells_.isLeaving(id);
    };
    layers.push_back(
        filling(tk::make<tk::LayoutBuilder>([shells, active, leaving](tk::BuildContext& inner,
                                                                      const tk::BoxConstraints& constraints) {
                  return tk::make<tk::Stack>(shell_tessel::floatingShells(inner, shells, constraints, active, leaving));
                }),
                textKey("shell.windowShells")));
  }
  for (const auto& tip : popupToolTips_) {
    if (!tip) continue;
    // The number of the showing is part of the key, so a tooltip that is shown again starts with
    // fresh state although its id is the same.
    const std::string key = "tooltip:" + std::to_string(tip->id) + ":" + std::to_string(toolTipShowings_.of(tip->id));
    layers.push_back(filling(mapWidgetFromValue(tip), textKey(key)));
  }
  layers.push_back(dragImageLayer());
  const auto& bounds = shellModel().bounds;
  const tk::Offset origin =
      bounds ? tk::Offset{static_cast<double>(bounds->x), static_cast<double>(bounds->y)} : tk::Offset{};
  // The shell's menus, drop-downs and submenus open in its own overlay.
  return tk::make<WindowOriginScope>(
      origin, tk::make<ControlOverlay>(tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(),
                                                           tk::StackFit::expand, tk::Clip::hardEdge)));
}

// Collects what the placement needs as plain values. The offset, size and maximized flag are those
// of this moment; sendBounds and onResize renew some of them, since a gesture can change them
// before the next build.
PlacementInput ShellImpl::placementInput(const FloatingShellChromeScope& scope, tk::BuildContext& context) {
  const VShell& model = shellModel();
  PlacementInput in;
  in.style.bits = model.style;
  if (model.bounds) in.bounds = WireRect{model.bounds->x, model.bounds->y, model.bounds->width, model.bounds->height};
  if (model.minimumSize) in.minimumSize = WirePoint{model.minimumSize->x, model.minimumSize->y};
  if (model.maximumSize) in.maximumSize = WirePoint{model.maximumSize->x, model.maximumSize->y};
  in.fullScreen = model.fullScreen.value_or(false);
  in.hasRegion = model.region != nullptr;
  in.page = isPage(model);
  in.progress = modernDialogs() && kindOf(model) == 4;
  in.framed = isFramedShell(model);
  in.localOffset = localOffset_;
  in.localSize = localSize_;
  in.maximized = maximized_;
  in.areaWidth = scope.area.maxWidth;
  in.areaHeight = scope.area.maxHeight;
  in.centreIn = scope.centreIn;
  in.origin = WindowOriginScope::of(context);
  return in;
}

tk::WidgetPtr ShellImpl::titleRow(tk::BuildContext& context) {
  const VShell& model = shellModel();
  const ShellStyle style{model.style};
  TitleBarOptions o;
  const std::u16string text = model.text.value_or(u"");
  // A bullet before the title marks a modified document: "Notes" becomes "• Notes".
  o.title = model.modified.value_or(false) ? u"\u2022 " + text : text;
  o.tool = style.isTool();
  o.showClose = style.hasClose();
  o.showMaximize = style.hasMax();
  o.maximized = maximized_;
  o.draggable = style.isDraggable(maximized_, model.fullScreen.value_or(false));
  o.height = style.titleHeight();
  o.radius = shell_frame::frameRadius(model, modernDialogs());
  o.onPanStart = life_.guard([this] { onMoveStart(); });
  o.onPanUpdate = life_.guard([this](tk::Offset delta) { onMove(delta); });
  // A finished drag is reported to the host, a cancelled one only ends the interaction.
  o.onPanEnd = life_.guard([this] { onMoveEnd(true); });
  o.onPanCancel = life_.guard([this] { onMoveEnd(false); });
  o.onClose = life_.guard([this] { onClose(); });
  o.onMaximize = life_.guard([this] { onToggleMaximize(); });
  if (modernDialogs()) return dialogFrameHeader(context, std::move(o));
  return tk::make<TitleBar>(std::move(o), textKey("shell.titleBar"));
}

// The one place where the dialog frame's header is built: a framed dialog
// neither maximizes nor drags, a progress dialog counts its time.
tk::WidgetPtr ShellImpl::dialogFrameHeader(tk::BuildContext& context, TitleBarOptions options) {
  const VShell& model = shellModel();
  const bool isFramed = framed();
  // The crumbs come only from a scope; without one the header has none.
  const FloatingShellChromeScope* scope = FloatingShellChromeScope::maybeOf(context);
  DialogFrameHeader::Fields f;
  f.id = model.id;
  f.title = std::move(options.title);
  if (scope != nullptr) f.crumbs = scope->crumbs;
  if (kindOf(model) == 4) {
    f.elapsed = std::make_shared<const ElapsedTime>(themeRecordOf<DisplayThemeExtension>(context).titleStyle);
  }
  f.showClose = options.showClose;
  // A framed shell gets neither the maximize button nor dragging here, whatever its style asks
  // for; tool shells lose only the button.
  f.showMaximize = options.showMaximize && !options.tool && !isFramed;
  f.maximized = options.maximized;
  f.draggable = options.draggable && !isFramed;
  f.height = options.height;
  f.onClose = std::move(options.onClose);
  f.onMaximize = std::move(options.onMaximize);
  f.onPanStart = std::move(options.onPanStart);
  f.onPanUpdate = std::move(options.onPanUpdate);
  f.onPanEnd = std::move(options.onPanEnd);
  f.onPanCancel = std::move(options.onPanCancel);
  return tk::make<DialogFrameHeader>(std::move(f), textKey("dialogFrame.header." + std::to_string(model.id)));
}

// Wraps the frame from the inside out, and the order matters: focus and opacity go on before the
// page viewport clips, the slide of a card moves what is already faded, and the region clip comes
// after both so that it cuts them too.
tk::WidgetPtr ShellImpl::buildFloating(tk::BuildContext& context, const FloatingShellChromeScope& scope) {
  const VShell& model = shellModel();
  const PlacementInput in = placementInput(scope, context);
  const ShellGeometry g = shell_placement::place(in);
  // Kept for later use outside this build: postReports dereferences both, and the gestures and
  // sendBounds do nothing until they are set.
  geometry_ = g;
  placed_ = in;

  tk::WidgetPtr content = tk::make<tk::SizedBox>(g.P, g.R, tk::make<tk::ClipRect>(shellContent(*this, context)));
  if (in.page && model.pageHeading.value_or(0) > 0) content = withPageHeading(std::move(content), g);
  if (g.e > 0) {
    content = tk::make<tk::Column>(
        std::vector<tk::WidgetPtr>{tk::make<tk::SizedBox>(g.P, g.e, titleRow(context)), std::move(content)},
        tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::start});
  }
  const bool card = shell_frame::isNotificationCard(context, model, modernDialogs());
  const tk::Size size = shell_frame::frameSize(context, model, modernDialogs(), g);
  tk::WidgetPtr frame = shell_frame::decorate(context, model, modernDialogs(), g, std::move(content));
  frame = withFocus(std::move(frame));
  frame = withOpacity(std::move(frame));
  if (in.page) frame = pageViewport(context, in, g, std::move(frame));
  if (card) {
    // The card slides out from the second step down of its alpha, or while
    // it is kept drawn only for its exit.
    const bool kept = keptDrawn(&scope);
    frame =
        tk::make<tk::ListenableBuilder>(fading_, [fading = fading_, kept, frame](tk::BuildContext&) -> tk::WidgetPtr {
          // Captures the notifier, so that a card can start to slide out when its alpha falls
          // without a rebuild of the shell.
          return tk::make<NotificationSlide>(fading->value() || kept, frame);
        });
  }
  // The region clips every layer of the shell.
  frame = RegionClip::maybe(model.region, std::move(frame));
  // The drop zones lie over the drag's targets, which must keep the pointer.
  if (showsDropZones(model)) frame = tk::make<tk::IgnorePointer>(std::move(frame));
  // A framed shell slides in once the dialog frame shows it, a progress
  // dialog only once it has been up for a while; a hidden one stays built.
  if (modernDialogs()) {
    if (in.framed) {
      frame = tk::make<DialogAppear>(!scope.hidden, std::move(frame), in.progress ? kProgressDelay : 0);
    }
    frame = tk::make<OutOfSight>(scope.hidden, std::move(frame));
  }
  frame = tk::make<tk::RepaintBoundary>(std::move(frame));

  const ShellStyle style{model.style};
  // A maximized, full-screen or page shell has no resize handles, even if its style allows
  // resizing.
  const bool resizable = style.hasResize() && !maximized_ && !model.fullScreen.value_or(false) && !in.page;
  const tk::Offset at = card ? shell_placement::cardPosition(g.position, in, g) : g.position;
  // The space left around the frame, in the order left, top, right, bottom. At x 100 with width
  // 300 in an area of 800, 400 remain on the right.
  const FrameRoom room{at.dx, at.dy, in.areaWidth - at.dx - size.width, in.areaHeight - at.dy - size.height};
  ResizeHandlers handlers;
  handlers.onStart = life_.guard([this] { onMoveStart(); });
  handlers.onResize = life_.guard([this](tk::Offset delta, ResizeEdge edge) { onResize(delta, edge); });
  // A resize shares start and end with a move, so it too holds back the automatic reports until it
  // ends.
  handlers.onEnd = life_.guard([this] { onMoveEnd(true); });
  tk::WidgetPtr wrapped = tk::make<ResizableWrapper>(resizable, room, size, std::move(handlers), std::move(frame));
  // Runs within the build, so it only schedules what it has to send or focus.
  postReports(scope);
  return tk::make<tk::Stack>(
      std::vector<tk::WidgetPtr>{
          tk::make<tk::Positioned>(
              tk::Positioned::Edges{at.dx - ResizableWrapper::kOutset, at.dy - ResizableWrapper::kOutset, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt},
              std::move(wrapped), textKey("shell.frame")),
          dragImageLayer()},
      tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::none);
}

// ---- page shells ----

// The heading band over the top of a page's content.
tk::WidgetPtr ShellImpl::withPageHeading(tk::WidgetPtr content, const ShellGeometry& g) {
  // The heading lies over the top of the content and does not push it down, so the content must
  // keep that band free. The caller has checked that pageHeading is set and above zero, which the
  // dereference below relies on.
  const VShell& model = shellModel();
  auto heading = tk::make<PageHeading>(model.pageTitle, model.pageMessage, model.pageMessageType.value_or(0),
                                       textKey("dialogFrame.heading." + std::to_string(model.id)));
  return tk::make<tk::SizedBox>(
      g.P, g.R,
      tk::make<tk::Stack>(
          std::vector<tk::WidgetPtr>{
              filling(std::move(content)),
              tk::make<tk::Positioned>(tk::Positioned::Edges{0.0, 0.0, std::nullopt, std::nullopt, g.P,
                                                             static_cast<double>(*model.pageHeading)},
                                       std::move(heading))},
          tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge));
}

// Shows only the part of a page that lies in its host's band, with a scroll thumb and wheel
// handling if it does not fit. Only for pages, since pageHost is dereferenced without a check.
tk::WidgetPtr ShellImpl::pageViewport(tk::BuildContext& context, const PlacementInput& in, const ShellGeometry& g,
                                      tk::WidgetPtr frame) {
  const VShell& model = shellModel();
  const WireRect page{model.pageHost->x, model.pageHost->y, model.pageHost->width, model.pageHost->height};
  const double strip = static_cast<double>(model.pageStrip.value_or(0));
  const shell_placement::PageBand band = shell_placement::pageBand(page, strip, in.origin, g.position, g.S);
  // Kept for scrollPageBy, which measures each wheel step from the scroll of the last build.
  pageBand_ = band;
  const double width = g.P + g.K, height = g.S + g.K;
  // The page's strip and whatever lies outside the band stay uncovered.
  const double shown = std::max(0.0, band.bottom - band.top);
  const tk::Radius corner = tk::Radius::circular(7);
  tk::WidgetPtr moved = tk::make<tk::Stack>(
      std::vector<tk::WidgetPtr>{tk::make<tk::Positioned>(
          tk::Positioned::Edges{0.0, -band.top, std::nullopt, std::nullopt, width, height}, std::move(frame))},
      tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
  std::vector<tk::WidgetPtr> layers{tk::make<tk::Positioned>(
      tk::Positioned::Edges{0.0, band.top, std::nullopt, std::nullopt, width, shown},
      tk::make<tk::ClipRRect>(tk::BorderRadius{tk::Radius{}, tk::Radius{}, corner, corner}, std::move(moved)))};
  if (band.scrolls()) {
    const auto& look = themeRecordOf<DisplayThemeExtension>(context);
    tk::BoxDecoration thumb;
    thumb.color = tk::colorWithOpacity(look.titleStyle.color.value_or(tk::colors::black), 0.35);
    thumb.borderRadius = tk::BorderRadius::circular(2.5);
    // The thumb is 5 wide and ends 3 before the right edge: for a width of 600 it starts at 592.
    // It ignores the pointer, so the content below it can still be pressed.
    layers.push_back(tk::make<tk::Positioned>(tk::Positioned::Edges{width - 3 - 5, band.thumbTop(g.S), std::nullopt,
                                                                    std::nullopt, 5.0, band.thumbLength(g.S)},
                                              tk::make<tk::IgnorePointer>(tk::make<tk::DecoratedBox>(thumb)),
                                              textKey("dialogFrame.scrollThumb." + std::to_string(model.id))));
  }
  tk::WidgetPtr viewport = tk::make<tk::SizedBox>(
      width, height,
      tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::none));
  if (!band.scrolls()) return viewport;
  tk::Listener::Callbacks wheel;
  wheel.onPointerSignal = life_.guard([this](const tk::PointerEvent& event) {
    if (event.type != tk::PointerEventType::scroll) return;
    // The event goes to the resolver instead of scrolling at once, so that it can be settled
    // between this page and a scrollable inside it.
    tk::PointerDispatcher::instance().pointerSignalResolver().registerSignal(
        event, life_.guard([this](const tk::PointerEvent& e) { scrollPageBy(e.scrollDelta.dy); }));
  });
  return tk::make<tk::Listener>(std::move(wheel), std::move(viewport), tk::HitTestBehavior::deferToChild);
}

void ShellImpl::scrollPageBy(double delta) {
  const VShell& model = shellModel();
  if (!pageBand_ || !model.bounds || !model.pageHost) return;
  // Clamped to what overflows: at 30 of 100, a step of 120 leads to 100. At either end the value
  // stays the same and nothing is sent.
  const double next = std::clamp(pageBand_->scroll + delta, 0.0, pageBand_->overflow);
  if (next == pageBand_->scroll) return;
  // The host moves the shell; the next build derives the scroll from it.
  const WireRect page{model.pageHost->x, model.pageHost->y, model.pageHost->width, model.pageHost->height};
  VEvent event;
  event.x = model.bounds->x;
  // Only y changes; the wanted scroll is turned back into the shell position that produces it.
  event.y = shell_placement::pageScrollY(page, static_cast<double>(model.pageStrip.value_or(0)), next);
  event.width = model.bounds->width;
  event.height = model.bounds->height;
  WidgetSwt::sendEvent(model, channel::kShellSetBounds, &event);
}

// ---- reports ----

void ShellImpl::postReports(const FloatingShellChromeScope& scope) {
  const ShellGeometry& g = *geometry_;
  const PlacementInput& in = *placed_;
  if (boundsReported_ && !interacting_) {
    if (const auto answer = shell_placement::positionAnswer(g, in, lastMovedBounds_)) {
      // Remembered and handed to the next call, so the answer to a later build can be compared
      // with what was last sent.
      lastMovedBounds_ = answer;
      afterFrame([this] { sendBounds(false); });
    }
  }
  applyPopWalk(scope);
  if (!boundsReported_) {
    // Set now and not after the frame, so that a second build before the frame ends does not
    // schedule the first report twice.
    boundsReported_ = true;
    afterFrame([this] { sendBounds(true); });
  } else if (!interacting_) {
    if (const auto answer = shell_placement::sizeAnswer(g, in, lastClampedBounds_)) {
      lastClampedBounds_ = answer;
      afterFrame([this] { sendBounds(false); });
    }
  }
  // The host's active shell takes the focus once each time it shows.
  if (!scope.hidden && !autoFocused_ && scope.activeShellId == shellModel().id) {
    autoFocused_ = true;
    // Waits for two frames, so that what the first one brings in can also be built before the
    // focus is moved.
    afterFrame([this] {
      afterFrame([this] {
        // Focus in the scope that is not on the scope itself means that a control inside already
        // has it, and it is left there.
        if (focusScope_->hasFocus() && !focusScope_->hasPrimaryFocus()) return;
        // A shell with nothing to traverse to takes the focus itself.
        if (!focusScope_->nextFocus()) focusScope_->requestFocus();
      });
    });
  }
}

// Takes part in a walk back through the dialog frame's crumbs: a shell that the target wants gone
// asks the host to close it, and the one where the walk ends clears the target.
void ShellImpl::applyPopWalk(const FloatingShellChromeScope& scope) {
  if (!framed()) return;
  const int64_t id = shellModel().id;
  DialogFramePopTarget& target = DialogFramePopTarget::instance();
  const std::optional<PopTarget>& pop = target.value();
  if (closesForPopTarget(id, scope.crumbs, pop) && closedForPop_ != id) {
    // Noted before the event is sent, so that rebuilds during the same walk do not ask again. The
    // listener in initState clears it when the target changes.
    closedForPop_ = id;
    afterFrame([this] { WidgetSwt::sendEvent(*stateModel(), channel::kShellClose); });
    return;
  }
  if (!scope.crumbs.empty() && pop && popEndsAt(id, scope.crumbs, *pop)) {
    // Done after the frame, because setting the target notifies shells that may rebuild
    // themselves.
    afterFrame([] { DialogFramePopTarget::instance().set(std::nullopt); });
  }
}

void ShellImpl::sendBounds(bool initial) {
  if (!geometry_ || !placed_) return;
  // The stored input may be older than the last gesture step or toggle, as setState only asks for
  // a build; the current local values are therefore put in before the report is made.
  PlacementInput in = *placed_;
  in.localOffset = localOffset_;
  in.localSize = localSize_;
  in.maximized = maximized_;
  const BoundsReport r = shell_placement::report(*geometry_, in, initial);
  VEvent event;
  event.x = r.x;
  event.y = r.y;
  event.width = r.width;
  event.height = r.height;
  // A detail of 1 marks the first report to the host; later ones leave it unset.
  if (r.initial) event.detail = 1;
  WidgetSwt::sendEvent(*stateModel(), channel::kShellSetBounds, &event);
}

// ---- gestures ----

void ShellImpl::onMoveStart() {
  // While interacting_ is set, postReports sends no corrections and didUpdateWidget keeps the
  // local size.
  if (mounted()) setState([this] { interacting_ = true; });
}

void ShellImpl::onMove(tk::Offset delta) {
  if (!geometry_ || !mounted()) return;
  setState([&] {
    // The first step starts from the placed position, later ones from the local offset: (100, 80)
    // moved by (5, -3) gives (105, 77), and the next delta is added to that.
    const tk::Offset from = localOffset_.value_or(geometry_->position);
    localOffset_ = tk::Offset{from.dx + delta.dx, from.dy + delta.dy};
  });
}

void ShellImpl::onMoveEnd(bool report) {
  if (!mounted()) return;
  setState([this] { interacting_ = false; });
  if (report) sendBounds(false);
}

void ShellImpl::onResize(tk::Offset delta, ResizeEdge edge) {
  if (!geometry_ || !placed_ || !mounted()) return;
  // Several steps can come before the next build, so each starts from the current local offset and
  // size and not from those of the stored input.
  PlacementInput in = *placed_;
  in.localOffset = localOffset_;
  in.localSize = localSize_;
  const shell_placement::Resized r = shell_placement::resize(*geometry_, in, delta, edge);
  setState([&] {
    localSize_ = r.size;
    localOffset_ = r.offset;
  });
}

void ShellImpl::onToggleMaximize() {
  if (!mounted()) return;
  // Only the local flag changes; sendBounds puts it into its input, so the host hears of the new
  // size without waiting for a build.
  setState([this] { maximized_ = !maximized_; });
  sendBounds(false);
}

// Only asks the host. The shell stays until the host hides it or takes it off its list.
void ShellImpl::onClose() { WidgetSwt::sendEvent(*stateModel(), channel::kShellClose); }

}  // namespace kestrel
