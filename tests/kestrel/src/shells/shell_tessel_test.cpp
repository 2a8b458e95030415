// Shells end to end: the test host sends a Display with a main shell and
// floating shells, synthetic pointers and keys act on them in a headless
// view, and the host reads the shell events that come back.
#include <gtest/gtest.h>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/dialogs/dialog_frame.h"
#include "kestrel/src/dialogs/dialog_frame_chrome.h"
#include "kestrel/src/display/display_tessel.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/kestrel/src/dialogs/keyed_taps.h"
#include "tests/kestrel/src/display/display_fixture.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {
namespace {

using testhost::Frame;
using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kShell = type::kShell, kDisplay = type::kDisplay;
constexpr int64_t kTitle = ShellStyle::kTitle, kResize = ShellStyle::kResize;
constexpr int64_t kMain = 2;

RecordBytes shellRecord(int64_t x, int64_t y, int64_t w, int64_t h, int64_t style = 0) {
  RecordBytes r;
  r.field(1154).byte(1).zigzag(x).zigzag(y).zigzag(w).zigzag(h);
  if (style != 0) r.field(6208).zigzag(style);
  return r;
}

// A "Shell/SetBounds" record as the host reads it.
testhost::Message bounds(int64_t x, int64_t y, int64_t w, int64_t h, bool initial = false) {
  testhost::Record r;
  if (initial) r.zigzag(1860, 1);
  r.zigzag(1866, h).zigzag(1884, w).zigzag(1885, x).zigzag(1887, y);
  return r.bytes();
}

class Shells : public testing::DisplayRootTest {
 protected:
  void SetUp() override {
    ShellImpl::registerOps();
    useView({1280, 800});
    showDisplay();
  }

  // The main shell and the given floating shells, listed by the Display,
  // all newer than anything sent before.
  void sendShells(const std::vector<std::pair<int64_t, RecordBytes>>& floating,
                  std::optional<int64_t> activeShellId = std::nullopt) {
    WireMessage message;
    RecordBytes display;
    if (activeShellId) display.field(1792).zigzag(*activeShellId);
    display.field(1797).varint(floating.size() + 2);
    display.ref(kMain);
    message.whole(kShell, kMain, firstVersionDelta(floating.size() + 2), shellRecord(0, 0, 1280, 800));
    for (const auto& [id, record] : floating) {
      display.ref(id);
      message.whole(kShell, id, 1, record);
    }
    message.holder(kDisplay, kDisplayId, 1, display);
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    const int64_t last = floating.empty() ? kMain : floating.back().first;
    ASSERT_TRUE(waitFor([&] {
      const auto held = VRegistry::instance().valueAt(WidgetKey::of(kShell, last));
      return held != nullptr && held->version >= lastVersionSent() - 1;
    }));
    pump();
  }
  std::vector<Frame> boundsOf(int64_t id) {
    std::vector<Frame> out;
    for (const auto& f : frames({channel::kShellSetBounds})) {
      if (f.id == id) out.push_back(f);
    }
    return out;
  }
  Frame shellFrame(int64_t channel, int64_t id, testhost::Message body) { return Frame{channel, kShell, id, body}; }

  void pointer(tk::PointerEventType type, tk::Offset at, int64_t buttons, double scrollDy = 0) {
    tk::PointerEventData d;
    d.scrollDelta = {0, scrollDy};
    d.type = type;
    d.timeStamp = engine_.loop().nowMicros();
    d.position = at;
    d.delta = {at.dx - last_.dx, at.dy - last_.dy};
    last_ = at;
    d.buttons = buttons;
    d.down = buttons != 0;
    if (type == tk::PointerEventType::down) ++pointerId_;
    d.pointer = type == tk::PointerEventType::scroll ? 0 : pointerId_;
    static_cast<tk::HeadlessView&>(*view_).dispatchPointer(d);
    engine_.loop().runUntilIdle();
  }
  // A press, a move in two steps with a frame after each, a release.
  void drag(tk::Offset from, tk::Offset by) {
    pointer(tk::PointerEventType::hover, from, 0);
    pointer(tk::PointerEventType::down, from, tk::kPrimaryButton);
    pointer(tk::PointerEventType::move, {from.dx + by.dx / 2, from.dy + by.dy / 2}, tk::kPrimaryButton);
    pump();
    pointer(tk::PointerEventType::move, {from.dx + by.dx, from.dy + by.dy}, tk::kPrimaryButton);
    pump();
    pointer(tk::PointerEventType::up, {from.dx + by.dx, from.dy + by.dy}, 0);
    pump();
  }
  void click(tk::Offset at) {
    pointer(tk::PointerEventType::down, at, tk::kPrimaryButton);
    pointer(tk::PointerEventType::up, at, 0);
    pump();
  }
  tk::Color pixel(tk::Offset at) {
    auto& view = static_cast<tk::HeadlessView&>(*view_);
    view.flushPaint();
    return view.pixel(int(at.dx), int(at.dy));
  }

  bool has(const std::string& key) { return testing::keyedRect(*view_, key).has_value(); }
  tk::Offset centre(const std::string& key) {
    const auto at = testing::keyedCentre(*view_, key);
    EXPECT_TRUE(at) << "nothing keyed " << key;
    return at.value_or(tk::Offset{-1, -1});
  }
  bool shows(const std::u16string& text) {
    bool found = false;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject())) {
        found = found || p->textPainter().text()->toPlainText() == text;
      }
      return true;
    });
    return found;
  }
  // The fields of the frame header the shell built, if any.
  std::optional<DialogFrameHeader::Fields> headerOf(int64_t id) {
    std::optional<DialogFrameHeader::Fields> out;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      const auto* header = dynamic_cast<const DialogFrameHeader*>(&e.widget());
      if (header != nullptr && header->fields.id == id) out = header->fields;
      return !out;
    });
    return out;
  }

  tk::Offset last_;
  int64_t pointerId_ = 0;
};

TEST_F(Shells, ATitledShellIsCentredAndTellsTheHostWhereItIs) {
  sendShells({{3, shellRecord(0, 0, 500, 400, kTitle)}});
  pump();
  ASSERT_EQ(awaitFrames({channel::kShellSetBounds}, 1).size(), 1u);
  EXPECT_EQ(boundsOf(3),
            (std::vector<Frame>{shellFrame(channel::kShellSetBounds, 3, bounds(390, 185, 500, 400, true))}));
  EXPECT_TRUE(boundsOf(kMain).empty()) << "a main shell reports no bounds";
}

