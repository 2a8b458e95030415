// kestrel_sample [--headless | --host-only]: plays the Java host with a small scene (a
// Display with one Shell, which the Display root makes the window's main shell
// and stretches over the whole view, laid out as a workbench (a main tool bar,
// a view rail, a status bar: sample_workbench) around a tab folder
// (sample_tabs) whose first page holds a form: push, check, radio and toggle
// buttons, labels, a link, a group, a scale, a slider, a spinner, progress
// bars, a Canvas on which the host draws with a GC and four Texts (a name with
// a hint, a password, a search field with its icons and a wrapped notes box of
// 20,000 lines), a StyledText of styled lines, a read-only and an editable
// Combo, a CCombo whose items carry tooltips and a MULTI List of 50 rows,
// each at the bounds the host gives it, whose second page holds the drag and
// drop sample, and a titled Shell that floats over it, moved by its title bar and resized by its edges)
// over a loopback WebSocket and starts the renderer connected to it. Like the
// Java host it answers the renderer's ClientReady with its properties record
// first. With a display the renderer shows in a window of the main thread,
// the platform thread, while the host plays on a thread of its own, until
// SIGINT or SIGTERM; the host prints where the push button lies in the window, every
// Selection and DefaultSelection it hears, each Modify of a Text (whose text it
// keeps and echoes back, as a Modify listener would; a Combo's or CCombo's
// Modify and List/Visible are printed too; the name field's modify gate is
// armed, and a Verify listener refuses a name with a digit in it), each
// edit it makes of the StyledText's text for the keys it hears while that has
// the focus (answered with a TextChange and the caret), and every move (95) and
// activation (90, 92) of the floating Shell; a Selection of the push button
// lists a MessageBox on the Shell, and the answer ("close") is printed. The
// Shell has a menu bar (File with a Recent cascade, Edit) and a context menu;
// the host answers each "Menu/Show" with "shown" and prints the menus' events.
// The Canvas has a blinking Caret, shown while the Canvas has the focus and
// placed by the host where the Canvas was pressed. Headless it writes a PNG of
// its first frame with the scene, prints its path and ends. It ends with 1 if
// the scene did not apply.
// With --host-only it starts no renderer: it prints its port and serves the
// scene to the renderer that connects there (the bridge's, scripts/run --bridge).
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kestrel/src/app/main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/test_channels/element_walk.h"
#include "launch/engine_view.h"
#include "launch/launch_window.h"
#include "launch/sample_bars.h"
#include "launch/sample_browser.h"
#include "launch/sample_embedded.h"
#include "launch/sample_layouts.h"
#include "launch/sample_records.h"
#include "launch/sample_table.h"
#include "launch/sample_tabs.h"
#include "launch/sample_toolbars.h"
#include "launch/sample_tree.h"
#include "launch/sample_window.h"
#include "launch/sample_workbench.h"
#include "launch/stop_signals.h"
#include "platform_window/platform.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/gc/gc_frames.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

