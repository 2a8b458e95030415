// A launched engine in an SDL window of the platform thread (the process's
// main thread). The window, titled as asked, 1280 x 800 and resizable,
// shows the frames the engine posts and passes its input to the engine's
// queue; the platform thread answers the renderer's window channel
// ("dev.vintra.swt/window") with platform_window::WindowChannel and tells
// the renderer on it whether the window is active. The engine runs on a
// thread of its own (kestrel/embedding.h): `beforeMain`, then the
// renderer's main with the entry arguments. A close request is only
// logged: the launcher has no host to decide what it does.
//
//   Platform::instance().startUp();
//   auto window = LaunchWindow::open("Kestrel", arguments);
//   runPlatformLoop([&] { return stopped; });   // woken by Platform::wake
//   window->stopEngine();
#pragma once

#include <SDL2/SDL_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/embedding.h"
#include "platform_window/engine_link.h"
#include "platform_window/platform.h"
#include "platform_window/window_channel.h"
#include "platform_window/window_frames.h"

struct SDL_Window;

namespace kestrel::launch {

class LaunchWindow final : public platform_window::PlatformWindow, public std::enable_shared_from_this<LaunchWindow> {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 800;

  // Platform thread, once the platform is up: opens the window, starts its
  // engine and shows the window. Throws when either cannot be made.
  static std::shared_ptr<LaunchWindow> open(const std::string& title, const std::vector<std::string>& arguments,
                                            std::function<void()> beforeMain = {});
  ~LaunchWindow() override;

  SDL_Window* window() const { return window_.get(); }
  // Any thread: runs `task` on the engine's thread; dropped once the engine ended.
  void postToEngine(std::function<void()> task);
  // Platform thread: asks the window manager for full screen, or to end it.
  void setFullScreen(bool fullScreen);
  // Ends the engine and joins its thread; the window stays.
  void stopEngine();

  // Platform thread: what the engine hands over.
  void present(const platform_window::FrameCopy& frame);
  void answerCall(const std::vector<std::uint8_t>& message, std::uint64_t token);

  void handleSdlEvent(const SDL_Event& event) override;
  void flushInput() override;
  void destroyed() override { closed_ = true; }

 private:
  LaunchWindow();
  void openWindow(const std::string& title);
  void startEngine(const std::vector<std::string>& arguments, std::function<void()> beforeMain);
  void tellActive(bool active);

  platform_window::SdlWindowPtr window_;
  bool closed_ = false;
  platform_window::WindowChannel channel_;
  platform_window::WindowBacking backing_;
  kestrel_engine* engine_ = nullptr;
  // What the engine's callbacks reach; outlives the engine.
  std::unique_ptr<platform_window::EngineLink<LaunchWindow>> link_;
  std::vector<SDL_Event> input_;
};

// Platform thread: takes the window's events, presents frames and runs
// the tasks engines post, until `stopped` answers true; a wake from any
// thread (Platform::wake) has it look again at once.
void runPlatformLoop(const std::function<bool()>& stopped);

}  // namespace kestrel::launch
