/*
 * Shows a clipped region under a drop target and lets messages find it by island id. The region's
 * state enters itself in a map kept per engine, and the op handler looks it up there. Start-up
 * runs in a fixed order: focus listener, registration, pending focus request, replay of held ops,
 * then the announcement to the host. A new id repeats registration and replay under that id, and
 * disposal undoes the registrations before the focus node is freed.
 */
#include "kestrel/src/families/custom/swing_island_tessel.h"

#include <cmath>
#include <string>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/island_focus.h"
#include "kestrel/src/families/custom/custom_composites.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/live/widget_swt.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {

namespace {

// The regions shown now, by island id.
struct LiveIslands {
  // The pointers own nothing: enter() adds a state and leave(), which dispose() also calls, takes
  // it out.
  std::map<std::int64_t, SwingIslandRegionState*> map;
};
LiveIslands& liveIslands() { return tk::EngineContext::current().get<LiveIslands>(); }

// An absent field gives no value, while a field of the wrong type throws.
std::optional<double> numberOf(const TaggedValue* value) {
  if (value == nullptr) return std::nullopt;
  if (value->isInt()) return static_cast<double>(value->asInt());
  if (value->isDouble()) return value->asDouble();
  // Of the wrong type: the transport reports the handler's error.
  throw std::runtime_error("not a number");
}

}  // namespace

std::unique_ptr<tk::State> SwingIslandSwt::createState() const { return std::make_unique<SwingIslandImpl>(); }

tk::WidgetPtr SwingIslandImpl::buildComposite(tk::BuildContext&) {
  const std::shared_ptr<VWidget> model = stateModel();
  tk::WidgetPtr region = tk::make<tk::ClipRect>(
      tk::make<SwingIslandRegion>(model->id, [weak = std::weak_ptr<VWidget>(model)](std::int64_t channelNumber) {
        // The model is held weakly, so the region does not keep it alive, and a message sent after
        // it is gone is dropped.
        if (const auto m = weak.lock()) WidgetSwt::sendEvent(*m, channelNumber);
      }));
  // A plain control's drop, and no drop border.
  return wrapDropTarget(
      std::move(region),
      [this, watch = lifeWatch()](const DndDragPayload&, std::optional<std::int64_t>, std::optional<std::int64_t>,
                                  tk::Offset local) {
        if (watch.alive()) sendControlDrop(local);
      },
      controlModel());
}

SwingIslandRegion::SwingIslandRegion(std::int64_t id, Send send)
    : StatefulWidget(std::make_shared<const tk::ValueKey<std::string>>("swing-island-" + std::to_string(id))),
      id(id),
      send(std::move(send)) {}

std::unique_ptr<tk::State> SwingIslandRegion::createState() const { return std::make_unique<SwingIslandRegionState>(); }

void SwingIslandRegion::registerOps() {
  VintraCommService::onWidgetOp(type::kSwingIsland, channel::kSwingIsland,
                                [](std::int64_t id, Bytes bytes, std::size_t start, std::size_t) -> OpResult {
                                  SwingIslandRegionState* region = SwingIslandRegionState::live(id);
                                  if (region == nullptr) return false;  // held until the region registers
                                  region->applyOp(TaggedValues::decodeAt(bytes, start));
                                  return true;
                                });
}

SwingIslandRegionState::SwingIslandRegionState() : focusNode_(std::make_unique<tk::FocusNode>("SwingIsland")) {}

SwingIslandRegionState::~SwingIslandRegionState() = default;