namespace {

constexpr int64_t kDisplayType = kestrel::type::kDisplay;
constexpr int64_t kShellType = kestrel::type::kShell;
constexpr int64_t kClientReady = kestrel::channel::kClientReady;
constexpr int64_t kWire = kestrel::channel::kSwtTesselWire;
constexpr int64_t kDialogClose = kestrel::channel::kClose;
constexpr int64_t kDisplayId = 1;
constexpr int64_t kShellId = 2;
constexpr int64_t kWindowId = 40;  // the floating Shell
constexpr int64_t kWindowLabelId = 41;

// One control of the form: its wire type, id and fields in tag order.
struct FormControl {
  int64_t type;
  int64_t id;
  kestrel::testing::RecordBytes fields;
  bool inGroup = false;
};

using Fields = std::function<void(kestrel::testing::RecordBytes&)>;

FormControl control(int64_t type, int64_t id, std::array<int64_t, 4> bounds, const Fields& own = {}, int64_t style = 0,
                    bool inGroup = false) {
  FormControl c{type, id, {}, inGroup};
  c.fields.field(1154).byte(1).zigzag(bounds[0]).zigzag(bounds[1]).zigzag(bounds[2]).zigzag(bounds[3]);
  c.fields.field(1160).byte(2);  // enabled
  if (own) own(c.fields);
  if (style != 0) c.fields.field(6208).zigzag(style);
  return c;
}

Fields text(int64_t tag, const char* value) {
  return [tag, value](kestrel::testing::RecordBytes& r) { r.field(tag).string(value); };
}

Fields selected(const char* value) {
  return [value](kestrel::testing::RecordBytes& r) { r.field(324).byte(1).field(325).string(value); };
}

constexpr int64_t kGroupId = 30;
constexpr int64_t kCanvasId = 23;
constexpr int64_t kCaretId = 37;
constexpr int64_t kNameId = 24;
constexpr int kNoteLines = 20'000;

// The notes box's text: many lines, as a long log or a document would be.
std::u16string noteLines() {
  std::u16string text = u"Notes on\r\nseveral lines";
  for (int i = 3; i <= kNoteLines; ++i) {
    const std::string line =
        "\r\nNote " + std::to_string(i) + (i % 5 == 0 ? ": a longer line that wraps in the box" : "");
    text.append(line.begin(), line.end());
  }
  return text;
}

// The Canvas's Caret: 2 x 16 at the host's place, blinking every 530 ms,
// shown while the Canvas has the focus.
kestrel::testing::RecordBytes caretRecord(int64_t x, int64_t y, bool focused) {
  kestrel::testing::RecordBytes r;
  r.field(704).zigzag(530);                                       // blinkRate
  r.field(705).byte(1).zigzag(x).zigzag(y).zigzag(2).zigzag(16);  // bounds
  r.field(706).byte(focused ? 1 : 0);                             // focused
  return r;
}

// A StyledText under the form: a bold keyword, a coloured run, double,
// wavy and link underlines, a strikeout in its own colour, a bullet line, a
// tab-aligned table and a selection. A click focuses it; the caret blinks.
constexpr int64_t kStyledTextId = 28;

const char* styledSampleText() {
  return "Keyword bold, a red run\ndouble wavy link\nstruck out in blue\na bullet line\nName\tSize\tKind\n"
         "notes.txt\t12\ttext";
}

FormControl styledTextControl() {
  using kestrel::testing::RecordBytes;
  const auto color = [](RecordBytes& r, int64_t tag, uint32_t argb) {
    r.field(tag).byte(1).bytes({uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
  };
  return control(kestrel::type::kStyledText, kStyledTextId, {20, 540, 540, 118}, [&](RecordBytes& r) {
    r.field(4869).zigzag(0);  // caret
    r.boolean(4872, true);    // editable
    r.field(4877).zigzag(6);  // leftMargin
    // The renderer record: the host's line height, a bullet and an indent on line 3.
    RecordBytes renderer;
    renderer.field(4992).zigzag(13).field(4997).varint(5);
    renderer.varint(1).varint(1).varint(1).varint(4).byte(0x22).byte(0x20);  // "", "", "", "\u2022"
    renderer.field(4999).zigzag(4).field(5008).varint(5).byte(0).byte(0).byte(0).byte(1);
    renderer.restartFields().field(3010).zigzag(0x4).field(3011).zigzag(24).endNested().endNested();
    r.field(4880).byte(1);
    r.out.insert(r.out.end(), renderer.out.begin(), renderer.out.end());
    r.field(4885).varint(3).zigzag(52).zigzag(7);  // "in blue" selected, as the host keeps it
    // The style index: (palette entry, start, length) per run, packed.
    const int64_t runs[][3] = {{0, 0, 7}, {1, 16, 7}, {2, 24, 6}, {3, 31, 4}, {4, 36, 4}, {5, 41, 10}};
    r.field(4886).varint(2 + 3 * std::size(runs)).zigzag(0).varint(0);
    int64_t end = 0;
    for (const auto& [entry, start, length] : runs) {
      r.varint((uint64_t(entry) << 2) | (start != end ? 1 : 0));
      if (start != end) r.zigzag(start - end);
      r.zigzag(length);
      end = start + length;
    }
    // The palette: bold; red; double, wavy (red) and link underlines; a blue strikeout.
    r.field(4887).varint(7);
    const auto entry = [&](const std::function<void(RecordBytes&)>& fields) {
      RecordBytes e;
      fields(e);
      e.endNested();
      r.byte(1);
      r.out.insert(r.out.end(), e.out.begin(), e.out.end());
    };
    entry([](RecordBytes& e) { e.field(4800).zigzag(1); });
    entry([&](RecordBytes& e) { color(e, 5508, 0xFFC62828); });
    entry([](RecordBytes& e) { e.boolean(5513, true).field(5515).zigzag(1); });
    entry([&](RecordBytes& e) {
      e.boolean(5513, true);
      color(e, 5514, 0xFFE53935);
      e.field(5515).zigzag(3);
    });
    entry([](RecordBytes& e) { e.boolean(5513, true).field(5515).zigzag(4); });
    entry([&](RecordBytes& e) {
      e.boolean(5511, true);
      color(e, 5512, 0xFF1E88E5);
    });
    r.field(4888).varint(3).zigzag(90).zigzag(150);  // tab stops
    r.field(4890).string(styledSampleText());
    r.field(4891).zigzag(4);  // topMargin
  });
}

// The Texts of the form: a name with a hint, a password, a search field
// and a notes box. The host keeps their texts and echoes each Modify.
struct SampleText {
  int64_t id;
  std::array<int64_t, 4> bounds;
  int64_t style;
  const char* hint;
  std::u16string text;
};
std::vector<SampleText>& sampleTexts() {
  constexpr int64_t kBorder = 0x800, kPassword = 0x400000, kSearch = 0x80, kIconCancel = 0x100, kIconSearch = 0x200,
                    kMulti = 0x2, kWrap = 0x40;
  static std::vector<SampleText> texts = {
      {24, {20, 362, 240, 32}, kBorder, "Your name", u""},
      {25, {20, 426, 240, 32}, kBorder | kPassword, nullptr, u"secret"},
      {26, {280, 362, 240, 32}, kBorder | kSearch | kIconSearch | kIconCancel, "Search", u"kestrel"},
      {27, {280, 426, 240, 100}, kBorder | kMulti | kWrap, nullptr, noteLines()},
  };
  return texts;
}

FormControl textControl(const SampleText& t) {
  return control(
      kestrel::type::kText, t.id, t.bounds,
      [&t](kestrel::testing::RecordBytes& r) {
        if (t.hint != nullptr) r.field(5445).string(t.hint);
        // UTF-16: the user may have typed anything.
        r.field(5447).varint(2 * t.text.size() + 2);
        for (const char16_t c : t.text) r.byte(uint8_t(c & 0xff)).byte(uint8_t(c >> 8));
      },
      t.style);
}

// Drag and drop: three Labels that are DragSources and a drop box that is
// a DropTarget. The host lets every drag start, answers each report over
// the box with DROP_COPY and FEEDBACK_SELECT and prints drops and ends; a
// Shift-press on the Canvas opens a Tracker whose moves it prints.
constexpr int64_t kDropBoxId = 70, kDropBoxTargetId = 80, kTrackerId = 90;
constexpr int64_t kDraggableIds[] = {71, 72, 73};

bool isDndSample(int64_t id) {
  return id == kDropBoxId || std::count(std::begin(kDraggableIds), std::end(kDraggableIds), id) > 0;
}

void addDndSample(std::vector<FormControl>& form) {
  const char* const names[] = {"Drag one", "Drag two", "Drag three"};
  for (int i = 0; i < 3; ++i) {
    const int64_t id = kDraggableIds[i];
    form.push_back(control(kestrel::type::kLabel, id, {20 + 110 * i, 48, 100, 24},
                           [id, name = names[i]](kestrel::testing::RecordBytes& r) {
                             r.field(1157).byte(1);                  // dragSource
                             r.field(1158).byte(1).zigzag(id + 10);  // dragSourceId
                             r.field(2945).string(name);
                           }));
  }
  form.push_back(
      control(kestrel::type::kComposite, kDropBoxId, {380, 20, 240, 80}, [](kestrel::testing::RecordBytes& r) {
        // A pale blue ground, so the box shows where to drop.
        r.field(1152).byte(1).bytes({0xf8, 0xe8, 0xdc, 0xff});
        r.field(1159).byte(1).zigzag(kDropBoxTargetId);
      }));
}

// The host's drag and drop and Tracker listeners for one frame; true when
// the frame was theirs. `tagged` encodes a tagged value on the engine's
// thread, where the encoder lives.
using TaggedOnEngine = std::function<kestrel::testhost::Message(const kestrel::TaggedValue&)>;
bool answerDnd(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f, const TaggedOnEngine& tagged) {
  namespace ch = kestrel::channel;
  const auto point = [&f] {
    kestrel::VEvent event;
    try {
      kestrel::WidgetWireReader(f.body).readFields(event);
    } catch (const std::exception&) {
    }
    return event;
  };
  if (f.channel == ch::kDragDetectDragDetect && f.type == kestrel::type::kLabel) {
    host.send(kestrel::testhost::frameTo(f.type, f.id, ch::kDragDetectDragStartResult,
                                         tagged(kestrel::TaggedMap{{"doit", true}})));
    return true;
  }
  if (f.type == kestrel::type::kDropTarget && (f.channel == ch::kDropDragEnter || f.channel == ch::kDropDragOver)) {
    constexpr int64_t kDropCopy = 1, kFeedbackSelect = 1;
    host.send(kestrel::testhost::frameTo(
        f.type, f.id, ch::kDropNegotiationResult,
        kestrel::testhost::Record().zigzag(1860, kDropCopy).zigzag(1864, kFeedbackSelect).fields()));
    return true;
  }
  if (f.type == kestrel::type::kDropTarget && f.channel == ch::kDropDrop) {
    const kestrel::VEvent drop = point();
    std::cout << "[sample] Drop on DropTarget " << f.id << " at " << drop.x.value_or(0) << ", " << drop.y.value_or(0)
              << std::endl;
    return true;
  }
  if (f.type == kestrel::type::kDragSource && f.channel == ch::kDragDragFinished) {
    std::cout << "[sample] dragFinished from DragSource " << f.id << std::endl;
    return true;
  }
  constexpr int64_t kShift = 0x20000;
  if (f.channel == ch::kMouseMouseDown && f.id == kCanvasId && (point().stateMask.value_or(0) & kShift) != 0) {
    host.send(kestrel::testhost::frameTo(kShellType, kShellId, ch::kTrackerOpen,
                                         tagged(kestrel::TaggedMap{{"itemId", kTrackerId}})));
    std::cout << "[sample] Tracker " << kTrackerId << " opened" << std::endl;
    return false;
  }
  if (f.type == kestrel::type::kTracker) {
    const kestrel::VEvent move = point();
    if (f.channel == ch::kControlMove)
      std::cout << "[sample] Tracker " << f.id << " at " << move.x.value_or(0) << ", " << move.y.value_or(0)
                << std::endl;
    else
      std::cout << "[sample] Tracker " << f.id << (f.channel == ch::kTrackerClose ? " closed" : " cancelled")
                << std::endl;
    return true;
  }
  return false;
}

// The choice controls beside the StyledText: a read-only Combo of fruits,
// an editable Combo, a CCombo whose items carry tooltips, and a MULTI List
// of 50 rows. The host prints their Selection, Modify and List/Visible events.
constexpr int64_t kReadOnlyComboId = 51, kEditableComboId = 52, kCComboId = 53, kListId = 54;

Fields strings(int64_t tag, const std::vector<std::string>& values) {
  return [tag, values](kestrel::testing::RecordBytes& r) {
    r.field(tag).varint(values.size() + 1);
    for (const std::string& v : values) r.string(v);
  };
}

Fields both(Fields a, Fields b) {
  return [a, b](kestrel::testing::RecordBytes& r) {
    a(r);
    b(r);
  };
}

void addChoiceSample(std::vector<FormControl>& form) {
  using namespace kestrel::type;
  constexpr int64_t kReadOnly = 0x8, kDropDown = 0x4, kBorder = 0x800, kMulti = 0x2, kVScroll = 0x200;
  const std::vector<std::string> fruits = {"Apple", "Banana", "Blueberry", "Cherry", "Lemon", "Mango", "Orange"};
  form.push_back(control(kLabel, 50, {620, 440, 200, 20}, text(2945, "Pick one")));
  form.push_back(control(kCombo, kReadOnlyComboId, {620, 464, 200, 30}, both(strings(961, fruits), text(963, "Banana")),
                         kReadOnly | kDropDown));
  form.push_back(control(kCombo, kEditableComboId, {620, 504, 200, 30},
                         both(strings(961, {"Small", "Medium", "Large"}), text(963, "Medium")), kDropDown));
  form.push_back(control(kCCombo, kCComboId, {620, 544, 200, 30},
                         both(both(strings(385, {"A <b>crisp</b> apple", "A ripe banana", "Small and blue"}),
                                   strings(386, {"Apple", "Banana", "Blueberry"})),
                              text(389, "Apple")),
                         kBorder));
  std::vector<std::string> rows;
  for (int i = 1; i <= 50; ++i) rows.push_back("Row " + std::to_string(i));
  form.push_back(control(
      kList, kListId, {840, 440, 180, 218},
      [rows](kestrel::testing::RecordBytes& r) {
        strings(3200, rows)(r);
        r.field(3201).varint(3).zigzag(1).zigzag(3);  // rows 2 and 4 selected
      },
      kMulti | kVScroll | kBorder));
}

std::vector<FormControl> sampleForm() {
  using namespace kestrel::type;
  constexpr int64_t kPush = 0x8, kToggle = 0x2, kCheck = 0x20, kRadio = 0x10;
  const auto ints = [](std::vector<std::pair<int64_t, int64_t>> fields) -> Fields {
    return [fields](kestrel::testing::RecordBytes& r) {
      for (const auto& [tag, v] : fields) r.field(tag).zigzag(v);
    };
  };
  std::vector<FormControl> form = {
      control(kLabel, 10, {20, 20, 300, 24}, text(2945, "A small form of the button and value families")),
      control(kButton, 11, {20, 56, 100, 28}, text(325, "&Push"), kPush),
      control(kButton, 12, {130, 56, 100, 28}, text(325, "Toggle"), kPush | kToggle),
      control(kButton, 13, {240, 56, 120, 28}, selected("Check"), kCheck),
      control(kLink, 14, {380, 56, 240, 24}, text(3137, "Read <a href=\"docs\">the docs</a> or <a>more</a>")),
      control(kButton, 31, {12, 8, 120, 24}, selected("Radio one"), kRadio, true),
      control(kButton, 32, {12, 36, 120, 24}, text(325, "Radio two"), kRadio, true),
      control(kButton, 33, {12, 64, 120, 24}, text(325, "Radio three"), kRadio, true),
      control(kLabel, 15, {300, 100, 100, 20}, text(2945, "Scale")),
      control(kScale, 16, {300, 120, 300, 40}, ints({{4354, 30}})),
      control(kLabel, 17, {20, 240, 100, 20}, text(2945, "Slider")),
      control(kSlider, 18, {20, 262, 260, 20}, ints({{4676, 20}})),
      control(kLabel, 19, {300, 170, 100, 20}, text(2945, "Spinner")),
      control(kSpinner, 20, {300, 192, 120, 32}, ints({{4736, 1}, {4742, 125}})),
      control(kProgressBar, 21, {20, 300, 260, 20}, ints({{3970, 60}})),
      control(kProgressBar, 22, {300, 300, 300, 20}, {}, 0x2),
      control(kCanvas, kCanvasId, {640, 100, 320, 220},
              [](kestrel::testing::RecordBytes& r) { r.field(640).ref(kCaretId); }),
      control(kLabel, 34, {20, 340, 240, 20}, text(2945, "Name")),
      control(kLabel, 35, {20, 404, 240, 20}, text(2945, "Password")),
      control(kLabel, 36, {280, 404, 240, 20}, text(2945, "Notes")),
      textControl(sampleTexts()[0]),
      textControl(sampleTexts()[1]),
      textControl(sampleTexts()[2]),
      textControl(sampleTexts()[3]),
      styledTextControl(),
  };
  addDndSample(form);
  addChoiceSample(form);
  return form;
}

// What the host's Paint listener draws on the Canvas with its GC: a frame,
// a grid, a bar chart and a caption, ended as a full repaint.
std::vector<kestrel::testhost::Message> canvasDrawing() {
  using kestrel::testing::GcFrame;
  using kestrel::testing::RecordBytes;
  const auto colors = [](uint32_t foreground, uint32_t background) {
    RecordBytes r;
    GcFrame::color(r, kestrel::testing::kBackground, background);
    GcFrame::color(r, kestrel::testing::kForeground, foreground);
    return r;
  };
  GcFrame frame;
  frame.fields(colors(0xFF405060, 0xFFF8F8FA)).op(kestrel::testing::kFillRectangle, {0, 0, 320, 220});
  frame.op(kestrel::testing::kDrawRectangle, {4, 4, 311, 211});
  frame.fields(colors(0xFFD0D4DC, 0xFFF8F8FA));
  for (int64_t y = 40; y <= 180; y += 35) frame.op(kestrel::testing::kDrawLine, {20, y, 300, y});
  const int64_t bars[] = {90, 130, 60, 150, 110, 75};
  for (int64_t i = 0; i < 6; ++i) {
    frame.fields(colors(0xFF2A5DB0, i % 2 == 0 ? 0xFF4A7FD0 : 0xFF7AA6E6));
    frame.op(kestrel::testing::kFillRectangle, {32 + i * 45, 180 - bars[i], 30, bars[i]});
  }
  frame.fields(colors(0xFFC03A2B, 0xFFC03A2B)).op(kestrel::testing::kFillOval, {270, 14, 14, 14});
  frame.fields(colors(0xFF202428, 0xFFF8F8FA)).text(20, 192, 1, "Drawn by the host with a GC");
  constexpr int64_t kGc = kestrel::type::kGC, kFrame = kestrel::channel::kB, kGcDispose = kestrel::channel::kGcDispose;
  const std::vector<uint8_t> full{1, 0};
  return {kestrel::testhost::frameTo(kGc, kCanvasId, kFrame, frame.bytes()),
          kestrel::testhost::frameTo(kGc, kCanvasId, kGcDispose, full)};
}

constexpr int64_t kPushId = 11;

// The Shell's menus: a bar and a context menu, each item a top-level record.
constexpr int64_t kMenuType = kestrel::type::kMenu, kMenuItemType = kestrel::type::kMenuItem;
constexpr int64_t kMenuBarId = 500, kContextMenuId = 520;
struct SampleMenu {
  int64_t id;
  int64_t style;
  std::vector<int64_t> items;
};
struct SampleItem {
  int64_t id;
  const char* text;
  int64_t style = 0;
  std::optional<int64_t> cascade = std::nullopt;
  bool selection = false;
};
const std::vector<SampleMenu>& sampleMenus() {
  constexpr int64_t kBar = 2, kDropDown = 4, kPopUp = 8;
  static const std::vector<SampleMenu> menus = {
      {kMenuBarId, kBar, {501, 502}}, {510, kDropDown, {511, 512, 513, 514}},    {515, kDropDown, {516, 517}},
      {518, kDropDown, {519}},        {kContextMenuId, kPopUp, {521, 522, 523}}, {525, kDropDown, {526, 527}},
  };
  return menus;
}
const std::vector<SampleItem>& sampleItems() {
  constexpr int64_t kSeparator = 2, kRadio = 0x10, kCheck = 0x20, kCascade = 0x40;
  static const std::vector<SampleItem> items = {
      {501, "&File", kCascade, 510},
      {502, "&Edit", kCascade, 518},
      {511, "&New\tCtrl+N"},
      {512, "&Open..."},
      {513, "", kSeparator},
      {514, "&Recent", kCascade, 515},
      {516, "notes.txt"},
      {517, "plan.txt"},
      {519, "&Undo\tCtrl+Z"},
      {521, "&Refresh\tF5"},
      {522, "Show &grid", kCheck, std::nullopt, true},
      {523, "&Zoom", kCascade, 525},
      {526, "100 %", kRadio, std::nullopt, true},
      {527, "200 %", kRadio},
  };
  return items;
}

// Answers how many records it added.
size_t addSampleMenus(kestrel::testing::WireMessage& message) {
  for (const SampleMenu& m : sampleMenus()) {
    kestrel::testing::RecordBytes r;
    r.field(3264).byte(1);  // enabled
    r.field(3265).varint(m.items.size() + 1);
    for (const int64_t id : m.items) r.ref(id);
    r.field(6208).zigzag(m.style);
    message.whole(kMenuType, m.id, 1, r);
  }
  for (const SampleItem& i : sampleItems()) {
    kestrel::testing::RecordBytes r;
    r.field(2881).string(i.text);
    r.field(3329).byte(1);  // enabled
    if (i.cascade) r.field(3330).ref(*i.cascade);
    if (i.selection) r.field(3331).byte(1);
    if (i.style != 0) r.field(6208).zigzag(i.style);
    message.whole(kMenuItemType, i.id, 1, r);
  }
  return sampleMenus().size() + sampleItems().size();
}
constexpr int64_t kMessageBoxType = kestrel::type::kMessageBox;

// The Shell of the form; with a dialog id it lists that MessageBox among its
// dialogs, as the host does while the dialog's open() waits.
kestrel::testing::RecordBytes sampleShell(std::optional<int64_t> messageBoxId) {
  using kestrel::testing::RecordBytes;
  using Workbench = sample_workbench::WorkbenchHost;
  RecordBytes shell;
  const std::vector<int64_t> bars = Workbench::shellChildren();
  shell.field(1025).varint(bars.size() + 1);  // children: the workbench's bars
  for (const int64_t id : bars) shell.ref(id);
  shell.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(1024).zigzag(768);  // bounds
  shell.field(1165).ref(kContextMenuId);                                   // menu
  shell.field(1536).ref(kMenuBarId);                                       // menuBar
  shell.field(1539).string("Sample");                                      // text
  if (messageBoxId) {
    constexpr int64_t kYesNoQuestion = 0x40 | 0x80 | 0x4;
    shell.field(4609).varint(2).byte(1).varint(kMessageBoxType);  // dialogs: one MessageBox
    RecordBytes box;
    box.field(1664).zigzag(*messageBoxId).field(1665).zigzag(kYesNoQuestion).field(1666).string("MessageBox");
    box.field(1667).string("Sample").field(3393).string("The push button was pressed. Keep going?");
    box.endNested();
    shell.out.insert(shell.out.end(), box.out.begin(), box.out.end());
  }
  return shell;
}

// A top-level record ends at its length; a 0 after its last field would
// read as one field more and fail the record. A record's version is the sum
// of the version steps of the records before it in its message and its own,
// so each record here is one version above the one before; `shellVersion`
// is the Shell's, which the host's later records of it must pass.
// The Display's Shells: the main one, and the floating one unless it has a
// window of its own (the bridge's launcher opens one for it as a view of the
// shared engine, so the Display leaves it out).
std::vector<int64_t> displayShells(bool floatingInOwnWindow) {
  if (floatingInOwnWindow) return {kShellId};
  return {kShellId, kWindowId};
}

std::vector<uint8_t> sampleScene(const std::vector<int64_t>& shells, uint64_t& shellVersion,
                                 sample_workbench::WorkbenchHost& workbench, sample_tabs::TabsHost& tabs,
                                 const sample_layouts::LayoutHost& layouts, const sample_bars::BarsHost& bars,
                                 const sample_browser::BrowserHost& browser,
                                 const sample_toolbars::ToolbarHost& toolbars) {
  using kestrel::testing::RecordBytes;
  const std::vector<FormControl> form = sampleForm();
  RecordBytes group;
  size_t grouped = 0;
  for (const auto& c : form) grouped += c.inGroup ? 1 : 0;
  group.field(1025).varint(grouped + 1);
  for (const auto& c : form)
    if (c.inGroup) group.ref(c.id);
  group.field(1154).byte(1).zigzag(20).zigzag(100).zigzag(260).zigzag(130);
  group.field(1160).byte(2);
  group.field(2688).string("Choices");
  RecordBytes display;
  display.field(1795).zigzag(kShellId);  // mainShellId
  display.field(1797).varint(shells.size() + 1);
  for (const int64_t shell : shells) display.ref(shell);
  kestrel::testing::WireMessage message;
  addSampleMenus(message);  // before the Shell that refers to them
  // The main composite's panel is a tab folder: the form, the group among
  // its controls, on the first page, drag and drop on the second.
  std::vector<int64_t> formChildren, dndChildren;
  for (const auto& c : form) {
    if (c.inGroup) continue;
    (isDndSample(c.id) ? dndChildren : formChildren).push_back(c.id);
  }
  formChildren.push_back(kGroupId);
  for (const int64_t id : toolbars.add(message)) formChildren.push_back(id);
  for (const auto& c : form) message.whole(c.type, c.id, 1, c.fields);
  for (const int64_t id : layouts.add(message)) dndChildren.push_back(id);
  message.whole(kestrel::type::kGroup, kGroupId, 1, group);
  const std::vector<int64_t> barsChildren = bars.add(message);
  const std::vector<int64_t> webChildren = browser.add(message);
  tabs.add(message, sample_workbench::WorkbenchHost::kFormPanelId, formChildren, dndChildren, barsChildren, webChildren,
           sample_workbench::WorkbenchHost::kPanelWidth, sample_workbench::WorkbenchHost::kPanelHeight);
  workbench.add(message, sample_tabs::TabsHost::kFolderId);
  message.whole(kShellType, kShellId, 1, sampleShell(std::nullopt));
  shellVersion = message.version();
  // The floating Shell: TITLE | CLOSE | MAX | RESIZE, with one label.
  RecordBytes window;
  window.field(1025).varint(2).ref(kWindowLabelId);
  window.field(1154).byte(1).zigzag(560).zigzag(320).zigzag(340).zigzag(160);
  window.field(1539).string("Notes");
  window.field(6208).zigzag(0x20 | 0x40 | 0x400 | 0x10);
  message.whole(kShellType, kWindowId, 1, window);
  const FormControl note = control(kestrel::type::kLabel, kWindowLabelId, {16, 16, 300, 24},
                                   text(2945, "Drag the title bar, or an edge to resize"));
  message.whole(note.type, note.id, 1, note.fields);
  message.whole(kestrel::type::kCaret, kCaretId, 1, caretRecord(20, 20, false));
  message.holder(kDisplayType, kDisplayId, 1, display);
  return kestrel::testhost::frameOn(kWire, message.bytes());
}

// What of the scene did not apply, empty when all of it did. On the engine's
// thread, once the renderer has handled the scene.
std::string sceneFault() {
  kestrel::VRegistry& registry = kestrel::VRegistry::instance();
  const auto shell =
      std::dynamic_pointer_cast<kestrel::VShell>(registry.valueAt(kestrel::WidgetKey::of(kShellType, kShellId)));
  // The Display root stretches the main shell, so its bounds are the view's.
  if (!shell || shell->text != u"Sample" || !shell->bounds) return "the Shell record did not apply";
  for (const auto& c : sampleForm()) {
    if (!registry.valueAt(kestrel::WidgetKey::of(c.type, c.id))) return "a control of the form did not apply";
  }
  if (!registry.valueAt(kestrel::WidgetKey::of(kestrel::type::kCaret, kCaretId))) return "the Caret did not apply";
  for (const auto& m : sampleMenus()) {
    if (!registry.valueAt(kestrel::WidgetKey::of(kMenuType, m.id))) return "a menu of the Shell did not apply";
  }
  if (!shell->menu || !shell->menuBar) return "the Shell's menus did not apply";
  if (kestrel::configFlagsVersion().value() == 0) return "the host's properties did not apply";
  if (std::string workbench = sample_workbench::WorkbenchHost::fault(); !workbench.empty()) return workbench;
  if (std::string tabs = sample_tabs::TabsHost::fault(); !tabs.empty()) return tabs;
  std::shared_ptr<kestrel::VDisplay> held;
  const auto stop = registry.onHolder<kestrel::VDisplay>(
      "Display",
      [] {
        auto display = std::make_shared<kestrel::VDisplay>();
        display->makeConfig = kestrel::ConfigFlags::make;
        return display;
      },
      [&](int64_t id, const std::shared_ptr<kestrel::VDisplay>& display) {
        if (id == kDisplayId) held = display;
      });
  stop();
  if (!held || held->mainShellId != kShellId || !held->shells || held->shells->size() != 2 ||
      (*held->shells)[0] != shell) {
    return "the Display record did not apply";
  }
  return {};
}

// Engine thread, after a frame: the Display root made the Shell its main
// shell, which fills the view (the model's bounds follow).
std::string shellPlacementFault(const tk::View& view) {
  const auto shell = std::dynamic_pointer_cast<kestrel::VShell>(
      kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kShellType, kShellId)));
  if (!shell || !shell->bounds) return "no Shell";
  // The main Shell fills the window below the title strip.
  const tk::Size size = view.logicalSize();
  if (shell->bounds->width != static_cast<int64_t>(size.width) ||
      shell->bounds->height != static_cast<int64_t>(size.height - kestrel::csdContentInsetTop())) {
    return "its bounds are " + std::to_string(shell->bounds->width) + " x " + std::to_string(shell->bounds->height);
  }
  return {};
}

// Hands a task to the renderer's engine thread, whether the engine is the
// sample's own (headless, host only) or a launched window's.
using EnginePost = std::function<void(std::function<void()>)>;

// Runs `work` on the engine's thread and answers its result.
template <class F>
auto onEngine(const EnginePost& engine, F work) {
  std::promise<decltype(work())> done;
  engine([&] { done.set_value(work()); });
  return done.get_future().get();
}

// The StyledText's host: the text and caret its listeners keep. A typed
// character, Backspace, Return and the arrows edit them, and each edit goes
// back as a TextChange and the new caret, so typing in the window edits the
// text.
class StyledTextHost {
 public:
  StyledTextHost() : text_(styledSampleText(), styledSampleText() + std::strlen(styledSampleText())) {}

  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f, const EnginePost& engine) {
    if (f.type == kestrel::type::kStyledText && f.id == kStyledTextId) {
      if (f.channel == kestrel::channel::kFocusFocusIn || f.channel == kestrel::channel::kFocusFocusOut)
        focused_ = f.channel == kestrel::channel::kFocusFocusIn;
    }
    // The keys of the focused control reach the Display, which hands them on.
    if (!focused_ || f.type != kestrel::type::kDisplay) return false;
    if (f.channel != kestrel::channel::kKeyKeyDown) return f.channel == kestrel::channel::kKeyKeyUp;
    kestrel::VEvent key;
    try {
      kestrel::WidgetWireReader(f.body).readFields(key);
    } catch (const std::exception&) {
      return true;
    }
    constexpr int64_t kLeft = 0x1000003, kRight = 0x1000004;
    const int64_t ch = key.character.value_or(0), code = key.keyCode.value_or(0);
    const auto size = static_cast<int64_t>(text_.size());
    if (code == kLeft || code == kRight) {
      caret_ = std::clamp<int64_t>(caret_ + (code == kLeft ? -1 : 1), 0, size);
    } else if (ch == 8) {
      if (caret_ > 0) replace(host, caret_ - 1, caret_, u"");
    } else if (ch == 13) {
      replace(host, caret_, caret_, u"\n");
    } else if (ch >= 32 && ch != 127) {
      replace(host, caret_, caret_, std::u16string(1, static_cast<char16_t>(ch)));
    } else {
      return true;
    }
    sendCaret(host, engine);
    return true;
  }

