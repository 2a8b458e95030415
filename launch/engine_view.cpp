#include "launch/engine_view.h"

#include <cstdlib>
#include <fstream>

#include "toolkit/embedder/engine.h"
#include "toolkit/embedder/headless_view.h"
#include "toolkit/embedder/window_view.h"
#include "toolkit/foundation/log.h"

namespace kestrel::launch {

namespace {

constexpr tk::Size kDefaultViewSize{1280, 800};

struct EngineViews {
  std::unique_ptr<tk::HeadlessView> headless;
  std::unique_ptr<tk::WindowView> window;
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
  EngineViews& views = tk::EngineContext::current().get<EngineViews>();
  if (!headless && displayAvailable()) {
    try {
      views.window = std::make_unique<tk::WindowView>(title, kDefaultViewSize);
      tk::WindowView* window = views.window.get();
      views.pump = tk::Loop::current().startPeriodic(8'000, [window] { window->pumpEvents(); });
      return nullptr;
    } catch (const std::exception& error) {
      tk::logLine(std::string("[launch] no window (") + error.what() + "), running headless");
    }
  }
  views.headless = std::make_unique<tk::HeadlessView>(kDefaultViewSize);
  return views.headless.get();
}

bool writeViewPng(tk::HeadlessView& view, const std::string& path) {
  const std::vector<uint8_t> png = view.readPng();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

}  // namespace kestrel::launch
