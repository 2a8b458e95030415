// ClientReady as the host receives it over a real socket, and the window
// metrics that keep it current.
#include "kestrel/src/app/client_ready.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "kestrel/src/app/resize_reports.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/views/window_view.h"

namespace kestrel {
namespace {

using testhost::Record;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Follows window sizes from a tk view through the ClientReady senders to the frames a test host
// receives. The ClientReady fixture works over an open socket on the real clock: tests send
// directly or through WindowMetricsReporter, wait for a number of frames, and use decode() to turn
// a body back into numbered fields. Pacing and ResizeOverTheWire advance the clock by hand, so the
// end of a 50 ms resize window falls exactly where a test puts it. A check that nothing more was
// sent first lets the resize window close, then waits for the wire, then counts.
constexpr std::int64_t kClientReady = channel::kClientReady;

// The fields of a ClientReady body, read the way the host reads them.
struct Body {
  // Keyed by wire field number, booleans as 0 or 1. Reading with operator[] needs a non-const Body
  // and gives 0 for a field that was not on the wire.
  std::map<std::int64_t, std::int64_t> numbers;
  std::map<std::int64_t, std::u16string> texts;
};

// Sorts each field into one of the two maps by its number. It writes through a reference, so the
// Body must outlive the reader.
class ReadBody : public WireReadable {
 public:
  explicit ReadBody(Body& body) : body_(body) {}
  bool readWire(std::int64_t field, WidgetWireReader& r) override {
    if (field == 10 || field == 11) {
      body_.texts[field] = r.string().value_or(u"");
    } else if (field == 3 || field == 12) {
      body_.numbers[field] = r.boolean();
    } else if (field >= 1 && field <= 8) {
      body_.numbers[field] = r.zigzag();
    } else {
      // Fields outside the known set, 9 among them, are refused rather than skipped.
      return false;
    }
    return true;
  }
  std::string wireClassName() const override { return "ClientReady"; }

 private:
  Body& body_;
};

Body decode(const std::vector<std::uint8_t>& bytes) {
  Body body;
  ReadBody reader(body);
  // The byte count bounds the read, since a ClientReady body carries no end byte.
  WidgetWireReader(bytes).readProperties(reader, bytes.size());
  return body;
}

class ClientReady : public EngineTest {
 protected:
  void TearDown() override {
    // Looks at the host before the base class takes the engine down.
    testing::expectNoRefreshFrames(host);
    EngineTest::TearDown();
  }
  // The order matters: frames are put under manual control and the appearance pinned to "light"
  // before the port is set, and the constructor returns only once the first connection is open.
  // EXPECT is used because a constructor cannot hold an ASSERT, which returns on failure.
  ClientReady() : EngineTest(tk::ClockMode::real), host(loop()) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    ClientReadyReporter::instance().setAppearanceSource([] { return std::string("light"); });
    VintraCommService::setPort(host.port());
    EXPECT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }

  // Every ClientReady frame the host has received, batches taken apart.
  std::vector<testhost::Frame> readies() const { return testhost::framesOn(host, kClientReady); }
  // Waits for at least n frames. A test that needs an exact count must also call sentSoFar() and
  // compare the size.
  bool waitForReadies(std::size_t n) {
    return host.waitUntil([&] { return readies().size() >= n; });
  }
  // Everything sent so far has arrived, for checks that nothing more was.
  void sentSoFar() { ASSERT_TRUE(testhost::sentSoFar(host)); }
  // The resize window open now has closed and sent what it folded.
  void resizeWindowClosed() {
    // The window is static state shared by all reporters, so this waits for whichever one opened
    // it.
    ASSERT_TRUE(host.waitUntil([] { return !ResizeReports::windowDragged(); }));
  }
  // Needs at least one received frame, because back() on an empty vector is undefined; tests wait
  // for a report first.
  Body last() { return decode(readies().back().body); }
  // Takes the record through its wire bytes, so the flags are read as from a message.
  void apply(const Record& record) { applyConfigFlags(ConfigFlags::read(record.bytes())); }

