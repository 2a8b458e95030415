// The control foundation: what every SWT control family builds on.
//
// ControlImpl is the base state of every control: it keeps the model's
// bounds usable (a negative size means "not set yet"), skips rebuilds that
// only move the control or change its tooltip, and wraps the family's
// content in the common chrome (wrap): the pointer listener that turns
// pointer input into SWT mouse events, the hover region, the cursor, the
// SWT border inset, the GC overlay, the fade and pointer block of a
// disabled control and the scopes that tell descendants their nesting
// depth, SWT class name and enabled state. The chrome is memoised; a
// family's new content reaches the screen through the kept slot alone.
//
//   tk::WidgetPtr build(tk::BuildContext& context) override {
//     return wrap(context, myContent());
//   }
//
// Only the innermost control under the pointer reports an event: the first
// control to see an event along the hit path takes it (pointerTakenBelow).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/wheel_input.h"
#include "kestrel/src/input/swt_keys.h"
#include "kestrel/src/live/widget_swt.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/mouse_cursor.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// Channels of control events.
namespace control_channel {
inline constexpr std::int64_t kDragDetect = channel::kDragDetectDragDetect;
inline constexpr std::int64_t kDrop = channel::kDropDrop;
inline constexpr std::int64_t kMenuDetect = channel::kMenuDetectMenuDetect;
inline constexpr std::int64_t kMouseDoubleClick = channel::kMouseMouseDoubleClick;
inline constexpr std::int64_t kMouseDown = channel::kMouseMouseDown;
inline constexpr std::int64_t kMouseUp = channel::kMouseMouseUp;
inline constexpr std::int64_t kMouseMove = channel::kMouseMoveMouseMove;
inline constexpr std::int64_t kMouseEnter = channel::kMouseTrackMouseEnter;
inline constexpr std::int64_t kMouseExit = channel::kMouseTrackMouseExit;
inline constexpr std::int64_t kMouseHover = channel::kMouseTrackMouseHover;
inline constexpr std::int64_t kMouseWheel = channel::kMouseWheelMouseWheel;
inline constexpr std::int64_t kPaint = channel::kPaintPaint;
}  // namespace control_channel

// SWT button number of the toolkit's buttons of a press (1 for none or several).
std::int64_t swtButtonOf(std::int64_t buttons);
// The state-mask bit of an SWT button (0 for another number).
std::int64_t swtButtonBit(std::int64_t button);
// Held buttons and modifier keys as an SWT state mask.
std::int64_t moveStateMask(std::int64_t buttons);
// The secondary button (3).
bool isMenuDetectTrigger(std::int64_t button);
// True when another control already took this event; otherwise takes it.
bool pointerTakenBelow(const tk::PointerEvent& event);

// ---- inherited scopes ----

class EnabledScope final : public tk::InheritedWidget {
 public:
  EnabledScope(bool effective, tk::WidgetPtr child) : InheritedWidget(std::move(child)), effective(effective) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const EnabledScope&>(old).effective != effective;
  }
  // True outside any scope.
  static bool of(tk::BuildContext& context);
  const bool effective;
};

class ControlNestingScope final : public tk::InheritedWidget {
 public:
  ControlNestingScope(int depth, tk::WidgetPtr child) : InheritedWidget(std::move(child)), depth(depth) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const ControlNestingScope&>(old).depth != depth;
  }
  static int depthOf(tk::BuildContext& context);
  const int depth;
};

class SwtControlScope final : public tk::InheritedWidget {
 public:
  SwtControlScope(std::string name, tk::WidgetPtr child) : InheritedWidget(std::move(child)), name(std::move(name)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const SwtControlScope&>(old).name != name;
  }
  // The context's own control class when it is a control's element, else
  // the nearest scope's name.
  static std::optional<std::string> nameOf(tk::BuildContext& context);
  const std::string name;
};

// Put by the layout that places a child control at its host bounds.
class BoundsSlot final : public tk::InheritedWidget {
 public:
  BoundsSlot(std::int64_t id, tk::WidgetPtr child) : InheritedWidget(std::move(child)), id(id) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  static bool places(tk::BuildContext& context, std::int64_t id);
  const std::int64_t id;
};

// ---- kept rebuilds ----

// The handle through which a control rebuilds only the slot that shows its
// family content.
class KeptRebuild {
 public:
  void mark();
  void builds(tk::Element& element);
  void disposed(tk::Element& element);
  tk::Element* slotElement() const { return slot_; }
  bool marked() const { return marked_; }
  // What the slot shows next.
  tk::WidgetPtr content;

