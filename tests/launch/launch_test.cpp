// Starts the real kestrel_launch and kestrel_sample programs, drives the
// sample in a real window through the X server, and stops them with a
// signal.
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

#include "tests/toolkit/views/own_display.h"
#include "toolkit/views/headless_view.h"

// Last: Xlib's macros (None, Bool, True) would break the headers above.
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

}  // namespace
