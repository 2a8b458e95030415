// libquillon_bridge.so in a real JVM: handles, window contexts, the window
// channel, the pump, appearance and the boot trace.
#include "tests/bridge/bridge_fixture.h"

namespace kestrel {
namespace {

using bridge_testing::Bridge;
using bridge_testing::Harness;
using bridge_testing::Probe;

// The two odd numbers lie at the edge of their types: 8000000000000000 is the lowest 64-bit value
// in hex, and -2147483648 is the lowest 32-bit one. Read as a packed origin, the first would be x
// = -2147483648 and y = 0, which no real window position gives.
TEST_F(Bridge, ExportsOnNoContextAnswerNeutrally) {
  for (const char* handle : {"0", "12345", "-7"}) {
    EXPECT_EQ(java.ask(std::string("neutral ") + handle),
              "view=0 pump=0 active=false origin=8000000000000000 workArea=-2147483648 cursor=8000000000000000 "
              "setCursor=false documents=null messages=0")
        << handle;
  }
  // A disposed handle is no context any more.
  const std::string context = open();
  const std::string handle = java.ask("view " + context);
  EXPECT_NE(handle, "0");
  // The harness is asked again by the same index after the dispose, so the answers below must
  // match those for the handles that never existed: 0, 0 and the lowest 64-bit value.
  EXPECT_EQ(java.ask("dispose " + context), "ok");
  EXPECT_EQ(java.ask("view " + context), "0");
  EXPECT_EQ(java.ask("pump " + context), "0");
  EXPECT_EQ(java.ask("origin " + context), "8000000000000000");
}

TEST_F(Bridge, ADisplayWindowShowsTheRenderersContent) {
  const std::string context = open();
  const ::Window window = view(context);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(clientReady(context));
  // A bare "results" means no pump in these 1.5 s reported anything; a close request would be
  // listed after the word, as in "results -2".
  EXPECT_EQ(java.ask("pumpfor " + context + " 1500"), "results");
  EXPECT_TRUE(probe.viewable(window));
  EXPECT_EQ(probe.size(window), std::make_pair(800, 600));
  EXPECT_EQ(probe.property(window, "_NET_WM_NAME"), "Display");
  EXPECT_EQ(probe.property(window, "_GTK_THEME_VARIANT"), "light");
  const std::vector<std::uint32_t> pixels = probe.pixels(window);
  // Probe::pixels gives an empty list when XGetImage fails, so this stops the test there and a
  // failed capture is not taken for a window without content.
  ASSERT_FALSE(pixels.empty());
  // The bridge clears the window with the background colour alone; what
  // else shows came in the renderer's frames.
  EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0x336699u; }), 0);
  // Harness::logged searches the lines that ask() set aside while it looked for replies. A line
  // the JVM prints after its last reply is not found until another command is asked.
  EXPECT_TRUE(java.logged("QuillonDisplayWindowController.initialize port:" + port() + " id:1 name:Display 800x600"));
}

TEST_F(Bridge, OriginPacksXHighAndYLow) {
  EXPECT_EQ(java.ask("bundle " BRIDGE_BUNDLE_DIR), "ok");
  // The next-to-last argument is 1 here, where open() passes 0, so the command is spelled out.
  // Only the first character of the reply is kept as the index, which holds for indexes 0 to 9.
  const std::string context = java.ask("init " + port() + " Display 800 600 1 light").substr(0, 1);
  java.ask("pumpfor " + context + " 300");
  EXPECT_EQ(java.ask("bounds " + context + " 10 -5 800 600"), "ok");
  // x = 10 is a in the high 32 bits, and y = -5 is fffffffb in the low ones. Printed without
  // leading zeros they join to afffffffb. The low half has to be taken as unsigned, or the sign of
  // y would spread ones over x.
  EXPECT_EQ(java.ask("origin " + context), "afffffffb");
}

TEST_F(Bridge, TitlesArriveAsUtf16) {
  const std::string context = open();
  // é and a character outside the basic plane (two UTF-16 units).
  // The probe's connection sees the window's change once the server has it.
  const auto titleBecomes = [&](const std::string& title) {
    return probe.waitFor([&] { return probe.property(view(context), "_NET_WM_NAME") == title; });
  };
  // The doubled backslashes send the escapes as plain text for the harness to decode. The pair
  // d834 dd1e stands for 0x10000 + (0x34 << 10) + 0x11e = U+1D11E, which is F0 9D 84 9E in the
  // UTF-8 expected below; U+00E9 is C3 A9.
  EXPECT_EQ(java.ask("title " + context + " \\u00e9\\ud834\\udd1e"), "ok");
  EXPECT_TRUE(titleBecomes("\xC3\xA9\xF0\x9D\x84\x9E"));
  EXPECT_EQ(java.ask("title " + context + " <null>"), "ok");
  // Probe::property answers an empty string both for an empty property and for one that is not
  // there, so either counts as an empty title.
  EXPECT_TRUE(titleBecomes(""));
}

