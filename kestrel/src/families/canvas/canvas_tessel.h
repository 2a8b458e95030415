// The SWT Canvas: a composite that the host paints with GCs.
//
// CanvasImpl shows the host's GC drawing over its ground and under its
// child controls (the GC layer exists from the first build), takes keyboard
// focus of its own on a primary press and reports it as FocusIn/FocusOut,
// forwards keys as KeyDown/KeyUp while no Display root is mounted, stacks an
// SWT Caret over its body and shows its own scroll bars, whose selections
// and the canvas's wheel turns go to the host. It is the base of every
// control built on a Canvas (Decorations and Shell among them), which
// override the hooks below:
//
//   class DecorationsImpl : public CanvasImpl {
//     tk::Color themeSurfaceColor(tk::BuildContext& context) override;
//     bool usesColorScope() const override { return false; }
//   };
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class CanvasImpl;

// The registry's current object for a referenced model, else the model.
template <class V>
std::shared_ptr<V> currentOf(const std::shared_ptr<V>& model) {
  if (!model) return model;
  if (auto live = std::dynamic_pointer_cast<V>(VRegistry::instance().valueAt(VRegistry::keyOf(*model)))) return live;
  return model;
}

namespace swt {
inline constexpr std::int64_t kTransparent = 0x40000000;
}  // namespace swt

// Marks the GC layer of a canvas-like state; the GC widget finds its own
// canvas through it. It never notifies: the state it carries stays the same.
class CanvasGcScope final : public tk::InheritedWidget {
 public:
  CanvasGcScope(CanvasImpl* canvas, tk::WidgetPtr child) : InheritedWidget(std::move(child)), canvas(canvas) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  // The nearest scope's canvas (no dependency), or null.
  static CanvasImpl* of(tk::BuildContext& context);
  CanvasImpl* const canvas;
};

class CanvasImpl : public CompositeImpl {
 public:
  // The canvas's own bars: their width across, and the wheel's quiet time
  // after a thumb drag.
  static constexpr double kBarThickness = 17;
  static constexpr std::int64_t kWheelQuietMillis = 300;
  using WheelHandler = std::function<void(const tk::PointerEvent&)>;

  CanvasImpl();
  ~CanvasImpl() override;

  const VCanvas& canvasModel() { return static_cast<const VCanvas&>(*stateModel()); }

  void initState() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // A canvas's tip may be a rich card.
  bool offersTooltipCard() const override { return true; }

  // ---- hooks of the controls built on a Canvas
  // The canvas body: children at their bounds over the GC, or a surface.
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
  // The ground where the host gives none (the Canvas record's surface).
  virtual tk::Color themeSurfaceColor();
  // The body with the canvas's own scroll bars; `onWheel` takes every
  // scroll event instead of the canvas's MouseWheel path.
  virtual tk::WidgetPtr wrapWithScrollbars(tk::WidgetPtr child, WheelHandler onWheel = nullptr);
  // The size the canvas paints: its bounds, or the record's default size
  // when a side is missing or below 1.
  virtual tk::Size getBounds();
  // Whether a primary press on the canvas may take the keyboard focus.
  virtual bool allowsPressFocus(const tk::PointerEvent& /*press*/) { return true; }
  // Whether children are painted inside the host's colour scope.
  virtual bool usesColorScope() const { return true; }

  // The canvas's own ground colour, or none; bg falls back to the surface.
  std::optional<tk::Color> ownGround();
  tk::Color bg();
  // The host background (colour under a tiled image) behind the child.
  tk::WidgetPtr paintBackground(tk::WidgetPtr child);
  // The GC layer under the child, from the first build.
  tk::WidgetPtr wrapWithGCOverlay(tk::WidgetPtr child) override;
  bool sizeIsLayoutOnly(const tk::Size& builtSize, double newHeight) override;

  // ---- read by tests and the controls built on a Canvas
  tk::FocusNode& keyboardNode() { return keyboardNode_; }
  bool keyboardFocused() const { return keyboardFocused_; }
  bool barDragging() const { return barDragging_; }
  // Monotonic milliseconds of the last thumb drag's end; none before one.
  const std::optional<std::int64_t>& dragEndMillis() const { return dragEndMillis_; }
  const std::set<std::int64_t>& claimedPointers() const { return claimedPointers_; }

  // The canvas handles its own focus, keys and wheel.
  tk::FocusNode* swtFocusNode() override { return &keyboardNode_; }
  void takeFocusOnPress() override {}
  bool forwardsKeysFromWrap() const override { return false; }
  bool forwardsWheelFromWrap() const override { return false; }
  bool drawsInOwnLayer() const override { return false; }

 protected:
  bool acceptsModel(const VWidget& model) const override { return dynamic_cast<const VCanvas*>(&model) != nullptr; }
  // The drag-state callback of the bars.
  void setBarDragging(bool dragging);
  void sendSelection(const VScrollBar& bar, std::int64_t value, std::int64_t detail);
  void sendWheel(const tk::PointerEvent& event);
  // Records the pointers pressed on a bar, so the canvas leaves them alone.
  tk::WidgetPtr claimsPointers(tk::WidgetPtr bar);
  // A key while the node has the primary focus: KeyDown or KeyUp to the
  // host unless a Display root routes the keys.
  tk::KeyEventResult sendKeyOf(const tk::FocusNode& node, const tk::KeyEvent& event);

 private:
  tk::WidgetPtr withCaret(tk::WidgetPtr body);
  void onPressFocus(const tk::PointerEvent& press);
  tk::KeyEventResult onKey(const tk::KeyEvent& event);
  void handleKeyboardFocusChange();
  void scrollBarWheel(const tk::PointerEvent& event, const WheelHandler& onWheel);
  bool hasChildControls();

  tk::FocusNode keyboardNode_{"CanvasKeyboard"};
  std::optional<tk::FocusNode::ListenerId> keyboardListener_;
  bool keyboardFocused_ = false;
  bool barDragging_ = false;
  std::optional<std::int64_t> dragEndMillis_;
  WheelGesture wheelGesture_;
  tk::WidgetPtr gcLayer_;
  std::shared_ptr<VGC> gcLayerModel_;
  std::optional<std::int64_t> gcLayerId_;
  std::set<std::int64_t> claimedPointers_;
  tk::Lifetime life_;
};

// A canvas-based state typed on its live widget class W and model class V.
template <class W, class V>
class CanvasImplOf : public CanvasImpl {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
  const V& state() { return static_cast<const V&>(*stateModel()); }

 protected:
  bool acceptsModel(const VWidget& model) const override { return dynamic_cast<const V*>(&model) != nullptr; }
};

// A GLCanvas: a Canvas whose GL content comes from the native side.
class GLCanvasImpl : public CanvasImpl {
 protected:
  bool acceptsModel(const VWidget& model) const override { return dynamic_cast<const VGLCanvas*>(&model) != nullptr; }
};

}  // namespace kestrel