TEST_F(Shells, BoundsTooWideForTheAreaAreAnsweredOnce) {
  sendShells({{3, shellRecord(0, 0, 3000, 400, kTitle)}});
  pump();
  awaitFrames({channel::kShellSetBounds}, 1);
  for (int again = 0; again < 2; ++again) {
    sendShells({{3, shellRecord(0, 0, 3000, 400, kTitle)}});
    pump();
  }
  barrier();
  EXPECT_EQ(boundsOf(3), (std::vector<Frame>{shellFrame(channel::kShellSetBounds, 3, bounds(1, 185, 1278, 400, true)),
                                             shellFrame(channel::kShellSetBounds, 3, bounds(1, 185, 1278, 400))}));
}

struct GestureCase {
  const char* name;
  tk::Offset press;
  tk::Offset by;
  int64_t x, y, w, h;
};

TEST_F(Shells, TheTitleBarMovesAndEachEdgeResizesWithOneReportAtTheEnd) {
  // The frame's line box runs from (100, 100) to (502, 432); the handles
  // lie 8 px outside it.
  const GestureCase cases[] = {
      {"title bar", {250, 115}, {30, -10}, 130, 90, 400, 300}, {"right", {506, 250}, {40, 0}, 100, 100, 440, 300},
      {"left", {96, 250}, {-20, 0}, 80, 100, 420, 300},        {"bottom", {300, 436}, {0, 50}, 100, 100, 400, 350},
      {"top", {300, 96}, {0, -30}, 100, 70, 400, 330},         {"se", {508, 438}, {10, 20}, 100, 100, 410, 320},
      {"nw", {94, 94}, {-10, -10}, 90, 90, 410, 310},
  };
  int64_t id = 10;
  for (const auto& c : cases) {
    ++id;
    sendShells({{id, shellRecord(100, 100, 400, 300, kTitle | kResize)}});
    pump();
    ASSERT_EQ(awaitFrames({channel::kShellSetBounds}, 1).empty(), false);
    barrier();
    ASSERT_EQ(boundsOf(id).size(), 1u) << c.name;
    drag(c.press, c.by);
    barrier();
    const auto reports = boundsOf(id);
    ASSERT_EQ(reports.size(), 2u) << c.name;
    EXPECT_EQ(reports[1], shellFrame(channel::kShellSetBounds, id, bounds(c.x, c.y, c.w, c.h))) << c.name;
  }
}

TEST_F(Shells, MaximizeFillsTheAreaRestoreReportsTheOriginAndCloseAsksTheHost) {
  sendShells({{3, shellRecord(100, 100, 400, 300, kTitle | ShellStyle::kClose | ShellStyle::kMax | kResize)}});
  pump();
  awaitFrames({channel::kShellSetBounds}, 1);
  // The buttons end the title row, 8 px from its end: maximize, then close.
  click({463, 116});
  barrier();
  ASSERT_EQ(boundsOf(3).size(), 2u);
  EXPECT_EQ(boundsOf(3)[1], shellFrame(channel::kShellSetBounds, 3, bounds(0, 0, 1280, 800)));
  ASSERT_NE(statesOf<ShellImpl>(3).front()->geometry(), std::nullopt);
  EXPECT_EQ(statesOf<ShellImpl>(3).front()->geometry()->position, (tk::Offset{0, 0}));
  click({1243, 16});  // restore, on the maximized title row
  barrier();
  ASSERT_EQ(boundsOf(3).size(), 3u);
  EXPECT_EQ(boundsOf(3)[2], shellFrame(channel::kShellSetBounds, 3, bounds(0, 0, 400, 300)))
      << "never moved: the maximized position, with the restored size";
  click({483, 116});  // close: the restored shell stands at its host bounds again
  EXPECT_EQ(awaitFrames({channel::kShellClose}, 1), (std::vector<Frame>{shellFrame(channel::kShellClose, 3, {})}));
}

TEST_F(Shells, TheHostsActiveShellTakesTheFocusAndAnOnTopShellNeverByAPress) {
  const std::set<int64_t> activation{channel::kShellActivate, channel::kShellDeactivate};
  sendShells({{3, shellRecord(100, 100, 300, 200, kTitle | ShellStyle::kOnTop | ShellStyle::kTool)},
              {4, shellRecord(600, 100, 300, 200, kTitle)}},
             4);
  for (int frame = 0; frame < 3; ++frame) pump();
  EXPECT_EQ(awaitFrames(activation, 1), (std::vector<Frame>{shellFrame(channel::kShellActivate, 4, {})}))
      << "the active shell focuses itself once it shows";
  click({250, 200});  // the ON_TOP tool shell
  barrier();
  EXPECT_EQ(frames(activation).size(), 1u) << "a press does not activate an ON_TOP shell";
}

TEST_F(Shells, ANotificationCardKeepsFromTheEdgesAndStaysForItsExitWhenRemoved) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  ThemeData theme;
  theme.extensions = buildThemeRecords(ThemeInputs::baseline(false), false);
  auto display = std::make_shared<VDisplay>();
  display->id = kDisplayId;
  view_->setContent(tk::make<Theme>(theme, tk::make<DisplaySwt>(display, nullptr)));
  pump();
  RecordBytes card = shellRecord(5, 5, 200, 60);
  card.field(4614).zigzag(5);
  sendShells({{3, card}});
  for (int i = 0; i < 30; ++i) advanceMs(10), pump();  // past the slide-in
  const auto drawn = testing::keyedRect(*view_, "notificationCard.3");
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->topLeft(), (tk::Offset{16, 16}));
  sendShells({});  // the host removes the card
  pump();
  EXPECT_FALSE(statesOf<ShellImpl>(3).empty()) << "still drawn, sliding out";
  for (int i = 0; i < 20; ++i) advanceMs(10), pump();
  pump();
  EXPECT_TRUE(statesOf<ShellImpl>(3).empty()) << "gone after its exit";
  setConfigFlags(ConfigFlags{});
}

