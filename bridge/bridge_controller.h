// The embedded context: one renderer engine of its own shown inside an X
// window that the host owns (the native view of a control), or headless
// when the host gives none.
//
// Embedded, the bridge puts a container window into the parent, covering
// it and below the parent's other children, and the engine's SDL window
// into the container, filling it and following its size. setBounds places
// both; a left press into the engine window takes the X focus, so that the
// keys reach it. The host's pump of any window context presents the frames
// and passes the input on. Disposal ends the engine and removes the engine
// window; the container stays in the host's window, which owns it.
//
// Headless, the engine's one view of 1280 x 720 draws frames that nobody
// shows: no display is needed.
//
// The window operations keep the base's neutral answers: no window of its
// own to pump, activate or place.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/quillon_surface.h"
#include "bridge/renderer_bundle.h"
#include "platform_window/engine_link.h"
#include "platform_window/platform.h"
#include "platform_window/window_frames.h"

struct SDL_Window;
struct _XDisplay;

namespace quillon {

class BridgeController final : public QuillonSurface,
                               public platform_window::PlatformWindow,
                               public std::enable_shared_from_this<BridgeController> {
 public:
  struct Start {
    std::uint64_t parent = 0;  // the host view's X window, 0 for headless
    std::int32_t port = 0;
    std::int64_t widgetId = 0;
    std::string widgetName;
    std::string theme;
    std::int32_t backgroundColor = 0;
    std::int32_t parentBackgroundColor = 0;
  };

  // The headless view's size.
  static constexpr int kHeadlessWidth = 1280;
  static constexpr int kHeadlessHeight = 720;

  BridgeController();
  ~BridgeController() override;

  // Right after construction, on the platform thread.
  void initialize(const Start& start);

  // The container's X window; headless, the engine's view (a stable value
  // that names it); none when no view could be made.
  std::optional<std::uint64_t> getView() override;
  // The container at (x, y, w, h) in the parent, the engine window at
  // (vx, vy, vw, vh) in the container.
  void setBounds(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t vx, std::int32_t vy,
                 std::int32_t vw, std::int32_t vh) override;
  void dispose() override;

  void stopEngine() override;

  // Platform thread: a frame the engine handed over.
  void present(const platform_window::FrameCopy& frame);

  void handleSdlEvent(const SDL_Event& event) override;
  void flushInput() override;
  void destroyed() override;

 private:
  struct DisplayCloser {
    void operator()(_XDisplay* display) const;
  };

  void startEngine(const Start& start, int width, int height);
  void openContainer(unsigned long parent, int width, int height);
  void openEngineWindow(int width, int height);
  void focusOnPress(const SDL_Event& event);
  void followContainer();
  unsigned long engineXWindow() const;

  // The engine and what its callbacks reach; the link outlives the engine.
  const RendererBundle* bundle_ = nullptr;
  kestrel_engine* engine_ = nullptr;
  std::unique_ptr<platform_window::EngineLink<BridgeController>> link_;
  // What getView answers.
  std::optional<std::uint64_t> view_;
  // Made on the platform's X connection, which lives as long as the
  // process: a window goes with the connection that made it.
  unsigned long container_ = 0;
  int containerWidth_ = 0;
  int containerHeight_ = 0;
  unsigned long boundsSerial_ = 0;  // the watch's first request of the last setBounds
  // Our own connection, which hears the container's size changes.
  std::unique_ptr<_XDisplay, DisplayCloser> watch_;
  platform_window::SdlWindowPtr window_;
  std::uint32_t sdlId_ = 0;
  bool closed_ = false;  // another client destroyed the engine window
  std::vector<SDL_Event> input_;
  platform_window::WindowBacking backing_;
};

}  // namespace quillon