 private:
  tk::Element* slot_ = nullptr;
  bool marked_ = false;
};

class KeptSlot final : public tk::StatefulWidget {
 public:
  explicit KeptSlot(std::shared_ptr<KeptRebuild> handle) : handle(std::move(handle)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::shared_ptr<KeptRebuild> handle;
};

// An opacity that needs a layer only while it really fades.
class FadeOpacity final : public tk::SingleChildRenderObjectWidget {
 public:
  FadeOpacity(double opacity, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), opacity_(opacity) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  double opacity_;
};

// A control's own cursor: a shape, or none to let inner regions decide.
struct ControlCursor {
  std::optional<tk::SystemMouseCursor> shape;
  bool operator==(const ControlCursor&) const = default;
};

// ---- the control ----

// Where a control's pointer box reports, made once per control.
struct ControlPointerCallbacks;

class ControlImpl : public WidgetSwtState {
 public:
  ControlImpl();
  ~ControlImpl() override;

  const VControl& controlModel() { return static_cast<const VControl&>(*stateModel()); }

  // The chrome around a family's content; the last step of a family's build.
  tk::WidgetPtr wrap(tk::BuildContext& context, tk::WidgetPtr child, double opacity = 1.0, bool ownLayer = true);
  // The control's pointer chain alone, for parts a family builds without wrap.
  tk::WidgetPtr trackPointer(tk::BuildContext& context, tk::WidgetPtr child);
  static tk::WidgetPtr inOwnLayer(tk::WidgetPtr child);
  tk::WidgetPtr blockWhenDisabled(tk::BuildContext& context, tk::WidgetPtr child, std::optional<bool> effective = {});
  // The focus block of blockWhenDisabled around a child that already
  // ignores pointers while the control is disabled.
  tk::WidgetPtr focusBlock(bool effective, tk::WidgetPtr blocked);

  void builtAtBounds();
  bool enabledEffective(tk::BuildContext& context);
  bool hidden();
  void requestFullRepaint();
  void onGCAwaited() override;
  void onGCOverlaySubscribed();

  // Pointer operations the composite chrome and families share.
  // onChild, asked only when no control below took the press: whether it
  // lands on a child of this one.
  bool pressTakenBelow(const tk::PointerEvent& press, const std::function<bool()>& onChild = {});
  void registerPointerDown(const tk::PointerEvent& press);
  bool continuesClickChain(const tk::PointerEvent& press);
  void sendDoubleClickOnSecondPress(const VEvent& mouseDown);
  void releasePointer(const tk::PointerEvent& event);
  void forgetDragDetect(std::int64_t pointer);
  bool isOverSelf(const tk::PointerEvent& event);
  void answerPress(std::function<void()> callback);
  void runPressAnswer();
  bool isRepeatPress() const { return std::max<std::int64_t>(1, clickCount_) > 1; }
  std::int64_t swtStateMask(bool isRelease, std::int64_t buttons) const;
  void maybeSendDragDetect(const tk::PointerEvent& move);
  VEvent dragDetectPayload() const;
  tk::WidgetPtr wrapControlDropTarget(tk::WidgetPtr child);
  // A drop at a position relative to the control: Drop/drop to its DropTarget.
  void sendControlDrop(tk::Offset localPosition);

  // Move pacing.
  VEvent& moveEvent(std::int64_t x, std::int64_t y);
  void sendThrottledMouseMove(const VWidget& model, VEvent& event, std::int64_t buttons);
  void sendDragMove(const VWidget& model, VEvent event, const tk::PointerEvent& move);
  void sendHeldMove();

  // Hover.
  void crossPointer(const tk::PointerEvent& event, int depth, bool isActive);
  void restartHover(const VWidget& model, const VEvent& event, tk::Offset globalPosition);
  void cancelHover();
  bool showsTooltip() const { return tooltipEntry_.has_value(); }

  // Wheel.
  void reportWheel(const tk::PointerEvent& event, tk::Offset localPosition);
  static void markWheelKept(const tk::PointerEvent& event);
  static bool wheelKeptBelow(const tk::PointerEvent& event);

