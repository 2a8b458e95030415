// Starts the real kestrel_launch and kestrel_sample programs, drives the
// sample in a real window through the X server, reads the windows that
// their main threads present, and stops them with a signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestrel/src/app/main.h"
#include "tests/launch/headless_frame.h"
#include "tests/toolkit/views/own_display.h"
#include "tests/toolkit/views/own_window_manager.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

// Last: Xlib's macros (None, Bool, True) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

struct Launched {
  pid_t pid = -1;
  int outFd = -1;
};

Launched launch(std::vector<std::string> args, const char* program = KESTREL_LAUNCH_PATH) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Launched l;
  EXPECT_EQ(posix_spawn(&l.pid, program, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  l.outFd = pipeFds[0];
  return l;
}

// Reads output until `marker` shows up or the pipe closes.
std::string readUntil(int fd, const std::string& marker) {
  std::string out;
  char buf[512];
  while (out.find(marker) == std::string::npos) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Everything a program printed so far, read as it comes; a wait gives up
// after `limit` so that a hung program fails the test instead of hanging it.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  // Reads until `marker` shows up after `from`; answers where it starts.
  std::optional<size_t> until(const std::string& marker, size_t from = 0,
                              std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (const size_t at = text_.find(marker, from); at != std::string::npos) return at;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buf[512];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      text_.append(buf, static_cast<size_t>(n));
    }
  }
  const std::string& text() const { return text_; }

 private:
  int fd_;
  std::string text_;
};

// The whole screen of an X display, as 0xRRGGBB pixels.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int luma(int x, int y) const {
    const uint32_t p = at(x, y);
    return static_cast<int>(((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 10;
  }
  std::vector<uint8_t> png() const {
    std::vector<uint8_t> rgba;
    rgba.reserve(pixels.size() * 4);
    for (const uint32_t p : pixels) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xff});
    return tk::encodePng(width, height, rgba);
  }
};

Screenshot screenshot(Display* x) {
  const Window root = DefaultRootWindow(x);
  XWindowAttributes attributes;
  XGetWindowAttributes(x, root, &attributes);
  Screenshot shot{attributes.width, attributes.height, {}};
  XImage* image = XGetImage(x, root, 0, 0, static_cast<unsigned>(shot.width), static_cast<unsigned>(shot.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x0 = 0; x0 < shot.width; ++x0)
      shot.pixels[static_cast<size_t>(y) * shot.width + x0] = XGetPixel(image, x0, y) & 0xffffff;
  }
  XDestroyImage(image);
  return shot;
}

// Takes screenshots until one passes `shows`; the last one taken.
Screenshot screenshotWhen(Display* x, const std::function<bool(const Screenshot&)>& shows,
                          std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Screenshot shot = screenshot(x);
  while (!shows(shot) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shot = screenshot(x);
  }
  return shot;
}