TEST_F(Shells, AnOwnMenuStripLiesAboveTheContentWhichKeepsItsState) {
  WireMessage message;
  RecordBytes menu;
  menu.field(3265).varint(3).ref(51).ref(52);
  RecordBytes file, edit;
  file.field(2881).string("File");
  edit.field(2881).string("Edit");
  RecordBytes main = shellRecord(0, 0, 1280, 800);
  main.field(1536).ref(50).field(1538).byte(1);  // the menu bar, an own strip
  RecordBytes display;
  display.field(1797).varint(2).ref(kMain);
  message.whole(type::kMenuItem, 51, 1, file).whole(type::kMenuItem, 52, 1, edit).whole(type::kMenu, 50, 1, menu);
  message.whole(kShell, kMain, 1, main).holder(kDisplay, kDisplayId, 1, display);
  host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
  ASSERT_TRUE(waitFor([] { return VRegistry::instance().valueAt(WidgetKey::of(kShell, kMain)) != nullptr; }));
  pump();
  pump();  // the window's main shell is published after the first frame, and its strip follows
  ShellImpl* shell = statesOf<ShellImpl>(kMain).front();
  ASSERT_NE(shell->contentBox(), nullptr);
  const auto top = [&] { return shell->contentBox()->getTransformTo(nullptr).mapPoint({0, 0}).dy; };
  EXPECT_EQ(top(), DecorationsImpl::kDefaultStripHeight);
  tk::RenderBox* before = shell->contentBox();
  // The host drops the strip: the content moves up and keeps its state.
  RecordBytes plain = shellRecord(0, 0, 1280, 800);
  plain.field(1536).ref(50).field(1538).byte(0);
  const int64_t next = VRegistry::instance().valueAt(WidgetKey::of(kShell, kMain))->version + 1;
  host.send(
      testhost::frameOn(VRegistry::kWireChannel, WireMessage().whole(kShell, kMain, uint64_t(next), plain).bytes()));
  ASSERT_TRUE(waitFor([&] { return VRegistry::instance().valueAt(WidgetKey::of(kShell, kMain))->version >= next; }));
  pump();
  EXPECT_EQ(top(), 0);
  EXPECT_EQ(shell->contentBox(), before);
}

TEST_F(Shells, AProgressDialogShowsOnlyAfterSixHundredMilliseconds) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  RecordBytes progress = shellRecord(0, 0, 300, 100, kTitle);
  progress.field(4614).zigzag(4);
  // 16 px from the bottom-right corner: (962, 652) to (1264, 784).
  const tk::Offset inside{1100, 720};
  // One the host closes after 400 ms is never seen.
  sendShells({{4, progress}});
  pump();
  const tk::Color ground = pixel({20, 780});
  advanceMs(400);
  pump();
  EXPECT_EQ(pixel(inside), ground);
  sendShells({});
  for (int i = 0; i < 40; ++i) {
    advanceMs(20);
    pump();
    ASSERT_EQ(pixel(inside), ground) << "at " << 400 + 20 * (i + 1) << " ms";
  }

  sendShells({{3, progress}});
  pump();
  EXPECT_EQ(pixel(inside), ground) << "not yet";
  advanceMs(599);
  pump();
  EXPECT_EQ(pixel(inside), ground);
  advanceMs(1);
  pump();
  for (int i = 0; i < 20; ++i) advanceMs(10), pump();  // the fade in
  EXPECT_NE(pixel(inside), ground) << "shown from 600 ms";
  const auto header = headerOf(3);
  ASSERT_TRUE(header);
  EXPECT_NE(header->elapsed, nullptr);
  EXPECT_TRUE(shows(u"0:00"));
  // The host closes it: it goes as the first one did.
  sendShells({});
  EXPECT_TRUE(statesOf<ShellImpl>(3).empty());
  advanceMs(600);
  pump();
  EXPECT_EQ(pixel(inside), ground);
  setConfigFlags(ConfigFlags{});
}

TEST_F(Shells, AFramedDialogWearsTheFrameHeaderWhoseBackAndCloseAskTheHostToClose) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  const auto stacked = [](const char* text, int64_t style) {
    RecordBytes r = shellRecord(100, 100, 400, 300, style);
    r.field(1539).string(text).field(4614).zigzag(2);
    return r;
  };
  const int64_t style = kTitle | ShellStyle::kClose | ShellStyle::kMax | kResize;
  RecordBytes top = stacked("Colour", style);
  top.field(4613).byte(1);  // modified
  sendShells({{3, stacked("Options", style)}, {4, top}});
  for (int i = 0; i < 20; ++i) advanceMs(10), pump();  // past the appearance
  for (const char* key : {"dialogFrame.header.4", "dialogFrame.back.4", "dialogFrame.crumb.3", "dialogFrame.close.4"}) {
    EXPECT_TRUE(has(key)) << key;
  }
  EXPECT_TRUE(shows(u"\u2022 Colour"));
  EXPECT_TRUE(shows(u"Options")) << "the crumb back to the dialog below";
  const auto header = headerOf(4);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->crumbs, (FrameTrail{{3, u"Options"}, {4, u"Colour"}}));
  EXPECT_FALSE(header->showMaximize) << "a framed dialog does not maximize";
  EXPECT_FALSE(header->draggable);
  EXPECT_EQ(header->elapsed, nullptr);

  click(centre("dialogFrame.close.4"));
  EXPECT_EQ(awaitFrames({channel::kShellClose}, 1), (std::vector<Frame>{shellFrame(channel::kShellClose, 4, {})}));
  click(centre("dialogFrame.back.4"));
  EXPECT_EQ(awaitFrames({channel::kShellClose}, 2),
            (std::vector<Frame>{shellFrame(channel::kShellClose, 4, {}), shellFrame(channel::kShellClose, 4, {})}));
  setConfigFlags(ConfigFlags{});
}

TEST_F(Shells, AnUnframedShellWearsTheFrameHeaderWithItsOwnMaximizeAndDrag) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  struct Case {
    const char* name;
    int64_t style;
    bool maximize, draggable;
    double height;
  };
  const Case cases[] = {
      {"titled", kTitle | ShellStyle::kClose | ShellStyle::kMax, true, true, 30},
      {"tool", kTitle | ShellStyle::kClose | ShellStyle::kMax | ShellStyle::kTool, false, true, 22},
  };
  int64_t id = 10;
  for (const auto& c : cases) {
    ++id;
    sendShells({{id, shellRecord(100, 100, 400, 300, c.style)}});
    pump();
    const auto header = headerOf(id);
    ASSERT_TRUE(header) << c.name;
    EXPECT_EQ(header->showMaximize, c.maximize) << c.name;
    EXPECT_EQ(header->draggable, c.draggable) << c.name;
    EXPECT_EQ(header->height, c.height) << c.name;
    EXPECT_TRUE(header->showClose) << c.name;
    EXPECT_TRUE(header->crumbs.empty()) << c.name;
  }
  // The header drags the shell: one report at the end.
  awaitFrames({channel::kShellSetBounds}, 1);
  barrier();
  const size_t before = boundsOf(id).size();
  drag(centre("dialogFrame.title." + std::to_string(id)), {30, 20});
  barrier();
  ASSERT_EQ(boundsOf(id).size(), before + 1);
  EXPECT_EQ(boundsOf(id).back(), shellFrame(channel::kShellSetBounds, id, bounds(130, 120, 400, 300)));
  setConfigFlags(ConfigFlags{});
}

