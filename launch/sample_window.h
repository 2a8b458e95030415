// The sample host's window listeners: it prints the window events the
// renderer's chrome sends for the Display (maximize, restore, full screen)
// and answers a full-screen request as SWT's Shell.setFullScreen would: it
// asks the window manager to change the window, then tells the renderer the
// state it holds (WinFullScreenState).
//
//   sample_window::WindowHost window(kDisplayId, setFullScreen, stateBody);
//   for (const Frame& f : frames)
//     if (window.answer(host, f)) continue;
#pragma once

#include <cstdint>
#include <functional>

#include "tests/host/test_host.h"

namespace sample_window {

// WinFullScreenState's body for a state, encoded on the engine's thread,
// where the encoder lives.
using StateBody = std::function<kestrel::testhost::Message(bool fullScreen)>;

class WindowHost {
 public:
  // setFullScreen asks the window manager; none in a headless run.
  WindowHost(std::int64_t displayId, std::function<void(bool)> setFullScreen, StateBody stateBody)
      : displayId_(displayId), setFullScreen_(std::move(setFullScreen)), stateBody_(std::move(stateBody)) {}

  // True when the frame was one of the Display's window events.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f);

 private:
  std::int64_t displayId_;
  std::function<void(bool)> setFullScreen_;
  StateBody stateBody_;
};

}  // namespace sample_window