 private:
  void replace(kestrel::testhost::TestHost& host, int64_t start, int64_t end, const std::u16string& with) {
    text_.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), with);
    caret_ = start + static_cast<int64_t>(with.size());
    // The selection moves with the text before it.
    if (end <= selectionStart_) selectionStart_ += static_cast<int64_t>(with.size()) - (end - start);
    kestrel::testing::RecordBytes body;
    body.field(1863).zigzag(end).field(1877).zigzag(start).field(1879).varint(2 * with.size() + 2);
    for (const char16_t c : with) body.byte(uint8_t(c & 0xff)).byte(uint8_t(c >> 8));
    body.endNested();
    host.send(
        kestrel::testhost::frameTo(kestrel::type::kStyledText, kStyledTextId, kestrel::channel::kTextChange, body.out));
    std::cout << "[sample] StyledText edited: " << text_.size() << " units, caret at " << caret_ << std::endl;
  }
  // The caret as a change of the model the renderer holds.
  void sendCaret(kestrel::testhost::TestHost& host, const EnginePost& engine) {
    const int64_t version = onEngine(engine, [] {
      const auto model =
          kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kStyledText, kStyledTextId));
      return model ? model->version : int64_t{0};
    });
    kestrel::testing::RecordBytes caret;
    caret.field(4869).zigzag(caret_);
    caret.field(4885).varint(3).zigzag(selectionStart_).zigzag(kSelectionLength);
    kestrel::testing::WireMessage message;
    message.change(kestrel::type::kStyledText, kStyledTextId, static_cast<uint64_t>(version) + 1, 1, caret);
    host.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
  }

  static constexpr int64_t kSelectionLength = 7;
  std::u16string text_;
  int64_t caret_ = 0;
  int64_t selectionStart_ = 52;  // "in blue"
  bool focused_ = false;
};

