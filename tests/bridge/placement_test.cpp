// A window context's placement, state, owner and corners, as openbox and
// another client see them.
#include <array>
#include <tuple>

#include "tests/bridge/bridge_fixture.h"

// After Xlib, which the fixture includes last.
#include <X11/extensions/shape.h>

namespace kestrel {
namespace {

using bridge_testing::Bridge;

// What the probe's connection reads of placement, beyond the fixture's probe.
class Placing {
 public:
  // The connection is borrowed from the caller, so drain takes events out of the queue that its
  // owner reads too.
  explicit Placing(::Display* d) : d_(d), root_(DefaultRootWindow(d)) {}

  // The content's top-left on the root window.
  std::pair<int, int> contentOrigin(::Window w) {
    int x = 0, y = 0;
    ::Window child = 0;
    // Inside a frame a window's own x and y are relative to that frame, so its (0, 0) is
    // translated to the root instead.
    XTranslateCoordinates(d_, w, root_, 0, 0, &x, &y, &child);
    return {x, y};
  }
  // The window manager's frame around `w` (the child of the root).
  ::Window frameOf(::Window w) {
    // Climbs one parent at a time until the parent is the root. A window that no frame surrounds
    // comes back unchanged, so callers compare the result with `w`.
    for (;;) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(d_, w, &root, &parent, &children, &count) == 0) return 0;
      // Xlib allocates the child list even though just the parent is wanted here. It is null for a
      // window without children.
      if (children != nullptr) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
  }
  // As a pager asks the window manager: the content's top-left to (x, y).
  void managerMoves(::Window w, int x, int y) {
    // The low byte holds the gravity: static, so x and y mean the content and not the frame. Bits
    // 8 and 9 say that x and y are given, and the 2 at bit 12 names a pager as the source: 10 +
    // 768 + 8192 = 8970. Bits 10 and 11 stay clear, so the zero width and height are ignored.
    constexpr long kStaticGravity = 10, kXY = (1 << 8) | (1 << 9), kFromPager = 2 << 12;
    send(w, "_NET_MOVERESIZE_WINDOW", {kStaticGravity | kXY | kFromPager, x, y, 0, 0});
  }
  // Source 2 again marks the request as a pager's, not an application's own.
  void activate(::Window w) { send(w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0}); }

