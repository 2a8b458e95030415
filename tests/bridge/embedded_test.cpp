// Embedded contexts in a real JVM: a renderer inside a window context's
// view (container, placement, focus on click, frames, disposal) and a
// headless one that needs no display.
#include <cstdio>
#include <cstdlib>

#include "tests/bridge/bridge_fixture.h"

// After the fixture, which brings Xlib in last.
#include <X11/extensions/XTest.h>

namespace kestrel {
namespace {

using bridge_testing::Bridge;

constexpr std::uint32_t kEmbeddedBackground = 0x225588;  // EmbeddedCommands' background colour
constexpr auto kEngineTimeout = std::chrono::seconds(20);

// Requests about windows that the bridge destroyed fail; the probe asks.
int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

class Embedded : public Bridge {
 protected:
  Embedded() { XSetErrorHandler(ignoreXErrors); }

  // An embedded context inside the view of context `parent` ("none":
  // headless) whose renderer connects to `on`; answers its index.
  std::string embed(const std::string& parent, testhost::TestHost& on) {
    const std::string reply = java.ask("embed " + std::to_string(on.port()) + " " + parent + " Composite light");
    return reply.substr(0, reply.find(' '));
  }
  std::string embed(const std::string& parent) { return embed(parent, inner); }

  ::Display* x() const { return probe.display(); }
  // Bottom to top.
  std::vector<::Window> children(::Window w) {
    ::Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<::Window> out;
    if (XQueryTree(x(), w, &root, &parent, &list, &count) == 0) return out;
    out.assign(list, list + count);
    if (list != nullptr) XFree(list);
    return out;
  }
  bool exists(::Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(x(), w, &a) != 0;
  }
  // In the window's parent.
  Rect geometry(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(x(), w, &a);
    return {a.x, a.y, a.width, a.height};
  }
  // The engine window, the container's one child.
  ::Window engineIn(::Window container) {
    const std::vector<::Window> inside = children(container);
    EXPECT_EQ(inside.size(), 1u);
    return inside.empty() ? 0 : inside.front();
  }
  // Pumps the window context `pumped` until `condition` holds.
  template <class F>
  bool pumpUntil(const std::string& pumped, F condition) {
    const auto deadline = std::chrono::steady_clock::now() + kEngineTimeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      java.ask("pumpfor " + pumped + " 100");
    }
    return true;
  }
  // A click through the X server at (10, 10) of `w`, as the user makes it.
  void click(::Window w, unsigned int button) {
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates(x(), w, DefaultRootWindow(x()), 10, 10, &rootX, &rootY, &child);
    XTestFakeMotionEvent(x(), DefaultScreen(x()), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(x(), button, True, CurrentTime);
    XTestFakeButtonEvent(x(), button, False, CurrentTime);
    XSync(x(), False);
  }
  // A click sent to `w` itself, whether the server would route one there or not.
  void sendClick(::Window w, unsigned int button) {
    XEvent e{};
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(x());
    e.xbutton.x = 10;
    e.xbutton.y = 10;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    e.xbutton.type = ButtonPress;
    XSendEvent(x(), w, False, ButtonPressMask, &e);
    e.xbutton.type = ButtonRelease;
    e.xbutton.state = Button1Mask << (button - 1);
    XSendEvent(x(), w, False, ButtonReleaseMask, &e);
    XSync(x(), False);
  }

  testhost::TestHost inner{engine_.loop()};
};

TEST_F(Embedded, TheContainerFillsTheParentBelowItsChildrenAndHoldsTheEngineWindow) {
  const std::string display = open();
  const ::Window parent = view(display);
  java.ask("pumpfor " + display + " 300");
  // A child of the host's view from before.
  const ::Window sibling = XCreateSimpleWindow(x(), parent, 10, 10, 50, 50, 0, 0, 0);
  XMapWindow(x(), sibling);
  XSync(x(), False);

  const std::string embedded = embed(display);
  const ::Window container = view(embedded);
  ASSERT_NE(container, 0u);
  char parentId[32];
  std::snprintf(parentId, sizeof parentId, "0x%lx", parent);
  EXPECT_TRUE(java.logged("QuillonBridgeController.initialize port:" + std::to_string(inner.port()) +
                          " parent:X11 window " + parentId + " id:2 name:Composite"));
  EXPECT_EQ(children(parent), (std::vector<::Window>{container, sibling}));
  EXPECT_EQ(geometry(container), (Rect{0, 0, 800, 600}));
  EXPECT_TRUE(probe.viewable(container));
  const ::Window engine = engineIn(container);
  EXPECT_EQ(geometry(engine), (Rect{0, 0, 800, 600}));
  EXPECT_TRUE(probe.viewable(engine));
  EXPECT_TRUE(inner.waitConnected(kEngineTimeout));

  // No window of its own: the window operations answer neutrally.
  EXPECT_EQ(java.ask("pump " + embedded), "0");
  EXPECT_EQ(java.ask("active " + embedded), "false");
  EXPECT_EQ(java.ask("origin " + embedded), "8000000000000000");
  EXPECT_EQ(java.ask("dispose " + embedded), "ok");
}

TEST_F(Embedded, SetBoundsPlacesBothAndTheEngineWindowFollowsTheContainer) {
  const std::string display = open();
  const std::string embedded = embed(display);
  const ::Window container = view(embedded);
  const ::Window engine = engineIn(container);
  EXPECT_EQ(java.ask("place " + embedded + " 20 30 400 300 5 6 390 280"), "ok");
  EXPECT_TRUE(pumpUntil(display, [&] { return geometry(engine) == Rect{5, 6, 390, 280}; })) << geometry(engine);
  EXPECT_EQ(geometry(container), (Rect{20, 30, 400, 300}));

  // Resized by someone else, the container keeps the engine window's margins.
  XResizeWindow(x(), container, 500, 350);
  XSync(x(), False);
  EXPECT_TRUE(pumpUntil(display, [&] { return geometry(engine) == Rect{5, 6, 490, 330}; })) << geometry(engine);
  // And setBounds again decides alone.
  EXPECT_EQ(java.ask("place " + embedded + " 0 0 300 200 0 0 300 200"), "ok");
  EXPECT_TRUE(pumpUntil(display, [&] { return geometry(engine) == Rect{0, 0, 300, 200}; })) << geometry(engine);
  java.ask("pumpfor " + display + " 300");
  EXPECT_EQ(geometry(engine), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(geometry(container), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(java.ask("dispose " + embedded), "ok");
}

TEST_F(Embedded, DisposeEndsTheEngineAndLeavesTheContainerInTheHostsView) {
  const std::string display = open();
  const ::Window parent = view(display);
  const std::string embedded = embed(display);
  const ::Window container = view(embedded);
  const ::Window engine = engineIn(container);
  ASSERT_TRUE(inner.waitConnected(kEngineTimeout));

  EXPECT_EQ(java.ask("dispose " + embedded), "ok");
  EXPECT_TRUE(inner.waitUntil([&] { return !inner.connected(); }, kEngineTimeout));
  EXPECT_FALSE(exists(engine));
  EXPECT_TRUE(exists(container));
  EXPECT_EQ(children(parent), std::vector<::Window>{container});
  EXPECT_TRUE(children(container).empty());
  EXPECT_EQ(java.ask("view " + embedded), "0");
  // The host's window goes on.
  EXPECT_EQ(java.ask("pumpfor " + display + " 300"), "results");
}

TEST_F(Embedded, ALeftClickIntoTheShownEngineGivesItTheFocusAndNothingElseDoes) {
  const std::string display = open();
  const ::Window parent = view(display);
  const std::string embedded = embed(display);
  const ::Window container = view(embedded);
  const ::Window engine = engineIn(container);
  ASSERT_TRUE(pumpUntil(display, [&] { return probe.focused(parent); }));
  EXPECT_EQ(java.ask("watch " + display), "ok");

  struct Case {
    const char* what;
    bool shown;
    bool sent;  // sent to the engine window rather than clicked through the server
    unsigned int button;
    bool focuses;
  };
  // In this order: the focus, once taken, stays.
  const Case cases[] = {
      {"a click into the hidden container", false, false, 1, false},
      {"a click sent to the engine window of the hidden container", false, true, 1, false},
      {"a right click into the shown engine", true, false, 3, false},
      {"a left click into the shown engine", true, false, 1, true},
  };
  for (const Case& c : cases) {
    if (c.shown) {
      XMapWindow(x(), container);
    } else {
      XUnmapWindow(x(), container);
    }
    XSync(x(), False);
    ASSERT_EQ(probe.viewable(engine), c.shown) << c.what;
    if (c.sent) {
      sendClick(engine, c.button);
    } else {
      click(engine, c.button);
    }
    if (c.focuses) {
      EXPECT_TRUE(pumpUntil(display, [&] { return probe.focused(engine); })) << c.what;
    } else {
      java.ask("pumpfor " + display + " 500");
      EXPECT_TRUE(probe.focused(parent)) << c.what;
    }
  }
  // The focus stays inside the host's window: it is still the active one.
  EXPECT_EQ(java.ask("active " + display), "true");
  const std::string seen = java.ask("seen");
  EXPECT_EQ(seen.find("false"), std::string::npos) << seen;
  EXPECT_EQ(java.ask("dispose " + embedded), "ok");
}

TEST_F(Embedded, TheEngineWindowShowsTheRenderersFrames) {
  const std::string display = open();
  const std::string embedded = embed(display);
  const ::Window engine = engineIn(view(embedded));
  ASSERT_TRUE(clientReady(display, inner));
  // The bridge clears the engine window with the background colour alone;
  // what else shows came in the renderer's frames.
  const auto framed = [&] {
    const std::vector<std::uint32_t> pixels = probe.pixels(engine);
    return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != kEmbeddedBackground; }) > 0;
  };
  EXPECT_TRUE(pumpUntil(display, framed));
  EXPECT_EQ(java.ask("dispose " + embedded), "ok");
}

// The JVM starts without DISPLAY, so a headless context must do without one.
class WithoutDisplay {
 protected:
  WithoutDisplay() {
    if (const char* display = std::getenv("DISPLAY")) saved_ = display;
    unsetenv("DISPLAY");
  }
  ~WithoutDisplay() {
    if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
  }

