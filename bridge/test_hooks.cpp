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
#include <utility>
#include <vector>

#include "bridge/display_window_controller.h"
#include "bridge/handles.h"
#include "bridge/java_strings.h"
#include "bridge/one_engine.h"
#include "bridge/open_documents.h"
#include "platform_window/platform.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/services/standard_codec.h"

namespace quillon {

namespace {

constexpr auto kAnswerTimeout = std::chrono::seconds(10);

std::shared_ptr<DisplayWindowController> windowContext(jlong handle) {
  return std::dynamic_pointer_cast<DisplayWindowController>(Handles::instance().find(handle));
}

// A value as tests compare it: null, true, 12, "text", [a, b], {k: v}.
std::string describe(const tk::StandardValue& value) {
  if (value.isNull()) return "null";
  if (value.is<bool>()) return value.as<bool>() ? "true" : "false";
  if (value.is<std::int64_t>()) return std::to_string(value.as<std::int64_t>());
  if (value.is<std::string>()) return "\"" + value.as<std::string>() + "\"";
  if (value.is<tk::StandardList>()) {
    std::string out = "[";
    for (const tk::StandardValue& item : value.as<tk::StandardList>())
      out += (out.size() > 1 ? ", " : "") + describe(item);
    return out + "]";
  }
  if (value.is<tk::StandardMap>()) {
    std::string out = "{";
    for (const auto& [key, item] : value.as<tk::StandardMap>()) {
      out += (out.size() > 1 ? ", " : "") + describe(key) + ": " + describe(item);
    }
    return out + "}";
  }
  return "value";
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
        text = describe(value);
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

// Runs the platform's events and tasks, as a pump does, until the answer
// comes or the wait ends ("none").
std::string awaitAnswer(std::unique_ptr<PendingAnswer> pending) {
  platform_window::Platform& platform = platform_window::Platform::instance();
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  while (!pending->answer() && std::chrono::steady_clock::now() < deadline) {
    platform.dispatchPending();
    platform.runTasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (auto answer = pending->answer()) return *answer;
  // The answer may still come: its place stays.
  unanswered.push_back(std::move(pending));
  return "none";
}

// What tests read back: user events passed on, and "active" as the renderer heard it.
struct Seen {
  std::vector<std::string> userEvents;  // "code window"
  std::vector<std::string> active;
  std::vector<std::string> views;
};
Seen seen;
// Each "fullScreen" the renderer was told, once watched.
std::vector<std::string> fullScreenSeen;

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
      result = quillon::awaitAnswer(std::move(pending));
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
  quillon::seen.userEvents.clear();
  quillon::seen.active.clear();
  return env->NewStringUTF(text.c_str());
}

// "multiView" on the views channel, as the context's renderer asks it.
JNIEXPORT jstring JNICALL Java_dev_vintra_swt_QuillonTestHooks_ViewsCall(JNIEnv* env, jclass, jlong handle) {
  std::string result = "none";
  if (const auto context = quillon::windowContext(handle)) {
    const tk::ByteBuffer call = tk::encodeMethodCall(tk::MethodCall{"multiView", tk::StandardValue()});
    auto pending = std::make_unique<quillon::PendingAnswer>();
    if (context->invokeAsRenderer(call, &quillon::PendingAnswer::take, pending.get(),
                                  quillon::OneEngine::kViewsChannel)) {
      result = quillon::awaitAnswer(std::move(pending));
    }
  }
  return quillon::javaStringOf(env, result);
}

// How many of its engine's frames the context has presented.
JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonTestHooks_FramesPresented(JNIEnv*, jclass, jlong handle) {
  const auto context = quillon::windowContext(handle);
  return context ? static_cast<jlong>(context->framesPresented()) : 0;
}

// The view of the shared engine that the context shows, -1 for none.
JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonTestHooks_SharedViewId(JNIEnv*, jclass, jlong handle) {
  const auto context = quillon::windowContext(handle);
  return context ? context->sharedViewId().value_or(-1) : -1;
}

// From now on, records each "opened" and "closed" the renderer is told;
// ViewsSeen answers them since the last ViewsSeen ("opened 1,closed 1").
JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonTestHooks_WatchViews(JNIEnv*, jclass) {
  quillon::OneEngine::instance().observe([](const std::string& told) { quillon::seen.views.push_back(told); });
}

JNIEXPORT jstring JNICALL Java_dev_vintra_swt_QuillonTestHooks_ViewsSeen(JNIEnv* env, jclass) {
  const std::string text = quillon::joined(std::exchange(quillon::seen.views, {}));
  return env->NewStringUTF(text.c_str());
}

// Documents handed to the program, as a desktop's launcher would.
JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonTestHooks_DeliverDocuments(JNIEnv* env, jclass, jobjectArray paths) {
  std::vector<std::string> texts;
  const jsize count = paths != nullptr ? env->GetArrayLength(paths) : 0;
  for (jsize i = 0; i < count; ++i) {
    const auto path = static_cast<jstring>(env->GetObjectArrayElement(paths, i));
    texts.push_back(quillon::javaString(env, path));
    env->DeleteLocalRef(path);
  }
  quillon::OpenDocuments::shared().deliver(texts);
}

// From now on, records each "fullScreen" that the context's renderer is
// told; FullScreenSeen answers them since the last call ("true,false").
JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonTestHooks_WatchFullScreen(JNIEnv*, jclass, jlong handle) {
  if (const auto context = quillon::windowContext(handle)) {
    context->observeFullScreen([](bool full) { quillon::fullScreenSeen.emplace_back(full ? "true" : "false"); });
  }
}

JNIEXPORT jstring JNICALL Java_dev_vintra_swt_QuillonTestHooks_FullScreenSeen(JNIEnv* env, jclass) {
  const std::string text = quillon::joined(std::exchange(quillon::fullScreenSeen, {}));
  return env->NewStringUTF(text.c_str());
}

}  // extern "C"