  bool hasState(::Window w, const char* name) {
    const std::vector<unsigned long> atoms = longs(w, "_NET_WM_STATE");
    // A window without the property gives an empty list, which reads as not having the state.
    return std::find(atoms.begin(), atoms.end(), XInternAtom(d_, name, False)) != atoms.end();
  }
  bool iconic(::Window w) {
    const std::vector<unsigned long> state = longs(w, "WM_STATE");
    // The first item of WM_STATE is the state itself. A window that lacks the property counts as
    // not iconic.
    return !state.empty() && state[0] == IconicState;
  }
  ::Window transientFor(::Window w) {
    ::Window owner = 0;
    // 0 stands for no owner: the call returns zero when the window carries no WM_TRANSIENT_FOR.
    return XGetTransientForHint(d_, w, &owner) != 0 ? owner : 0;
  }
  // `upper` is stacked above `lower` in the window manager's list.
  bool above(::Window upper, ::Window lower) {
    const std::vector<unsigned long> order = longs(root_, "_NET_CLIENT_LIST_STACKING");
    const auto at = [&](::Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    // The list runs from bottom to top, so a higher index is nearer the front. A window that is
    // not listed gets index size(): the first test rejects such an `upper`, and such a `lower`
    // cannot be below a listed one. In {A, B, C}, above(C, A) compares 2 < 3 and 0 < 2.
    return at(upper) < static_cast<long>(order.size()) && at(lower) < at(upper);
  }

  // Requests since the probe's watchRequests that add `state` to `w`.
  int addRequests(::Window w, const char* state) {
    const Atom netState = XInternAtom(d_, "_NET_WM_STATE", False);
    const Atom wanted = XInternAtom(d_, state, False);
    int count = 0;
    // Draining empties the queue, so a second call counts just what came after the first. Events
    // of other kinds are dropped with the rest.
    for (const XEvent& e : drain()) {
      if (e.type != ClientMessage || e.xclient.window != w || e.xclient.message_type != netState) continue;
      // Action 1 is "add". One message can name two states, as for the vertical and horizontal
      // halves of maximizing, so both slots are compared and the message counts once.
      if (e.xclient.data.l[0] == 1 &&
          (static_cast<Atom>(e.xclient.data.l[1]) == wanted || static_cast<Atom>(e.xclient.data.l[2]) == wanted)) {
        ++count;
      }
    }
    return count;
  }
  void watchProperties(::Window w) {
    // This replaces the events the connection had selected on `w`. The sync makes the server take
    // the new mask before the test goes on to cause changes.
    XSelectInput(d_, w, PropertyChangeMask);
    XSync(d_, False);
  }
  // Changes of `w`'s property `name` since watchProperties.
  int propertyChanges(::Window w, const char* name) {
    const Atom wanted = XInternAtom(d_, name, False);
    int count = 0;
    for (const XEvent& e : drain()) {
      // The server reports a write even when the value stays the same, and a deletion too. A count
      // of 0 therefore means the property was not touched at all.
      if (e.type == PropertyNotify && e.xproperty.window == w && e.xproperty.atom == wanted) ++count;
    }
    return count;
  }

  // The window's bounding shape holds the pixel (x, y).
  bool shapeHolds(::Window w, int x, int y) {
    int count = 0, ordering = 0;
    // A window with no shape set answers with one rectangle covering its whole area, so its
    // corners count as held.
    XRectangle* rects = XShapeGetRectangles(d_, w, ShapeBounding, &count, &ordering);
    bool holds = false;
    for (int i = 0; i < count; ++i) {
      const XRectangle& r = rects[i];
      // Right and bottom edges are exclusive: a rectangle at 0 that is 500 wide holds x = 499 but
      // not 500.
      holds = holds || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
    }
    if (rects != nullptr) XFree(rects);
    return holds;
  }

 private:
  void send(::Window w, const char* type, std::array<long, 5> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, type, False);
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
    // Requests to the window manager go to the root window with these two masks, while the event's
    // window field names the window meant. The sync gets the request to the server, but the
    // manager acts on it later, so callers still have to wait for the effect.
    XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d_, False);
  }
  std::vector<unsigned long> longs(::Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // Reads at most 1024 items of 32 bits. A property that does not exist leaves the result empty.
    if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success ||
        data == nullptr) {
      return out;
    }
    if (format == 32) {
      // Xlib hands out format 32 items as C longs, which are 8 bytes wide on 64-bit Linux, so they
      // must not be read as 32-bit integers.
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      out.assign(values, values + count);
    }
    XFree(data);
    return out;
  }
  std::vector<XEvent> drain() {
    // The round trip brings in the events the server has already produced. Without it, a count
    // could be taken before they arrive.
    XSync(d_, False);
    std::vector<XEvent> events;
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      events.push_back(e);
    }
    return events;
  }

  ::Display* d_;
  ::Window root_;
};

// Adds to the bridge fixture the ways to open a Display and an owned Shell, and a wait for a
// window's position. `placing` uses the probe's connection, so both see the same events.
class Placement : public Bridge {
 protected:
  Placing placing{probe.display()};

  // The Display window, shown and pumped.
  std::string openDisplay() {
    const std::string context = open();
    java.ask("pumpfor " + context + " 300");
    return context;
  }
  // A Shell on a host of its own, owned by `owner` from the start.
  std::string openShell(testhost::TestHost& shellHost, const std::string& owner) {
    const std::string reply = java.ask("init " + std::to_string(shellHost.port()) + " Shell 300 200 0 light " + owner);
    // The context is the reply's first word. Without a space, find gives npos and the whole reply
    // is kept.
    const std::string context = reply.substr(0, reply.find(' '));
    java.ask("pumpfor " + context + " 300");
    return context;
  }
  bool contentAt(::Window w, int x, int y) {
    // Polls, because a move passes through the window manager and takes effect some time after the
    // command has answered.
    return probe.waitFor([&] { return placing.contentOrigin(w) == std::make_pair(x, y); });
  }
};