  testhost::TestHost host;
};

TEST_F(ClientReady, AFirstReportIsSentByteForByte) {
  tk::HeadlessView view({800, 600});
  view.setDisplay(tk::ViewDisplay{{1920, 1080}, 1.0});
  ::testing::internal::CaptureStdout();
  sendWindowSizedClientReady("Display", 1, &view);
  // The line is read back before any wait, so the send must log it synchronously. 31/1 is the
  // widget type and id.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[ClientReady] 31/1 isFirst=true size=800x600 monitor=1920x1080\n");
  ASSERT_TRUE(waitForReadies(1));
  const testhost::Frame frame = readies().front();
  EXPECT_EQ(frame.type, WidgetKey::typeOf("Display"));
  EXPECT_EQ(frame.id, 1);
  // Each value follows a zigzag step from the previous field number: 02 is a step of 1, 04 a step
  // of 2, here from field 8 to 10. Numbers are zigzag varints too: 800 becomes 1600, which is 12 *
  // 128 + 64, hence C0 0C.
  EXPECT_EQ(frame.body, hex("02 C0 0C 02 B0 09 02 01"  // width 800, height 600, isFirst
                            "02 80 1E 02 F0 10"        // monitor 1920 x 1080
                            "02 C8 01 02 00"           // zoom 100, insetTop 0
                            "02 87 ED 81 DF 02"        // fingerprint
                            "04 0B 6C 69 6E 75 78"     // "linux" after a gap of 2
                            "02 0B 6C 69 67 68 74"     // "light"
                            "02 01"));                 // touchEnabled, no end byte
}

TEST_F(ClientReady, ASecondIdenticalReportGoesOnceMoreAsNotFirstThenNothing) {
  tk::HeadlessView view({800, 600});
  // Three sends give two frames: the first with isFirst, the second without it, and the third
  // equals the second and is dropped.
  for (int i = 0; i < 3; ++i) sendWindowSizedClientReady("Shell", 7, &view);
  ASSERT_TRUE(waitForReadies(2));
  sentSoFar();
  ASSERT_EQ(readies().size(), 2u);
  EXPECT_EQ(decode(readies()[0].body).numbers[3], 1);
  EXPECT_EQ(decode(readies()[1].body).numbers[3], 0);
  EXPECT_EQ(last().numbers[4], 0);  // a headless view has no monitor
  EXPECT_THROW(sendWindowSizedClientReady("NoSuchWidget", 1, &view), tk::ArgumentError);
}

struct SizeCase {
  const char* name;
  tk::Size logical;
  double ratio;
  Record config;
  std::int64_t width, height, zoom, insetTop;
};

class ContentSize : public ClientReady, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ContentSize, IsInHostUnitsBelowTheDecorations) {
  // The flags go in before the only send, so the single report already reflects them.
  const SizeCase& c = GetParam();
  tk::HeadlessView view(c.logical, c.ratio);
  apply(c.config);
  sendWindowSizedClientReady("Display", 1, &view);
  ASSERT_TRUE(waitForReadies(1));
  Body body = last();
  EXPECT_EQ(body.numbers[1], c.width);
  EXPECT_EQ(body.numbers[2], c.height);
  EXPECT_EQ(body.numbers[6], c.zoom);
  EXPECT_EQ(body.numbers[7], c.insetTop);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentSize,
    ::testing::Values(SizeCase{"Toolbar", {1600, 1000}, 1.0, Record().string(1091, u"toolbar"), 1600, 1000, 100, 0},
                      SizeCase{"Overlay", {1600, 1000}, 1.0, Record().string(1091, u"overlay"), 1600, 968, 100, 32},
                      SizeCase{"HostZoom", {1200, 900}, 2.0, Record().zigzag(1122, 150), 1600, 1200, 200, 0},
                      SizeCase{"HalvesAwayFromZero", {100.5, 20.5}, 1.0, Record(), 101, 21, 100, 0},
                      SizeCase{
                          "ShorterThanTheInset", {300, 20}, 1.0, Record().string(1091, u"overlay"), 300, 20, 100, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientReady, TheMonitorIsInHostUnitsToo) {
  tk::HeadlessView view({1200, 900}, 2.0);
  view.setDisplay(tk::ViewDisplay{{3840, 2160}, 2.0});
  apply(Record().zigzag(1122, 150));
  sendWindowSizedClientReady("Display", 1, nullptr);  // the app view's monitor
  ASSERT_TRUE(waitForReadies(1));
  // The display size is already in pixels, so only the host zoom divides it: 3840 / 1.5 = 2560 and
  // 2160 / 1.5 = 1440. The ratio of 2 is not applied again.
  EXPECT_EQ(last().numbers[4], 2560);
  EXPECT_EQ(last().numbers[5], 1440);
}

TEST_F(ClientReady, AnEngineWithoutAWindowAnnouncesItselfWithAnEmptyBody) {
  sendClientReady("FontMeasureBridge", 4);
  ASSERT_TRUE(waitForReadies(1));
  EXPECT_EQ(readies()[0].type, WidgetKey::typeOf("FontMeasureBridge"));
  EXPECT_TRUE(readies()[0].body.empty());
}

TEST_F(ClientReady, TheWindowSizedAnnouncementWaitsForTheNextFrame) {
  // The third argument asks for a window-sized report. Frames are manual here, so it stays unsent
  // until pump().
  sendClientReady("WidgetSizeBridge", 9, true);
  sentSoFar();
  EXPECT_TRUE(readies().empty());
  tk::WidgetsBinding::instance().pump();
  ASSERT_TRUE(waitForReadies(1));
  EXPECT_EQ(last().numbers[1], 1280);  // no view: the default size
  EXPECT_EQ(last().numbers[2], 720);
}

TEST_F(ClientReady, WindowReportersFollowResizesConfigurationsAndReconnects) {
  tk::HeadlessView view({800, 600});
  // The constructor sends the first report itself; the pump below brings the second, which is no
  // longer first.
  auto reporter = std::make_unique<WindowMetricsReporter>("Display", 1, [&] { return &view; });
  tk::WidgetsBinding::instance().pump();  // the send at the end of the next frame
  ASSERT_TRUE(waitForReadies(2));
  EXPECT_EQ(decode(readies()[1].body).numbers[3], 0);

  // A configuration that changes no field sends nothing; one that does, sends.
  apply(Record().string(1120, u"Ocean"));
  resizeWindowClosed();
  sentSoFar();
  EXPECT_EQ(readies().size(), 2u);
  apply(Record().string(1091, u"overlay"));
  ASSERT_TRUE(waitForReadies(3));
  // The overlay inset comes off the height: 600 - 32 = 568.
  EXPECT_EQ(last().numbers[2], 568);

  view.resize({900, 600});
  ASSERT_TRUE(waitForReadies(4));
  EXPECT_EQ(last().numbers[1], 900);
  view.resize({900.4, 600});  // rounds to what was sent
  resizeWindowClosed();
  sentSoFar();
  EXPECT_EQ(readies().size(), 4u);

  tk::HeadlessView second({400, 300});
  // A second reporter with its own widget and view sends its own first report, although nothing
  // changed for Display.
  WindowMetricsReporter extra("Shell", 5, [&] { return &second; });
  ASSERT_TRUE(waitForReadies(5));
  const std::size_t before = readies().size();
  VintraCommService::comm().markOpen();  // the transport opened again
  // Reopening makes both live reporters announce themselves again, each with isFirst set, as the
  // host on a new connection knows neither.
  ASSERT_TRUE(waitForReadies(before + 2));
  EXPECT_EQ(decode(readies()[before].body).numbers[3], 1);
  EXPECT_EQ(decode(readies()[before + 1].body).numbers[3], 1);

  reporter->dispose();
  extra.dispose();
  const std::size_t afterDispose = readies().size();
  // Going back to toolbar would change the inset from 32 to 0 and so cause a report if a reporter
  // still listened.
  apply(Record().string(1091, u"toolbar"));
  resizeWindowClosed();
  sentSoFar();
  EXPECT_EQ(readies().size(), afterDispose);
}

class Pacing : public EngineTest {};

TEST_F(Pacing, TheFirstChangeIsReportedAtOnceTheRestFoldedIntoOneAtTheWindowEnd) {
  int calls = 0;
  const auto reports = ResizeReports::pacedByFrames([&] { ++calls; });
  reports->changed();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ResizeReports::windowDragged());
  reports->changed();
  reports->changed();
  // The clock counts microseconds: 49 ms is just inside the window, and the next 1 ms ends it at
  // 50.
  loop().advance(49'000);
  EXPECT_EQ(calls, 1);
  loop().advance(1'000);
  // Two folded changes make one call, and that call opens a new window of its own, which the next
  // advance closes.
  EXPECT_EQ(calls, 2);
  loop().advance(50'000);  // a window with nothing folded closes quietly
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(ResizeReports::windowDragged());
  reports->changed();
  EXPECT_EQ(calls, 3);
}

TEST_F(Pacing, ViewportObservationCallsAtOnceAfterTheNextFrameAndOnResizes) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.setManualFrames(true);
  int previous = 0;
  // Installed before observeViewportChanges(), which has to chain to it instead of replacing it.
  binding.setOnMetricsChanged([&] { ++previous; });
  tk::HeadlessView view({100, 100});
  int calls = 0;
  observeViewportChanges([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  binding.pump();
  EXPECT_EQ(calls, 2);
  view.resize({120, 100});
  view.resize({140, 100});
  // The first resize is reported at once, so neither earlier call left a window open; the second
  // resize is folded until the window ends.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(previous, 2);  // the handler that was there still runs
  loop().advance(ResizeReports::kMinWindow);
  EXPECT_EQ(calls, 4);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Resizes of a real window and of a headless view reach the host as
// window-sized ClientReady reports paced by the loop's fake clock.
class ResizeOverTheWire : public testing::HostTest {
 protected:
  std::vector<testhost::Frame> reports() { return frames({kClientReady}); }
};

TEST_F(ResizeOverTheWire, ABurstOf30MsSendsOneReportAtOnceAndOneAtTheWindowsEnd) {
  // Relies on the fixture having made a HeadlessView, as static_cast checks nothing.
  auto& headless = static_cast<tk::HeadlessView&>(*view_);
  WindowMetricsReporter reporter("Shell", 1, [this] { return view_.get(); });
  pump();
  // Lets any window opened by the start-up reports run out, so the first resize of the burst is
  // reported at once. The constant is in microseconds, hence the division.
  advanceMs(ResizeReports::kMinWindow / 1000);
  barrier();
  const size_t before = reports().size();
  // Resizes fall at 0, 3, up to 27 ms with widths 410 to 500, and the loop ends at 30 ms. Only 410
  // has gone out by then; 500 follows at 50 ms.
  for (int i = 1; i <= 10; ++i) {
    headless.resize({400.0 + 10 * i, 300});
    advanceMs(3);
  }
  barrier();
  ASSERT_EQ(reports().size(), before + 1);
  EXPECT_EQ(decode(reports().back().body).numbers[1], 410);
  EXPECT_TRUE(ResizeReports::windowDragged());
  advanceMs(20);  // the window closes 50 ms after the first change
  ASSERT_EQ(awaitFrames({kClientReady}, before + 2).size(), before + 2);
  EXPECT_EQ(decode(reports().back().body).numbers[1], 500);
  advanceMs(50);  // the window the folded report opened closes quietly
  barrier();
  EXPECT_EQ(reports().size(), before + 2);
  EXPECT_FALSE(ResizeReports::windowDragged());
}

TEST_F(ResizeOverTheWire, AWindowDraggedByTheUserReportsItsNewSize) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  view_.reset();
  auto window = std::make_unique<tk::WindowView>("resize", tk::Size{400, 300});
  // Stays valid after the move below, which hands over the pointer and not the window.
  tk::WindowView& shown = *window;
  view_ = std::move(window);
  WindowMetricsReporter reporter("Shell", 1, [this] { return view_.get(); });
  pump();
  shown.pumpEvents();  // what the display sent on its own
  engine_.loop().runUntilIdle();
  // Closes the window that the display's own events may have opened, so the pushed resize is sent
  // without advancing the clock again.
  advanceMs(ResizeReports::kMinWindow / 1000);
  barrier();
  const size_t before = reports().size();
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = shown.windowId();
  event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  event.window.data1 = 520;
  event.window.data2 = 310;
  // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
  // error.
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  shown.pumpEvents();
  ASSERT_EQ(awaitFrames({kClientReady}, before + 1).size(), before + 1);
  Body body = decode(reports().back().body);
  EXPECT_EQ(body.numbers[1], 520);
  EXPECT_EQ(body.numbers[2], 310);
}

}  // namespace
}  // namespace kestrel
