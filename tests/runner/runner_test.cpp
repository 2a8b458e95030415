// The real kestrel program on an X server of the test's own with openbox:
// its one window as another client sees it (place, size, title, pixels),
// the sockets it holds, what it logs, and how it ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/src/app/main.h"
#include "tests/launch/headless_frame.h"
#include "tests/toolkit/views/own_window_manager.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

// Last: Xlib's macros (None, Bool, True) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

auto* const kDisplay = static_cast<tk::testing::OwnManagedDisplayEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new tk::testing::OwnManagedDisplayEnvironment));

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(60);
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
using kestrel::testing::differing;
using kestrel::testing::headlessFrame;
using kestrel::testing::Pixels;

// The kestrel program, its standard output read as it comes.
class Runner {
 public:
  Runner() {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = KESTREL_RUNNER_PATH;
    char* argv[] = {program.data(), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~Runner() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  pid_t pid() const { return pid_; }

  // Waits for the program to end (no clock: a hang is the test's timeout);
  // answers its wait status.
  int wait() {
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    readAll();
    return status;
  }
  // Everything printed so far.
  const std::string& output() {
    for (pollfd p{out_, POLLIN, 0}; poll(&p, 1, 0) > 0 && read() > 0;) {
    }
    return text_;
  }

 private:
  ssize_t read() {
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n > 0) text_.append(buffer, static_cast<std::size_t>(n));
    return n;
  }
  void readAll() {
    while (read() > 0) {
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

// Reads windows as another client would.
class Probe {
 public:
  Probe() : d_(XOpenDisplay(nullptr)) {
    // Windows come and go while the probe walks the tree.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~Probe() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  ::Display* display() const { return d_; }

  // The viewable client windows (those with a _NET_WM_PID) of the process,
  // at any depth below the root (the window manager reparents them).
  std::vector<::Window> windowsOf(pid_t pid) {
    std::vector<::Window> found;
    collect(DefaultRootWindow(d_), pid, found);
    return found;
  }
  // Polls until the process shows a window; answers them all.
  std::vector<::Window> awaitWindowsOf(pid_t pid) {
    const auto deadline = Clock::now() + kTimeout;
    std::vector<::Window> windows = windowsOf(pid);
    while (windows.empty() && Clock::now() < deadline) {
      usleep(20'000);
      windows = windowsOf(pid);
    }
    return windows;
  }
  std::string text(::Window w, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
      return {};
    }
    // Xlib hands 32-bit items as longs.
    const std::size_t item = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    std::string value(reinterpret_cast<const char*>(data), count * item);
    XFree(data);
    return value;
  }
  // The window's content rectangle on the screen.
  XRectangle rect(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d_, w, &a);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
    return XRectangle{short(x), short(y), static_cast<unsigned short>(a.width), static_cast<unsigned short>(a.height)};
  }
  Pixels pixels(::Window w) {
    const XRectangle r = rect(w);
    Pixels out;
    XImage* image = XGetImage(d_, w, 0, 0, r.width, r.height, AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.reserve(std::size_t(r.width) * r.height);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }
  // Polls the window's pixels until they are `expected` within the
  // tolerance; answers the last look.
  Pixels awaitPixels(::Window w, const Pixels& expected) {
    const auto deadline = Clock::now() + kTimeout;
    Pixels seen = pixels(w);
    while (differing(seen, expected) > 0 && Clock::now() < deadline) {
      usleep(20'000);
      seen = pixels(w);
    }
    return seen;
  }
  // What the window manager's close button does: the manager asks the client.
  void closeThroughManager(::Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // from a pager or tool, like the manager's own
    XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d_, False);
  }

 private:
  void collect(::Window parent, pid_t pid, std::vector<::Window>& found) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d_, parent, &root, &up, &children, &count) == 0) return;
    for (unsigned i = 0; i < count; ++i) {
      const std::string owner = text(children[i], "_NET_WM_PID", XA_CARDINAL);
      XWindowAttributes a{};
      if (owner.size() >= sizeof(long) && *reinterpret_cast<const long*>(owner.data()) == pid &&
          XGetWindowAttributes(d_, children[i], &a) != 0 && a.map_state == IsViewable) {
        found.push_back(children[i]);
      }
      collect(children[i], pid, found);
    }
    if (children != nullptr) XFree(children);
  }

  ::Display* d_;
};

// The socket inodes among the process's open files.
std::set<std::string> socketInodes(pid_t pid) {
  std::set<std::string> inodes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// The inodes of the TCP sockets (IPv4 and IPv6) in the process's network namespace.
std::set<std::string> tcpInodes(pid_t pid) {
  std::set<std::string> inodes;
  for (const char* table : {"tcp", "tcp6"}) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 10 && fields >> field; ++i) {
      }
      inodes.insert(field);  // the tenth column
    }
  }
  return inodes;
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kDisplay->managed()) << "needs Xvfb and openbox"; }

  static const Pixels& reference() {
    static const Pixels frame = headlessFrame(kWidth, kHeight);
    return frame;
  }

  Probe probe;
};