// Checks position and size from the probe's side and the origin from the program's side, then
// sizes that must be ignored while the move still counts.
TEST_F(Placement, SetBoundsPutsTheContentsTopLeftWhereAskedWhateverTheSize) {
  const std::string context = openDisplay();
  const ::Window window = view(context);
  EXPECT_EQ(java.ask("bounds " + context + " 100 50 800 600"), "ok");
  EXPECT_TRUE(contentAt(window, 100, 50))
      << placing.contentOrigin(window).first << "," << placing.contentOrigin(window).second;
  EXPECT_EQ(probe.size(window), std::make_pair(800, 600));
  // Inside the window manager's frame, its title bar above the content.
  const ::Window frame = placing.frameOf(window);
  // Without a frame, frameOf returns the window itself and the title bar check below would prove
  // nothing.
  ASSERT_NE(frame, window);
  EXPECT_LT(placing.contentOrigin(frame).second, 50);
  // In hex 100 is 64 and 50 is 32, with the low half padded to eight digits.
  EXPECT_EQ(java.ask("origin " + context), "6400000032");  // 100 x 2^32 + 50

  // A size that is not above 0 in both is not applied; the place is.
  for (const auto& [w, h] : {std::pair{0, 0}, {500, 0}, {-1, 300}}) {
    // Each round starts from another place and a known size. The move to (100, 50) is then a real
    // one, and 640 x 480 can be told from a size that was wrongly applied.
    java.ask("bounds " + context + " 300 200 640 480");
    ASSERT_TRUE(contentAt(window, 300, 200));
    java.ask("bounds " + context + " 100 50 " + std::to_string(w) + " " + std::to_string(h));
    EXPECT_TRUE(contentAt(window, 100, 50)) << w << "x" << h;
    EXPECT_EQ(probe.size(window), std::make_pair(640, 480)) << w << "x" << h;
  }
}

// The origin comes from a pair the window keeps, not from a fresh question to the server. It
// changes once the window has handled its move event.
TEST_F(Placement, TheOriginIsKeptUntilTheWindowMoves) {
  const std::string context = openDisplay();
  const ::Window window = view(context);
  java.ask("bounds " + context + " 100 50 800 600");
  ASSERT_TRUE(contentAt(window, 100, 50));
  java.ask("pumpfor " + context + " 300");
  EXPECT_EQ(java.ask("origin " + context), "6400000032");
  EXPECT_EQ(java.ask("origin " + context), "6400000032");

  // The move comes from outside the program, so the kept pair is out of date from here until the
  // pump below.
  placing.managerMoves(window, 400, 300);
  ASSERT_TRUE(contentAt(window, 400, 300));
  // SDL reads the move, but the window has not heard of it: still the kept pair.
  java.ask("waitfor " + context + " 300");
  EXPECT_EQ(java.ask("origin " + context), "6400000032");
  java.ask("pump " + context);
  // 400 is 190 in hex and 300 is 12c, again with the low half padded to eight digits.
  EXPECT_EQ(java.ask("origin " + context), "1900000012c");  // (400, 300)
}

// As the checks show, state 0 is normal, 1 maximized, 2 minimized and 3 full screen. Each change
// is judged by the window's properties, and the guards by counting the requests sent.
TEST_F(Placement, StatesGoThroughTheWindowManagerWithTheirGuards) {
  const std::string context = openDisplay();
  const ::Window window = view(context);
  EXPECT_EQ(java.ask("watchfullscreen " + context), "ok");
  // Must come before the first state command, or its request would be missing from the count.
  probe.watchRequests();

  java.ask("state " + context + " 1");
  ASSERT_TRUE(probe.waitFor([&] { return probe.maximized(window); }));
  java.ask("pumpfor " + context + " 200");
  EXPECT_EQ(placing.addRequests(window, "_NET_WM_STATE_MAXIMIZED_VERT"), 1);
  // Maximized already: nothing asked.
  java.ask("state " + context + " 1");
  // A request sent by mistake needs time to arrive. Counting at once could find 0 too early.
  java.ask("pumpfor " + context + " 200");
  EXPECT_EQ(placing.addRequests(window, "_NET_WM_STATE_MAXIMIZED_VERT"), 0);
  EXPECT_TRUE(probe.maximized(window));

  java.ask("state " + context + " 0");
  EXPECT_TRUE(probe.waitFor([&] { return !probe.maximized(window); }));

  java.ask("state " + context + " 2");
  ASSERT_TRUE(probe.waitFor([&] { return placing.iconic(window); }));
  java.ask("pumpfor " + context + " 200");
  // Restored first, then the whole screen.
  java.ask("state " + context + " 3");
  // The conditions are polled together because the restore and the full screen arrive as separate
  // steps. 1920 x 1080 is the size of the screen the test expects.
  EXPECT_TRUE(probe.waitFor([&] {
    return !placing.iconic(window) && probe.viewable(window) && placing.hasState(window, "_NET_WM_STATE_FULLSCREEN") &&
           probe.size(window) == std::make_pair(1920, 1080);
  }));
  java.ask("pumpfor " + context + " 500");
  EXPECT_EQ(java.ask("fullscreenseen"), "fullScreen=true");

  // Called for its effect alone: it throws away the requests recorded so far, so that the count
  // below covers just the repeated command.
  placing.addRequests(window, "_NET_WM_STATE_FULLSCREEN");
  java.ask("state " + context + " 3");
  java.ask("pumpfor " + context + " 200");
  EXPECT_EQ(placing.addRequests(window, "_NET_WM_STATE_FULLSCREEN"), 0);

  java.ask("state " + context + " 0");
  EXPECT_TRUE(probe.waitFor([&] { return !placing.hasState(window, "_NET_WM_STATE_FULLSCREEN"); }));
  java.ask("pumpfor " + context + " 500");
  EXPECT_EQ(java.ask("fullscreenseen"), "fullScreen=false");
}

