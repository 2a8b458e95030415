#include "tests/toolkit/views/own_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>

namespace tk::testing {

OwnDisplay::OwnDisplay(const std::string& screen) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The writing end stays open across exec, under its own number. Without
  // a reset when the last client leaves, the pointer stays where it is put.
  fcntl(fds[1], F_SETFD, 0);
  std::string words[] = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                         "tcp",  "-noreset"};
  char* argv[std::size(words) + 1] = {};
  for (std::size_t i = 0; i < std::size(words); ++i) argv[i] = words[i].data();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test leaves no server behind
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execvp(argv[0], argv);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c = 0;
  while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (number.empty()) {
    stop();  // no Xvfb, or it could not start
    return;
  }
  display_ = ":" + number;
  if (::Display* x = XOpenDisplay(display_.c_str())) {
    XWarpPointer(x, 0, DefaultRootWindow(x), 0, 0, 0, 0, 0, 0);
    XCloseDisplay(x);
  }
  if (const char* before = std::getenv("DISPLAY")) previous_ = before;
  setenv("DISPLAY", display_.c_str(), 1);
}

OwnDisplay::~OwnDisplay() {
  stop();
  if (display_.empty()) return;
  if (previous_) {
    setenv("DISPLAY", previous_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

void OwnDisplay::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace tk::testing
