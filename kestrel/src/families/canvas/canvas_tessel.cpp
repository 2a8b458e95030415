#include "kestrel/src/families/canvas/canvas_tessel.h"

#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/canvas/canvas_scroll_bar.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/input/key_mapping.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/records/canvas_theme_extension.h"
#include "kestrel/src/theme/records/display_theme_extension.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

bool hasChildren(const VComposite& model) { return model.children && !model.children->empty(); }

// A bar is shown when the host shows it and its thumb leaves room to scroll.
bool barNeeded(const VScrollBar* bar) {
  if (bar == nullptr || bar->visible == false) return false;
  return bar->thumb.value_or(0) < bar->maximum.value_or(100) - bar->minimum.value_or(0);
}

}  // namespace

CanvasImpl* CanvasGcScope::of(tk::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<CanvasGcScope>();
  return scope == nullptr ? nullptr : scope->canvas;
}

CanvasImpl::CanvasImpl() = default;
CanvasImpl::~CanvasImpl() = default;

void CanvasImpl::initState() {
  CompositeImpl::initState();
  keyboardListener_ = keyboardNode_.addListener(life_.guard([this] { handleKeyboardFocusChange(); }));
}

void CanvasImpl::dispose() {
  if (keyboardListener_) keyboardNode_.removeListener(*keyboardListener_);
  keyboardListener_.reset();
  life_.end();
  keyboardNode_.detach();
  CompositeImpl::dispose();
}

bool CanvasImpl::hasChildControls() { return hasChildren(canvasModel()); }

// ---- build ----

tk::WidgetPtr CanvasImpl::build(tk::BuildContext& context) {
  const VCanvas& model = canvasModel();
  if (model.visible == false) return tk::make<tk::SizedBox>(0.0, 0.0);
  builtAtBounds();
  tk::WidgetPtr body;
  if (hasChildren(model)) {
    body = buildComposite(context);
  } else {
    tk::WidgetPtr box;
    const std::shared_ptr<VRectangle>& b = model.bounds;
    if (!b || b->width < 1 || b->height < 1) {
      const tk::Size size = getBounds();
      box = tk::make<tk::SizedBox>(size.width, size.height);
    } else if (const auto constraints = widget_utils::getConstraintsFromBounds(b.get())) {
      box = tk::make<tk::ConstrainedBox>(*constraints, tk::SizedBox::expand());
    } else {
      box = tk::SizedBox::expand();
    }
    body = wrap(context, paintBackground(std::move(box)), 1.0, false);
  }
  body = withCaret(std::move(body));
  keyboardNode_.setSkipTraversal(model.tabStop != true);
  body = wrapWithScrollbars(std::move(body));

  tk::Listener::Callbacks presses;
  presses.onPointerDown = life_.guard([this](const tk::PointerEvent& press) { onPressFocus(press); });
  body = tk::make<tk::Listener>(std::move(presses), std::move(body), tk::HitTestBehavior::translucent);
  tk::FocusOptions options;
  options.debugLabel = "CanvasKeyboard";
  options.focusNode = &keyboardNode_;
  options.skipTraversal = model.tabStop != true;
  options.onKeyEvent = [watch = life_.watch(), this](tk::FocusNode&, const tk::KeyEvent& event) {
    return watch.alive() ? onKey(event) : tk::KeyEventResult::ignored;
  };
  body = tk::make<tk::Focus>(std::move(options), std::move(body));
  return inOwnLayer(std::move(body));
}

tk::WidgetPtr CanvasImpl::withCaret(tk::WidgetPtr body) {
  const std::shared_ptr<VCaret> caret = currentOf(canvasModel().caret);
  if (!caret) return body;
  return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(body), mapWidgetFromValue(caret)},
                             tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