// Follows the owner hint and the stacking order while the owner is activated, hidden and shown
// again.
TEST_F(Placement, AnOwnedShellStaysAboveItsOwnerWhileBothAreShown) {
  const std::string display = openDisplay();
  testhost::TestHost shellHost(engine_.loop());
  const std::string shell = openShell(shellHost, display);
  const ::Window owner = view(display), owned = view(shell);
  EXPECT_EQ(placing.transientFor(owned), owner);
  // The owner comes to the front; the Shell stays above it.
  placing.activate(owner);
  // The stacking check means something only after the owner has really been activated.
  ASSERT_TRUE(probe.waitFor([&] { return probe.focused(owner); }));
  java.ask("pumpfor " + display + " 200");
  EXPECT_TRUE(placing.above(owned, owner));

  // Hidden, the owner leaves the Shell on screen, detached.
  java.ask("visible " + display + " false");
  java.ask("pumpfor " + display + " 200");
  EXPECT_FALSE(probe.viewable(owner));
  EXPECT_TRUE(probe.viewable(owned));
  EXPECT_EQ(placing.transientFor(owned), 0u);
  // Shown again, it takes the Shell above it again.
  java.ask("visible " + display + " true");
  ASSERT_TRUE(probe.waitFor([&] { return probe.viewable(owner); }));
  java.ask("pumpfor " + display + " 300");
  // No owner command was sent in between: the program remembers the relation, and just the hint on
  // the window came and went.
  EXPECT_EQ(placing.transientFor(owned), owner);
  // Stacking is the window manager's work and may follow the hint later, so it is polled.
  EXPECT_TRUE(probe.waitFor([&] { return placing.above(owned, owner); }));
}

TEST_F(Placement, AnOwnerRestoredFromMinimizedTakesItsShellsAboveIt) {
  const std::string display = openDisplay();
  const ::Window owner = view(display);
  java.ask("state " + display + " 2");
  // The owner has to be iconic before the Shell opens. Otherwise the two could be attached at once
  // and the check for no relation would fail.
  ASSERT_TRUE(probe.waitFor([&] { return placing.iconic(owner); }));
  testhost::TestHost shellHost(engine_.loop());
  const std::string shell = openShell(shellHost, display);
  const ::Window owned = view(shell);
  // Not both mapped: no relation yet.
  EXPECT_EQ(placing.transientFor(owned), 0u);
  java.ask("state " + display + " 0");
  ASSERT_TRUE(probe.waitFor([&] { return probe.viewable(owner); }));
  java.ask("pumpfor " + display + " 300");
  EXPECT_EQ(placing.transientFor(owned), owner);
  EXPECT_TRUE(probe.waitFor([&] { return placing.above(owned, owner); }));
}