SwingIslandRegionState* SwingIslandRegionState::live(std::int64_t id) {
  const auto& map = liveIslands().map;
  const auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

void SwingIslandRegionState::initState() {
  focusListener_ = focusNode_->addListener(life_.guard([this] { onNodeFocus(); }));
  // Registration must come before the replay: the op handler finds the region through the map and
  // would otherwise hold the op again.
  enter(widget().id);
  applyFocusRequest();
  VintraCommService::replayWidgetOps(watchedId_);
  // Sent last, when an answer from the host can already find the region.
  widget().send(channel::kSwingIsland);
}

void SwingIslandRegionState::enter(std::int64_t id) {
  watchedId_ = id;
  watchToken_ = FocusRequests::instance().watch(id, life_.guard([this] { applyFocusRequest(); }));
  // A second region of the same id takes over the entry; leave() allows for that.
  liveIslands().map[id] = this;
}

void SwingIslandRegionState::leave() {
  FocusRequests::instance().unwatch(watchedId_, watchToken_);
  auto& map = liveIslands().map;
  // Erases only its own entry. When a newer region of the same id has already entered, erasing by
  // id alone would make that one unreachable.
  if (const auto it = map.find(watchedId_); it != map.end() && it->second == this) map.erase(it);
}

void SwingIslandRegionState::didUpdateWidget(const tk::StatefulWidget&) {
  // Compared with the id the registrations were made under, since leave() must undo exactly those.
  if (widget().id == watchedId_) return;
  leave();
  enter(widget().id);
  VintraCommService::replayWidgetOps(watchedId_);
}

void SwingIslandRegionState::dispose() {
  // With the listener about to go, no focus change will clear this region later, so it is done
  // here.
  SwingIslandFocus::instance().clear(this);
  leave();
  // The listener is removed while the node still exists, and the life ends before the node is
  // freed because the guarded callbacks use it.
  focusNode_->removeListener(focusListener_);
  life_.end();
  focusNode_.reset();
  tk::State::dispose();
}

tk::WidgetPtr SwingIslandRegionState::build(tk::BuildContext&) {
  tk::FocusOptions options;
  options.debugLabel = "SwingIsland";
  options.focusNode = focusNode_.get();
  return tk::make<tk::Focus>(std::move(options), tk::SizedBox::expand());
}

void SwingIslandRegionState::applyFocusRequest() {
  if (!FocusRequests::instance().claim(watchedId_)) return;
  if (focusNode_->parent() != nullptr) {
    focusNode_->requestFocus();
    return;
  }
  // Not in the focus tree yet: once more after the next frame.
  tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) {
    if (mounted()) focusNode_->requestFocus();
  }));
}

void SwingIslandRegionState::onNodeFocus() {
  const bool focused = focusNode_->hasFocus();
  // The listener may run without a change of focus; the comparison keeps it to one message for
  // each change.
  if (focused == hasFocus_.value()) return;
  hasFocus_.setValue(focused);
  if (focused) {
    SwingIslandFocus::instance().set(this);
  } else {
    SwingIslandFocus::instance().clear(this);
  }
  widget().send(focused ? channel::kFocusFocusIn : channel::kFocusFocusOut);
}

void SwingIslandRegionState::applyOp(const TaggedValue& body) {
  if (!body.isMap()) return;
  const std::optional<double> window = numberOf(body.find("windowId"));
  const std::optional<double> port = numberOf(body.find("port"));
  // Both numbers are required: with either absent the op changes nothing.
  if (!window || !port || !mounted()) return;
  const TaggedValue* surface = body.find("surface");
  const bool isShell = surface != nullptr && surface->isBool() && surface->asBool();
  const std::int64_t windowId = static_cast<std::int64_t>(std::trunc(*window));
  tk::logLine("[swing-island] region " + std::to_string(widget().id) + " holds window " + std::to_string(windowId) +
              (isShell ? " (a Shell)" : ""));
  // Read before setState, so that a value of the wrong type throws while the fields still hold the
  // previous report. An absent scale is stored as 0.
  const std::optional<double> scale = numberOf(body.find("javaScale"));
  setState([&] {
    windowId_ = windowId;
    port_ = static_cast<std::int64_t>(std::trunc(*port));
    surface_ = isShell;
    hostScale_ = scale.value_or(0);
  });
}

}  // namespace kestrel