TEST_F(Bridge, TheBundleDirectoryIsTheBridgesUnlessSet) {
  java.ask("bundle /nonexistent");
  java.ask("init " + port() + " Shell 300 200 0 light");
  EXPECT_TRUE(java.logged("/nonexistent/Frameworks/App.framework")) << "no line names the bundle";
  EXPECT_FALSE(host.connected());
  // "" and null both fall back to the bridge's own directory, which holds one.
  for (const char* dir : {"", "<null>"}) {
    // Each round has a host of its own, so a connection seen here can only come from the renderer
    // started in this round.
    testhost::TestHost other(engine_.loop());
    EXPECT_EQ(java.ask(std::string("bundle ") + dir), "ok");
    java.ask("init " + std::to_string(other.port()) + " Shell 300 200 0 light");
    EXPECT_TRUE(other.waitConnected(std::chrono::seconds(20))) << "bundle \"" << dir << "\"";
  }
}

TEST_F(Bridge, TheWindowManagersCloseIsOneRequestAndTheWindowStays) {
  const std::string context = open();
  const ::Window window = view(context);
  java.ask("pumpfor " + context + " 300");
  probe.askToClose(window);
  probe.askToClose(window);
  // Two requests were sent, yet one -2 is expected over the whole second: requests that wait
  // together are reported as one.
  EXPECT_EQ(java.ask("pumpfor " + context + " 1000"), "results -2");
  EXPECT_TRUE(probe.viewable(window));
  EXPECT_EQ(java.ask("pump " + context), "0");
}

TEST_F(Bridge, AWindowDestroyedByAnotherClientIsClosedForGood) {
  const std::string context = open();
  java.ask("pumpfor " + context + " 300");
  probe.destroy(view(context));
  // Unlike -2, which is reported once and then gives way to 0, -1 stays: the pump after the wait
  // below answers it again.
  EXPECT_EQ(java.ask("pump " + context), "-1");
  // The 60 s asked for exceed kReplyTimeout's 30 s. A wait that ran its full length would make
  // ask() fail and return an empty string, so getting "waited " at all shows that a dead window
  // ends the wait early.
  const std::string waited = java.ask("wait " + context + " 60000");
  EXPECT_EQ(waited.rfind("waited ", 0), 0u);
  EXPECT_EQ(java.ask("pump " + context), "-1");
}

TEST_F(Bridge, WakeFromAnotherThreadEndsAWaitAndIsDropped) {
  const std::string context = open();
  java.ask("pumpfor " + context + " 300");
  EXPECT_EQ(java.ask("wakelater 300"), "armed");
  EXPECT_EQ(java.ask("wait " + context + " 5000").rfind("waited ", 0), 0u);
  // The waking thread has finished before the pump, so the 0 below cannot come from a wake that is
  // still on its way.
  EXPECT_EQ(java.ask("joinwaker"), "joined");
  EXPECT_EQ(java.ask("pump " + context), "0");
}

// The window channel's methods as the renderer calls them.
TEST_F(Bridge, MaximizeTwiceAsksTheWindowManagerOnce) {
  const std::string context = open();
  const ::Window window = view(context);
  java.ask("pumpfor " + context + " 300");
  // Watching starts before the first maximize call, because the probe counts only what reaches its
  // connection after it selects these events on the root window.
  probe.watchRequests();
  EXPECT_EQ(java.ask("call " + context + " maximize"), "null");
  // The second call must find the window already maximized; sent sooner, it could overtake the
  // window manager's change and rightly ask again.
  ASSERT_TRUE(probe.waitFor([&] { return probe.maximized(window); }));
  EXPECT_EQ(java.ask("call " + context + " maximize"), "null");
  // Gives a second request, if there were one, time to go out before the count. maximizeRequests
  // empties the probe's event queue as it counts, so it is asked once.
  java.ask("pumpfor " + context + " 300");
  EXPECT_EQ(probe.maximizeRequests(window), 1);
  EXPECT_TRUE(probe.maximized(window));
}

TEST_F(Bridge, CloseFromTheRendererKeepsTheWindowAndTheNextPumpReportsIt) {
  const std::string context = open();
  const ::Window window = view(context);
  java.ask("pumpfor " + context + " 300");
  EXPECT_EQ(java.ask("call " + context + " close"), "null");
  EXPECT_TRUE(probe.viewable(window));
  // The renderer's close is reported with the same -2 as the window manager's close button, and is
  // likewise used up by one pump.
  EXPECT_EQ(java.ask("pump " + context), "-2");
  EXPECT_EQ(java.ask("pump " + context), "0");
  EXPECT_TRUE(probe.viewable(window));
}