// The viewable top-level window of that title, none when there is none.
std::optional<Window> windowNamed(Display* x, const std::string& title) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    char* name = nullptr;
    if (XGetWindowAttributes(x, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        XFetchName(x, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
    }
    if (name != nullptr) XFree(name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

void savePng(const Screenshot& shot, const std::string& file) {
  const std::vector<uint8_t> png = shot.png();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

class LaunchStops : public testing::TestWithParam<int> {};

TEST_P(LaunchStops, HeadlessStartsAndEndsCleanlyOnSignal) {
  Launched l = launch({"--headless"});
  EXPECT_NE(readUntil(l.outFd, "engine started").find("[launch] engine started"), std::string::npos);
  kill(l.pid, GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(l.pid, &status, 0), l.pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(readUntil(l.outFd, "\x04").find("shutting down"), std::string::npos);
  close(l.outFd);
}

INSTANTIATE_TEST_SUITE_P(Signals, LaunchStops, testing::Values(SIGINT, SIGTERM));

TEST(LaunchArguments, ABadPortIsReportedAndTheEngineKeepsRunningUntilStopped) {
  Launched l = launch({"--headless", "12x"});
  const std::string out = readUntil(l.outFd, "start-up ended");
  EXPECT_NE(out.find("[main] start-up ended"), std::string::npos) << out;
  kill(l.pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(l.pid, &status, 0), l.pid);
  EXPECT_TRUE(WIFEXITED(status));
  close(l.outFd);
}

// The sample exits 0 only once its scene applied in the renderer.
TEST(Sample, HeadlessSampleAppliesItsSceneAndWritesThePngOfItsFirstFrame) {
  Launched l = launch({"--headless"}, KESTREL_SAMPLE_PATH);
  const std::string out = readUntil(l.outFd, "\x04");
  close(l.outFd);
  int status = 0;
  ASSERT_EQ(waitpid(l.pid, &status, 0), l.pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("[sample] scene applied: Shell 2 \"Sample\" in Display 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("did not apply"), std::string::npos) << out;
  const auto at = out.find("kestrel-first-frame.png");
  ASSERT_NE(at, std::string::npos) << out;
  const auto lineStart = out.rfind('\n', at);
  const std::string path = out.substr(lineStart + 1, at + 23 - lineStart - 1);
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The whole image decodes, at the size of the sample's view.
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  ASSERT_NO_THROW(pixels = tk::decodePng(png, width, height));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 800);
  ASSERT_EQ(pixels.size(), std::size_t(width) * std::size_t(height) * 4);
  // The Canvas shows what the host drew with its GC: a blue bar of the chart
  // (the form is the first page of the main composite's tab folder, 40
  // right of the rail and 40 below the main tool bar, under the folder's
  // 32-pixel strip and inside its 2-pixel body border).
  const std::size_t bar = (std::size_t(324) * std::size_t(width) + 729) * 4;
  EXPECT_GT(int(pixels[bar + 2]), int(pixels[bar]) + 60) << "no bar where the host drew one";
}

// The user's path through the sample in a real window, on an X server of
// the test's own: a click on Push through the X server, the message box
// over the dimmed form on the screen, Return, the answer the host prints,
// and the form shown again.
TEST(Sample, InAWindowPushOpensTheMessageBoxOnTheScreenAndReturnAnswersIt) {
  tk::testing::OwnDisplay own("1600x1000x24");
  if (!own.started()) GTEST_SKIP() << "no Xvfb";
  Display* x = XOpenDisplay(own.name().c_str());
  ASSERT_NE(x, nullptr) << own.name();
  std::unique_ptr<Display, int (*)(Display*)> connection(x, XCloseDisplay);
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));

  Launched l = launch({}, KESTREL_SAMPLE_PATH);
  // A failed assertion leaves no sample behind.
  std::unique_ptr<Launched, void (*)(Launched*)> running(&l, [](Launched* p) {
    kill(p->pid, SIGKILL);
    waitpid(p->pid, nullptr, 0);
    close(p->outFd);
  });
  Output out(l.outFd);
  const auto stop = [&] {
    kill(l.pid, SIGINT);
    out.until("\x04", 0, std::chrono::seconds(20));  // to the end of its output
    int status = 0;
    waitpid(l.pid, &status, 0);
    close(l.outFd);
    running.release();
    return status;
  };
  const auto placed = out.until(" in the window");
  ASSERT_TRUE(placed) << out.text();
  int pushX = 0, pushY = 0;
  const size_t line = out.text().rfind("is at ", *placed);
  ASSERT_EQ(std::sscanf(out.text().c_str() + line, "is at %d, %d", &pushX, &pushY), 2) << out.text();
  const std::optional<Window> window = windowNamed(x, "Kestrel sample");
  ASSERT_TRUE(window) << out.text();
  int left = 0, top = 0;
  Window child = 0;
  XTranslateCoordinates(x, *window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
  XWindowAttributes attributes;
  XGetWindowAttributes(x, *window, &attributes);
  // A spot of the bare page, far from the form and from the centred card.
  const int pageX = left + 30, pageY = top + attributes.height - 30;
  const int centreX = left + attributes.width / 2, centreY = top + attributes.height / 2;
  const Screenshot before = screenshot(x);
  ASSERT_FALSE(before.pixels.empty());
  const int page = before.luma(pageX, pageY);

  XTestFakeMotionEvent(x, DefaultScreen(x), left + pushX, top + pushY, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  const auto listed = out.until("[sample] MessageBox 100 listed on Shell 2");
  ASSERT_TRUE(listed) << out.text();
  EXPECT_NE(out.text().find("[sample] Selection from widget 11"), std::string::npos) << out.text();

  // The card: the page under its barrier dims, the card at the centre stays light.
  const auto cardShown = [&](const Screenshot& s) {
    return s.luma(pageX, pageY) < page - 40 && s.luma(centreX, centreY) > s.luma(pageX, pageY) + 40;
  };
  const Screenshot withCard = screenshotWhen(x, cardShown);
  savePng(withCard, ::testing::TempDir() + "sample-window-messagebox.png");
  ASSERT_TRUE(cardShown(withCard)) << "no message box on the screen: page " << page << " -> "
                                   << withCard.luma(pageX, pageY) << ", centre " << withCard.luma(centreX, centreY)
                                   << "; see " << ::testing::TempDir() << "sample-window-messagebox.png\n"
                                   << out.text();

  const KeyCode enter = XKeysymToKeycode(x, XK_Return);
  XTestFakeKeyEvent(x, enter, True, CurrentTime);
  XTestFakeKeyEvent(x, enter, False, CurrentTime);
  XFlush(x);
  // Return takes the default button, Yes (SWT.YES).
  EXPECT_TRUE(out.until("[sample] MessageBox 100 answered \"64\"", *listed)) << out.text();
  const Screenshot after = screenshotWhen(x, [&](const Screenshot& s) { return s.luma(pageX, pageY) >= page - 2; });
  EXPECT_GE(after.luma(pageX, pageY), page - 2) << "the card stayed";

  EXPECT_EQ(stop(), 0) << out.text();
  // The sample answers the start-up's properties: no wait runs out.
  EXPECT_EQ(out.text().find("swt.tessel.properties timeout"), std::string::npos) << out.text();
}

// ---- windows on an X server of the test's own, managed by openbox ----

using Clock = std::chrono::steady_clock;
constexpr auto kWindowTimeout = std::chrono::seconds(60);
constexpr int kWindowWidth = 1280, kWindowHeight = 800;

using kestrel::testing::differing;
using kestrel::testing::headlessFrame;
using kestrel::testing::Pixels;

// Another client's view of the windows: found by title at any depth (the
// window manager reparents them), their pixels and their state.
class Probe {
 public:
  Probe() : x_(XOpenDisplay(nullptr)) {
    // Windows come and go while the probe walks the tree.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Probe() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  Display* display() const { return x_; }

  // Polls until a viewable window of that title shows.
  std::optional<Window> awaitWindow(const std::string& title) {
    const auto deadline = Clock::now() + kWindowTimeout;
    for (;;) {
      if (const std::optional<Window> found = find(DefaultRootWindow(x_), title)) return found;
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Pixels pixels(Window w) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(x_, w, &a) == 0) return {};
    XImage* image = XGetImage(x_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    Pixels out;
    out.reserve(std::size_t(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }
  // Polls the window's pixels until they are `expected`; answers the last look.
  Pixels awaitPixels(Window w, const Pixels& expected) {
    const auto deadline = Clock::now() + kWindowTimeout;
    Pixels seen = pixels(w);
    while (differing(seen, expected) > 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      seen = pixels(w);
    }
    return seen;
  }
  // Whether the window manager holds the window maximized both ways.
  bool maximized(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x_, w, XInternAtom(x_, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
      return false;
    }
    const Atom vertical = XInternAtom(x_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(x_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    bool v = false, h = false;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      v = v || atoms[i] == vertical;
      h = h || atoms[i] == horizontal;
    }
    XFree(data);
    return v && h;
  }
  // The window's content rectangle on the screen.
  XRectangle rect(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(x_, w, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return XRectangle{short(x), short(y), static_cast<unsigned short>(a.width), static_cast<unsigned short>(a.height)};
  }

 private:
  std::optional<Window> find(Window parent, const std::string& title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x_, parent, &root, &up, &children, &count) == 0) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a{};
      char* name = nullptr;
      if (XGetWindowAttributes(x_, children[i], &a) != 0 && a.map_state == IsViewable &&
          XFetchName(x_, children[i], &name) != 0 && name != nullptr && title == name) {
        found = children[i];
      }
      if (name != nullptr) XFree(name);
      if (!found) found = find(children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  Display* x_;
};

// A program in a window: killed if a failed assertion leaves it running.
class Windowed {
 public:
  explicit Windowed(std::vector<std::string> args, const char* program = KESTREL_LAUNCH_PATH)
      : launched_(launch(std::move(args), program)), out_(launched_.outFd) {}
  ~Windowed() {
    if (launched_.pid > 0) {
      kill(launched_.pid, SIGKILL);
      waitpid(launched_.pid, nullptr, 0);
    }
    close(launched_.outFd);
  }
  Output& out() { return out_; }
  // Sends `signal` and answers the wait status once the program ended.
  int stop(int signal) {
    kill(launched_.pid, signal);
    out_.until("\x04", 0, std::chrono::seconds(20));  // to the end of its output
    int status = 0;
    waitpid(launched_.pid, &status, 0);
    launched_.pid = -1;
    return status;
  }

 private:
  Launched launched_;
  Output out_;
};

class InAWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.started()) << "needs Xvfb";
    manager_ = std::make_unique<tk::testing::OwnWindowManager>();
    ASSERT_TRUE(manager_->started()) << "needs openbox";
    probe_ = std::make_unique<Probe>();
    ASSERT_NE(probe_->display(), nullptr) << display_.name();
  }
  void TearDown() override {
    probe_.reset();
    manager_.reset();
  }

  tk::testing::OwnDisplay display_{"1920x1080x24"};
  std::unique_ptr<tk::testing::OwnWindowManager> manager_;
  std::unique_ptr<Probe> probe_;
};

// The engine draws on its own thread; the main thread presents its frames
// in the window, which shows what the same renderer draws headless.
TEST_F(InAWindow, TheLauncherShowsTheRenderersFramesAndASigtermEndsItWithStatusZero) {
  const Pixels expected = headlessFrame(kWindowWidth, kWindowHeight);
  ASSERT_EQ(expected.size(), std::size_t(kWindowWidth) * kWindowHeight);
  Windowed launcher({});
  const std::optional<Window> window = probe_->awaitWindow("Kestrel");
  ASSERT_TRUE(window) << launcher.out().text();
  const XRectangle rect = probe_->rect(*window);
  EXPECT_EQ(rect.width, kWindowWidth);
  EXPECT_EQ(rect.height, kWindowHeight);
  const Pixels shown = probe_->awaitPixels(*window, expected);
  EXPECT_EQ(differing(shown, expected), 0u) << "the window does not show the renderer's frame";

  const int status = launcher.stop(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << launcher.out().text();
  EXPECT_EQ(WEXITSTATUS(status), 0) << launcher.out().text();
  EXPECT_NE(launcher.out().text().find("[launch] SIGTERM, shutting down"), std::string::npos) << launcher.out().text();
}

// A double click on the renderer's own title strip calls "maximize" on the
// window channel; the main thread hands it to the window manager, and the
// renderer's view follows the window to its new size.
TEST_F(InAWindow, TheRenderersMaximizeReachesTheWindowManager) {
  Display* x = probe_->display();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
  Windowed sample({}, KESTREL_SAMPLE_PATH);
  ASSERT_TRUE(sample.out().until(" in the window")) << sample.out().text();
  const std::optional<Window> window = probe_->awaitWindow("Kestrel sample");
  ASSERT_TRUE(window) << sample.out().text();
  ASSERT_FALSE(probe_->maximized(*window));
  const XRectangle before = probe_->rect(*window);
  // A pixel of the window as shown now.
  const auto pixelAt = [&](int px, int py) {
    const XRectangle r = probe_->rect(*window);
    const Pixels shown = probe_->pixels(*window);
    const std::size_t at = std::size_t(py) * r.width + std::size_t(px);
    return px < r.width && at < shown.size() ? std::optional<std::uint32_t>(shown[at]) : std::nullopt;
  };
  // The strip's own ground, unlike the white of a window nothing drew on yet.
  const std::optional<std::uint32_t> strip = pixelAt(before.width / 3, 16);
  ASSERT_TRUE(strip);
  ASSERT_NE(*strip, 0xFFFFFFu);

  // Inside the strip, below its resize edge, away from its controls.
  const int stripX = before.x + before.width / 3, stripY = before.y + 16;
  XTestFakeMotionEvent(x, DefaultScreen(x), stripX, stripY, CurrentTime);
  for (int click = 0; click < 2; ++click) {
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
  }
  XFlush(x);
  const auto deadline = Clock::now() + kWindowTimeout;
  while (!probe_->maximized(*window) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(probe_->maximized(*window)) << sample.out().text();
  const XRectangle after = probe_->rect(*window);
  EXPECT_GT(after.width, before.width);
  EXPECT_GT(after.height, before.height);
  // The strip spans the window's new width once the view followed it.
  const auto followed = Clock::now() + kWindowTimeout;
  while (pixelAt(after.width - 200, 16) != strip && Clock::now() < followed)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(pixelAt(after.width - 200, 16), strip) << "the frames did not follow the window's size";

  EXPECT_EQ(sample.stop(SIGINT), 0) << sample.out().text();
}

}  // namespace
