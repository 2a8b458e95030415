/* The renderer's interface for embedders that load libkestrel.so by hand
 * (dlopen, then dlsym of these names): an engine per window with the six
 * entry arguments, one view whose frames the embedder presents, channel
 * messages both ways, and shutdown. Plain C, so that nothing of the
 * renderer's C++ crosses the library's edge.
 *
 *   kestrel_engine* e = kestrel_engine_create(args, 6, &view, &embedder);
 *   kestrel_engine_listen(e, "dev.vintra.swt/window");
 *   kestrel_engine_run(e);
 *   kestrel_engine_events(e, events, count);   // from the window's queue
 *   kestrel_engine_shutdown(e);
 *
 * One engine may also show several views (kestrel_engine_enable_multi_view
 * before run): the view of kestrel_engine_create is its primary view, id 0,
 * and kestrel_engine_add_view makes more, each presenting on its own.
 *
 * Threads: the engine runs on a thread of its own. The embedder's
 * callbacks run on that thread; every function here may be called from
 * any thread, except that shutdown must not run inside a callback. */
#ifndef KESTREL_EMBEDDING_H
#define KESTREL_EMBEDDING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

union SDL_Event;

typedef struct kestrel_engine kestrel_engine;

typedef struct kestrel_view_config {
  int width; /* logical pixels */
  int height;
  double device_pixel_ratio;
  uint32_t background; /* ARGB, shown where nothing is painted */
} kestrel_view_config;

typedef struct kestrel_embedder {
  void* user;
  /* After a frame: the view's premultiplied ARGB32 rows (stride bytes each,
   * width by height device pixels), of which the rectangle (x, y, w, h)
   * changed. The pixels are valid during the call only. */
  void (*frame)(void* user, const uint8_t* pixels, int width, int height, int stride, int x, int y, int w, int h);
  /* A message from the renderer on a channel the embedder listens on. The
   * embedder answers it once with kestrel_engine_reply and the same token. */
  void (*message)(void* user, const char* channel, const uint8_t* bytes, size_t size, uint64_t token);
} kestrel_embedder;

/* An engine that will run the renderer's main with `arguments` in one
 * view. Copies everything it is given; null when it could not be made. */
kestrel_engine* kestrel_engine_create(const char* const* arguments, int count, const kestrel_view_config* view,
                                      const kestrel_embedder* embedder);

/* Messages the renderer sends on `channel` go to the embedder from now on;
 * listening before kestrel_engine_run catches the renderer's first ones. */
void kestrel_engine_listen(kestrel_engine* engine, const char* channel);

/* Starts the engine's thread and the renderer's main on it. */
void kestrel_engine_run(kestrel_engine* engine);

/* The answer to a message; null bytes answer that the embedder has no
 * handler for it. */
void kestrel_engine_reply(kestrel_engine* engine, uint64_t token, const uint8_t* bytes, size_t size);

/* A message to the renderer's handler of `channel`; its answer is dropped. */
void kestrel_engine_send(kestrel_engine* engine, const char* channel, const uint8_t* bytes, size_t size);

/* For embedders' tests: a message on `channel` from the renderer's side,
 * sent as the renderer's own method channels send theirs; `answer` gets the
 * embedder's reply (null bytes: no handler) on the engine's thread. */
typedef void (*kestrel_answer)(void* user, const uint8_t* bytes, size_t size);
void kestrel_engine_invoke(kestrel_engine* engine, const char* channel, const uint8_t* bytes, size_t size,
                           kestrel_answer answer, void* user);

/* The view's window events (SDL 2), in the order the platform took them. */
void kestrel_engine_events(kestrel_engine* engine, const union SDL_Event* events, int count);

/* The id of an engine's primary view, the one of kestrel_engine_create. */
#define KESTREL_PRIMARY_VIEW_ID 0

/* Lets the engine show more views than its primary one; before run. */
void kestrel_engine_enable_multi_view(kestrel_engine* engine);

/* A running multi-view engine: one more view, whose frames go to the
 * embedder's frame callback with its user (its message callback is not
 * used: messages are the engine's). Waits until the engine has made the
 * view; answers its id, which the renderer's views channel names, or -1. */
int64_t kestrel_engine_add_view(kestrel_engine* engine, const kestrel_view_config* view,
                                const kestrel_embedder* embedder);

/* The window events of view `view_id`, as kestrel_engine_events gives the
 * primary view's. */
void kestrel_engine_view_events(kestrel_engine* engine, int64_t view_id, const union SDL_Event* events, int count);

/* Takes a view that kestrel_engine_add_view made off the engine; no frame
 * of it is handed over once this returns. */
void kestrel_engine_remove_view(kestrel_engine* engine, int64_t view_id);

/* Ends the engine, joins its thread and frees it. */
void kestrel_engine_shutdown(kestrel_engine* engine);

/* Runs `task` with `user` on the engine's thread, in the engine's context:
 * called before kestrel_engine_run, before the view is made and the
 * renderer's main runs (an embedder's own registrations); later, as a task
 * of the engine's loop. */
void kestrel_engine_post(kestrel_engine* engine, void (*task)(void* user), void* user);

#ifdef __cplusplus
}
#endif

#endif
