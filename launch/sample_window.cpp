/*
 * Prints the Display's window events and answers full-screen requests. Such a request first
 * reaches the window manager callback, then goes back to the renderer as a state frame; frames for
 * another target or channel are left to the next listener.
 */
#include "launch/sample_window.h"

#include <iostream>
#include <string>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/rectangle.h"

namespace sample_window {

namespace {

// WinMaximize carries where the window was, WinRestore where it goes back.
std::string rectangleText(const std::vector<uint8_t>& body) {
  kestrel::VRectangle r;
  try {
    // The reader may throw on a malformed body; catching that here keeps the event's line in the
    // output and the host running.
    kestrel::WidgetWireReader(body).readFields(r);
  } catch (const std::exception&) {
    return "(unreadable)";
  }
  return std::to_string(r.x) + ", " + std::to_string(r.y) + " sized " + std::to_string(r.width) + " x " +
         std::to_string(r.height);
}

}  // namespace

bool WindowHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f) {
  namespace ch = kestrel::channel;
  if (f.type != kestrel::type::kDisplay || f.id != displayId_) return false;
  switch (f.channel) {
    case ch::kWinMaximize:
      std::cout << "[sample] WinMaximize, the window was at " << rectangleText(f.body) << std::endl;
      return true;
    case ch::kWinRestore: std::cout << "[sample] WinRestore to " << rectangleText(f.body) << std::endl; return true;
    case ch::kWinDidEnterFullScreen:
    case ch::kWinDidExitFullScreen:
      std::cout << "[sample] "
                << (f.channel == ch::kWinDidEnterFullScreen ? "WinDidEnterFullScreen" : "WinDidExitFullScreen")
                << std::endl;
      return true;
    case ch::kWinFullScreen:
    case ch::kWinExitFullScreen: {
      const bool full = f.channel == ch::kWinFullScreen;
      std::cout << "[sample] " << (full ? "WinFullScreen" : "WinExitFullScreen") << std::endl;
      // The callback may be empty, as in a headless run; the renderer still gets its state.
      if (setFullScreen_) setFullScreen_(full);
      // Reports the requested state, without waiting for word from the window manager. stateBody_
      // is called unchecked, so it has to be set.
      host.send(
          kestrel::testhost::frameTo(kestrel::type::kDisplay, displayId_, ch::kWinFullScreenState, stateBody_(full)));
      return true;
    }
    default: return false;
  }
}

}  // namespace sample_window