 private:
  std::optional<std::string> saved_;
};

class Headless : private WithoutDisplay, public Embedded {};

TEST_F(Headless, WithoutAParentTheEngineRunsWithoutADisplay) {
  const std::string embedded = embed("none", host);
  const std::string first = java.ask("view " + embedded);
  EXPECT_NE(first, "0");
  EXPECT_EQ(java.ask("view " + embedded), first);
  EXPECT_TRUE(java.logged("QuillonBridgeController.initialize port:" + port() + " parent:none id:1 name:Composite"));
  EXPECT_TRUE(java.logged("QuillonBridgeController.initialize - Headless mode (offscreen window)"));
  EXPECT_TRUE(java.logged("Headless mode: Actual frame is (0, 0, 1280, 720)"));
  // No window context here to pump: the renderer needs none to get ready.
  EXPECT_TRUE(host.waitUntil([&] { return !testhost::framesOn(host, channel::kClientReady).empty(); }, kEngineTimeout));
  EXPECT_EQ(java.ask("pump " + embedded), "0");
  EXPECT_EQ(java.ask("active " + embedded), "false");
  EXPECT_EQ(java.ask("origin " + embedded), "8000000000000000");

  EXPECT_EQ(java.ask("dispose " + embedded), "ok");
  EXPECT_TRUE(host.waitUntil([&] { return !host.connected(); }, kEngineTimeout));
}

}  // namespace
}  // namespace kestrel