tk::WidgetPtr CanvasImpl::buildComposite(tk::BuildContext& context) {
  const VCanvas& model = canvasModel();
  if (!hasChildren(model))
    return wrapCompositeInteractionChrome(*this, context,
                                          wrap(context, paintBackground(tk::SizedBox::expand()), 1.0, false));

  const auto shared = std::static_pointer_cast<const VComposite>(stateModel());
  tk::WidgetPtr content = tk::make<NoLayout>(shared);
  const bool themed = gcUsesThemeColors(gcValue ? gcValue->themedCanvas : std::nullopt);
  if (!themed && usesColorScope() && !model.backgroundImage()) {
    const bool hostGround = !ownGround() && !gcReady && !gcValue;
    content = tk::make<SwtColorScope>(hostGround ? model.background : nullptr, std::move(content));
  }
  const bool inherits = model.backgroundMode.value_or(0) != 0 || model.inheritsBackground == true;
  std::shared_ptr<VImage> image = model.backgroundImage();
  if (!image) image = ParentBackgroundScope::backgroundImageOf(context);
  content = tk::make<ParentBackgroundScope>(inherits ? std::optional(bg()) : std::nullopt, std::move(image),
                                            std::move(content));
  content = wrapDnd(wrapWithGCOverlay(paintBackground(std::move(content))));
  return blockWhenDisabled(context, wrapCompositeInteractionChrome(*this, context, std::move(content)));
}

// ---- ground ----

tk::Color CanvasImpl::themeSurfaceColor() {
  return themeRecordOf<CanvasThemeExtension>(context()).canvasBackgroundColor;
}

std::optional<tk::Color> CanvasImpl::ownGround() {
  const VCanvas& model = canvasModel();
  if (model.background && widget_utils::appPaintsColors(nullptr))
    return widget_utils::getBackgroundColor(model.background.get(), tk::colors::transparent);
  if (model.region) return themeRecordOf<DisplayThemeExtension>(context()).shapedGroundColor;
  return std::nullopt;
}

tk::Color CanvasImpl::bg() { return ownGround().value_or(themeSurfaceColor()); }

tk::Size CanvasImpl::getBounds() {
  const std::shared_ptr<VRectangle>& b = canvasModel().bounds;
  if (b && b->width >= 1 && b->height >= 1) return {static_cast<double>(b->width), static_cast<double>(b->height)};
  const auto& theme = themeRecordOf<CanvasThemeExtension>(context());
  return {theme.canvasDefaultWidth, theme.canvasDefaultHeight};
}

tk::WidgetPtr CanvasImpl::paintBackground(tk::WidgetPtr child) {
  const VCanvas& model = canvasModel();
  if ((model.style & swt::kTransparent) != 0 && model.hasOwnBackground != true) return child;
  const std::shared_ptr<VImage> image = model.backgroundImage();
  if (!image && ParentBackgroundScope::peekBackgroundImageOf(context())) return child;
  auto tiles = ImageUtils::buildTiledBackgroundImage(image.get());
  if (!tiles) return child;
  return tiledGround(std::move(tiles), bg(), std::move(child));
}

