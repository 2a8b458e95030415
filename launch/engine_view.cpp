/*
 * Runs one engine until SIGINT or SIGTERM, in a window or in a headless view. runLaunched sets up
 * the stop signals, then tries runWindowed if a window is wanted; when that answers false, it
 * starts an engine of its own with a headless view. Both ways wait for the signal, log it and only
 * then end the engine.
 */
#include "launch/engine_view.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "kestrel/src/app/main.h"
#include "launch/launch_window.h"
#include "launch/stop_signals.h"
#include "platform_window/platform.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/views/headless_view.h"

namespace kestrel::launch {

namespace {

constexpr tk::Size kDefaultViewSize{LaunchWindow::kWidth, LaunchWindow::kHeight};

struct EngineViews {
  std::unique_ptr<tk::HeadlessView> headless;
};

void logStop(int signal) {
  tk::logLine(std::string("[launch] ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ", shutting down");
}

// The engine in a window of the main thread; false when no window opened.
bool runWindowed(const std::vector<std::string>& arguments, const std::string& title,
                 const std::function<void()>& beforeMain, StopSignals& stops) {
  platform_window::Platform& platform = platform_window::Platform::instance();
  std::shared_ptr<LaunchWindow> window;
  try {
    platform.startUp();
    window = LaunchWindow::open(title, arguments, beforeMain);
  } catch (const std::exception& error) {
    tk::logLine(std::string("[launch] no window (") + error.what() + "), running headless");
    return false;
  }
  tk::logLine("[launch] engine started");
  // Shared with the signal's watcher, which may outlast this function.
  const auto stopSignal = std::make_shared<std::atomic<int>>(0);
  stops.watch([stopSignal](int signal) {
    stopSignal->store(signal);
    // The store has to come before the wake: the woken loop tests stopSignal, and if it still read
    // 0 it would go back to waiting.
    platform_window::Platform::instance().wake();
  });
  runPlatformLoop([&] { return stopSignal->load() != 0; });
  logStop(stopSignal->load());
  window->stopEngine();
  return true;
}

}  // namespace

bool windowWanted(bool headless) {
  const char* display = std::getenv("DISPLAY");
  // A DISPLAY that is set but empty counts as no display.
  return !headless && display != nullptr && *display != '\0';
}

tk::HeadlessView& openHeadlessView() {
  // The messengers outlive the view.
  tk::EngineMessengers::instance();
  EngineViews& views = tk::EngineContext::current().get<EngineViews>();
  // Kept per engine context; a second call destroys the earlier view, so references to that one
  // end here.
  views.headless = std::make_unique<tk::HeadlessView>(kDefaultViewSize);
  return *views.headless;
}

bool writeViewPng(tk::HeadlessView& view, const std::string& path) {
  const std::vector<uint8_t> png = view.readPng();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

int runLaunched(int argc, char** argv, const std::string& title, const std::function<void()>& beforeMain) {
  bool headless = false;
  std::vector<std::string> arguments;
  // Starts after the program's name and drops --headless wherever it stands: "4000 --headless 1"
  // leaves "4000" and "1", in that order.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else {
      arguments.emplace_back(argv[i]);
    }
  }

  // Before any thread of ours: the handlers serve whichever thread the
  // kernel hands a signal to.
  StopSignals stops;
  if (windowWanted(headless) && runWindowed(arguments, title, beforeMain, stops)) return 0;

  tk::Engine engine(arguments);
  engine.start([beforeMain](const std::vector<std::string>& args) {
    // The view comes first, so beforeMain and the renderer's main both run with it in place.
    openHeadlessView();
    if (beforeMain) beforeMain();
    kestrel::runMain(args);
  });
  tk::logLine("[launch] engine started");

  // Blocks this thread until a signal comes; the engine must stay alive until then, as it is a
  // local here.
  logStop(stops.wait());
  engine.shutdown();
  return 0;
}

}  // namespace kestrel::launch
