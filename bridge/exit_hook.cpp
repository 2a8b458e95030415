// The JVM's shutdown hook of the bridge. A host may let the JVM end with
// windows open; their engines' threads would then run on while the
// process's exit handlers destroy the renderer's statics. When the library
// loads it defines a small class of its own (QuillonExitHook, compiled at
// build time and carried here) and registers it as a shutdown hook, which
// stops every engine still running before the JVM exits.
#include <jni.h>

#include <cstdio>
#include <memory>

#include "bridge/handles.h"
#include "bridge/quillon_exit_hook_class.h"

namespace quillon {

namespace {

// On the hook's thread: the host's UI thread pumps no more.
void JNICALL stopEngines(JNIEnv*, jclass) {
  for (const auto& context : Handles::instance().all()) context->stopEngine();
}

bool failed(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// Defines the hook's class in the system class loader and adds an instance
// to the runtime's shutdown hooks.
bool registerHook(JNIEnv* env) {
  const jclass loaders = env->FindClass("java/lang/ClassLoader");
  if (failed(env) || loaders == nullptr) return false;
  const jmethodID system = env->GetStaticMethodID(loaders, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
  const jobject loader = failed(env) ? nullptr : env->CallStaticObjectMethod(loaders, system);
  if (failed(env) || loader == nullptr) return false;
  const jclass hook =
      env->DefineClass("dev/vintra/swt/QuillonExitHook", loader, reinterpret_cast<const jbyte*>(kQuillonExitHookClass),
                       static_cast<jsize>(sizeof kQuillonExitHookClass));
  if (failed(env) || hook == nullptr) return false;
  const JNINativeMethod natives[] = {
      {const_cast<char*>("stopEngines"), const_cast<char*>("()V"), reinterpret_cast<void*>(&stopEngines)}};
  if (env->RegisterNatives(hook, natives, 1) != JNI_OK || failed(env)) return false;
  const jmethodID make = env->GetMethodID(hook, "<init>", "()V");
  const jobject thread = failed(env) ? nullptr : env->NewObject(hook, make);
  if (failed(env) || thread == nullptr) return false;
  const jclass runtimes = env->FindClass("java/lang/Runtime");
  if (failed(env) || runtimes == nullptr) return false;
  const jmethodID current = env->GetStaticMethodID(runtimes, "getRuntime", "()Ljava/lang/Runtime;");
  const jobject runtime = failed(env) ? nullptr : env->CallStaticObjectMethod(runtimes, current);
  if (failed(env) || runtime == nullptr) return false;
  const jmethodID add = env->GetMethodID(runtimes, "addShutdownHook", "(Ljava/lang/Thread;)V");
  if (failed(env)) return false;
  env->CallVoidMethod(runtime, add, thread);
  return !failed(env);
}

}  // namespace

}  // namespace quillon

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK) return JNI_VERSION_1_8;
  if (!quillon::registerHook(env)) {
    std::printf("QuillonNative: no shutdown hook; engines still running at exit are not stopped\n");
    std::fflush(stdout);
  }
  return JNI_VERSION_1_8;
}
