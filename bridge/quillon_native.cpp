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
#include <vector>

#include "bridge/bridge_controller.h"
#include "bridge/display_window_controller.h"
#include "bridge/export_guard.h"
#include "bridge/handles.h"
#include "bridge/java_strings.h"
#include "bridge/open_documents.h"
#include "bridge/renderer_bundle.h"
#include "platform_window/platform.h"

namespace quillon {

namespace {

constexpr jlong kNoOrigin = std::numeric_limits<jlong>::min();
constexpr jint kNoWorkAreaTop = std::numeric_limits<jint>::min();
constexpr jlong kNoCursorLocation = std::numeric_limits<jlong>::min();
// Set by the first Initialize, before any context exists.
bool engineLookupsCached = false;

constexpr const char* kExports = "QuillonNative";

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
using quillon::kExports;

extern "C" {

JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonNative_Initialize(JNIEnv* env, jclass, jint port, jlong parent,
                                                                     jlong widgetId, jstring widgetName, jstring theme,
                                                                     jint backgroundColor, jint parentBackgroundColor,
                                                                     jint width, jint height, jboolean csdEnabled,
                                                                     jboolean /*gpuRenderer*/) {
  return guarded<jlong>(kExports, "Initialize", 0, [&]() -> jlong {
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
    if (width < 1 || height < 1) {
      // An embedded context: parent is the host view's X window, 0 for none.
      quillon::BridgeController::Start embedded;
      embedded.parent = static_cast<std::uint64_t>(parent);
      embedded.port = port;
      embedded.widgetId = widgetId;
      embedded.widgetName = start.widgetName;
      embedded.theme = start.theme;
      embedded.backgroundColor = backgroundColor;
      embedded.parentBackgroundColor = parentBackgroundColor;
      auto context = std::make_shared<quillon::BridgeController>();
      context->initialize(embedded);
      return Handles::instance().add(context);
    }
    const std::shared_ptr<quillon::QuillonSurface> owner = Handles::instance().find(parent);
    auto context = std::make_shared<quillon::DisplayWindowController>();
    context->initialize(start);
    if (owner) context->setOwner(owner.get());
    return Handles::instance().add(context);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_Dispose(JNIEnv*, jclass, jlong handle) {
  guardedVoid(kExports, "Dispose", [&] {
    const auto context = Handles::instance().find(handle);
    if (!context) return;
    context->dispose();
    Handles::instance().remove(handle);
  });
}

JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonNative_GetView(JNIEnv*, jclass, jlong handle) {
  return guarded<jlong>(kExports, "GetView", 0, [&]() -> jlong {
    const auto context = Handles::instance().find(handle);
    if (!context) return 0;
    return static_cast<jlong>(context->getView().value_or(0));
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetBounds(JNIEnv*, jclass, jlong handle, jint x, jint y,
                                                                   jint width, jint height, jint vx, jint vy,
                                                                   jint vwidth, jint vheight) {
  guardedVoid(kExports, "SetBounds", [&] {
    if (const auto context = Handles::instance().find(handle)) {
      context->setBounds(x, y, width, height, vx, vy, vwidth, vheight);
    }
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetVisible(JNIEnv*, jclass, jlong handle, jboolean visible) {
  guardedVoid(kExports, "SetVisible", [&] {
    if (const auto context = Handles::instance().find(handle)) context->setVisible(visible != JNI_FALSE);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetTitle(JNIEnv* env, jclass, jlong handle, jstring title) {
  guardedVoid(kExports, "SetTitle", [&] {
    if (const auto context = Handles::instance().find(handle)) context->setTitle(quillon::javaString(env, title));
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetState(JNIEnv*, jclass, jlong handle, jint state) {
  guardedVoid(kExports, "SetState", [&] {
    if (const auto context = Handles::instance().find(handle)) context->setState(state);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetOwner(JNIEnv*, jclass, jlong handle, jlong owner) {
  guardedVoid(kExports, "SetOwner", [&] {
    const auto context = Handles::instance().find(handle);
    if (!context) return;
    const auto ownerContext = Handles::instance().find(owner);
    context->setOwner(ownerContext.get());
  });
}

JNIEXPORT jboolean JNICALL Java_dev_vintra_swt_QuillonNative_IsActive(JNIEnv*, jclass, jlong handle) {
  return guarded<jboolean>(kExports, "IsActive", JNI_FALSE, [&]() -> jboolean {
    const auto context = Handles::instance().find(handle);
    return context && context->isActive() ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jlong JNICALL Java_dev_vintra_swt_QuillonNative_GetOrigin(JNIEnv*, jclass, jlong handle) {
  return guarded<jlong>(kExports, "GetOrigin", quillon::kNoOrigin, [&]() -> jlong {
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

// The paths waiting, as a String[] in the order they came; null when none
// waits. Paths that cannot be handed over stay waiting.
JNIEXPORT jobjectArray JNICALL Java_dev_vintra_swt_QuillonNative_TakeOpenedDocuments(JNIEnv* env, jclass) {
  return guarded<jobjectArray>(kExports, "TakeOpenedDocuments", nullptr, [&]() -> jobjectArray {
    quillon::OpenDocuments& documents = quillon::OpenDocuments::shared();
    std::vector<std::string> paths = documents.take();
    if (paths.empty()) return nullptr;
    const auto giveBack = [&] {
      if (env->ExceptionCheck()) env->ExceptionClear();
      documents.putBack(std::move(paths));
      return nullptr;
    };
    const jclass stringClass = env->FindClass("java/lang/String");
    if (stringClass == nullptr) return giveBack();
    const jobjectArray array = env->NewObjectArray(static_cast<jsize>(paths.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (array == nullptr) return giveBack();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const jstring path = quillon::javaStringOf(env, paths[i]);
      if (path == nullptr) {
        env->DeleteLocalRef(array);
        return giveBack();
      }
      env->SetObjectArrayElement(array, static_cast<jsize>(i), path);
      env->DeleteLocalRef(path);
    }
    return array;
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_SetBundleDir(JNIEnv* env, jclass, jstring dir) {
  guardedVoid(kExports, "SetBundleDir", [&] { quillon::setBundleOverride(quillon::javaString(env, dir)); });
}

JNIEXPORT jint JNICALL Java_dev_vintra_swt_QuillonNative_Pump(JNIEnv*, jclass, jlong handle) {
  return guarded<jint>(kExports, "Pump", 0, [&]() -> jint {
    const auto context = Handles::instance().find(handle);
    return context ? context->pump() : 0;
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_WaitEvents(JNIEnv*, jclass, jlong handle, jint millis) {
  guardedVoid(kExports, "WaitEvents", [&] {
    if (const auto context = Handles::instance().find(handle)) context->waitForEvent(millis);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_QuillonNative_Wake(JNIEnv*, jclass, jlong) {
  guardedVoid(kExports, "Wake", [] { platform_window::Platform::instance().wake(); });
}

JNIEXPORT jint JNICALL Java_dev_vintra_swt_QuillonNative_PumpMessages(JNIEnv*, jclass, jint) {
  return guarded<jint>(kExports, "PumpMessages", 0, []() -> jint {
    if (platform_window::Platform::instance().up())
      platform_window::Platform::instance().runTasksFor(std::chrono::milliseconds(2));
    return 0;
  });
}

}  // extern "C"