  // Context menus.
  tk::WidgetPtr applyMenu(tk::WidgetPtr child);
  virtual void handleMenuDetect(const tk::PointerEvent& press);
  void withholdContextMenu(tk::Offset globalPosition, std::int64_t pointer);
  void openContextMenu(tk::Offset globalPosition);
  // True for the first control that claims this release to open its menu.
  static bool claimMenuRelease(const tk::PointerEvent& release);
  // The control's own menu detection answers the press of that pointer.
  bool detectsMenuFor(std::int64_t pointer) const { return menuDetectPointer_ == pointer; }

  static std::optional<ControlCursor> mouseCursorOf(const std::shared_ptr<VCursor>& cursor);

  // The clock of all pacing (the loop's monotonic clock).
  static tk::Micros nowMicros();

  // ---- family hooks ----
  virtual bool wrapsDnd() const { return true; }
  virtual bool forwardsKeysFromWrap() const { return true; }
  virtual bool drawsInOwnLayer() const { return false; }
  virtual bool followsReferencedChanges() const { return true; }
  virtual bool placesItself() const { return false; }
  virtual bool offersTooltipCard() const { return false; }
  virtual bool keepsWheel() const { return false; }
  virtual bool detectsDragOnMove() const { return true; }
  virtual bool forwardsWheelFromWrap() const { return true; }
  virtual bool forwardsMouseDownOf(const tk::PointerEvent& /*press*/) { return true; }
  virtual void takeFocusOnPress() {}
  virtual tk::Offset heldLocal(const tk::PointerEvent& event);
  virtual tk::FocusNode* swtFocusNode() { return nullptr; }
  virtual void prepareForRequestedFocus() {}
  virtual void beforePaintRequest() {}
  virtual const std::set<std::int64_t>& unrenderedProperties() const;
  virtual const std::set<std::int64_t>& placementKeys() const;
  virtual bool sizeIsLayoutOnly(const tk::Size& /*builtSize*/, double /*newHeight*/) { return false; }
  virtual tk::WidgetPtr wrapDnd(tk::WidgetPtr child);

  // Read by tests and the composite code.
  const std::optional<tk::Size>& builtSize() const { return builtSize_; }
  const std::shared_ptr<KeptRebuild>& keptRebuild() const { return keptRebuild_; }
  std::int64_t clickCount() const { return clickCount_; }
  std::int64_t lastButton() const { return lastButton_; }
  const std::optional<VEvent>& heldMoveEvent() const { return heldMoveEvent_; }

  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void setValue(const VWidget& current) override;
  void activate() override;
  void deactivate() override;
  void dispose() override;

 protected:
  void rebuildWith(const std::function<void()>& body) override;

 private:
  friend struct ControlPointerCallbacks;
  struct ChainInputs {
    int depth = 0;
    std::optional<ControlCursor> cursor;
    bool border = false;
    std::optional<std::int64_t> menuKey;
    std::size_t closingMenus = 0;
    const VGC* gc = nullptr;
    bool gcPainted = false;
    bool gcKnown = false;
    std::int64_t id = 0;
    bool forwardKeys = false;
    double opacity = 1;
    bool operator==(const ChainInputs&) const = default;
  };
  struct ChromeInputs {
    ChainInputs inner;
    bool disabled = false;
    bool effective = true;
    bool ownLayer = true;
    bool operator==(const ChromeInputs&) const = default;
  };

  void resolveSentinelBounds(const VWidget& model);
  bool onlyPlaced();
  void requestInitialPaint();
  void watchFocusRequests();
  void unwatchFocusRequests();
  void applyFocusRequest();
  void handFocusToSuccessor();
  void afterFrame(std::function<void()> step);
  // The control's own key path (no Display root mounted).
  void forwardKey(const tk::KeyEvent& event);
  void settleBlockNode();
  void configureBlockNode(bool effective);