TEST_F(RunnerTest, OpensOneCentredWindowTitledKestrelThatShowsTheHeadlessFrameAndKeepsItsSize) {
  const Pixels& expected = reference();
  ASSERT_EQ(expected.size(), std::size_t(kWidth) * kHeight);
  Runner runner;
  const std::vector<::Window> windows = probe.awaitWindowsOf(runner.pid());
  ASSERT_EQ(windows.size(), 1u) << runner.output();
  const ::Window window = windows.front();
  EXPECT_EQ(probe.text(window, "_NET_WM_NAME", XInternAtom(probe.display(), "UTF8_STRING", False)), "kestrel");
  EXPECT_EQ(probe.text(window, "WM_NAME", XA_STRING), "kestrel");

  // The first frame is in once the window shows it.
  const Pixels shown = probe.awaitPixels(window, expected);
  EXPECT_EQ(differing(shown, expected), 0u) << "the window does not show the headless frame";
  const XRectangle rect = probe.rect(window);
  EXPECT_EQ(rect.width, kWidth);
  EXPECT_EQ(rect.height, kHeight);
  EXPECT_EQ(rect.x, (kScreenWidth - kWidth) / 2);
  EXPECT_EQ(rect.y, (kScreenHeight - kHeight) / 2);
  EXPECT_EQ(probe.windowsOf(runner.pid()).size(), 1u);
}

TEST_F(RunnerTest, HoldsNoTcpSocketAndLogsNoConnectionAttempt) {
  Runner runner;
  const std::vector<::Window> windows = probe.awaitWindowsOf(runner.pid());
  ASSERT_FALSE(windows.empty());
  // By the first frame the renderer's start-up has long ended.
  probe.awaitPixels(windows.front(), reference());
  const std::set<std::string> sockets = socketInodes(runner.pid());
  EXPECT_FALSE(sockets.empty()) << "the X connection is a socket; the look at the open files found none";
  for (const std::string& inode : tcpInodes(runner.pid())) EXPECT_EQ(sockets.count(inode), 0u) << inode;

  kill(runner.pid(), SIGTERM);
  const int status = runner.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string log = runner.output();
  std::transform(log.begin(), log.end(), log.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* attempt : {"using port", "[comm", "connect"}) EXPECT_EQ(log.find(attempt), std::string::npos) << log;
}

// How the program is ended; each ends it with status 0.
enum class Ending { closedByWindowManager, sigint, sigterm };

class RunnerEnds : public RunnerTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(RunnerEnds, WithStatusZero) {
  Runner runner;
  const std::vector<::Window> windows = probe.awaitWindowsOf(runner.pid());
  ASSERT_FALSE(windows.empty());
  probe.awaitPixels(windows.front(), reference());
  switch (GetParam()) {
    case Ending::closedByWindowManager: probe.closeThroughManager(windows.front()); break;
    case Ending::sigint: kill(runner.pid(), SIGINT); break;
    case Ending::sigterm: kill(runner.pid(), SIGTERM); break;
  }
  const int status = runner.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << runner.output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << runner.output();
}

INSTANTIATE_TEST_SUITE_P(Endings, RunnerEnds,
                         ::testing::Values(Ending::closedByWindowManager, Ending::sigint, Ending::sigterm),
                         [](const auto& info) {
                           switch (info.param) {
                             case Ending::closedByWindowManager: return std::string("ClosedByTheWindowManager");
                             case Ending::sigint: return std::string("Sigint");
                             case Ending::sigterm: return std::string("Sigterm");
                           }
                           return std::string();
                         });

}  // namespace