// Runs `work` on the engine's thread at the end of its next frame.
template <class F>
auto afterNextFrame(const EnginePost& engine, F work) {
  std::promise<decltype(work())> done;
  engine([&] {
    tk::WidgetsBinding::instance().addPostFrameCallback([&](tk::Micros) { done.set_value(work()); });
    tk::WidgetsBinding::instance().scheduleFrame();
  });
  return done.get_future().get();
}

// Engine thread, after a frame: the centre of the push button in the
// view's logical pixels, where a click presses it.
std::optional<tk::Offset> pushButtonCentre() {
  tk::Element* element = kestrel::test_harness::elementByIdentifier("Button/11");
  tk::RenderBox* box = element != nullptr ? kestrel::test_harness::renderBoxOf(*element) : nullptr;
  if (box == nullptr || !box->hasSize()) return std::nullopt;
  return kestrel::test_harness::toGlobal(*box, tk::Offset(box->size().width / 2, box->size().height / 2));
}

// What the Java host sends once the renderer announced itself: its
// configuration record, here the platform's own timings and separator.
kestrel::testhost::Message sampleProperties() {
  return kestrel::testhost::frameOn(kestrel::channel::kSwtTesselProperties,
                                    kestrel::testhost::Record()
                                        .string(1097, u".")
                                        .zigzag(1103, 300)
                                        .zigzag(1108, 560)
                                        // The window draws its own title strip, with the UI zoom control.
                                        .string(1091, u"overlay")
                                        // The menus behind a button at the main tool bar's start.
                                        .string(1098, u"vleft")
                                        .boolean(1115, true)
                                        .bytes());
}

