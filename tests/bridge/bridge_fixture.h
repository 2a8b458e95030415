// The bridge tests' fixture: the JVM running the Java harness (commands in,
// lines out), an Xlib probe that reads and pokes windows as another client
// would, and a wire host that each window's renderer connects to, on an X
// server of its own with openbox.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "tests/host/test_host.h"
#include "tests/toolkit/views/own_window_manager.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"

#include <gio/gio.h>

// Last: Xlib's macros (None, Bool, True) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace kestrel::bridge_testing {

inline auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new tk::testing::OwnManagedDisplayEnvironment);

inline constexpr auto kReplyTimeout = std::chrono::seconds(30);

// The JVM with the harness; commands in, lines out.
class Harness {
 public:
  Harness() {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{BRIDGE_JAVA, "-Djava.library.path=" BRIDGE_LIBRARY_DIR, "-cp", BRIDGE_HARNESS_CLASSES,
                                  "BridgeHarness"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool sanitized = std::string(BRIDGE_PRELOAD).size() > 0;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      // The JVM's own sanitizer options replace the test's.
      if (sanitized && (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0)) continue;
      env.push_back(entry);
    }
    if (sanitized) {
      env.emplace_back("LD_PRELOAD=" BRIDGE_PRELOAD);
      env.emplace_back("ASAN_OPTIONS=" BRIDGE_ASAN_OPTIONS);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, BRIDGE_JAVA, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Harness() {
    if (pid_ > 0) {
      const std::string quit = "quit\n";
      [[maybe_unused]] auto written = write(in_, quit.data(), quit.size());
      close(in_);
      // The harness ends by itself, open contexts and all (a sanitizer's
      // report ends it with a failure); a stuck one is stopped.
      int status = 0;
      pid_t ended = 0;
      for (int i = 0; i < 200 && (ended = waitpid(pid_, &status, WNOHANG)) == 0; ++i) usleep(50'000);
      if (ended == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ADD_FAILURE() << "the JVM did not end after quit";
      } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the JVM ended badly: status " << status;
      }
    }
    close(out_);
  }

  // Sends one command and answers the harness's reply (the text after "= ").
  std::string ask(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_EQ(write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
    for (;;) {
      if (auto reply = takeReply()) return *reply;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        ADD_FAILURE() << "no reply to " << command;
        return {};
      }
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        ADD_FAILURE() << "the harness ended before replying to " << command;
        return {};
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Every line the JVM printed that was not a reply.
  const std::vector<std::string>& log() const { return log_; }
  bool logged(const std::string& part) const {
    return std::any_of(log_.begin(), log_.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

 private:
  std::optional<std::string> takeReply() {
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.rfind("= ", 0) == 0) return line.substr(2);
      log_.push_back(std::move(line));
    }
    return std::nullopt;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::vector<std::string> log_;
};

// Reads and pokes windows as another client would.
class Probe {
 public:
  Probe() : d_(XOpenDisplay(nullptr)) {}
  ~Probe() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  ::Display* display() const { return d_; }

  std::string property(::Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success ||
        data == nullptr) {
      return {};
    }
    std::string value(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return value;
  }
  bool viewable(::Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d_, w, &a) != 0 && a.map_state == IsViewable;
  }
  std::pair<int, int> size(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d_, w, &a);
    return {a.width, a.height};
  }
  // The window's pixels as 0xRRGGBB.
  std::vector<std::uint32_t> pixels(::Window w) {
    const auto [width, height] = size(w);
    std::vector<std::uint32_t> out;
    XImage* image =
        XGetImage(d_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }
  // What the window manager's close button sends.
  void askToClose(::Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XSync(d_, False);
  }
  // From now on the probe hears what clients send the window manager.
  void watchRequests() {
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    XSync(d_, False);
  }
  // Requests to maximize `w` heard since watchRequests.
  int maximizeRequests(::Window w) {
    XSync(d_, False);
    const Atom state = XInternAtom(d_, "_NET_WM_STATE", False);
    const Atom vertical = XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    int count = 0;
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != ClientMessage || e.xclient.window != w || e.xclient.message_type != state) continue;
      const bool adds = e.xclient.data.l[0] == 1;
      if (adds &&
          (static_cast<Atom>(e.xclient.data.l[1]) == vertical || static_cast<Atom>(e.xclient.data.l[2]) == vertical)) {
        ++count;
      }
    }
    return count;
  }
  bool maximized(::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
      return false;
    }
    const Atom vertical = XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    const bool both = std::find(atoms, atoms + count, vertical) != atoms + count &&
                      std::find(atoms, atoms + count, horizontal) != atoms + count;
    XFree(data);
    return both;
  }
  bool focused(::Window w) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d_, &focus, &revert);
    return focus == w;
  }
  // Polls `condition` for up to 10 s.
  template <class F>
  bool waitFor(F condition) {
    for (int i = 0; i < 1000; ++i) {
      if (condition()) return true;
      usleep(10'000);
    }
    return condition();
  }
  void destroy(::Window w) {
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }

 private:
  ::Display* d_;
};

class Bridge : public ::testing::Test {
 protected:
  Bridge() : engine_({}), scope_(engine_), host(engine_.loop()) {
    // The bundle of the tests: a directory holding a link to the built renderer.
    const std::filesystem::path framework = std::filesystem::path(BRIDGE_BUNDLE_DIR) / "Frameworks/App.framework";
    std::filesystem::create_directories(framework);
    std::error_code ignored;
    std::filesystem::remove(framework / "libkestrel.so", ignored);
    std::filesystem::create_symlink(BRIDGE_RENDERER, framework / "libkestrel.so");
  }

  std::string port() const { return std::to_string(host.port()); }
  // Opens a window context on the test host; answers its index.
  std::string open(const std::string& name = "Display", const std::string& bundle = BRIDGE_BUNDLE_DIR) {
    EXPECT_EQ(java.ask("bundle " + bundle), "ok");
    const std::string reply = java.ask("init " + port() + " " + name + " 800 600 0 light");
    return reply.substr(0, reply.find(' '));
  }
  ::Window view(const std::string& context) { return std::stoul(java.ask("view " + context)); }
  // Pumps `context` as a host's loop does until `on`'s renderer is ready
  // (a renderer's start-up asks the bridge, which answers while pumped).
  bool clientReady(const std::string& context, testhost::TestHost& on) {
    for (int i = 0; i < 200; ++i) {
      if (!testhost::framesOn(on, channel::kClientReady).empty()) return true;
      java.ask("pumpfor " + context + " 100");
    }
    return false;
  }
  bool clientReady(const std::string& context) { return clientReady(context, host); }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  testhost::TestHost host;
  Harness java;
  Probe probe;
};

}  // namespace kestrel::bridge_testing