tk::WidgetPtr CanvasImpl::wrapWithGCOverlay(tk::WidgetPtr child) {
  const VCanvas& model = canvasModel();
  // The layer exists from the first build: before the host names the GC,
  // a stand-in model of the canvas's id holds its place.
  if (!gcLayer_ || gcLayerModel_ != gcValue || gcLayerId_ != model.id) {
    std::shared_ptr<VGC> gc = gcValue;
    if (!gc) {
      gc = std::make_shared<VGC>();
      gc->widgetName = "GC";
      gc->id = model.id;
      gc->style = 0;
    }
    gcLayer_ = tk::Positioned::fill(
        tk::make<tk::IgnorePointer>(tk::make<CanvasGcScope>(this, tk::make<GCSwt>(std::move(gc), gcKey))));
    gcLayerModel_ = gcValue;
    gcLayerId_ = model.id;
  }
  std::vector<tk::WidgetPtr> layers;
  if (model.hasOwnBackground == true)
    if (const auto ground = ownGround()) layers.push_back(tk::Positioned::fill(tk::make<tk::ColoredBox>(*ground)));
  layers.push_back(gcLayer_);
  layers.push_back(std::move(child));
  return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

bool CanvasImpl::sizeIsLayoutOnly(const tk::Size&, double) {
  const VCanvas& model = canvasModel();
  return model.widgetName == "Canvas" && (model.style & (swt::kHScroll | swt::kVScroll)) == 0;
}

// ---- scroll bars and wheel ----

tk::WidgetPtr CanvasImpl::wrapWithScrollbars(tk::WidgetPtr child, WheelHandler onWheel) {
  const VCanvas& model = canvasModel();
  const std::shared_ptr<VScrollBar> vertical = currentOf(model.verticalBar);
  const std::shared_ptr<VScrollBar> horizontal = currentOf(model.horizontalBar);
  const bool needsV = barNeeded(vertical.get()), needsH = barNeeded(horizontal.get());

  if (!needsV && !needsH) {
    auto plain = [this, onWheel](const tk::PointerEvent& e) {
      if (onWheel)
        onWheel(e);
      else
        reportWheel(e, e.localPosition());
    };
    tk::Listener::Callbacks callbacks;
    callbacks.onPointerSignal = life_.guard(plain);
    callbacks.onPointerPanZoomUpdate =
        life_.guard([plain](const tk::PointerEvent& update) { wheel_input::panAsScroll(update, plain); });
    return tk::make<tk::Listener>(std::move(callbacks), std::move(child), tk::HitTestBehavior::deferToChild);
  }

  const auto onSelection = life_.guard(
      [this](const VScrollBar& bar, std::int64_t value, std::int64_t detail) { sendSelection(bar, value, detail); });
  const auto onDragState = life_.guard([this](bool dragging) { setBarDragging(dragging); });
  // The content moves when the host repaints after the selection: the
  // canvas keeps no offset of its own and only rebuilds.
  const auto onShift = life_.guard([this](double) {
    if (mounted()) setState();
  });
  std::vector<tk::WidgetPtr> layers{std::move(child)};
  const double t = kBarThickness;
  if (needsV)
    layers.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{std::nullopt, 0.0, 0.0, needsH ? t : 0.0, t, std::nullopt},
        claimsPointers(tk::make<CanvasScrollBar>(vertical, true, onSelection, onDragState, onShift))));
  if (needsH)
    layers.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{0.0, std::nullopt, needsV ? t : 0.0, 0.0, std::nullopt, t},
        claimsPointers(tk::make<CanvasScrollBar>(horizontal, false, onSelection, onDragState, onShift))));
  if (needsV && needsH) {
    tk::WidgetPtr corner =
        tk::make<tk::Listener>(tk::Listener::Callbacks{}, tk::SizedBox::expand(), tk::HitTestBehavior::opaque);
    layers.push_back(tk::make<tk::Positioned>(tk::Positioned::Edges{std::nullopt, std::nullopt, 0.0, 0.0, t, t},
                                              claimsPointers(std::move(corner))));
  }
  tk::WidgetPtr stack =
      tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
  auto wheel = [this, onWheel](const tk::PointerEvent& e) { scrollBarWheel(e, onWheel); };
  tk::Listener::Callbacks callbacks;
  callbacks.onPointerSignal = life_.guard(wheel);
  callbacks.onPointerPanZoomUpdate =
      life_.guard([wheel](const tk::PointerEvent& update) { wheel_input::panAsScroll(update, wheel); });
  return tk::make<tk::Listener>(std::move(callbacks), std::move(stack), tk::HitTestBehavior::deferToChild);
}

