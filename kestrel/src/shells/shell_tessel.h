// SWT Shells as in-app windows. A shell is a main shell when no floating
// scope lies above it: it fills its area and hosts its child window shells,
// its pop-up menus and tooltips. Built inside a FloatingShellChromeScope it
// is a floating shell: placed and sized by shell_placement, framed, with a
// title bar and resize handles. Both tell the host of activation (90 and
// 92), closing (91), Escape without a Display root (54) and, floating,
// where they really are (95).
//
//   shell_tessel::floatingShells(context, shells, constraints, activeId, leaving)
//
// Drags that come from another window arrive as the shell operations 234
// and 237; a drop that finds no target is answered with 235.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kestrel/src/dialogs/dialog_frame.h"
#include "kestrel/src/shells/decorations_tessel.h"
#include "kestrel/src/shells/shell_placement.h"
#include "kestrel/src/shells/shell_remote_drag.h"
#include "kestrel/src/shells/shell_title_bar.h"
#include "kestrel/src/shells/tooltip_showings.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/services/focus.h"

namespace kestrel {

// The placement data above one floating shell.
class FloatingShellChromeScope final : public tk::InheritedWidget {
 public:
  FloatingShellChromeScope(tk::BoxConstraints area, std::optional<int64_t> activeShellId, bool hidden,
                           FrameTrail crumbs, std::optional<tk::Rect> centreIn, bool leaving, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)),
        area(area),
        activeShellId(activeShellId),
        hidden(hidden),
        crumbs(std::move(crumbs)),
        centreIn(centreIn),
        leaving(leaving) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static const FloatingShellChromeScope* maybeOf(tk::BuildContext& context);

  const tk::BoxConstraints area;
  const std::optional<int64_t> activeShellId;
  const bool hidden;
  const FrameTrail crumbs;
  const std::optional<tk::Rect> centreIn;
  const bool leaving;
};

// Keeps removed notification cards drawn for their exit, at their old
// place in the stacking order, one exit timer each; a card listed again
// stops leaving. One per main shell and one in the Display root.
class LeavingShells {
 public:
  LeavingShells() = default;
  LeavingShells(const LeavingShells&) = delete;
  LeavingShells& operator=(const LeavingShells&) = delete;
  ~LeavingShells() { dispose(); }

  // The list to draw; `slideOut` is the exit time (none: nothing stays),
  // `rebuild` is called when a kept card's time is up.
  std::vector<std::shared_ptr<VShell>> withLeaving(tk::Micros slideOut,
                                                   const std::vector<std::shared_ptr<VShell>>& list,
                                                   std::function<void()> rebuild);
  bool isLeaving(int64_t id) const;
  void dispose();

 private:
  void forget(int64_t id);

  std::vector<std::pair<int64_t, std::shared_ptr<VShell>>> kept_;
  std::map<int64_t, tk::TimerHandle> timers_;
  std::map<int64_t, std::vector<int64_t>> predecessors_;
  std::vector<std::shared_ptr<VShell>> lastList_;
  std::set<int64_t> lastIds_;
  tk::Lifetime life_;
};

// The exit time of a notification card in the context (none without
// modern dialogs).
tk::Micros notificationSlideOut(tk::BuildContext& context);

namespace shell_tessel {
bool isModalShell(const VShell& shell);
tk::Offset wholePixels(tk::Offset offset);
// The layers of a main shell's child window shells: each in its scope,
// the topmost modal one over a dimming layer.
std::vector<tk::WidgetPtr> floatingShells(tk::BuildContext& context, const std::vector<std::shared_ptr<VShell>>& shells,
                                          const tk::BoxConstraints& constraints, std::optional<int64_t> activeShellId,
                                          const std::function<bool(int64_t)>& leaving);
}  // namespace shell_tessel

class ShellImpl : public DecorationsImpl {
 public:
  static constexpr tk::Micros kProgressDelay = 600'000;
  ShellImpl();
  ~ShellImpl() override;

  const VShell& shellModel() { return static_cast<const VShell&>(*stateModel()); }
  // The shell operations of remote drags (start-up registers them once).
  static void registerOps();

  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void setValue(const VWidget& current) override;
  void extraSetState() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void dispose() override;
  bool placesItself() const override { return true; }
  // An ON_TOP shell never takes the focus by a press.
  bool allowsPressFocus(const tk::PointerEvent& /*press*/) override {
    return !ShellStyle{shellModel().style}.isOnTop();
  }

