// The exports of dev.vintra.swt.GLNative, on the offscreen surfaces of
// gl_native. Each is a plain scope that lets no exception reach the JVM: a
// failure is one log line and the neutral answer. Pbuffers need no main
// thread, so all of them work on the calling thread.
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "bridge/export_guard.h"
#include "bridge/gl_native.h"

namespace quillon {
namespace {

// Every export wraps its work in a lambda for guarded or guardedVoid, which forwards to the
// process-wide GlSurfaces table. Handles pass through unchecked, because the table itself looks
// them up and refuses those it does not hold. Java arrays are touched at two points: the settings
// are copied in before a create, and the pixels are written out row by row during a swap.
constexpr const char* kExports = "GLNative";

GlSettings settingsOf(JNIEnv* env, jintArray glData) {
  if (glData == nullptr) return GlSettings{};
  // The clamp keeps the region read inside both the Java array and the known settings. An array of
  // 10 values copies 10, and glSettingsOf leaves settings 10 to 13 at 0.
  const jsize length = std::min<jsize>(env->GetArrayLength(glData), static_cast<jsize>(kGlSettingCount));
  std::vector<jint> values(static_cast<std::size_t>(length));
  env->GetIntArrayRegion(glData, 0, length, values.data());
  return glSettingsOf(std::span<const std::int32_t>(values.data(), values.size()));
}

// The Java array as the destination of a read-back, one region a row.
class JavaPixelRows final : public GlPixelRows {
 public:
  // The array must not be null, since its length is read here. The env and the array reference
  // hold only for the current native call on its thread, so an instance must not outlive the
  // export that makes it.
  JavaPixelRows(JNIEnv* env, jintArray pixels)
      : env_(env), pixels_(pixels), length_(static_cast<std::size_t>(env->GetArrayLength(pixels))) {}
  std::size_t capacity() const override { return length_; }
  void row(std::int32_t index, const std::uint32_t* values, std::int32_t width) override {
    // Rows lie back to back: at width 640, row 2 fills elements 1280 to 1919. The product cannot
    // overflow, because swap first checks width × height against capacity().
    env_->SetIntArrayRegion(pixels_, index * width, width, reinterpret_cast<const jint*>(values));
  }

 private:
  JNIEnv* const env_;
  const jintArray pixels_;
  const std::size_t length_;
};

}  // namespace
}  // namespace quillon

using quillon::GlSurfaces;
using quillon::kExports;

extern "C" {

JNIEXPORT jlong JNICALL Java_dev_vintra_swt_GLNative_Create(JNIEnv* env, jclass, jintArray glData, jlong share,
                                                            jint width, jint height) {
  return quillon::guarded<jlong>(kExports, "Create", 0, [&]() -> jlong {
    return GlSurfaces::instance().create(quillon::settingsOf(env, glData), share, width, height);
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_GLNative_Destroy(JNIEnv*, jclass, jlong handle) {
  quillon::guardedVoid(kExports, "Destroy", [&] { GlSurfaces::instance().destroy(handle); });
}

JNIEXPORT jboolean JNICALL Java_dev_vintra_swt_GLNative_SetSize(JNIEnv*, jclass, jlong handle, jint width,
                                                                jint height) {
  return quillon::guarded<jboolean>(kExports, "SetSize", JNI_FALSE, [&]() -> jboolean {
    return GlSurfaces::instance().setSize(handle, width, height) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT void JNICALL Java_dev_vintra_swt_GLNative_MakeCurrent(JNIEnv*, jclass, jlong handle) {
  quillon::guardedVoid(kExports, "MakeCurrent", [&] { GlSurfaces::instance().makeCurrent(handle); });
}

JNIEXPORT jboolean JNICALL Java_dev_vintra_swt_GLNative_IsCurrent(JNIEnv*, jclass, jlong handle) {
  return quillon::guarded<jboolean>(kExports, "IsCurrent", JNI_FALSE, [&]() -> jboolean {
    return GlSurfaces::instance().isCurrent(handle) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL Java_dev_vintra_swt_GLNative_Swap(JNIEnv* env, jclass, jlong handle, jintArray pixels,
                                                             jint width, jint height) {
  return quillon::guarded<jboolean>(kExports, "Swap", JNI_FALSE, [&]() -> jboolean {
    // Must come before JavaPixelRows, which needs an array. The swap still flushes the surface's
    // context, yet answers false because nothing was read.
    if (pixels == nullptr) return GlSurfaces::instance().swap(handle, nullptr, width, height) ? JNI_TRUE : JNI_FALSE;
    quillon::JavaPixelRows rows(env, pixels);
    return GlSurfaces::instance().swap(handle, &rows, width, height) ? JNI_TRUE : JNI_FALSE;
  });
}

}  // extern "C"
