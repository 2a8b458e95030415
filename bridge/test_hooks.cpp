// Entries for the bridge's own tests (dev.vintra.swt.QuillonTestHooks),
// which no host calls: a window-channel call made as the renderer makes its
// own, user events pushed as another part of the host's process would push
// them, and what the bridge passed on. Platform thread only, like Pump.
#include <jni.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/display_window_controller.h"
#include "bridge/handles.h"
#include "bridge/java_strings.h"
#include "platform_window/platform.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/services/standard_codec.h"

namespace quillon {

namespace {

constexpr auto kAnswerTimeout = std::chrono::seconds(10);

std::shared_ptr<DisplayWindowController> windowContext(jlong handle) {
  return std::dynamic_pointer_cast<DisplayWindowController>(Handles::instance().find(handle));
}

// The answer a call gets, filled on the engine's thread.
struct PendingAnswer {
  std::mutex mutex;
  std::optional<std::string> text;

  static void take(void* user, const std::uint8_t* bytes, std::size_t size) {
    auto* pending = static_cast<PendingAnswer*>(user);
    std::string text = "notImplemented";
    if (bytes != nullptr) {
      try {
        const tk::StandardValue value = tk::decodeEnvelope(tk::ByteBuffer(bytes, bytes + size));
        text = value.isNull() ? "null" : value.is<bool>() ? (value.as<bool>() ? "true" : "false") : "value";
      } catch (const std::exception& error) {
        text = std::string("error ") + error.what();
      }
    }
    std::lock_guard lock(pending->mutex);
    pending->text = std::move(text);
  }
  std::optional<std::string> answer() {
    std::lock_guard lock(mutex);
    return text;
  }
};

std::vector<std::unique_ptr<PendingAnswer>> unanswered;

// What tests read back: user events passed on, and "active" as the renderer heard it.
struct Seen {
  std::vector<std::string> userEvents;  // "code window"
  std::vector<std::string> active;
};
Seen seen;

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ",") + part;
  return out;
}

}  // namespace

}  // namespace quillon

extern "C" {

// The window channel's answer to `method` (with {"translucent": flag} for
// setTranslucent): "null", "true", "false", "notImplemented", "error ...",
// or "none" when it did not come. Runs the platform's events and tasks
// meanwhile, as a pump does, but leaves the context's own results alone.
JNIEXPORT jstring JNICALL Java_dev_vintra_swt_QuillonTestHooks_WindowCall(JNIEnv* env, jclass, jlong handle,
                                                                          jstring method, jboolean flag) {
  std::string result = "none";
  if (const auto context = quillon::windowContext(handle)) {
    const std::string name = quillon::javaString(env, method);
    tk::StandardValue arguments;
    if (name == "setTranslucent") arguments = tk::StandardMap{{std::string("translucent"), flag != JNI_FALSE}};
    const tk::ByteBuffer call = tk::encodeMethodCall(tk::MethodCall{name, arguments});
    auto pending = std::make_unique<quillon::PendingAnswer>();
    if (context->invokeAsRenderer(call, &quillon::PendingAnswer::take, pending.get())) {
      platform_window::Platform& platform = platform_window::Platform::instance();
      const auto deadline = std::chrono::steady_clock::now() + quillon::kAnswerTimeout;
      while (!pending->answer() && std::chrono::steady_clock::now() < deadline) {
        platform.dispatchPending();
        platform.runTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (auto answer = pending->answer()) {
        result = *answer;
      } else {
        // The answer may still come: its place stays.
        quillon::unanswered.push_back(std::move(pending));
      }
    }
  }
  return env->NewStringUTF(result.c_str());
}

// Pushes a user event of the bridge's type with `code`, naming the
// context's window (none for 0).
JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonTestHooks_PushUserEvent(JNIEnv*, jclass, jlong handle, jint code) {
  platform_window::Platform& platform = platform_window::Platform::instance();
  if (!platform.up()) return;
  const auto context = quillon::windowContext(handle);
  SDL_Event event{};
  event.type = platform.eventType();
  event.user.code = code;
  event.user.windowID = context ? context->sdlId() : 0;
  event.user.timestamp = SDL_GetTicks();
  SDL_PushEvent(&event);
}

// From now on, records the user events the pump passes on and each
// "active" that the context's renderer is told.
JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonTestHooks_Watch(JNIEnv*, jclass, jlong handle) {
  platform_window::Platform& platform = platform_window::Platform::instance();
  platform.observeDispatch([type = platform.eventType()](const SDL_Event& event) {
    if (event.type != type) return;
    quillon::seen.userEvents.push_back(std::to_string(event.user.code) + " " + std::to_string(event.user.windowID));
  });
  if (const auto context = quillon::windowContext(handle)) {
    context->observeActive([](bool active) { quillon::seen.active.emplace_back(active ? "true" : "false"); });
  }
}

// What was recorded since the last Seen: "userEvents=... active=...".
JNIEXPORT jstring JNICALL Java_dev_vintra_swt_QuillonTestHooks_Seen(JNIEnv* env, jclass) {
  const std::string text =
      "userEvents=" + quillon::joined(quillon::seen.userEvents) + " active=" + quillon::joined(quillon::seen.active);
  quillon::seen = {};
  return env->NewStringUTF(text.c_str());
}

}  // extern "C"