tk::WidgetPtr CanvasImpl::claimsPointers(tk::WidgetPtr bar) {
  tk::Listener::Callbacks callbacks;
  callbacks.onPointerDown = life_.guard([this](const tk::PointerEvent& e) { claimedPointers_.insert(e.pointer); });
  callbacks.onPointerUp = life_.guard([this](const tk::PointerEvent& e) { claimedPointers_.erase(e.pointer); });
  callbacks.onPointerCancel = life_.guard([this](const tk::PointerEvent& e) { claimedPointers_.erase(e.pointer); });
  return tk::make<tk::Listener>(std::move(callbacks), std::move(bar), tk::HitTestBehavior::deferToChild);
}

void CanvasImpl::setBarDragging(bool dragging) {
  barDragging_ = dragging;
  if (!dragging) dragEndMillis_ = nowMicros() / 1000;
}

void CanvasImpl::scrollBarWheel(const tk::PointerEvent& event, const WheelHandler& onWheel) {
  if (onWheel) {
    onWheel(event);
    return;
  }
  if (event.scrollDelta.dx == 0 && event.scrollDelta.dy == 0) return;
  if (barDragging_ || hasChildControls()) return;
  if (dragEndMillis_ && nowMicros() / 1000 - *dragEndMillis_ <= kWheelQuietMillis) return;
  sendWheel(event);
}

void CanvasImpl::sendWheel(const tk::PointerEvent& event) {
  if (wheelKeptBelow(event)) return;
  markWheelKept(event);
  const std::int64_t mask = moveStateMask(0);
  for (const VEvent& wheel : wheel_input::wheelEvents(event, &wheelGesture_, mask))
    WidgetSwt::sendEvent(*stateModel(), channel::kMouseWheelMouseWheel, &wheel);
}

void CanvasImpl::sendSelection(const VScrollBar& bar, std::int64_t value, std::int64_t detail) {
  sendCanvasBarSelection(bar, value, detail);
}

// ---- focus and keys ----

void CanvasImpl::onPressFocus(const tk::PointerEvent& press) {
  if (claimedPointers_.count(press.pointer) != 0) return;
  if (OpenMenus::closesOnPress(press) || hasChildControls() || !allowsPressFocus(press)) return;
  if ((press.buttons & tk::kPrimaryButton) != 0) keyboardNode_.requestFocus();
}

void CanvasImpl::handleKeyboardFocusChange() {
  const bool focused = keyboardNode_.hasPrimaryFocus();
  if (focused == keyboardFocused_ || !mounted()) return;
  keyboardFocused_ = focused;
  WidgetSwt::sendEvent(*stateModel(), focused ? channel::kFocusFocusIn : channel::kFocusFocusOut);
}

tk::KeyEventResult CanvasImpl::onKey(const tk::KeyEvent& event) { return sendKeyOf(keyboardNode_, event); }

tk::KeyEventResult CanvasImpl::sendKeyOf(const tk::FocusNode& node, const tk::KeyEvent& event) {
  if (!node.hasPrimaryFocus() || !mounted()) return tk::KeyEventResult::ignored;
  const bool displayRoot = mountedDisplayRoots() != 0;
  // Focus traversal takes Tab while a Display routes the keys.
  if (displayRoot && event.logicalKey == tk::LogicalKeyboardKey::tab && event.type != tk::KeyEventType::up)
    return tk::KeyEventResult::ignored;
  const VEvent mapped = key_mapping::mapNewKeyEventToSwt(event);
  if (mapped.keyCode.value_or(0) == 0 && mapped.character.value_or(0) == 0) return tk::KeyEventResult::ignored;
  if (!displayRoot) {
    const auto send = [this](std::int64_t channel) {
      return [this, channel, watch = life_.watch()](const VEvent& key) {
        if (watch.alive() && mounted()) WidgetSwt::sendEvent(*stateModel(), channel, &key);
      };
    };
    key_forwarding::forwardControlKey(event, send(channel::kKeyKeyDown), send(channel::kKeyKeyUp));
  }
  return tk::KeyEventResult::handled;
}

}  // namespace kestrel
