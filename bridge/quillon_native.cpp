// The exports of dev.vintra.swt.QuillonNative. Each is a plain scope that
// lets no exception reach the JVM: a failure is one log line and the
// neutral answer. Context exports dispatch through the handle table.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "bridge/display_window_controller.h"
#include "bridge/handles.h"
#include "bridge/java_strings.h"
#include "bridge/renderer_bundle.h"
#include "platform_window/platform.h"

namespace quillon {

namespace {

constexpr jlong kNoOrigin = std::numeric_limits<jlong>::min();
constexpr jint kNoWorkAreaTop = std::numeric_limits<jint>::min();
constexpr jlong kNoCursorLocation = std::numeric_limits<jlong>::min();
// Set by the first Initialize, before any context exists.
bool engineLookupsCached = false;

template <class Result, class Body>
Result guarded(const char* method, Result neutral, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    std::printf("QuillonNative.%s: %s\n", method, error.what());
  } catch (...) {
    std::printf("QuillonNative.%s: unknown failure\n", method);
  }
  std::fflush(stdout);
  return neutral;
}

template <class Body>
void guardedVoid(const char* method, Body&& body) {
  guarded<int>(method, 0, [&] {
    body();
    return 0;
  });
}

jlong packOrigin(const std::optional<Origin>& origin) {
  if (!origin) return kNoOrigin;
  const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(origin->x)) << 32;
  const auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(origin->y));
  return static_cast<jlong>(high | low);
}

}  // namespace

}  // namespace quillon

using quillon::guarded;
using quillon::guardedVoid;
using quillon::Handles;

extern "C" {

JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonNative_Initialize(JNIEnv* env, jclass, jint port, jlong parent,
                                                                     jlong widgetId, jstring widgetName, jstring theme,
                                                                     jint backgroundColor,
                                                                     jint /*parentBackgroundColor*/, jint width,
                                                                     jint height, jboolean csdEnabled,
                                                                     jboolean /*gpuRenderer*/) {
  return guarded<jlong>("Initialize", 0, [&]() -> jlong {
    // The first-call guard of the start-up look-ups, which X11 does not need.
    quillon::engineLookupsCached = true;
    quillon::DisplayWindowController::Start start;
    start.port = port;
    start.displayId = widgetId;
    start.widgetName = quillon::javaString(env, widgetName);
    start.theme = quillon::javaString(env, theme);
    start.backgroundColor = backgroundColor;
    start.width = width;
    start.height = height;
    start.csdEnabled = csdEnabled != JNI_FALSE;
    start.translucentCapable = start.widgetName == "Display";
    // An embedded context (a view inside a host window) comes later.
    if (width < 1 || height < 1) return 0;
    const std::shared_ptr<quillon::QuillonSurface> owner = Handles::instance().find(parent);
    auto context = std::make_shared<quillon::DisplayWindowController>();
    context->initialize(start);
    if (owner) context->setOwner(owner.get());
    return Handles::instance().add(context);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_Dispose(JNIEnv*, jclass, jlong handle) {
  guardedVoid("Dispose", [&] {
    const auto context = Handles::instance().find(handle);
    if (!context) return;
    context->dispose();
    Handles::instance().remove(handle);
  });
}

JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonNative_GetView(JNIEnv*, jclass, jlong handle) {
  return guarded<jlong>("GetView", 0, [&]() -> jlong {
    const auto context = Handles::instance().find(handle);
    if (!context) return 0;
    return static_cast<jlong>(context->getView().value_or(0));
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetBounds(JNIEnv*, jclass, jlong handle, jint x, jint y,
                                                                   jint width, jint height, jint vx, jint vy,
                                                                   jint vwidth, jint vheight) {
  guardedVoid("SetBounds", [&] {
    if (const auto context = Handles::instance().find(handle)) {
      context->setBounds(x, y, width, height, vx, vy, vwidth, vheight);
    }
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetVisible(JNIEnv*, jclass, jlong handle, jboolean visible) {
  guardedVoid("SetVisible", [&] {
    if (const auto context = Handles::instance().find(handle)) context->setVisible(visible != JNI_FALSE);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetTitle(JNIEnv* env, jclass, jlong handle, jstring title) {
  guardedVoid("SetTitle", [&] {
    if (const auto context = Handles::instance().find(handle)) context->setTitle(quillon::javaString(env, title));
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetState(JNIEnv*, jclass, jlong handle, jint state) {
  guardedVoid("SetState", [&] {
    if (const auto context = Handles::instance().find(handle)) context->setState(state);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetOwner(JNIEnv*, jclass, jlong handle, jlong owner) {
  guardedVoid("SetOwner", [&] {
    const auto context = Handles::instance().find(handle);
    if (!context) return;
    const auto ownerContext = Handles::instance().find(owner);
    context->setOwner(ownerContext.get());
  });
}

JNIEXPORT jboolean JNICALL Java_dev_vintra_swt_QuillonNative_IsActive(JNIEnv*, jclass, jlong handle) {
  return guarded<jboolean>("IsActive", JNI_FALSE, [&]() -> jboolean {
    const auto context = Handles::instance().find(handle);
    return context && context->isActive() ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonNative_GetOrigin(JNIEnv*, jclass, jlong handle) {
  return guarded<jlong>("GetOrigin", quillon::kNoOrigin, [&]() -> jlong {
    const auto context = Handles::instance().find(handle);
    if (!context) return quillon::kNoOrigin;
    return quillon::packOrigin(context->origin());
  });
}

JNIEXPORT jint JNICALL Java_dev_vintra_swt_QuillonNative_GetWorkAreaTop(JNIEnv*, jclass, jlong, jint, jint, jint,
                                                                        jint) {
  return quillon::kNoWorkAreaTop;
}

JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonNative_GetCursorLocation(JNIEnv*, jclass) {
  return quillon::kNoCursorLocation;
}

JNIEXPORT jboolean JNICALL Java_dev_vintra_swt_QuillonNative_SetCursorLocation(JNIEnv*, jclass, jint, jint) {
  return JNI_FALSE;
}

// Opened documents come with a later step: none so far.
JNIEXPORT jobjectArray JNICALL Java_dev_vintra_swt_QuillonNative_TakeOpenedDocuments(JNIEnv*, jclass) {
  return nullptr;
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetBundleDir(JNIEnv* env, jclass, jstring dir) {
  guardedVoid("SetBundleDir", [&] { quillon::setBundleOverride(quillon::javaString(env, dir)); });
}

JNIEXPORT jint JNICALL Java_dev_vintra_swt_QuillonNative_Pump(JNIEnv*, jclass, jlong handle) {
  return guarded<jint>("Pump", 0, [&]() -> jint {
    const auto context = Handles::instance().find(handle);
    return context ? context->pump() : 0;
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_WaitEvents(JNIEnv*, jclass, jlong handle, jint millis) {
  guardedVoid("WaitEvents", [&] {
    if (const auto context = Handles::instance().find(handle)) context->waitForEvent(millis);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_Wake(JNIEnv*, jclass, jlong) {
  guardedVoid("Wake", [] { platform_window::Platform::instance().wake(); });
}

JNIEXPORT jint JNICALL Java_dev_vintra_swt_QuillonNative_PumpMessages(JNIEnv*, jclass, jint) {
  return guarded<jint>("PumpMessages", 0, []() -> jint {
    if (platform_window::Platform::instance().up())
      platform_window::Platform::instance().runTasksFor(std::chrono::milliseconds(2));
    return 0;
  });
}

}  // extern "C"