TEST_F(Shells, PositionsGoToTheHostInDisplayCoordinates) {
  WireMessage message;
  RecordBytes menu;
  menu.field(3265).varint(1);  // no items
  RecordBytes main = shellRecord(200, 100, 1280, 800);
  main.field(1536).ref(50).field(1537).zigzag(30).field(1538).byte(1);  // a 30 px own strip
  RecordBytes display;
  display.field(1795).zigzag(kMain).field(1797).varint(2).ref(kMain);
  message.whole(type::kMenu, 50, 1, menu).whole(kShell, kMain, 1, main).holder(kDisplay, kDisplayId, 1, display);
  host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
  ASSERT_TRUE(waitFor([] { return VRegistry::instance().valueAt(WidgetKey::of(kShell, kMain)) != nullptr; }));
  pump();
  pump();  // the window's main shell is published after the first frame, and its strip follows
  ShellImpl* shell = statesOf<ShellImpl>(kMain).front();
  ASSERT_NE(shell->contentBox(), nullptr);
  EXPECT_EQ(shell->contentBox()->getTransformTo(nullptr).mapPoint({0, 0}), (tk::Offset{0, 30}));
  EXPECT_EQ(shell->toDisplay({50, 40}), (tk::Offset{250, 110}));
}

TEST_F(Shells, ADialogOfAPageIsCentredInThePageAndTellsTheHostWhereItIs) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  RecordBytes page = shellRecord(100, 86, 600, 400, ShellStyle::kBorder);
  page.field(4614).zigzag(3).field(4615).byte(1).zigzag(100).zigzag(50).zigzag(600).zigzag(500);
  RecordBytes dialog = shellRecord(0, 0, 300, 200, kTitle);
  dialog.field(4614).zigzag(2).field(4616).ref(3);  // a stacked dialog of the page
  sendShells({{3, page}, {4, dialog}});
  pump();
  awaitFrames({channel::kShellSetBounds}, 2);
  barrier();
  // (100 + (600 - 302) / 2, 50 + (500 - 232) / 2)
  EXPECT_EQ(boundsOf(4),
            (std::vector<Frame>{shellFrame(channel::kShellSetBounds, 4, bounds(249, 184, 300, 200, true))}));
  setConfigFlags(ConfigFlags{});
}

TEST_F(Shells, APageShowsItsHeadingBandOverItsContentAndNoHeader) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  RecordBytes page = shellRecord(100, 86, 600, 400, kTitle | ShellStyle::kClose);
  page.field(4614).zigzag(3).field(4615).byte(1).zigzag(100).zigzag(50).zigzag(600).zigzag(500);
  page.field(4617).zigzag(48).field(4619).string("Pick a file").field(4620).zigzag(2).field(4624).string("Import");
  sendShells({{3, page}});
  for (int i = 0; i < 20; ++i) advanceMs(10), pump();
  const auto heading = testing::keyedRect(*view_, "dialogFrame.heading.3");
  ASSERT_TRUE(heading);
  ShellImpl* shell = statesOf<ShellImpl>(3).front();
  ASSERT_NE(shell->contentBox(), nullptr);
  const tk::Offset content = shell->contentBox()->getTransformTo(nullptr).mapPoint({0, 0});
  EXPECT_EQ(heading->topLeft(), content);
  EXPECT_EQ(heading->height(), 48);
  EXPECT_EQ(heading->width(), shell->geometry()->P);
  EXPECT_TRUE(has("dialogFrame.message.warning"));
  EXPECT_TRUE(shows(u"Import"));
  EXPECT_FALSE(headerOf(3)) << "a page has no title row";
  setConfigFlags(ConfigFlags{});
}

TEST_F(Shells, AlphaAloneFadesTheShellWithoutRebuildingIt) {
  static_cast<tk::HeadlessView&>(*view_).setBackground(tk::colors::white);
  sendShells({{3, shellRecord(100, 100, 400, 300, kTitle)}});
  pump();
  ShellImpl* shell = statesOf<ShellImpl>(3).front();
  const tk::Color opaque = pixel({300, 300});
  struct Step {
    int64_t alpha;
    bool fading;
  };
  for (const Step step : {Step{200, false}, Step{150, true}, Step{180, false}, Step{128, false}}) {
    RecordBytes alpha;
    alpha.field(4608).zigzag(step.alpha);
    // The next version, based on the one held.
    const auto version = uint64_t(VRegistry::instance().valueAt(WidgetKey::of(kShell, 3))->version) + 1;
    host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(kShell, 3, version, 1, alpha).bytes()));
    ASSERT_TRUE(
        waitFor([&] { return VRegistry::instance().valueAt(WidgetKey::of(kShell, 3))->version >= int64_t(version); }));
    pump();
    EXPECT_DOUBLE_EQ(shell->opacity(), double(step.alpha) / 255) << step.alpha;
    EXPECT_EQ(shell->fading(), step.fading) << step.alpha;
  }
  EXPECT_EQ(statesOf<ShellImpl>(3).front(), shell);
  const tk::Color half = pixel({300, 300});
  EXPECT_NE(half, opaque) << "drawn at about half opacity over the main shell";
}

TEST_F(Shells, APageShellTooTallForItsBandAsksTheHostToScrollIt) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  useView({1280, 1000});
  showDisplay();
  RecordBytes page;
  page.field(1154).byte(1).zigzag(100).zigzag(86).zigzag(600).zigzag(800);
  page.field(4614).zigzag(3).field(4615).byte(1).zigzag(100).zigzag(50).zigzag(600).zigzag(500);
  page.field(4623).zigzag(36).field(6208).zigzag(ShellStyle::kBorder);
  sendShells({{3, page}});
  pump();
  ASSERT_EQ(awaitFrames({channel::kShellSetBounds}, 1).size(), 1u);
  EXPECT_EQ(boundsOf(3)[0], shellFrame(channel::kShellSetBounds, 3, bounds(100, 86, 600, 800, true)));
  // Two turns of the wheel before the host answers: both from the old scroll.
  for (int turn = 0; turn < 2; ++turn) pointer(tk::PointerEventType::scroll, {300, 300}, 0, 100);
  awaitFrames({channel::kShellSetBounds}, 3);
  barrier();
  EXPECT_EQ(boundsOf(3), (std::vector<Frame>{shellFrame(channel::kShellSetBounds, 3, bounds(100, 86, 600, 800, true)),
                                             shellFrame(channel::kShellSetBounds, 3, bounds(100, -14, 600, 800)),
                                             shellFrame(channel::kShellSetBounds, 3, bounds(100, -14, 600, 800))}));
  // Below the page the shell is clipped away: the wheel there is not its.
  pointer(tk::PointerEventType::scroll, {300, 700}, 0, 100);
  barrier();
  EXPECT_EQ(boundsOf(3).size(), 3u);
  setConfigFlags(ConfigFlags{});
}

