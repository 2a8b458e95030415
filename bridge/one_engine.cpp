#include "bridge/one_engine.h"

#include <syslog.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "bridge/display_window_controller.h"
#include "bridge/handles.h"
#include "platform_window/platform.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/services/standard_codec.h"

namespace quillon {

using platform_window::Platform;

namespace {

tk::StandardValue recordValue(const WindowRecord& record) {
  return tk::StandardMap{{std::string("viewId"), record.viewId},
                         {std::string("widgetName"), record.widgetName},
                         {std::string("widgetId"), record.widgetId},
                         {std::string("channel"), record.channel}};
}

}  // namespace

OneEngine& OneEngine::instance() {
  static OneEngine one;
  return one;
}

kestrel_engine* OneEngine::start(const RendererBundle& bundle, const std::vector<std::string>& arguments,
                                 const kestrel_view_config& view, const kestrel_embedder& frame,
                                 std::weak_ptr<DisplayWindowController> primary, std::shared_ptr<void> frameUser) {
  if (engine_ != nullptr) return nullptr;
  if (!bundle.multiView()) {
    syslog(LOG_NOTICE, "[%s] this Quillon has no enableMultiView; an engine per window", kName);
    return nullptr;
  }
  std::vector<const char*> texts;
  for (const std::string& text : arguments) texts.push_back(text.c_str());
  kestrel_embedder embedder = frame;
  embedder.message = &OneEngine::message;
  kestrel_engine* engine = bundle.create(texts.data(), static_cast<int>(texts.size()), &view, &embedder);
  if (engine == nullptr) return nullptr;
  bundle.enableMultiView(engine);
  bundle.listen(engine, kViewsChannel);
  bundle.listen(engine, DisplayWindowController::kWindowChannel);
  bundle.run(engine);
  bundle_ = &bundle;
  engine_ = engine;
  primary_ = primary;
  primaryFrameUser_ = std::move(frameUser);
  hasPrimary_ = true;
  channels_[DisplayWindowController::kWindowChannel] = std::move(primary);
  return engine;
}

std::optional<std::int64_t> OneEngine::addView(const kestrel_view_config& view, const kestrel_embedder& frame,
                                               std::weak_ptr<DisplayWindowController> window) {
  if (engine_ == nullptr) return std::nullopt;
  const std::int64_t viewId = bundle_->addView(engine_, &view, &frame);
  if (viewId < 0) return std::nullopt;
  views_.push_back(viewId);
  const std::string channel = std::string(DisplayWindowController::kWindowChannel) + "/" + std::to_string(viewId);
  channels_[channel] = std::move(window);
  bundle_->listen(engine_, channel.c_str());
  return viewId;
}

void OneEngine::announce(const WindowRecord& record) {
  windows_[record.viewId] = record;
  tell("opened", record.viewId, tk::encodeMethodCall(tk::MethodCall{"opened", recordValue(record)}));
}

void OneEngine::closed(std::int64_t viewId) {
  if (engine_ == nullptr) return;
  if (windows_.erase(viewId) != 0) {
    const tk::StandardMap arguments{{std::string("viewId"), viewId}};
    tell("closed", viewId, tk::encodeMethodCall(tk::MethodCall{"closed", arguments}));
  }
  const auto view = std::find(views_.begin(), views_.end(), viewId);
  if (view != views_.end()) {
    views_.erase(view);
    channels_.erase(std::string(DisplayWindowController::kWindowChannel) + "/" + std::to_string(viewId));
    bundle_->removeView(engine_, viewId);
  }
  stopIfUnused();
}

void OneEngine::stopped() {
  if (engine_ == nullptr) return;
  hasPrimary_ = false;
  primary_.reset();
  channels_.erase(DisplayWindowController::kWindowChannel);
  stopIfUnused();
}

void OneEngine::stopIfUnused() {
  // Shell windows keep the engine running after the Display window goes.
  if (hasPrimary_ || !views_.empty() || engine_ == nullptr) return;
  kestrel_engine* engine = std::exchange(engine_, nullptr);
  const RendererBundle* bundle = std::exchange(bundle_, nullptr);
  channels_.clear();
  windows_.clear();
  bundle->shutdown(engine);
  primaryFrameUser_.reset();
}

void OneEngine::tell(const std::string& what, std::int64_t viewId, const std::vector<std::uint8_t>& call) {
  bundle_->send(engine_, kViewsChannel, call.data(), call.size());
  if (observer_) observer_(what + " " + std::to_string(viewId));
}

void OneEngine::keyWindowChanged() {
  if (activeCheckPending_) return;
  activeCheckPending_ = true;
  Platform::instance().post([this] {
    activeCheckPending_ = false;
    if (engine_ == nullptr) return;
    bool active = false;
    for (const auto& context : Handles::instance().all()) active = active || context->isActive();
    lastActive_ = active;
  });
}

void OneEngine::message(void* /*user*/, const char* channel, const std::uint8_t* bytes, std::size_t size,
                        std::uint64_t token) {
  std::vector<std::uint8_t> message(bytes, bytes + size);
  Platform::instance().post([channel = std::string(channel), message = std::move(message), token] {
    instance().route(channel, message, token);
  });
}

void OneEngine::route(const std::string& channel, const std::vector<std::uint8_t>& message, std::uint64_t token) {
  if (engine_ == nullptr) return;
  if (channel == kViewsChannel) {
    answerViews(message, token);
    return;
  }
  const auto found = channels_.find(channel);
  if (found != channels_.end()) {
    if (const auto window = found->second.lock()) {
      window->answerCall(message, token);
      return;
    }
  }
  bundle_->reply(engine_, token, nullptr, 0);
}

void OneEngine::answerViews(const std::vector<std::uint8_t>& message, std::uint64_t token) {
  std::string method;
  try {
    method = tk::decodeMethodCall(message).method;
  } catch (const std::exception& error) {
    const tk::ByteBuffer failed = tk::encodeErrorEnvelope("error", std::string(error.what()), {});
    bundle_->reply(engine_, token, failed.data(), failed.size());
    return;
  }
  if (method != "multiView") {
    bundle_->reply(engine_, token, nullptr, 0);  // not implemented
    return;
  }
  tk::StandardValue answer;
  if (hasPrimary_ && !primary_.expired()) {
    tk::StandardList windows;
    for (const auto& [viewId, record] : windows_) windows.push_back(recordValue(record));
    answer = tk::StandardMap{{std::string("primary"), std::int64_t{KESTREL_PRIMARY_VIEW_ID}},
                             {std::string("windows"), windows}};
  }
  const tk::ByteBuffer envelope = tk::encodeSuccessEnvelope(answer);
  bundle_->reply(engine_, token, envelope.data(), envelope.size());
}

}  // namespace quillon
