#include "toolkit/webview/gtk_thread.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "toolkit/foundation/log.h"

namespace tk {

namespace {

gboolean runTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void freeTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

GtkThread& GtkThread::instance() {
  // Process-wide, as the thread it stands for; the thread never ends.
  static GtkThread thread;
  return thread;
}

GtkThread::GtkThread() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    failure_ = "no X display (DISPLAY is not set)";
  } else {
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    std::thread([started = std::move(started)]() mutable {
      // Offscreen pages are no window of the desktop's: the renderer's own
      // semantics speak for them, not GTK's accessibility bridge.
      g_setenv("NO_AT_BRIDGE", "1", FALSE);
      if (!gtk_init_check(nullptr, nullptr)) {
        started.set_value("GTK could not open the display");
        return;
      }
      g_main_context_acquire(nullptr);
      started.set_value({});
      for (;;) g_main_context_iteration(nullptr, TRUE);
    }).detach();
    failure_ = result.get();
  }
  if (!failure_.empty()) logLine("[browser] the web engine cannot start: " + failure_);
}

void GtkThread::post(std::function<void()> task) const {
  if (!available()) return;
  // An idle source, not g_main_context_invoke: that one runs the task on
  // the caller's thread whenever the GTK thread is between iterations.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runTask, new std::function<void()>(std::move(task)), freeTask);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace tk