  // The chrome below the control's pointer box.
  tk::WidgetPtr innerChain(tk::WidgetPtr child, const std::optional<ControlCursor>& cursor);
  // The pointer listener and hover region in one box.
  tk::WidgetPtr pointerChrome(tk::WidgetPtr child, int depth);
  const std::shared_ptr<ControlPointerCallbacks>& pointerCallbacks();
  void onPress(const tk::PointerEvent& press);
  void onMove(const tk::PointerEvent& move);
  void onRelease(const tk::PointerEvent& release);
  void onCancel(const tk::PointerEvent& cancel);
  void onSignal(const tk::PointerEvent& event);
  void onPanZoomUpdate(const tk::PointerEvent& update);
  void onRegionEnter(const tk::PointerEvent& event);
  void onRegionExit(const tk::PointerEvent& event);
  void onRegionHover(const tk::PointerEvent& event);
  void onCrossing(bool entered);
  void resetHoverTimer(const VWidget& model, const VEvent& event);
  tk::WidgetPtr wrapDraggable(tk::WidgetPtr child);
  void startDndDrag();
  void dragStartAnswered(bool doit);
  void showTooltipAtPointer();
  void removeTooltip();
  tk::WidgetPtr contextMenuFor(const std::shared_ptr<VMenu>& menu);
  void forgetClosingMenu(const tk::GlobalKeyPtr& key);
  void openMenuAt(tk::Offset local);
  void onMenuPress(const tk::PointerEvent& press);
  void onMenuRelease(const tk::PointerEvent& release);
  void sendMouseMove(const VWidget& model, const VEvent& event);
  tk::Micros moveWindowMicros() const;
  tk::RenderBox* box() const;
  std::optional<tk::Offset> toLocal(tk::Offset global) const;

  std::int64_t lastButton_ = 1;
  std::int64_t clickCount_ = 0;
  std::optional<tk::Micros> lastPressTime_;
  std::optional<tk::Offset> lastPressPosition_;
  tk::Micros lastMoveSentMicros_ = -(tk::Micros{1} << 40);
  std::optional<tk::Offset> crossingLocal_;
  std::optional<std::pair<std::int64_t, std::int64_t>> lastDragPosition_;
  std::optional<std::int64_t> pressedPointer_;
  std::optional<tk::Offset> pressLocal_;
  bool dragDetectSent_ = false;
  tk::TimerHandle hoverTimer_;
  std::optional<tk::Offset> pointerPosition_;
  std::optional<std::int64_t> tooltipEntry_;
  std::weak_ptr<tk::State> tooltipOverlay_;
  std::shared_ptr<VRectangle> lastRealBounds_;
  std::optional<std::int64_t> watchedId_;
  std::uint64_t watchToken_ = 0;
  bool focusClaimPending_ = false;
  bool paintRequested_ = false;
  bool sizedPaintRequested_ = false;
  bool gcOverlaySubscribed_ = false;
  bool hoverRegistered_ = false;
  std::shared_ptr<VWidget> heldMoveModel_;
  std::optional<VEvent> heldMoveEvent_;
  std::optional<VEvent> hoverMoveEvent_;
  bool hadFocus_ = false;
  bool awaitingDragStart_ = false;
  std::optional<bool> dragStartVerdict_;
  std::vector<VEvent> movesHeldForDragStart_;
  std::optional<std::int64_t> menuDetectPointer_;
  std::set<std::int64_t> menuClosingPointers_;
  std::map<std::int64_t, tk::Offset> pressOrigins_;
  std::function<void()> pressAnswer_;
  WheelGesture wheelGesture_;
  DragDetectGate dragDetectGate_;
  tk::GlobalKeyPtr menuKey_;
  std::optional<std::pair<std::int64_t, tk::WidgetPtr>> hostedMenu_;
  // Replaced menus kept hosted until they have closed.
  std::vector<std::pair<tk::GlobalKeyPtr, tk::WidgetPtr>> closingMenus_;
  // A secondary press made while a menu was open: its global position and pointer.
  std::optional<std::pair<tk::Offset, std::int64_t>> menuReleaseCandidate_;
  tk::PointerEventPtr pressTaken_;     // the last press this control took as the innermost one
  tk::PointerEventPtr menuPressSeen_;  // the last press the menu listener saw
  std::unique_ptr<tk::FocusScopeNode> blockNode_;
  std::optional<tk::Size> builtSize_;
  tk::WidgetPtr builtChrome_;
  std::optional<ChromeInputs> chromeInputs_;
  tk::WidgetPtr pointerChain_;
  std::shared_ptr<ControlPointerCallbacks> pointerCallbacks_;
  int regionDepth_ = 0;  // the nesting depth the hover region reports
  std::optional<ChainInputs> chainInputs_;
  std::shared_ptr<KeptRebuild> keptRebuild_ = std::make_shared<KeptRebuild>();
  tk::Lifetime life_;
};

// A control state typed on its live widget class W and model class V.
template <class W, class V>
class ControlImplOf : public ControlImpl {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
  const V& state() { return static_cast<const V&>(*stateModel()); }

 protected:
  bool acceptsModel(const VWidget& model) const override { return dynamic_cast<const V*>(&model) != nullptr; }
};

}  // namespace kestrel
