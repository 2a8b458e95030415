// The runner's one window: an SDL window on X11, content 1280 x 720 at the
// centre of the screen and titled "kestrel", showing one renderer engine
// started with no entry arguments (so the renderer connects to no host and
// builds no widget content). The engine's view takes the window's size;
// the window keeps its frame. Frames the engine posts are presented and
// the window's input goes to the engine whenever the platform thread
// dispatches.
//
//   auto window = MainWindow::open();      // platform thread, SDL up
//   while (!window->closed()) { wait, dispatch, run tasks }
#pragma once

#include <SDL2/SDL_events.h>

#include <memory>
#include <vector>

#include "kestrel/embedding.h"
#include "platform_window/engine_link.h"
#include "platform_window/platform.h"
#include "platform_window/window_frames.h"

struct SDL_Window;

namespace kestrel::runner {

class MainWindow final : public platform_window::PlatformWindow, public std::enable_shared_from_this<MainWindow> {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;
  static constexpr const char* kTitle = "kestrel";

  // Platform thread, once the platform is up: opens and shows the window and
  // starts its engine. Throws when the window does not open.
  static std::shared_ptr<MainWindow> open();
  ~MainWindow() override;

  // The window manager asked to close the window, or another client destroyed it.
  bool closed() const { return closed_; }
  // Ends the engine and joins its thread.
  void stopEngine();

  // Platform thread: a frame the engine handed over.
  void present(const platform_window::FrameCopy& frame);

  void handleSdlEvent(const SDL_Event& event) override;
  void flushInput() override;
  void destroyed() override { closed_ = true; }

 private:
  MainWindow();
  void openWindow();
  void startEngine();

  platform_window::SdlWindowPtr window_;
  bool closed_ = false;
  platform_window::WindowBacking backing_;
  kestrel_engine* engine_ = nullptr;
  // What the engine's callbacks reach; outlives the engine.
  std::unique_ptr<platform_window::EngineLink<MainWindow>> link_;
  std::vector<SDL_Event> input_;
};

}  // namespace kestrel::runner
