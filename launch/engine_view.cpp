#include "launch/engine_view.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "kestrel/src/app/main.h"
#include "kestrel/src/images/font_utils.h"
#include "launch/stop_signals.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/views/native_window.h"
#include "toolkit/views/window_view.h"

namespace kestrel::launch {

namespace {

constexpr tk::Size kDefaultViewSize{1280, 800};
constexpr tk::Micros kFontWatchPeriod = 2'000'000;

struct EngineViews {
  std::unique_ptr<tk::HeadlessView> headless;
  std::unique_ptr<tk::WindowView> window;
  std::unique_ptr<tk::NativeWindow> native;  // ends before its window
  tk::TimerHandle pump;
  ~EngineViews() {
    if (pump) pump->cancel();
  }
};

bool displayAvailable() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

}  // namespace

tk::HeadlessView* openEngineView(bool headless, const std::string& title) {
  // The messengers outlive the views, whose window channel they carry.
  tk::EngineMessengers::instance();
  EngineViews& views = tk::EngineContext::current().get<EngineViews>();
  if (!headless && displayAvailable()) {
    try {
      views.window = std::make_unique<tk::WindowView>(title, kDefaultViewSize);
      tk::WindowView* window = views.window.get();
      try {
        views.native = std::make_unique<tk::NativeWindow>(*window);
      } catch (const tk::StateError& error) {
        tk::logLine(std::string("[launch] no window channel (") + error.what() + ")");
      }
      // The host decides what a close request does; the launcher has none.
      window->setCloseRequestHandler([] { tk::logLine("[launch] the window was asked to close"); });
      views.pump = tk::Loop::current().startPeriodic(8'000, [window] { window->pumpEvents(); });
      // A window's user may install or remove fonts while it is open.
      FontUtils::watchSystemFonts(kFontWatchPeriod);
      return nullptr;
    } catch (const std::exception& error) {
      tk::logLine(std::string("[launch] no window (") + error.what() + "), running headless");
    }
  }
  views.headless = std::make_unique<tk::HeadlessView>(kDefaultViewSize);
  return views.headless.get();
}

tk::NativeWindow* engineNativeWindow() {
  auto* views = tk::EngineContext::current().find<EngineViews>();
  return views != nullptr ? views->native.get() : nullptr;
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
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else {
      arguments.emplace_back(argv[i]);
    }
  }

  StopSignals stops;

  tk::Engine engine(arguments);
  engine.start([headless, title, beforeMain](const std::vector<std::string>& args) {
    openEngineView(headless, title);
    if (beforeMain) beforeMain();
    kestrel::runMain(args);
  });
  tk::logLine("[launch] engine started");

  const int signal = stops.wait();
  tk::logLine(std::string("[launch] ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ", shutting down");
  engine.shutdown();
  return 0;
}

}  // namespace kestrel::launch