TEST_F(Bridge, OnlyTheDisplayMayTurnTranslucent) {
  const std::string context = open("Shell");
  java.ask("pumpfor " + context + " 300");
  EXPECT_EQ(java.ask("call " + context + " setTranslucent true"), "false");
  EXPECT_EQ(probe.property(view(context), "_KDE_NET_WM_BLUR_BEHIND_REGION"), "");
  // Methods the channel does not know have no handler.
  EXPECT_EQ(java.ask("call " + context + " tile"), "notImplemented");
}

TEST_F(Bridge, FocusChangesBeforeTheFirstPumpReachTheRendererAsTheLatestOnly) {
  const std::string context = open();
  const ::Window window = view(context);
  // SDL reads the focus changes while the host waits, but nothing is
  // dispatched before the first pump.
  ASSERT_TRUE(probe.waitFor([&] { return probe.focused(window); }));
  java.ask("waitfor " + context + " 500");
  // The window manager gives a new window the focus.
  const std::string other = open("Shell");
  // Focus moving to the second window leaves the first with a gain followed by a loss, both before
  // its first pump.
  ASSERT_TRUE(probe.waitFor([&] { return probe.focused(view(other)); }));
  java.ask("waitfor " + context + " 500");
  // Recording has to begin before the pump, since the pump is what delivers the held focus change.
  EXPECT_EQ(java.ask("watch " + context), "ok");
  java.ask("pump " + context);
  const std::string seen = java.ask("seen");
  // Everything from the first " active=" to the end must be this single value; a gain delivered
  // ahead of the loss would make the text differ.
  EXPECT_EQ(seen.substr(seen.find(" active=")), " active=false") << seen;
  EXPECT_EQ(java.ask("active " + context), "false");
}

TEST_F(Bridge, UserEventsOtherThanTheWakeAreDispatched) {
  const std::string context = open();
  java.ask("pumpfor " + context + " 300");
  EXPECT_EQ(java.ask("watch " + context), "ok");
  java.ask("userevent none 22337");  // the wake event: dropped
  java.ask("userevent none 4242");
  java.ask("userevent " + context + " 22337");  // names a window: no wake
  java.ask("pump " + context);
  const std::string seen = java.ask("seen");
  const std::string events = seen.substr(0, seen.find(" active="));
  // Each entry is an event code and a window id, with 0 for none. The second entry's id is not
  // known beforehand, so only the start is compared, up to the space before it.
  EXPECT_EQ(events.rfind("userEvents=4242 0,22337 ", 0), 0u) << seen;
  EXPECT_EQ(events.find("22337 0"), std::string::npos) << seen;
}

// A session bus of the test's own, on which the test plays the desktop
// portal: it owns the portal's name and announces colour-scheme changes.
// Set up before the JVM starts, which finds the bus in its environment.
class PortalBus {
 public:
  PortalBus() {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", "--print-address"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, the read below meets end of file if the
    // daemon dies, instead of blocking forever.
    close(out[1]);
    std::string address;
    // Reads byte by byte up to the newline, since the running daemon keeps its end open and end of
    // file would not come. It also blocks until the daemon has printed its address.
    for (char c; read(out[0], &c, 1) == 1 && c != '\n';) address += c;
    close(out[0]);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    GError* error = nullptr;
    // The message-bus flag makes GIO introduce itself to the daemon, which a client must do before
    // it may request a name or emit signals through the bus.
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(bus_, nullptr) << (error != nullptr ? error->message : "");
    if (bus_ == nullptr) return;
    GVariant* owned =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    EXPECT_NE(owned, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
  }
  ~PortalBus() {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus_ != nullptr) g_object_unref(bus_);
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }
  // The portal's SettingChanged: 1 prefers dark, 0 has no preference.
  void announceScheme(std::uint32_t scheme) {
    // The null destination broadcasts the signal to every connection with a matching rule. The "v"
    // in the format wraps the number in a variant.
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), nullptr);
    // Waits until the signal has been written out, so the pump that follows in follows() is not
    // running ahead of an announcement still queued here.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  pid_t daemon_ = -1;
  GDBusConnection* bus_ = nullptr;
};

// The order of the bases matters: PortalBus is built first and sets the bus address, then Bridge's
// harness copies the environment into the JVM. Destruction runs the other way, so the JVM has
// ended before its bus goes.
class BridgeWithPortal : private PortalBus, public Bridge {
 protected:
  PortalBus& portal() { return *this; }
  // Announces `scheme` until the window shows `variant` (the bridge's match
  // rule reaches the bus a little after the window opens).
  bool follows(const std::string& context, std::uint32_t scheme, const std::string& variant) {
    const ::Window window = view(context);
    // Up to 50 rounds of 100 ms, about 5 s of pumping. The signal is repeated each round because
    // one sent before the match rule exists is lost.
    for (int i = 0; i < 50; ++i) {
      portal().announceScheme(scheme);
      java.ask("pumpfor " + context + " 100");
      if (probe.property(window, "_GTK_THEME_VARIANT") == variant) return true;
    }
    return false;
  }
};