TEST_F(Shells, AClickActivatesAndFocusInAPopupDoesNotDeactivate) {
  sendShells({{3, shellRecord(100, 100, 400, 300, kTitle)}});
  pump();
  click({300, 250});
  barrier();
  const std::set<int64_t> activation{channel::kShellActivate, channel::kShellDeactivate};
  EXPECT_EQ(frames(activation), (std::vector<Frame>{shellFrame(channel::kShellActivate, 3, {})}));

  // A pop-up menu opens and takes the focus.
  tk::FocusNode popup("popup");
  tk::FocusManager::instance().rootScope().adoptChild(popup);
  MenuController menu;
  menu.setOpen(true);
  OpenMenus::instance().add(&menu);
  popup.requestFocus();
  engine_.loop().runUntilIdle();
  barrier();
  EXPECT_EQ(frames(activation).size(), 1u) << "no Deactivate while a menu is open";
  OpenMenus::instance().remove(&menu);
  click({20, 780});  // the main shell
  barrier();
  std::vector<Frame> ofShell;
  for (const auto& f : frames(activation)) {
    if (f.id == 3) ofShell.push_back(f);
  }
  EXPECT_EQ(ofShell, (std::vector<Frame>{shellFrame(channel::kShellActivate, 3, {}),
                                         shellFrame(channel::kShellDeactivate, 3, {})}))
      << "judged again once the focus moved on";
  popup.detach();
}

TEST_F(Shells, AModalWindowShellDimsWhatLiesUnderIt) {
  static_cast<tk::HeadlessView&>(*view_).setBackground(tk::colors::white);
  sendShells({});
  pump();
  const tk::Color before = pixel({20, 20});
  // The main shell's child window shells: a modal dialog far from (20, 20).
  WireMessage message;
  message.whole(kShell, 7, 1, shellRecord(600, 400, 200, 100, kTitle | 0x10000));
  RecordBytes holder;
  holder.field(1792).zigzag(7).field(1797).varint(2).ref(7);
  message.holder(type::kWindowShells, kMain, 1, holder);
  host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
  ASSERT_TRUE(waitFor([&] { return VRegistry::instance().valueAt(WidgetKey::of(kShell, 7)) != nullptr; }));
  waitFor([] { return true; });
  pump();
  pump();
  const tk::Color after = pixel({20, 20});
  EXPECT_LT(tk::colorRed(after), tk::colorRed(before));
  EXPECT_EQ(awaitFrames({channel::kShellSetBounds}, 1).back().id, 7) << "the window shell floats";
}

// A shell dragged a step at a time over a main shell of controls leaves no
// trail, and a control that changed under it shows its change once it is
// uncovered; meanwhile the main shell is composited as one image.
TEST_F(Shells, ADraggedShellLeavesNoTrailAndWhatChangedUnderItShows) {
  constexpr int64_t kGround = 20, kDialog = 3;
  constexpr tk::Color blue = 0xff0000ffu, green = 0xff00ff00u;
  const auto send = [&](uint64_t version, bool greenGround, bool dialog) {
    WireMessage message;
    RecordBytes main;
    main.field(1025).varint(2).ref(kGround);
    main.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(1280).zigzag(800);
    RecordBytes ground;
    ground.field(1025).varint(1);  // no children: a surface
    ground.field(1152).byte(1);
    if (greenGround) {
      ground.bytes({0x00, 0xff, 0x00, 0xff});  // stored blue first
    } else {
      ground.bytes({0xff, 0x00, 0x00, 0xff});
    }
    ground.field(1154).byte(1).zigzag(100).zigzag(100).zigzag(200).zigzag(120);
    RecordBytes display;
    display.field(1797).varint(dialog ? 3 : 2).ref(kMain);
    if (dialog) display.ref(kDialog);
    message.whole(type::kComposite, kGround, version, ground).whole(kShell, kMain, version, main);
    if (dialog) message.whole(kShell, kDialog, version, shellRecord(100, 100, 200, 120, kTitle));
    message.holder(kDisplay, kDisplayId, version, display);
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    ASSERT_TRUE(waitFor([&] {
      const auto held = VRegistry::instance().valueAt(WidgetKey::of(type::kComposite, kGround));
      return held != nullptr && held->version >= int64_t(version);
    }));
    pump();
    pump();
  };
  const int x0 = 80, y0 = 80, x1 = 330, y1 = 290;  // the dialog's first place with its shadow
  send(1, false, false);
  ASSERT_EQ(pixel({150, 150}), blue) << "the main shell's control is not drawn";
  std::vector<tk::Color> before;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) before.push_back(pixel({double(x), double(y)}));
  }
  send(2, false, true);
  ASSERT_NE(pixel({150, 160}), blue) << "the dialog does not cover the control";
  pointer(tk::PointerEventType::hover, {150, 115}, 0);
  pointer(tk::PointerEventType::down, {150, 115}, tk::kPrimaryButton);
  for (int step = 1; step <= 40; ++step) {
    pointer(tk::PointerEventType::move, {150.0 + 10 * step, 115}, tk::kPrimaryButton);
    pump();
    if (step == 5) send(3, true, true);  // under the dialog
  }
  pointer(tk::PointerEventType::up, {550, 115}, 0);
  pump();
  const auto& layers = view_->renderView().layer()->children();
  ASSERT_FALSE(layers.empty());
  const auto* mainLayer = dynamic_cast<const tk::OffsetLayer*>(layers.front().get());
  ASSERT_NE(mainLayer, nullptr);
  EXPECT_TRUE(mainLayer->image()) << "the main shell is not composited as one image";
  int wrong = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const bool onGround = x >= 100 && x < 300 && y >= 100 && y < 220;
      const tk::Color want = onGround ? green : before[std::size_t((y - y0) * (x1 - x0) + (x - x0))];
      if (pixel({double(x), double(y)}) != want && ++wrong <= 3) ADD_FAILURE() << "at " << x << ", " << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Shells, RemoteDropsWithoutATargetAreAnsweredAlsoForAShellThatWentAndNeverMountedOnesIgnored) {
  sendShells({{3, shellRecord(100, 100, 400, 300, kTitle)}});
  pump();
  const auto report = [&](int64_t id, std::optional<int64_t> detail, bool at) {
    testhost::Record r;
    if (detail) r.zigzag(1860, *detail);
    if (at) r.zigzag(1885, 50).zigzag(1887, 60);
    host.send(testhost::frameTo(kShell, id, channel::kDnDRemoteDrag, r.fields()));
  };
  report(3, 1, true);   // over
  report(99, 3, true);  // a shell that was never mounted
  report(3, 3, true);   // a drop with nothing to take it
  report(3, 3, false);  // a drop without a position
  awaitFrames({channel::kDnDRemoteDropNone}, 2);
  // A label of the shell that the host made a drop target takes a drop.
  RecordBytes withTarget = shellRecord(100, 100, 400, 300, kTitle);
  withTarget.field(1025).varint(2).ref(6);
  RecordBytes label;
  label.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(100).zigzag(80);
  label.field(1159).byte(1).zigzag(77);  // dropTargetId
  label.field(2945).string("Drop here");
  host.send(testhost::frameOn(VRegistry::kWireChannel,
                              WireMessage().whole(type::kLabel, 6, 1, label).whole(kShell, 3, 2, withTarget).bytes()));
  ASSERT_TRUE(waitFor([&] { return VRegistry::instance().valueAt(WidgetKey::of(type::kLabel, 6)) != nullptr; }));
  pump();
  report(3, 3, true);
  const auto drops = awaitFrames({channel::kDropDrop}, 1);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].type, type::kDropTarget);
  EXPECT_EQ(drops[0].id, 77);
  // The shell goes; a drop still on its way to it is answered all the same.
  sendShells({});
  pump();
  ASSERT_TRUE(statesOf<ShellImpl>(3).empty());
  report(3, 2, true);  // a leave: no answer
  report(3, 3, true);
  awaitFrames({channel::kDnDRemoteDropNone}, 3);
  barrier();
  const Frame none = shellFrame(channel::kDnDRemoteDropNone, 3, testhost::Record().bytes());
  EXPECT_EQ(frames({channel::kDnDRemoteDropNone}), (std::vector<Frame>{none, none, none}));
}