  // Read by tests and the frame.
  const std::optional<ShellGeometry>& geometry() const { return geometry_; }
  bool reportedActive() const { return reportedActive_; }
  bool maximized() const { return maximized_; }
  double opacity() const { return opacity_->value(); }
  bool fading() const { return fading_->value(); }
  tk::FocusScopeNode& focusScope() { return *focusScope_; }
  RemoteDragReceiver& remoteDragReceiver() { return *remoteDragReceiver_; }
  // Global UI coordinates to the host's display coordinates.
  tk::Offset toDisplay(tk::Offset global);
  void receiveRemoteDrag(const VEvent& event);

 protected:
  bool acceptsModel(const VWidget& model) const override { return dynamic_cast<const VShell*>(&model) != nullptr; }

 private:
  tk::WidgetPtr buildMain(tk::BuildContext& context);
  tk::WidgetPtr buildFloating(tk::BuildContext& context, const FloatingShellChromeScope& scope);
  tk::WidgetPtr frameOf(tk::BuildContext& context, const FloatingShellChromeScope& scope, tk::WidgetPtr content);
  tk::WidgetPtr titleRow(tk::BuildContext& context);
  tk::WidgetPtr dialogFrameHeader(tk::BuildContext& context, TitleBarOptions options);
  tk::WidgetPtr withFocus(tk::WidgetPtr child);
  tk::WidgetPtr withOpacity(tk::WidgetPtr child);
  tk::WidgetPtr dragImageLayer();
  tk::WidgetPtr withPageHeading(tk::WidgetPtr content, const ShellGeometry& g);
  tk::WidgetPtr pageViewport(tk::BuildContext& context, const PlacementInput& in, const ShellGeometry& g,
                             tk::WidgetPtr frame);
  void scrollPageBy(double delta);
  PlacementInput placementInput(const FloatingShellChromeScope& scope, tk::BuildContext& context);
  void postReports(const FloatingShellChromeScope& scope);
  void applyPopWalk(const FloatingShellChromeScope& scope);
  void afterFrame(std::function<void()> step);
  void sendBounds(bool initial);
  void noteAlpha(const VShell& model);
  void noteVisibility(bool visible);
  bool keptDrawn(const FloatingShellChromeScope* scope) const;
  bool framed();
  void handleFocusScopeChange();
  tk::KeyEventResult handleShellKey(const tk::KeyEvent& event);
  void showWindowShells(const VWindowShells& holder);
  void showPopups(const std::vector<std::shared_ptr<VMenu>>& menus,
                  const std::vector<std::shared_ptr<VToolTip>>& tooltips);
  void attachRemoteDrag();
  void detachRemoteDrag();
  void rebuildShell();
  // Gestures.
  void onMoveStart();
  void onMove(tk::Offset delta);
  void onMoveEnd(bool report);
  void onResize(tk::Offset delta, ResizeEdge edge);
  void onToggleMaximize();
  void onClose();

  std::unique_ptr<tk::FocusScopeNode> focusScope_;
  std::optional<tk::FocusNode::ListenerId> focusListener_;
  // Shared with the builders that follow them, which may go after the state.
  const std::shared_ptr<tk::ValueNotifier<double>> opacity_ = std::make_shared<tk::ValueNotifier<double>>(1.0);
  const std::shared_ptr<tk::ValueNotifier<bool>> fading_ = std::make_shared<tk::ValueNotifier<bool>>(false);
  std::optional<int64_t> lastAlpha_;
  int64_t alphaDrops_ = 0;
  bool reportedActive_ = false;
  bool autoFocused_ = false;
  bool wasVisible_ = true;
  tk::TimerHandle slideOutTimer_;
  std::vector<std::shared_ptr<VShell>> windowShells_;
  LeavingShells leavingShells_;
  std::optional<int64_t> heldActiveShellId_;
  std::vector<std::shared_ptr<VMenu>> popupMenus_;
  std::vector<std::shared_ptr<VToolTip>> popupToolTips_;
  TooltipShowings toolTipShowings_;
  std::function<void()> popupsSubscription_;
  std::function<void()> windowShellsSubscription_;
  std::shared_ptr<RemoteDragReceiver> remoteDragReceiver_;
  std::optional<int64_t> remoteDragId_;
  // Floating geometry.
  std::optional<tk::Offset> localOffset_;
  std::optional<tk::Size> localSize_;
  bool maximized_ = false;
  bool interacting_ = false;
  bool boundsReported_ = false;
  std::optional<WireRect> lastClampedBounds_;
  std::optional<WireRect> lastMovedBounds_;
  std::optional<ShellGeometry> geometry_;
  std::optional<PlacementInput> placed_;
  std::optional<shell_placement::PageBand> pageBand_;
  // The pop walk.
  // The id the shell asked to close for in the current walk.
  std::optional<int64_t> closedForPop_;
  std::function<void()> popListener_;
  tk::Lifetime life_;
};

}  // namespace kestrel