TEST_F(BridgeWithPortal, TheSystemAppearanceFollowsThePortalsChanges) {
  EXPECT_EQ(java.ask("bundle " BRIDGE_BUNDLE_DIR), "ok");
  const std::string system = java.ask("init " + port() + " Display 400 300 0 system").substr(0, 1);
  testhost::TestHost other(engine_.loop());
  const std::string light = java.ask("init " + std::to_string(other.port()) + " Shell 300 200 0 light").substr(0, 1);
  // The portal answers no read: light.
  EXPECT_EQ(probe.property(view(system), "_GTK_THEME_VARIANT"), "light");
  EXPECT_TRUE(follows(system, 1, "dark"));
  EXPECT_TRUE(follows(system, 0, "light"));
  // A fixed theme stays as it is.
  EXPECT_TRUE(follows(system, 1, "dark"));
  // The last scheme announced was dark and the other window has already followed it, so a light
  // variant here shows the change passed this window by.
  EXPECT_EQ(probe.property(view(light), "_GTK_THEME_VARIANT"), "light");
}

// The id comes back in the answer, which lets bootTrace pick out the reply to this request.
void askBootTrace(testhost::TestHost& host, int64_t traceId) {
  host.send(testhost::frameOn(channel::kTesselTestBootTrace, testhost::tagged(TaggedMap{{"traceId", traceId}})));
}

// The steps of the answer to that request, once the host has pumped.
std::vector<std::pair<std::string, std::string>> bootTrace(testhost::TestHost& host, int64_t traceId) {
  std::vector<std::pair<std::string, std::string>> steps;
  // The steps are filled in only by the call that finds the matching answer and ends the wait. If
  // none comes within 20 s, the list returned is empty.
  host.waitUntil(
      [&] {
        for (const testhost::Frame& frame : testhost::framesOn(host, channel::kTesselTestBootTraceResponse)) {
          const TaggedValue reply = TaggedValues::decode(frame.body);
          if (!(*reply.asMap().find("traceId") == TaggedValue(traceId))) continue;
          for (const TaggedValue& step : reply.asMap().find("steps")->asList()) {
            const TaggedValue* source = step.asMap().find("source");
            steps.emplace_back(tk::utf16ToUtf8(step.asMap().find("name")->asText()),
                               source != nullptr ? tk::utf16ToUtf8(source->asText()) : "");
          }
          return true;
        }
        return false;
      },
      std::chrono::seconds(20));
  return steps;
}

// Keeps the order of the steps, so comparing the result with a list checks their sequence as well
// as their names.
std::vector<std::string> nativeSteps(const std::vector<std::pair<std::string, std::string>>& steps) {
  std::vector<std::string> out;
  for (const auto& [name, source] : steps)
    if (source == "native") out.push_back(name);
  return out;
}

TEST_F(Bridge, TheBootTraceListsTheLinuxStepsOfTheFirstWindowOnly) {
  // The first Display starts the shared engine.
  const std::vector<std::string> expected{
      "SDL_Init",         "RendererProject",          "RendererEngine (one engine)", "RendererViewController",
      "SDL_CreateWindow", "RegisterGeneratedPlugins", "makeKeyAndOrderFront",        "activate"};
  const std::string first = open();
  ASSERT_TRUE(clientReady(first));
  java.ask("pumpfor " + first + " 200");
  // The renderer asks the bridge while the host pumps.
  askBootTrace(host, 1);
  // The request is sent before this pumping and its answer read after it: the renderer needs the
  // bridge's reply, which comes only while the window is pumped.
  java.ask("pumpfor " + first + " 1000");
  auto steps = bootTrace(host, 1);
  EXPECT_EQ(nativeSteps(steps), expected);
  // The native steps come first.
  ASSERT_GE(steps.size(), expected.size());
  EXPECT_EQ(steps[expected.size() - 1].second, "native");

  testhost::TestHost secondHost(engine_.loop());
  java.ask("init " + std::to_string(secondHost.port()) + " Display 400 300 0 light");
  ASSERT_TRUE(clientReady("1", secondHost));
  askBootTrace(secondHost, 2);
  java.ask("pumpfor 1 1000");
  // The second window's trace must equal the first's list exactly; had opening it added native
  // steps of its own, the list would be longer than these eight.
  EXPECT_EQ(nativeSteps(bootTrace(secondHost, 2)), expected);
}

}  // namespace
}  // namespace kestrel