TEST_F(Shells, DragImagesWhoseSizeTheBytesDoNotBearAreIgnored) {
  // Shell 4 answers the drops that follow each image: any report to shell 3
  // would take or drop its pending image.
  sendShells({{3, shellRecord(100, 100, 400, 300, kTitle)}, {4, shellRecord(600, 100, 100, 100, kTitle)}});
  pump();
  auto* shell = statesOf<ShellImpl>(3).empty() ? nullptr : statesOf<ShellImpl>(3).front();
  ASSERT_NE(shell, nullptr);
  // A 2 x 1 PNG.
  const std::vector<uint8_t> png = tk::encodePng(2, 1, std::vector<uint8_t>(8, 0xFF));
  TaggedValue::List segments;
  // Built in place: GCC 12 at -O3 warns falsely on a moved temporary here.
  for (const uint8_t b : png) segments.emplace_back(int64_t{b});
  struct ImageCase {
    const char* name;
    TaggedValue width, height;
    bool kept;
  };
  const ImageCase cases[] = {
      {"as sent", TaggedValue(int64_t{2}), TaggedValue(int64_t{1}), true},
      {"width a text", TaggedValue(u"wide"), TaggedValue(int64_t{1}), true},
      {"larger than its pixels", TaggedValue(int64_t{4000}), TaggedValue(int64_t{3000}), false},
      {"negative", TaggedValue(int64_t{-2}), TaggedValue(int64_t{1}), false},
  };
  for (const auto& c : cases) {
    shell->remoteDragReceiver().setPendingImage({});
    TaggedMap body{{"segments", TaggedValue(segments)}, {"width", c.width}, {"height", c.height}, {"x", 3}, {"y", 4}};
    host.send(testhost::frameTo(kShell, 3, channel::kDragDetectDragImage, testhost::tagged(TaggedValue(body))));
    // A frame after the image that comes back once the image was taken.
    host.send(testhost::frameTo(kShell, 4, channel::kDnDRemoteDrag, testhost::Record().zigzag(1860, 3).fields()));
    const size_t answered = frames({channel::kDnDRemoteDropNone}).size();
    awaitFrames({channel::kDnDRemoteDropNone}, answered + 1);
    const auto& pending = shell->remoteDragReceiver().pendingImage();
    EXPECT_EQ(pending && !pending->bytes.empty(), c.kept) << c.name;
  }
}

TEST_F(Shells, APopWalkAsksOnceAndAWalkAfterARefusedCloseAsksAgain) {
  ConfigFlags flags;
  flags.modern_dialogs = true;
  setConfigFlags(flags);
  const auto stacked = [](int64_t x) {
    RecordBytes r = shellRecord(x, 100, 300, 200, kTitle);
    r.field(4614).zigzag(2);  // a stacked dialog
    return r;
  };
  sendShells({{3, stacked(100)}, {4, stacked(200)}});
  pump();
  const FrameTrail trail{{3, u""}, {4, u""}};
  const auto closes = [&] { return frames({channel::kShellClose}); };
  DialogFramePopTarget::instance().set(PopTarget::to(3, trail));
  pump();
  pump();
  EXPECT_EQ(awaitFrames({channel::kShellClose}, 1), (std::vector<Frame>{shellFrame(channel::kShellClose, 4, {})}));
  // The host refuses: the dialog stays, and builds again without asking.
  sendShells({{3, stacked(100)}, {4, stacked(200)}});
  pump();
  pump();
  barrier();
  EXPECT_EQ(closes().size(), 1u);
  // The user walks back again.
  DialogFramePopTarget::instance().set(PopTarget::to(3, trail));
  pump();
  pump();
  EXPECT_EQ(awaitFrames({channel::kShellClose}, 2).size(), 2u);
  DialogFramePopTarget::instance().set(std::nullopt);
  setConfigFlags(ConfigFlags{});
}

TEST_F(Shells, TheDragImageShowsWhereARemoteDragMovesOverTheShellAndGoesWhenItLeaves) {
  sendShells({{3, shellRecord(100, 100, 400, 300, kTitle)}});
  pump();
  std::vector<uint8_t> red;
  for (int i = 0; i < 16; ++i) red.insert(red.end(), {0xFF, 0, 0, 0xFF});
  TaggedValue::List segments;
  for (const uint8_t b : tk::encodePng(4, 4, red)) segments.emplace_back(int64_t{b});
  TaggedMap image{{"segments", TaggedValue(segments)}, {"width", 4}, {"height", 4}};
  host.send(testhost::frameTo(kShell, 3, channel::kDragDetectDragImage, testhost::tagged(TaggedValue(image))));
  const auto report = [&](int64_t kind) {
    host.send(testhost::frameTo(kShell, 3, channel::kDnDRemoteDrag,
                                testhost::Record().zigzag(1860, kind).zigzag(1885, 50).zigzag(1887, 60).fields()));
  };
  report(1);
  ASSERT_TRUE(waitFor(
      [&] { return statesOf<ShellImpl>(3).front()->remoteDragReceiver().imagePosition().value().has_value(); }));
  pump();
  // The content starts inside the frame line, below the title band.
  const tk::Offset at{101 + 50 + 2, 131 + 60 + 2};
  EXPECT_EQ(pixel(at), 0xFFFF0000u);
  report(2);
  ASSERT_TRUE(waitFor([&] { return !statesOf<ShellImpl>(3).front()->remoteDragReceiver().imagePosition().value(); }));
  pump();
  EXPECT_NE(pixel(at), 0xFFFF0000u);
}

