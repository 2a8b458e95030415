// The native side of a window view's window channel on X11: the renderer's
// own window chrome asks it to minimize, maximize, restore, close, move or
// resize the window, and hears back whether the window is active, maximized
// or full screen and where its frame is.
//
// It acts through the window manager, with the client messages a pager
// sends to the root window: the window manager decides, and what it did
// comes back as property and structure changes of the window, which a
// second X connection of our own watches. So the renderer hears of a
// change whoever asked for it, and hears nothing when no window manager
// runs.
//
// Threads: the channel's handler runs on the engine thread; every X call
// runs on the platform thread (the view's pumpEvents), and answers and
// calls to the renderer go back to the engine's loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/foundation/future.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/services/method_channel.h"

namespace tk {

class WindowView;

class NativeWindow {
 public:
  // Where a window sits on the screen, in logical pixels, the window
  // manager's decorations included.
  struct Frame {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Frame&) const = default;
  };

  // Engine thread: serves the channel of that name on the engine's
  // embedder messenger for the view's window, until destroyed. The view
  // must outlive it. Throws StateError when the window is not on X11.
  explicit NativeWindow(WindowView& view, std::string channelName = "dev.vintra.swt/window");
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& channelName() const { return channel_.name(); }

  // Any thread: asks the window manager to make the window full screen, or
  // to end that; the host's own request, as the toolkit's shell makes it.
  void setFullScreen(bool fullScreen);

  // Platform thread: the window as the X server sees it now.
  Frame frame() const;
  bool maximized() const;
  bool fullScreen() const;

 private:
  struct X;
  struct Reported {
    bool maximized = false;
    bool fullScreen = false;
    Frame frame;
  };

  Future<StandardValue> handle(const MethodCall& call);
  // Engine thread: runs `job` on the platform thread and answers its value.
  Future<StandardValue> onPlatform(std::function<StandardValue()> job);
  // Engine thread: a call to the renderer.
  void tellRenderer(std::string method, StandardValue argument);
  // Platform thread.
  void pump();
  void readState();
  // Whether SDL's X window is another one now; if so it is watched instead.
  bool follow() const;
  void changeState(bool add, const char* first, const char* second);
  void beginMoveResize(long direction);
  bool canBeTranslucent() const;
  Frame queryFrame() const;
  std::uint32_t queryState() const;

  WindowView& view_;
  Loop& loop_;
  MethodChannel channel_;
  std::unique_ptr<X> x_;
  // Platform thread: what the renderer was last told; none before the first pump.
  std::optional<Reported> reported_;
  Lifetime life_;
};

}  // namespace tk
