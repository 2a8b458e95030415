#include "tests/toolkit/views/own_window_manager.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace tk::testing {

namespace {

struct DisplayCloser {
  void operator()(::Display* d) const { XCloseDisplay(d); }
};

}  // namespace

OwnWindowManager::OwnWindowManager() {
  const std::unique_ptr<::Display, DisplayCloser> x(XOpenDisplay(nullptr));
  if (!x) return;
  const Atom selection = XInternAtom(x.get(), "WM_S0", False);
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test leaves no window manager behind
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return;
  // The selection is what a window manager takes once it manages the
  // screen; a manager that failed has exited by then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (XGetSelectionOwner(x.get(), selection) == 0) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // It owns the selection before it reads its first event; a window mapped
  // in between may never be managed. It answers a request once it reads them.
  const ::Window probe = XCreateSimpleWindow(x.get(), DefaultRootWindow(x.get()), 0, 0, 1, 1, 0, 0, 0);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(x.get(), "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  const Atom extents = XInternAtom(x.get(), "_NET_FRAME_EXTENTS", False);
  for (;;) {
    // Again each time: a request sent before it listens reaches nobody.
    XSendEvent(x.get(), DefaultRootWindow(x.get()), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x.get(), probe, extents, 0, 4, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    if (count == 4) break;
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XDestroyWindow(x.get(), probe);
  XSync(x.get(), False);
}

OwnWindowManager::~OwnWindowManager() { stop(); }

void OwnWindowManager::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace tk::testing