// A Label of shell 3 that is DropTarget 77 over its top-left 100 x 80, and
// a Label at (200, 100) that is a DragSource (DragSource 51).
class RemoteDrags : public Shells {
 protected:
  static constexpr int64_t kTarget = 6, kSource = 7, kDropTargetId = 77, kDragSourceId = 51;
  void showShell() {
    RecordBytes shell = shellRecord(100, 100, 400, 300, kTitle);
    shell.field(1025).varint(3).ref(kTarget).ref(kSource);
    RecordBytes target;
    target.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(100).zigzag(80);
    target.field(1159).byte(1).zigzag(kDropTargetId);
    target.field(2945).string("Drop here");
    RecordBytes source;
    source.field(1154).byte(1).zigzag(200).zigzag(100).zigzag(80).zigzag(20);
    source.field(1157).byte(1);
    source.field(1158).byte(1).zigzag(kDragSourceId);
    source.field(2945).string("Drag me");
    host.send(testhost::frameOn(
        VRegistry::kWireChannel,
        WireMessage().whole(type::kLabel, kTarget, 1, target).whole(type::kLabel, kSource, 1, source).bytes()));
    ASSERT_TRUE(
        waitFor([&] { return VRegistry::instance().valueAt(WidgetKey::of(type::kLabel, kSource)) != nullptr; }));
    sendShells({{3, shell}});
    pump();
  }
  void report(int64_t kind, std::optional<tk::Offset> at, std::optional<int64_t> feedback = std::nullopt) {
    testhost::Record r;
    r.zigzag(1860, kind);
    if (feedback) r.zigzag(1864, *feedback);
    if (at) r.zigzag(1885, static_cast<int64_t>(at->dx)).zigzag(1887, static_cast<int64_t>(at->dy));
    host.send(testhost::frameTo(kShell, 3, channel::kDnDRemoteDrag, r.fields()));
    handled();
  }
  static Frame toTarget(int64_t channel, std::optional<tk::Offset> at) {
    testhost::Record r;
    if (at) r.zigzag(1885, static_cast<int64_t>(at->dx)).zigzag(1887, static_cast<int64_t>(at->dy));
    return Frame{channel, type::kDropTarget, kDropTargetId, r.bytes()};
  }
  std::vector<Frame> dropFrames() {
    barrier();
    return frames({channel::kDropDragEnter, channel::kDropDragOver, channel::kDropDragLeave, channel::kDropDrop,
                   channel::kDnDRemoteDropNone});
  }
};

TEST_F(RemoteDrags, AnOverEntersTheTargetUnderItAndDrawsTheImageADropDrops) {
  showShell();
  std::vector<uint8_t> red;
  for (int i = 0; i < 16; ++i) red.insert(red.end(), {0xFF, 0, 0, 0xFF});
  TaggedValue::List segments;
  for (const uint8_t b : tk::encodePng(4, 4, red)) segments.emplace_back(int64_t{b});
  TaggedMap image{{"segments", TaggedValue(segments)}, {"width", 4}, {"height", 4}};
  host.send(testhost::frameTo(kShell, 3, channel::kDragDetectDragImage, testhost::tagged(TaggedValue(image))));
  report(1, tk::Offset{50, 60});
  pump();
  EXPECT_EQ(pixel({101 + 50 + 2, 131 + 60 + 2}), 0xFFFF0000u);  // the image, under the pointer
  report(1, tk::Offset{150, 60});                               // over nothing that takes drops: a leave
  pump();
  EXPECT_EQ(pixel({101 + 150 + 2, 131 + 60 + 2}), 0xFFFF0000u);  // the image follows
  report(1, tk::Offset{10, 20});
  report(3, tk::Offset{12, 20});
  report(3, tk::Offset{150, 60});  // no target: the host hears so
  EXPECT_EQ(dropFrames(), (std::vector<Frame>{toTarget(28, tk::Offset{50, 60}), toTarget(31, tk::Offset{50, 60}),
                                              toTarget(29, std::nullopt), toTarget(28, tk::Offset{10, 20}),
                                              toTarget(31, tk::Offset{10, 20}), toTarget(31, tk::Offset{12, 20}),
                                              toTarget(32, tk::Offset{12, 20}),
                                              shellFrame(channel::kDnDRemoteDropNone, 3, testhost::Record().bytes())}));
  pump();
  EXPECT_NE(pixel({101 + 150 + 2, 131 + 60 + 2}), 0xFFFF0000u);  // a drop ends the image
}

TEST_F(RemoteDrags, AFeedbackReportSetsTheCursorOverTheWholeShell) {
  showShell();
  report(4, tk::Offset{300, 200}, 1);  // copy, before any over
  pump();
  pointer(tk::PointerEventType::hover, {400, 300}, 0);
  EXPECT_EQ(tk::PointerDispatcher::instance().mouseTracker().cursorOf(0), tk::SystemMouseCursor::copy);
  report(2, std::nullopt);
  pump();
  pointer(tk::PointerEventType::hover, {401, 300}, 0);
  EXPECT_NE(tk::PointerDispatcher::instance().mouseTracker().cursorOf(0), tk::SystemMouseCursor::copy);
}

