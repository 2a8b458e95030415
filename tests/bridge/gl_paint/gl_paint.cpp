// The natives of dev.vintra.swt.GlPaint: drawing and texture calls on the
// calling thread's current GL context, for the tests of the GL surfaces.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <jni.h>

namespace {

void clearTo(jint argb) {
  const auto channel = [&](int shift) { return static_cast<GLfloat>((argb >> shift) & 0xFF) / 255.0f; };
  glClearColor(channel(16), channel(8), channel(0), channel(24));
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_dev_vintra_swt_GlPaint_fill(JNIEnv*, jclass, jint argb) {
  glDisable(GL_SCISSOR_TEST);
  clearTo(argb);
}

// One pixel in GL's coordinates: (0, 0) is the bottom left.
JNIEXPORT void JNICALL Java_dev_vintra_swt_GlPaint_paintPixel(JNIEnv*, jclass, jint x, jint y, jint argb) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, 1, 1);
  clearTo(argb);
  glDisable(GL_SCISSOR_TEST);
}

// A new texture object, bound once so that it exists for every context sharing it.
JNIEXPORT jint JNICALL Java_dev_vintra_swt_GlPaint_makeTexture(JNIEnv*, jclass) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFinish();
  return static_cast<jint>(name);
}

JNIEXPORT jboolean JNICALL Java_dev_vintra_swt_GlPaint_isTexture(JNIEnv*, jclass, jint name) {
  return glIsTexture(static_cast<GLuint>(name)) == GL_TRUE ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_dev_vintra_swt_GlPaint_hasCurrent(JNIEnv*, jclass) {
  return eglGetCurrentContext() != EGL_NO_CONTEXT ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
