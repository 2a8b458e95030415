// The window context: one renderer engine of its own shown in a top-level
// SDL window on X11 that the bridge owns. Start-up (initialize) loads the
// renderer bundle and starts the engine with its six entry arguments,
// opens the window, serves the window channel ("dev.vintra.swt/window")
// and shows the window. Frames the engine posts are presented, and input
// is passed to the engine, whenever the host pumps.
//
// The host learns of its window only through Pump: -2 once per close
// request (the window manager's close button or the channel's "close"; the
// window stays open), -1 once the window is gone. The renderer hears
// "active" only once the host has pumped, and only the latest change.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/one_engine.h"
#include "bridge/quillon_surface.h"
#include "bridge/renderer_bundle.h"
#include "bridge/window_placement.h"
#include "platform_window/engine_link.h"
#include "platform_window/platform.h"
#include "platform_window/window_channel.h"
#include "platform_window/window_frames.h"

struct SDL_Window;

namespace quillon {

class DisplayWindowController final : public QuillonSurface,
                                      public platform_window::PlatformWindow,
                                      public std::enable_shared_from_this<DisplayWindowController> {
 public:
  static constexpr const char* kWindowChannel = "dev.vintra.swt/window";

  struct Start {
    std::int32_t port = 0;
    std::int64_t displayId = 0;
    std::string widgetName;
    std::string theme;
    std::int32_t backgroundColor = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool csdEnabled = false;
    bool translucentCapable = false;
  };

  DisplayWindowController();
  ~DisplayWindowController() override;

  // Right after construction, on the platform thread.
  void initialize(const Start& start);

  std::optional<std::uint64_t> getView() override;
  void setBounds(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t vx, std::int32_t vy,
                 std::int32_t vw, std::int32_t vh) override;
  std::int32_t pump() override;
  void waitForEvent(std::int32_t millis) override;
  void setTitle(const std::string& title) override;
  void setState(std::int32_t state) override;
  void setVisible(bool visible) override;
  void setOwner(QuillonSurface* owner) override;
  std::optional<Origin> origin() override;
  bool isActive() override;
  void dispose() override;

  void stopEngine() override;

  // Tests: each "active" as the renderer is told it; a call on the window
  // channel made as the renderer makes its own (false without an engine).
  void observeActive(std::function<void(bool)> observer) { activeObserver_ = std::move(observer); }
  // Tests: each "fullScreen" as the renderer is told it.
  void observeFullScreen(std::function<void(bool)> observer) { fullScreenObserver_ = std::move(observer); }
  bool invokeAsRenderer(const std::vector<std::uint8_t>& message, kestrel_answer answer, void* user,
                        const char* channel = nullptr);
  std::uint32_t sdlId() const { return sdlId_; }
  // The view of the shared engine this window shows; none for an engine of
  // its own and for the shared engine's primary view.
  std::optional<std::int64_t> sharedViewId() const { return sharedViewId_; }
  std::uint64_t framesPresented() const { return framesPresented_; }
  // A call on the window's channel from its renderer (the shared engine
  // routes its own); answered with the engine's token.
  void answerCall(const std::vector<std::uint8_t>& message, std::uint64_t token);
  // Platform thread: a frame the engine handed over.
  void present(const platform_window::FrameCopy& frame);

  void handleSdlEvent(const SDL_Event& event) override;
  void flushInput() override;
  void destroyed() override;

 private:
  void startEngine(const Start& start);
  void openWindow(const Start& start);
  void activeChanged(bool active);
  void deliverActive(bool active);
  unsigned long xWindow() const;

  platform_window::SdlWindowPtr window_;
  std::uint32_t sdlId_ = 0;
  bool closed_ = false;
  bool closeRequested_ = false;
  std::optional<std::string> windowChannel_;
  std::string windowTheme_ = "system";
  bool drawsOwnControls_ = false;
  platform_window::WindowChannel channel_;
  std::optional<bool> pendingActive_;
  std::function<void(bool)> activeObserver_;
  bool hasPumped_ = false;
  bool active_ = false;
  // The engine and what its callbacks reach; the link outlives the engine.
  const RendererBundle* bundle_ = nullptr;
  kestrel_engine* engine_ = nullptr;
  std::optional<std::int64_t> sharedViewId_;
  bool sharedPrimary_ = false;
  std::optional<WindowRecord> record_;
  std::uint64_t framesPresented_ = 0;
  std::shared_ptr<platform_window::EngineLink<DisplayWindowController>> link_;
  std::vector<SDL_Event> input_;
  // The last frame's pixels, shown again when the window is uncovered.
  platform_window::WindowBacking backing_;
  // Placement, state, owners and corners (window_placement.h).
  void windowStateEvent(const SDL_WindowEvent& event);
  void deliverFullScreen(bool fullScreen);
  WindowPlacement placement_{[this] { return closed_ ? nullptr : window_.get(); }};
  std::function<void(bool)> fullScreenObserver_;
};

}  // namespace quillon