// The text of a widget-wire string body (the "close" answer).
std::string wireText(const std::vector<uint8_t>& body) {
  try {
    const std::optional<std::u16string> text = kestrel::WidgetWireReader(body).string();
    return text ? tk::utf16ToUtf8(*text) : "(none)";
  } catch (const std::exception&) {
    return "(unreadable)";
  }
}

// A Modify's text as the host prints it: a long text by its start and size.
std::string shownText(const std::u16string& text) {
  constexpr size_t kShown = 40;
  // Breaks spelt out, so each Modify stays one line of the log.
  const auto spelt = [](std::u16string_view part) {
    std::string out;
    for (const char c : tk::utf16ToUtf8(std::u16string(part)))
      out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return out;
  };
  if (text.size() <= kShown) return "\"" + spelt(text) + "\"";
  size_t lines = 1;
  for (const char16_t c : text) lines += c == u'\n' ? 1 : 0;
  return "\"" + spelt(std::u16string_view(text).substr(0, kShown)) + "...\" (" + std::to_string(lines) + " lines, " +
         std::to_string(text.size()) + " units)";
}

// The name field's Verify listener: no digits in a name.
bool holdsDigit(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The name field's gate messages: the host arms its modify gate, as SWT
// does for a Text with a Verify listener, so every edit waits for the
// host's verdict. Tagged values are encoded on the engine's thread.
struct NameGate {
  kestrel::testhost::Message arm;
  kestrel::testhost::Message allow;
  kestrel::testhost::Message refuse;
};
NameGate nameGate() {
  const auto toName = [](int64_t channel, const char* key, bool value) {
    return kestrel::testhost::frameTo(kestrel::type::kText, kNameId, channel,
                                      kestrel::testhost::tagged(kestrel::TaggedMap{{key, value}}));
  };
  return {toName(kestrel::channel::kModifyVetoable, "value", true),
          toName(kestrel::channel::kModifyVerdict, "doit", true),
          toName(kestrel::channel::kModifyVerdict, "doit", false)};
}

bool isClientReady(const kestrel::testhost::Message& message) {
  return sample_records::holdsChannel(message, kClientReady);
}

// How the host's part runs: where the renderer's engine is, and what its
// view offers.
struct HostRun {
  EnginePost engine;
  bool hostOnly = false;
  // Set on the engine's thread; stays null with a window or host only.
  std::atomic<tk::HeadlessView*> headlessView{nullptr};
  // Waits a little for SIGINT or SIGTERM; true once one came.
  std::function<bool()> stopCame;
  // Shell.setFullScreen asks the window manager; none without a window.
  std::function<void(bool)> setFullScreen;
};

// The Java host's part: the scene, the first frame's PNG when headless,
// then the listeners until a stop. Answers the program's status.
int playHost(kestrel::testhost::TestHost& host, HostRun& run) {
  const EnginePost& engine = run.engine;
  const bool hostOnly = run.hostOnly;
  // A renderer started by hand may take its time to connect.
  const auto connectWait = hostOnly ? std::chrono::seconds(300) : std::chrono::seconds(20);

  const auto readyCount = [&] {
    size_t n = 0;
    for (const auto& m : host.received()) n += isClientReady(m) ? 1 : 0;
    return n;
  };
  if (!host.waitConnected(connectWait) || !host.waitUntil([&] { return readyCount() > 0; }, std::chrono::seconds(20))) {
    tk::logLine("[sample] the renderer did not announce itself");
    return 1;
  }
  host.send(sampleProperties());
  uint64_t shellVersion = 0;
  sample_workbench::WorkbenchHost workbench;
  sample_tabs::TabsHost tabs;
  sample_layouts::LayoutHost layouts;
  sample_bars::BarsHost bars;
  sample_browser::BrowserHost browser;
  sample_toolbars::ToolbarHost toolbars;
  host.send(sampleScene(displayShells(hostOnly), shellVersion, workbench, tabs, layouts, bars, browser, toolbars));
  // Held for the canvas's GC until it mounts.
  for (auto& m : canvasDrawing()) host.send(std::move(m));
  tk::logLine("[sample] scene sent: a Display with a main Shell and a floating one");
  // The renderer answers the host's messages in order: once the boot trace
  // came back, the scene before it has been handled.
  constexpr int64_t kBootTrace = kestrel::channel::kTesselTestBootTrace,
                    kBootTraceResponse = kestrel::channel::kTesselTestBootTraceResponse;
  const auto traceRequest = onEngine(engine, [] {
    return kestrel::testhost::frameOn(kBootTrace, kestrel::testhost::tagged(kestrel::TaggedMap{{"traceId", 1}}));
  });
  // The whole scene, a web process among it, can take a while on a busy
  // machine or a sanitizer build: the wait is for the answer, not a timing.
  const bool handled = kestrel::testhost::barrier(host, traceRequest, kBootTraceResponse, std::chrono::seconds(60));
  // Host only, the renderer's models are in another process.
  std::string fault = !handled   ? "the renderer did not answer after the scene"
                      : hostOnly ? std::string()
                                 : onEngine(engine, sceneFault);
  if (fault.empty() && !kestrel::testhost::framesOn(host, kestrel::VRegistry::kRefreshChannel).empty()) {
    fault = "the renderer asked for widgets again";
  }
  if (!fault.empty()) {
    tk::logLine("[sample] the scene did not apply: " + fault);
    return 1;
  }
  tk::logLine("[sample] scene applied: Shell " + std::to_string(kShellId) + " \"Sample\" in Display " +
              std::to_string(kDisplayId));

  if (tk::HeadlessView* const headlessView = run.headlessView.load()) {
    // The frame after the Canvas's GC reported its drawing is the first one
    // that shows the whole scene.
    if (!host.waitUntil([&] { return !kestrel::testhost::framesOn(host, kestrel::channel::kGCInFrame).empty(); },
                        std::chrono::seconds(10))) {
      tk::logLine("[sample] the Canvas's GC did not report its drawing");
      return 1;
    }
    const std::string path = (std::filesystem::current_path() / "kestrel-first-frame.png").string();
    std::promise<bool> written;
    engine([&] {
      tk::WidgetsBinding::instance().addPostFrameCallback([&](tk::Micros) {
        const std::string placed = shellPlacementFault(*headlessView);
        if (!placed.empty()) tk::logLine("[sample] the Shell was not placed: " + placed);
        written.set_value(placed.empty() && kestrel::launch::writeViewPng(*headlessView, path));
      });
      tk::WidgetsBinding::instance().scheduleFrame();
    });
    const bool ok = written.get_future().get();
    if (ok) std::cout << path << std::endl;
    return ok ? 0 : 1;
  }

  // Where a person, or a script that clicks through the X server, finds
  // the push button.
  if (const auto push = hostOnly ? std::nullopt : afterNextFrame(engine, pushButtonCentre)) {
    std::cout << "[sample] the push button is at " << static_cast<int>(push->dx) << ", " << static_cast<int>(push->dy)
              << " in the window" << std::endl;
  }

  // Plays the host's listeners: every Selection the window sends is printed,
  // the push button opens a MessageBox on the Shell and its answer is printed.
  int64_t nextDialogId = 100;
  std::optional<int64_t> openDialog;
  const auto listDialog = [&](std::optional<int64_t> dialogId) {
    openDialog = dialogId;
    kestrel::testing::WireMessage message;
    // Alone in its message, the record's version step is its version: an
    // older one than the renderer holds would be dropped as stale.
    message.whole(kShellType, kShellId, ++shellVersion, sampleShell(dialogId));
    host.send(kestrel::testhost::frameOn(kWire, message.bytes()));
  };
  // Above every version the scene gave: each echo replaces the Text's record.
  uint64_t textVersion = 1'000'000;
  uint64_t caretVersion = 1'000'000;
  const auto placeCaret = [&](int64_t x, int64_t y, bool focused) {
    kestrel::testing::WireMessage message;
    message.whole(kestrel::type::kCaret, kCaretId, ++caretVersion, caretRecord(x, y, focused));
    host.send(kestrel::testhost::frameOn(kWire, message.bytes()));
  };
  int64_t caretX = 20, caretY = 20;
  const NameGate gate = onEngine(engine, nameGate);
  const TaggedOnEngine taggedOnEngine = [&engine](const kestrel::TaggedValue& value) {
    return onEngine(engine, [&value] { return kestrel::testhost::tagged(value); });
  };
  host.send(gate.arm);
  std::cout << "[sample] the name field's modify gate is armed: a name with a digit is refused" << std::endl;
  sample_table::TableHost table({kDisplayId, kShellId, displayShells(hostOnly)});
  table.show(host);
  std::vector<int64_t> treeShells = displayShells(hostOnly);
  treeShells.push_back(sample_table::TableHost::kShellId);
  sample_tree::TreeHost tree({kDisplayId, kShellId, treeShells});
  tree.show(host);
  sample_window::WindowHost window(kDisplayId, run.setFullScreen, [&taggedOnEngine](bool full) {
    return taggedOnEngine(kestrel::TaggedMap{{"fullScreen", full}});
  });
  StyledTextHost styledHost;
  size_t seen = host.received().size();
  while (!run.stopCame()) {
    const auto received = host.received();
    for (; seen < received.size(); ++seen) {
      for (const auto& f : sample_records::framesOf(received[seen])) {
        if (answerDnd(host, f, taggedOnEngine) || table.answer(host, f) || tree.answer(host, f) ||
            window.answer(host, f) || workbench.answer(host, f) || tabs.answer(host, f) || layouts.answer(host, f) ||
            bars.answer(host, f) || browser.answer(host, f, taggedOnEngine) || toolbars.answer(host, f) ||
            styledHost.answer(host, f, engine))
          continue;
        // The Show listeners have nothing to change: the menu may open.
        if (f.channel == kestrel::channel::kMenuShow && f.type == kMenuType) {
          host.send(kestrel::testhost::frameTo(kMenuType, f.id, kestrel::channel::kShown));
          continue;
        }
        if (f.channel == kestrel::channel::kMenuHide || f.channel == kestrel::channel::kMenuDetectMenuDetect)
          std::cout << "[sample] " << (f.channel == kestrel::channel::kMenuHide ? "Menu/Hide" : "MenuDetect")
                    << " from widget " << f.id << std::endl;
        if (f.channel == kDialogClose && f.type == kMessageBoxType && openDialog && f.id == *openDialog) {
          std::cout << "[sample] MessageBox " << f.id << " answered \"" << wireText(f.body) << "\"" << std::endl;
          listDialog(std::nullopt);  // open() returned: the Shell lists it no more
          continue;
        }
        // The Canvas asks to be painted: the host's Paint listener draws again.
        if (f.channel == kestrel::channel::kPaintPaint && f.id == kCanvasId)
          for (auto& m : canvasDrawing()) host.send(std::move(m));
        if (f.type == kShellType && f.id == kWindowId && f.channel == kestrel::channel::kShellSetBounds) {
          kestrel::VEvent moved;
          try {
            kestrel::WidgetWireReader(f.body).readFields(moved);
          } catch (const std::exception&) {
          }
          std::cout << "[sample] Shell " << f.id << " at " << moved.x.value_or(0) << ", " << moved.y.value_or(0)
                    << " sized " << moved.width.value_or(0) << " x " << moved.height.value_or(0) << std::endl;
        }
        if (f.type == kShellType &&
            (f.channel == kestrel::channel::kShellActivate || f.channel == kestrel::channel::kShellDeactivate))
          std::cout << "[sample] Shell " << f.id
                    << (f.channel == kestrel::channel::kShellActivate ? " activated" : " deactivated") << std::endl;
        // The Canvas's Caret shows while the Canvas has the focus, and a
        // press on the Canvas places it there.
        if (f.id == kCanvasId &&
            (f.channel == kestrel::channel::kFocusFocusIn || f.channel == kestrel::channel::kFocusFocusOut)) {
          const bool in = f.channel == kestrel::channel::kFocusFocusIn;
          placeCaret(caretX, caretY, in);
          std::cout << "[sample] Canvas " << (in ? "focused: its Caret blinks" : "unfocused: its Caret hides")
                    << std::endl;
        }
        if (f.id == kCanvasId && f.channel == kestrel::channel::kMouseMouseDown) {
          kestrel::VEvent press;
          try {
            kestrel::WidgetWireReader(f.body).readFields(press);
          } catch (const std::exception&) {
          }
          caretX = std::clamp<int64_t>(press.x.value_or(caretX), 0, 318);
          caretY = std::clamp<int64_t>(press.y.value_or(caretY) - 8, 0, 204);
          placeCaret(caretX, caretY, true);
          std::cout << "[sample] Caret placed at " << caretX << ", " << caretY << std::endl;
        }
        // Focus loss disarms the name field's gate; the host arms it again.
        if (f.id == kNameId && f.channel == kestrel::channel::kFocusFocusIn) host.send(gate.arm);
        // A Text's Modify listener: the host keeps the text and echoes it.
        if (f.channel == kestrel::channel::kModifyModify && f.type == kestrel::type::kText) {
          kestrel::VEvent modify;
          try {
            kestrel::WidgetWireReader(f.body).readFields(modify);
          } catch (const std::exception&) {
          }
          for (SampleText& t : sampleTexts()) {
            if (t.id != f.id) continue;
            const std::u16string proposed = modify.text.value_or(u"");
            if (t.id == kNameId) {
              // The Verify listener's verdict comes first; a refused edit
              // is neither kept nor echoed.
              const bool doit = !holdsDigit(proposed);
              host.send(doit ? gate.allow : gate.refuse);
              if (!doit) {
                std::cout << "[sample] Modify from widget " << f.id << ": " << shownText(proposed)
                          << " refused: a name holds no digits" << std::endl;
                continue;
              }
            }
            t.text = proposed;
            std::cout << "[sample] Modify from widget " << f.id << ": " << shownText(t.text) << ", caret "
                      << modify.start.value_or(0) << std::endl;
            const FormControl echo = textControl(t);
            kestrel::testing::WireMessage message;
            message.whole(echo.type, echo.id, ++textVersion, echo.fields);
            host.send(kestrel::testhost::frameOn(kWire, message.bytes()));
          }
        }
        // The choice controls' Modify and List/Visible listeners print what they hear.
        if ((f.type == kestrel::type::kCombo || f.type == kestrel::type::kCCombo) &&
            (f.channel == kestrel::channel::kModifyModify || f.channel == kestrel::channel::kListVisible)) {
          kestrel::VEvent event;
          try {
            kestrel::WidgetWireReader(f.body).readFields(event);
          } catch (const std::exception&) {
          }
          if (f.channel == kestrel::channel::kModifyModify)
            std::cout << "[sample] Modify from widget " << f.id << ": " << shownText(event.text.value_or(u""))
                      << std::endl;
          else
            std::cout << "[sample] List/Visible from widget " << f.id << ": "
                      << (event.detail.value_or(0) != 0 ? "opened" : "closed") << std::endl;
        }
        if (f.channel == kestrel::channel::kSelectionSelection ||
            f.channel == kestrel::channel::kSelectionDefaultSelection)
          std::cout << "[sample] "
                    << (f.channel == kestrel::channel::kSelectionSelection ? "Selection" : "DefaultSelection")
                    << " from widget " << f.id << " (type " << f.type << ", " << f.body.size() << " bytes of event)"
                    << std::endl;
        // One message box at a time, as a modal open() would have it.
        if (f.channel == kestrel::channel::kSelectionSelection && f.id == kPushId && !openDialog) {
          listDialog(nextDialogId++);
          std::cout << "[sample] MessageBox " << *openDialog << " listed on Shell " << kShellId << std::endl;
        }
      }
    }
  }
  return 0;
}

// A stop for the host's thread to wait on.
class StopState {
 public:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stopping_.notify_all();
  }
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  // True once stopped; waits up to `timeout` for it.
  bool waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return stopping_.wait_for(lock, timeout, [this] { return stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
};

// Windowed: the main thread is the platform thread, which shows the
// launched engine's window, and the host plays on a thread of its own.
// None when no window opened.
std::optional<int> playInWindow(kestrel::testhost::TestHost& host, const std::vector<std::string>& arguments,
                                kestrel::launch::StopSignals& stops) {
  platform_window::Platform& platform = platform_window::Platform::instance();
  std::shared_ptr<kestrel::launch::LaunchWindow> window;
  try {
    platform.startUp();
    window = kestrel::launch::LaunchWindow::open("Kestrel sample", arguments);
  } catch (const std::exception& error) {
    tk::logLine(std::string("[sample] no window (") + error.what() + "), running headless");
    return std::nullopt;
  }
  // Shared with the signal's watcher, which may outlast this function.
  const auto stop = std::make_shared<StopState>();
  stops.watch([stop](int) {
    stop->stop();
    platform_window::Platform::instance().wake();
  });
  std::atomic<bool> hostEnded{false};

  HostRun run;
  run.engine = [&window](std::function<void()> task) { window->postToEngine(std::move(task)); };
  run.stopCame = [stop] { return stop->waitFor(std::chrono::milliseconds(100)); };
  // The window is the platform thread's.
  run.setFullScreen = [weak = std::weak_ptr(window)](bool full) {
    platform_window::Platform::instance().post([weak, full] {
      if (const auto shown = weak.lock()) shown->setFullScreen(full);
    });
  };
  int status = 0;
  std::thread hostThread([&] {
    status = playHost(host, run);
    hostEnded.store(true);
    platform.wake();
  });
  kestrel::launch::runPlatformLoop([&] { return stop->stopped() || hostEnded.load(); });
  // The host's waits need the engine until they end.
  stop->stop();
  hostThread.join();
  window->stopEngine();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  // --host-only: no renderer of our own; the one that connects to the
  // printed port (the bridge's, in a JVM) gets the scene.
  bool hostOnly = false;
  for (int i = 1; i < argc; ++i) {
    headless = headless || std::strcmp(argv[i], "--headless") == 0;
    hostOnly = hostOnly || std::strcmp(argv[i], "--host-only") == 0;
  }

  kestrel::launch::StopSignals stops;

  tk::Loop hostLoop;  // woken by the host's thread; runs only the host's waits
  kestrel::testhost::TestHost host(hostLoop);
  std::vector<std::string> arguments = {std::to_string(host.port()), std::to_string(kDisplayId), "Display", "light"};

  if (!hostOnly && kestrel::launch::windowWanted(headless)) {
    if (const std::optional<int> status = playInWindow(host, arguments, stops)) return *status;
  }

  // Headless or host only: an engine of the sample's own, the host on this thread.
  tk::Engine engine(arguments);
  HostRun run;
  run.hostOnly = hostOnly;
  run.engine = [&engine](std::function<void()> task) { engine.postToUi(std::move(task)); };
  run.stopCame = [&stops] { return stops.waitFor(std::chrono::milliseconds(100)).has_value(); };
  engine.start([&run](const std::vector<std::string>& args) {
    // Host only, the engine just encodes the host's tagged values.
    if (run.hostOnly) return;
    run.headlessView.store(&kestrel::launch::openHeadlessView());
    kestrel::runMain(args);
  });
  if (!hostOnly) {
    const int status = playHost(host, run);
    engine.shutdown();
    return status;
  }
  // Host only: a second connection for the Composite the bridge embeds.
  tk::Loop embeddedLoop;
  kestrel::testhost::TestHost embedded(embeddedLoop);
  std::atomic<bool> ended{false};
  std::thread embeddedThread([&] {
    sample_embedded::serve(embedded, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return ended.load();
    });
  });
  std::cout << "[sample] host only: embedded port " << embedded.port() << std::endl;
  std::cout << "[sample] host only: port " << host.port() << std::endl;
  const int status = playHost(host, run);
  ended.store(true);
  embeddedThread.join();
  engine.shutdown();
  return status;
}
