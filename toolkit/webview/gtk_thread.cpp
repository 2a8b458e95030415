#include "toolkit/webview/gtk_thread.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "toolkit/foundation/log.h"

namespace tk {

namespace {

gboolean runTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void freeTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// An idle source, not g_main_context_invoke: that one runs the task on the
// caller's thread whenever the GTK thread is between iterations.
void postToGtk(std::function<void()> task) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runTask, new std::function<void()>(std::move(task)), freeTask);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

// At exit the GTK thread parks in a task of ours: the static destructors
// that run next free memory that GTK and WebKit callbacks would touch.
void parkAtExit() {
  auto parked = std::make_shared<std::promise<void>>();
  std::future<void> reached = parked->get_future();
  postToGtk([parked] {
    parked->set_value();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  });
  // A thread stuck in a long call is left to it.
  reached.wait_for(std::chrono::seconds(2));
}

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
  if (!failure_.empty()) {
    logLine("[browser] the web engine cannot start: " + failure_);
    return;
  }
  std::atexit(parkAtExit);
}

void GtkThread::post(std::function<void()> task) const {
  if (available()) postToGtk(std::move(task));
}

}  // namespace tk