TEST_F(Placement, TheSameOwnerTwiceChangesNothingAndNoneDetaches) {
  const std::string display = openDisplay();
  testhost::TestHost shellHost(engine_.loop());
  const std::string shell = openShell(shellHost, display);
  const ::Window owner = view(display), owned = view(shell);
  ASSERT_EQ(placing.transientFor(owned), owner);
  // Watching starts after the first attachment is in place, so that its own property change is not
  // counted.
  placing.watchProperties(owned);
  java.ask("owner " + shell + " " + display);
  java.ask("pumpfor " + shell + " 200");
  EXPECT_EQ(placing.propertyChanges(owned, "WM_TRANSIENT_FOR"), 0);
  java.ask("owner " + shell + " none");
  java.ask("pumpfor " + shell + " 200");
  // The count above emptied the queue, so this one change is the removal of the hint.
  EXPECT_EQ(placing.propertyChanges(owned, "WM_TRANSIENT_FOR"), 1);
  EXPECT_EQ(placing.transientFor(owned), 0u);
}

TEST_F(Placement, AttachedWindowsFollowTheirOwnersMoves) {
  const std::string display = openDisplay();
  testhost::TestHost shellHost(engine_.loop());
  const std::string shell = openShell(shellHost, display);
  const ::Window owner = view(display), owned = view(shell);
  java.ask("bounds " + display + " 100 50 800 600");
  ASSERT_TRUE(contentAt(owner, 100, 50));
  java.ask("pumpfor " + display + " 300");
  // The window manager chose this place, so the checks below use distances from it rather than
  // fixed coordinates.
  auto [x, y] = placing.contentOrigin(owned);

  // By the host's bounds, and by the window manager.
  java.ask("bounds " + display + " 130 70 0 0");
  // The owner went from (100, 50) to (130, 70), which is 30 right and 20 down. The size 0 x 0
  // leaves its size alone.
  EXPECT_TRUE(contentAt(owned, x + 30, y + 20));
  placing.managerMoves(owner, 160, 90);
  ASSERT_TRUE(contentAt(owner, 160, 90));
  java.ask("pumpfor " + display + " 300");
  // Measured from the first place: 160 - 100 = 60 and 90 - 50 = 40.
  EXPECT_TRUE(contentAt(owned, x + 60, y + 40));

  // A detached window stays where it is.
  std::tie(x, y) = placing.contentOrigin(owned);
  java.ask("owner " + shell + " none");
  // The owner goes back by 60 and 40. A Shell still attached would follow it.
  java.ask("bounds " + display + " 100 50 0 0");
  ASSERT_TRUE(contentAt(owner, 100, 50));
  java.ask("pumpfor " + display + " 300");
  // Compared once, after the pump. Polling would succeed at the first look, before a late move
  // could show.
  EXPECT_EQ(placing.contentOrigin(owned), std::make_pair(x, y));
}

TEST_F(Placement, TheDisplaysCornersAreCutAndRenewedOnResize) {
  const std::string display = openDisplay();
  const ::Window window = view(display);
  const auto [w, h] = probe.size(window);
  // (0, 0) and (w - 1, h - 1) are the outermost corner pixels. The points 10 pixels along the
  // edges must be inside, which limits how large the cut may be.
  EXPECT_FALSE(placing.shapeHolds(window, 0, 0));
  EXPECT_FALSE(placing.shapeHolds(window, w - 1, h - 1));
  EXPECT_TRUE(placing.shapeHolds(window, 10, 0));
  EXPECT_TRUE(placing.shapeHolds(window, 0, 10));
  EXPECT_TRUE(placing.shapeHolds(window, w / 2, h / 2));

  java.ask("bounds " + display + " 100 50 500 400");
  ASSERT_TRUE(probe.waitFor([&] { return probe.size(window) == std::make_pair(500, 400); }));
  java.ask("pumpfor " + display + " 300");
  // (499, 399) is the last pixel at 500 x 400. A shape left over from a larger size would hold it,
  // and one from a smaller size would miss the edge points below.
  EXPECT_FALSE(placing.shapeHolds(window, 499, 399));
  EXPECT_TRUE(placing.shapeHolds(window, 499, 200));
  EXPECT_TRUE(placing.shapeHolds(window, 250, 399));

  // A Shell keeps its square corners.
  testhost::TestHost shellHost(engine_.loop());
  // Opened without an owner, unlike in openShell, so this Shell stands alone.
  const std::string reply = java.ask("init " + std::to_string(shellHost.port()) + " Shell 300 200 0 light");
  const std::string shell = reply.substr(0, reply.find(' '));
  java.ask("pumpfor " + shell + " 300");
  EXPECT_TRUE(placing.shapeHolds(view(shell), 0, 0));
}

}  // namespace
}  // namespace kestrel