TEST_F(RemoteDrags, AShownDragReportsItsPointerEvery16MsAndItsReleaseOutside) {
  registerWidgetOps();
  showShell();
  // The source sits at (200, 100) of the shell's content, (303, 233) in the view.
  pointer(tk::PointerEventType::down, {310, 240}, tk::kPrimaryButton);
  pointer(tk::PointerEventType::move, {316, 240}, tk::kPrimaryButton);
  host.send(testhost::frameTo(type::kLabel, kSource, channel::kDragDetectDragStartResult,
                              testhost::tagged(TaggedMap{{"doit", true}})));
  ASSERT_TRUE(waitFor([] { return RemoteDragReporter::instance().active(); }));
  const auto moves = [&] {
    barrier();
    return frames({channel::kDragDetectDragMove});
  };
  const size_t first = moves().size();
  EXPECT_GE(first, 1u);
  // A burst within 16 ms: nothing more until the interval ends, then its last.
  for (double x = 400; x <= 1200; x += 100) pointer(tk::PointerEventType::move, {x, 240}, tk::kPrimaryButton);
  EXPECT_EQ(moves().size(), first);
  advanceMs(16);
  auto got = moves();
  ASSERT_EQ(got.size(), first + 1);
  // In display coordinates, through the shell.
  const tk::Offset display = statesOf<ShellImpl>(3).front()->toDisplay({1200, 240});
  EXPECT_EQ(got.back(), (Frame{channel::kDragDetectDragMove, type::kLabel, kSource,
                               testhost::Record()
                                   .zigzag(1885, static_cast<int64_t>(std::lround(display.dx)))
                                   .zigzag(1887, static_cast<int64_t>(std::lround(display.dy)))
                                   .bytes()}));
  // Out of the window, the cursor is the other window's answer.
  pointer(tk::PointerEventType::move, {1400, 240}, tk::kPrimaryButton);
  host.send(testhost::frameTo(type::kLabel, kSource, channel::kDragDetectRemoteAnswer,
                              testhost::tagged(TaggedMap{{"detail", 1}})));
  ASSERT_TRUE(waitFor([] { return RemoteDragReporter::instance().answer() == 1; }));
  EXPECT_EQ(RemoteDragReporter::instance().cursorShown(), tk::SystemMouseCursor::copy);
  advanceMs(16);
  pointer(tk::PointerEventType::up, {1400, 240}, 0);
  barrier();
  EXPECT_EQ(frames({channel::kDragDetectDragRelease}).size(), 1u);
  EXPECT_TRUE(frames({channel::kDragDragFinished}).empty());  // the host finishes it
  EXPECT_FALSE(RemoteDragReporter::instance().active());
  advanceMs(50);
  barrier();
  EXPECT_EQ(frames({channel::kDragDetectDragMove}).size(), moves().size());
}

TEST(ShellsAlone, RemovedCardsStayAtTheirOldPlaceUntilTheirTimeIsUp) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  const auto shell = [](int64_t id, int64_t kind) {
    auto s = std::make_shared<VShell>();
    s->id = id;
    s->presentation = kind;
    return s;
  };
  const auto ids = [](const std::vector<std::shared_ptr<VShell>>& list) {
    std::vector<int64_t> out;
    for (const auto& s : list) out.push_back(s->id);
    return out;
  };
  const auto a = shell(1, 0), card = shell(2, 5), b = shell(3, 0), other = shell(4, 0);
  {
    LeavingShells leaving;
    int rebuilds = 0;
    const auto rebuild = [&] { ++rebuilds; };
    EXPECT_EQ(ids(leaving.withLeaving(180'000, {a, card, b}, rebuild)), (std::vector<int64_t>{1, 2, 3}));
    // The card and b go: the card stays after its nearest predecessor, b (no card) goes at once.
    EXPECT_EQ(ids(leaving.withLeaving(180'000, {other, a}, rebuild)), (std::vector<int64_t>{4, 1, 2}));
    EXPECT_TRUE(leaving.isLeaving(2));
    engine.loop().advance(179'999);
    EXPECT_EQ(rebuilds, 0);
    engine.loop().advance(1);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(leaving.isLeaving(2));
    EXPECT_EQ(ids(leaving.withLeaving(180'000, {other, a}, rebuild)), (std::vector<int64_t>{4, 1}));
    // A card listed again stops leaving; without an exit time nothing stays.
    leaving.withLeaving(180'000, {a, card}, rebuild);
    leaving.withLeaving(180'000, {a}, rebuild);
    EXPECT_EQ(ids(leaving.withLeaving(180'000, {a, card}, rebuild)), (std::vector<int64_t>{1, 2}));
    EXPECT_FALSE(leaving.isLeaving(2));
    EXPECT_EQ(ids(leaving.withLeaving(0, {a}, rebuild)), (std::vector<int64_t>{1}));
  }
  engine.context().clear();
}

// A shell mounted on its own, with no Display root above it.
class ShellAlone : public testing::SocketTest {};

TEST_F(ShellAlone, EscapeWithoutADisplayRootIsSentByTheShell) {
  tk::Engine& engine = engine_;
  const auto until = [this](const std::function<bool()>& done) { return waitFor(done); };
  {
    tk::HeadlessView view({300, 200});
    host.send(testhost::frameOn(VRegistry::kWireChannel,
                                WireMessage().whole(kShell, 5, 1, shellRecord(0, 0, 300, 200, kTitle)).bytes()));
    ASSERT_TRUE(until([] { return VRegistry::instance().valueAt(WidgetKey::of(kShell, 5)) != nullptr; }));
    view.setContent(mapWidgetFromValue(VRegistry::instance().valueAt(WidgetKey::of(kShell, 5))));
    tk::WidgetsBinding::instance().pump();
    engine.loop().runUntilIdle();
    ASSERT_EQ(mountedDisplayRoots(), 0);
    for (const auto type : {tk::PointerEventType::down, tk::PointerEventType::up}) {
      tk::PointerEventData d;
      d.type = type;
      d.position = {50, 50};
      d.pointer = 1;
      d.buttons = type == tk::PointerEventType::down ? tk::kPrimaryButton : 0;
      d.down = d.buttons != 0;
      view.dispatchPointer(d);
      engine.loop().runUntilIdle();
    }
    tk::KeyEvent escape;
    escape.logicalKey = tk::LogicalKeyboardKey::escape;
    escape.physicalKey = tk::PhysicalKeyboardKey::escape;
    escape.type = tk::KeyEventType::down;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(escape);
    engine.loop().runUntilIdle();
    // One Escape for the shell, its code and character 27.
    const auto escapes = [&] {
      std::vector<VEvent> out;
      for (const auto& f : testhost::framesOf(host)) {
        if (f.channel != channel::kKeyKeyDown || f.type != kShell || f.id != 5) continue;
        VEvent key;
        WidgetWireReader(f.body).readFields(key);
        out.push_back(key);
      }
      return out;
    };
    ASSERT_TRUE(until([&] { return !escapes().empty(); }));
    VintraCommService::sendOn(1, TaggedMap{});
    const size_t before = testhost::framesOf(host).size();
    until([&] { return testhost::framesOf(host).size() > before; });
    const auto sent = escapes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keyCode, std::optional<int64_t>(27));
    EXPECT_EQ(sent[0].character, std::optional<int64_t>(27));
    const auto got = testhost::framesOf(host);
    EXPECT_NE(std::find(got.begin(), got.end(), Frame{channel::kShellActivate, kShell, 5, {}}), got.end())
        << "the click activated the shell";
    view.unmountContent();
  }
}

}  // namespace
}  // namespace kestrel
