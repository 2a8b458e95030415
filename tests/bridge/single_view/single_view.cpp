// A renderer bundle whose library offers the embedder interface without its
// multi-view entries: it forwards the rest to the real renderer, opened
// with RTLD_LOCAL so that none of the real one's names show through it.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "kestrel/embedding.h"

namespace {

// The static is set on the first call and shared by later ones, so the real library is opened once
// and stays loaded.
void* renderer() {
  static void* library = [] {
    // RTLD_NOW resolves the library's functions here, so a missing dependency shows up as a load
    // error and not in the middle of a later call.
    void* opened = dlopen(SINGLE_VIEW_RENDERER, RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr) {
      std::fprintf(stderr, "single_view: %s\n", dlerror());
      // No entry below could work without the real library, so the process ends after printing the
      // loader's reason.
      std::abort();
    }
    return opened;
  }();
  return library;
}

template <class F>
F real(const char* name) {
  // The lookup goes through the library's handle because this library exports the same names. A
  // direct call would come back to the forwarder itself.
  return reinterpret_cast<F>(dlsym(renderer(), name));
}

}  // namespace

extern "C" {

// decltype takes each signature from the header, so a forwarder cannot drift from its declaration.
// The engine pointer belongs to the real renderer and passes through unchanged.
kestrel_engine* kestrel_engine_create(const char* const* arguments, int count, const kestrel_view_config* view,
                                      const kestrel_embedder* embedder) {
  return real<decltype(&kestrel_engine_create)>("kestrel_engine_create")(arguments, count, view, embedder);
}
void kestrel_engine_listen(kestrel_engine* engine, const char* channel) {
  real<decltype(&kestrel_engine_listen)>("kestrel_engine_listen")(engine, channel);
}
void kestrel_engine_run(kestrel_engine* engine) { real<decltype(&kestrel_engine_run)>("kestrel_engine_run")(engine); }
void kestrel_engine_reply(kestrel_engine* engine, uint64_t token, const uint8_t* bytes, size_t size) {
  real<decltype(&kestrel_engine_reply)>("kestrel_engine_reply")(engine, token, bytes, size);
}
void kestrel_engine_send(kestrel_engine* engine, const char* channel, const uint8_t* bytes, size_t size) {
  real<decltype(&kestrel_engine_send)>("kestrel_engine_send")(engine, channel, bytes, size);
}
void kestrel_engine_events(kestrel_engine* engine, const union SDL_Event* events, int count) {
  real<decltype(&kestrel_engine_events)>("kestrel_engine_events")(engine, events, count);
}
void kestrel_engine_shutdown(kestrel_engine* engine) {
  real<decltype(&kestrel_engine_shutdown)>("kestrel_engine_shutdown")(engine);
}
void kestrel_engine_invoke(kestrel_engine* engine, const char* channel, const uint8_t* bytes, size_t size,
                           kestrel_answer answer, void* user) {
  real<decltype(&kestrel_engine_invoke)>("kestrel_engine_invoke")(engine, channel, bytes, size, answer, user);
}

}  // extern "C"
