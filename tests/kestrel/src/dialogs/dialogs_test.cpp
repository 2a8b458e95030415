// The host's standard dialogs end to end: the test host lists dialogs in a
// shell model over a real socket, the Display root that holds the shell
// opens them after the next frame as cards over the app (headless, fake
// clock), keys and taps answer them, and the host reads the "close" and
// "navigateRequest" frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/dialogs/colordialog_tessel.h"
#include "kestrel/src/dialogs/dialog_tessel.h"
#include "kestrel/src/dialogs/filedialog_tessel.h"
#include "kestrel/src/dialogs/messagebox_layout.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/button_theme_extension.h"
#include "kestrel/src/theme/records/combo_theme_extension.h"
#include "kestrel/src/theme/records/message_box_theme_extension.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "tests/kestrel/src/dialogs/keyed_taps.h"
#include "tests/kestrel/src/dialogs/region_golden.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/editable.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;

// Both ids appear on the wire and in the mounted tree: the Display record refers to kShellId, and
// the VDisplay built in mountOpener carries kDisplayId. Change one side alone and the mounted root
// no longer matches the Display the host sent.
constexpr int64_t kShellId = 5;
constexpr int64_t kDisplayId = 1;

// One dialog element of a shell's "dialogs" list: present, its wire type,
// its fields, the end of its record.
struct DialogFields {
  // Comes back as the type of the frames the dialog sends, so the tests check it there: 69 for the
  // message boxes, 19 for the colour dialogs and 38 for the file choosers.
  int64_t type;
  int64_t id;
  // The class name decides whether a dialog opens at all: type 69 with "MessageBox" opens a card,
  // type 69 with "PrintDialog" does not.
  std::string swt;
  // May be null, as for the "PrintDialog" entry; listDialogs then ends the record right after the
  // class name.
  std::function<void(RecordBytes&)> extra;  // fields after 1666, ascending
};

// The text of a frame body in the widget-wire string form.
std::u16string bodyText(const std::vector<uint8_t>& body) {
  // The text starts with a varint tag, seven bits per byte with the lowest group first; a set high
  // bit means another byte follows. The tag holds both the length and the width of the characters.
  size_t at = 0;
  uint64_t t = 0;
  for (int shift = 0; at < body.size(); shift += 7) {
    const uint8_t b = body[at++];
    t |= uint64_t(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  std::u16string out;
  // A tag of 0 has no characters after it. Tags 1 and 2 also give an empty text, so a caller
  // comparing with u"" cannot tell these three apart.
  if (t == 0) return out;
  // An odd tag means one byte per character, an even one two bytes, low byte first. The text "64"
  // in single bytes has tag 5, and (5 - 1) / 2 = 2 characters; in two-byte form its tag is 6, and
  // (6 - 2) / 2 = 2. The size checks end the loops early on a short body.
  if (t & 1) {
    for (size_t i = 0; i < (t - 1) / 2 && at + i < body.size(); ++i) out.push_back(body[at + i]);
  } else {
    for (size_t i = 0; i < (t - 2) / 2 && at + 2 * i + 1 < body.size(); ++i) {
      out.push_back(char16_t(body[at + 2 * i] | (body[at + 2 * i + 1] << 8)));
    }
  }
  return out;
}

// Builds the expected text of a chooser's request or answer. Each field is closed by a NUL, the
// last one too, so {"0", "/d"} becomes 0, NUL, /d, NUL. A NUL inside a field would therefore read
// as two fields.
std::u16string nul(std::initializer_list<std::u16string_view> fields) {
  std::u16string out;
  for (auto f : fields) {
    out.append(f);
    out.push_back(u'\0');
  }
  return out;
}

// Fixture that plays both ends: the test host writes models to the socket, and the view shows what
// the app makes of them. The usual order is mountOpener, listDialogs, settle, then taps or keys,
// then awaitFrame. mountOpener has to come first, because it sends the Display only while version_
// is still 0, and listDialogs raises it.
class Dialogs : public testing::HostTest {
 protected:
  Dialogs() : HostTest({800, 600}) {}

  // Sends the shell model (version by version) with these dialogs and
  // waits until the registry holds it.
  void listDialogs(const std::vector<DialogFields>& dialogs) {
    RecordBytes shell;
    // List lengths travel as the count plus one: one dialog writes 2, and an empty list writes 1.
    // The filter lists further down follow the same rule.
    shell.field(4609).varint(dialogs.size() + 1);
    for (const auto& d : dialogs) {
      shell.byte(1).varint(uint64_t(d.type));
      RecordBytes fields;
      fields.field(1664).zigzag(d.id).field(1666).string(d.swt);
      if (d.extra) d.extra(fields);
      fields.endNested();
      shell.out.insert(shell.out.end(), fields.out.begin(), fields.out.end());
    }
    // A fresh number for each send lets the wait below tell this copy of the shell from the one
    // already in the registry, even when both list the same dialogs.
    const int64_t version = ++version_;
    host.send(testhost::frameOn(VRegistry::kWireChannel,
                                WireMessage().whole(shellType(), kShellId, uint64_t(version), shell).bytes()));
    // This waits for the registry and pumps no frame. The caller decides when the frame comes,
    // which the tests of deferred opening depend on.
    ASSERT_TRUE(waitFor([&] {
      const auto model = std::dynamic_pointer_cast<VShell>(VRegistry::instance().valueAt(shellKey()));
      return model && model->version == version;
    }));
  }
  static int64_t shellType() { return WidgetKey::typeOf("Shell"); }
  static int64_t shellKey() { return WidgetKey::of(shellType(), kShellId); }

  // Mounts a Display root whose Display lists the shell; the root opens the
  // shell's dialogs. The Display and the shell are sent once.
  void mountOpener(std::optional<bool> dark = std::nullopt) {
    // True only for the first call in a test. A later call mounts a new widget over the models the
    // registry already holds, which is how a remounted opener finds a dialog listed earlier.
    if (version_ == 0) {
      RecordBytes display;
      display.field(1797).varint(2).ref(kShellId);
      const int64_t version = ++version_;
      // The empty shell and the Display that refers to it travel in one message, shell first, so
      // the reference has something to point at when the Display is read.
      host.send(
          testhost::frameOn(VRegistry::kWireChannel, WireMessage()
                                                         .whole(shellType(), kShellId, uint64_t(version), RecordBytes())
                                                         .holder(type::kDisplay, kDisplayId, 1, display)
                                                         .bytes()));
      ASSERT_TRUE(waitFor([&] { return VRegistry::instance().valueAt(shellKey()) != nullptr; }));
    }
    // The mounted model carries nothing but its id; which shell to open dialogs for has to come
    // from the Display record sent over the wire.
    auto model = std::make_shared<VDisplay>();
    model->id = kDisplayId;
    tk::WidgetPtr app = tk::make<DisplaySwt>(model, std::make_shared<const tk::ValueKey<int64_t>>(kDisplayId));
    // Without a value for dark no Theme is put above the app. The colour tests pass one, so that
    // the card and the expected values come from the same theme build.
    if (dark) app = tk::make<Theme>(namedThemeFor(std::nullopt).build(std::nullopt, *dark), app);
    view_->setContent(app);
    pump();
  }
  size_t openCards() { return DialogRoutes::instance().routes().size(); }

  // Plays a full key stroke: the same event goes out as a press and then again as a release. The
  // loop is drained afterwards but no frame is pumped, so a test that needs the new picture must
  // pump for itself.
  void key(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) {
    tk::KeyEvent e;
    e.logicalKey = logical;
    e.physicalKey = physical;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    e.type = tk::KeyEventType::up;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    engine_.loop().runUntilIdle();
  }

  std::optional<tk::Offset> centreOf(const std::string& name) { return testing::keyedCentre(headless(), name); }
  std::optional<tk::Rect> rectOf(const std::string& name) { return testing::keyedRect(headless(), name); }
  bool shows(const std::string& name) { return centreOf(name).has_value(); }
  // Each tap gets a new pointer number, so two taps in a row are separate presses and not one
  // pointer coming back. The frame pumped afterwards lets the next lookup see the result. A failed
  // ASSERT leaves this helper alone, and the test goes on.
  void tap(const std::string& name) {
    const auto at = centreOf(name);
    ASSERT_TRUE(at) << name;
    testing::tapAt(headless(), *at, ++pointerId_);
    pump();
  }

  // Once the host holds this marker, it holds everything sent before it.
  void barrier() {
    // Needed before any check that something was not sent: without it, an empty list could just
    // mean that the frame is still under way. The count is taken first because earlier markers
    // stay in the received list.
    const size_t n = received(1).size();
    VintraCommService::sendOn(1, TaggedMap{});
    ASSERT_TRUE(waitFor([&] { return received(1).size() > n; }));
  }
  // Frames until the open cards are built and take input.
  void settle() {
    // The first frame opens the listed dialogs as routes; the second builds their cards, after
    // which their keys can be found.
    pump();
    pump();
  }

  // The frames the host received on a channel, batches taken apart.
  std::vector<testhost::Frame> received(int64_t channel) { return testhost::framesOn(host, channel); }
  // Waits for the n-th frame on the channel and answers its text.
  std::optional<testhost::Frame> awaitFrame(int64_t channel, size_t n) {
    // n starts at 1 and counts every frame on the channel since the test began, not since the last
    // call. A second dialog's answer is therefore frame 2. If it does not arrive in time the
    // answer is nullopt, which callers assert on before reading it.
    if (!waitFor([&] { return received(channel).size() >= n; })) return std::nullopt;
    return received(channel)[n - 1];
  }

  // Shared by mountOpener and listDialogs, so the shell's versions rise in the order of sending.
  // The value 0 also means that nothing has been sent yet.
  int64_t version_ = 0;
};

// The style is a sum of bits: 196 is 128 (No) plus 64 (Yes) plus 4, which gives the question icon.
// Each test picks ids that suit it, since an id that was answered does not open again while it
// stays listed.
DialogFields messageBox(int64_t id, int64_t style, std::string message = "Save changes?") {
  return {69, id, "MessageBox", [style, message](RecordBytes& r) {
            r.field(1665).zigzag(style).field(1667).string("Editor").field(3393).string(message);
          }};
}

// Follows one dialog id through its whole life: listed, opened by a frame, answered, still listed,
// dropped and listed again. The answer is remembered per id for as long as the host keeps listing
// it.
TEST_F(Dialogs, AMessageBoxOpensAfterTheNextFrameOnceAndEnterAnswersItsDefault) {
  mountOpener();
  listDialogs({messageBox(77, 196)});
  EXPECT_EQ(openCards(), 0u) << "opens only after a frame";
  pump();
  ASSERT_EQ(openCards(), 1u);
  pump();
  EXPECT_TRUE(shows("messagebox-button-128"));
  EXPECT_TRUE(shows("messagebox-button-64"));
  EXPECT_LT(centreOf("messagebox-button-128")->dx, centreOf("messagebox-button-64")->dx) << "No, then Yes";

  // Escape has an answer only in styles that hold the 256 button. 196 is 128 + 64 + 4, so the key
  // leaves the card open and sends nothing; the first close frame below is the one from Enter.
  key(tk::LogicalKeyboardKey::escape, tk::PhysicalKeyboardKey::escape);
  EXPECT_EQ(openCards(), 1u) << "this style has no escape answer";
  key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter);
  const auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->type, 69);
  EXPECT_EQ(close->id, 77);
  // The answer is the chosen button's id written as decimal text, here the default button 64.
  EXPECT_EQ(bodyText(close->body), u"64");
  EXPECT_EQ(openCards(), 0u);

  // The host lists it again in a newer copy of the shell model: no reopening.
  listDialogs({messageBox(77, 196)});
  pump();
  pump();
  EXPECT_EQ(openCards(), 0u);
  // Dropped, then listed again: it opens a second time.
  listDialogs({});
  // No frame is pumped between the drop and this new listing, so the empty list alone must be
  // enough to make the app forget the earlier answer.
  listDialogs({messageBox(77, 196)});
  pump();
  EXPECT_EQ(openCards(), 1u);
}

// Each channel within a few steps of the other.
bool near(tk::Color a, tk::Color b) {
  // Compares the four 8-bit channels of the packed colour one by one, alpha included. A difference
  // of 3 still passes, so 0x40 matches 0x43 but not 0x44; this leaves room for rounding when
  // colours are blended.
  for (const int shift : {0, 8, 16, 24}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
  }
  return true;
}

TEST_F(Dialogs, TheMessageBoxCardAndItsButtonsTakeTheThemesColoursInLightAndDark) {
  std::vector<tk::Color> cards;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    const ThemeData theme = namedThemeFor(std::nullopt).build(std::nullopt, dark);
    const auto* box = theme.extensions.get<MessageBoxThemeExtension>();
    const auto* button = theme.extensions.get<ButtonThemeExtension>();
    ASSERT_TRUE(box && button);
    mountOpener(dark);
    // The two rounds use different ids so that the second box counts as a new dialog and opens,
    // whatever the app remembers about the first.
    listDialogs({messageBox(dark ? 31 : 30, 196)});
    settle();
    const auto no = rectOf("messagebox-button-128"), yes = rectOf("messagebox-button-64");
    ASSERT_TRUE(no && yes);
    headless().flushPaint();
    const int midY = int(yes->top + yes->height() / 2);
    // Inside the primary button's left margin, and in the gap between the buttons.
    EXPECT_TRUE(near(headless().pixel(int(yes->left) + 4, midY), button->pushButtonColor));
    EXPECT_TRUE(near(headless().pixel(int(no->left) + 4, midY), button->secondaryButtonColor));
    // No stands to the left of Yes, so halfway between its right edge and the left edge of Yes
    // lies the card itself, with no button over it.
    const tk::Color card = headless().pixel(int((no->right + yes->left) / 2), midY);
    EXPECT_TRUE(near(card, box->backgroundColor));
    cards.push_back(card);
    // Answers the box so that its card is gone before the next round mounts the other theme and
    // looks up the same button keys.
    key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter);
  }
  EXPECT_NE(cards[0], cards[1]) << "light and dark differ";
}

TEST_F(Dialogs, ADialogButtonBlendsToItsHoverColourOver150Ms) {
  const ThemeData theme = namedThemeFor(std::nullopt).build(std::nullopt, false);
  const auto* button = theme.extensions.get<ButtonThemeExtension>();
  ASSERT_TRUE(button);
  // If the theme gave both states one colour, the checks below could not show that anything had
  // blended.
  ASSERT_NE(button->pushButtonColor, button->pushButtonHoverColor);
  mountOpener(false);
  listDialogs({messageBox(32, 196)});
  settle();
  const auto yes = rectOf("messagebox-button-64");
  ASSERT_TRUE(yes);
  // The point is both hovered and sampled. It lies 4 pixels in from the button's left edge, clear
  // of the label, so the pixel read there is the fill.
  const tk::Offset margin{yes->left + 4, yes->top + yes->height() / 2};
  const auto fill = [&] {
    headless().flushPaint();
    return headless().pixel(int(margin.dx), int(margin.dy));
  };
  EXPECT_TRUE(near(fill(), button->pushButtonColor));
  pointer(tk::PointerEventType::hover, margin);
  pump();
  // Moves the fake clock in steps of 15 ms with a frame after each, so the animation is driven as
  // it would be on screen and not in one jump.
  const auto steps = [&](int ms) {
    for (int t = 0; t < ms; t += 15) {
      advanceMs(15);
      pump();
    }
  };
  // 75 ms is half of the 150 ms blend: five steps. The colour must differ from both ends here,
  // which rules out a button that switches at once or only at the end.
  steps(75);
  const tk::Color half = fill();
  EXPECT_FALSE(near(half, button->pushButtonColor)) << "on its way";
  EXPECT_FALSE(near(half, button->pushButtonHoverColor));
  // Six more steps bring the total to 165 ms, just past the end of the blend, so the final colour
  // does not depend on the exact last frame.
  steps(90);
  EXPECT_TRUE(near(fill(), button->pushButtonHoverColor));
  key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter);
}

TEST_F(Dialogs, TwoListedDialogsOpenInListOrderAndEscapeAnswersTheTopOne) {
  mountOpener();
  // The dialog listed last lies on top. Style 288 is 256 + 32, so Escape answers it with 256,
  // while the box with style 32 has no Escape answer and stays open underneath.
  listDialogs({messageBox(1, 32), messageBox(2, 288, "")});
  pump();
  ASSERT_EQ(openCards(), 2u);
  pump();
  key(tk::LogicalKeyboardKey::escape, tk::PhysicalKeyboardKey::escape);
  const auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->id, 2);
  EXPECT_EQ(bodyText(close->body), u"256");
  EXPECT_EQ(openCards(), 1u);
}

TEST_F(Dialogs, ADialogWhoseOpenerUnmountedBeforeTheFrameOpensWhenAnOpenerMountsAgain) {
  mountOpener();
  listDialogs({messageBox(9, 32)});
  // The opener is replaced before any frame has run, so the dialog is listed but not yet opened.
  // It must not count as shown, or the later opener would skip it.
  view_->setContent(tk::SizedBox::expand());
  pump();
  EXPECT_EQ(openCards(), 0u);
  // Sends nothing this time, because version_ is no longer 0. The dialog that opens comes from the
  // shell model still in the registry.
  mountOpener();
  pump();
  EXPECT_EQ(openCards(), 1u);
}

TEST_F(Dialogs, AnUnknownClassIsNeverOpenedNorAnswered) {
  mountOpener();
  listDialogs({{69, 3, "PrintDialog", nullptr}});
  pump();
  pump();
  EXPECT_EQ(openCards(), 0u);
  // Only after this marker has arrived does an empty close channel prove that the dialog was not
  // answered.
  barrier();
  EXPECT_TRUE(received(kDialogCloseChannel).empty());
}

TEST(MessageBoxLayout, ButtonsPerStyle) {
  using Labels = std::optional<std::vector<std::optional<std::u16string>>>;
  // order lists the buttons from left to right. In every row below the default is the last of
  // them, and escape is 256 exactly when that button is present.
  struct Case {
    int64_t style;
    std::vector<int64_t> order;
    int64_t defaultId;
    std::optional<int64_t> escape;
  };
  // Styles are sums of button bits: 448 is 256 + 128 + 64, 1280 is 1024 + 256, and 3584 is 2048 +
  // 1024 + 512. Style 0 and the odd mix 32 | 64 both come down to the single button 32, and the
  // extra 8 in 448 | 8 adds no button.
  for (const Case& c : {Case{0, {32}, 32, std::nullopt}, Case{32, {32}, 32, std::nullopt}, Case{256, {256}, 256, 256},
                        Case{288, {256, 32}, 32, 256}, Case{196, {128, 64}, 64, std::nullopt},
                        Case{448 | 8, {256, 128, 64}, 64, 256}, Case{1280, {256, 1024}, 1024, 256},
                        Case{3584, {2048, 1024, 512}, 512, std::nullopt}, Case{32 | 64, {32}, 32, std::nullopt}}) {
    SCOPED_TRACE(c.style);
    const auto layout = messageBoxLayout(c.style);
    EXPECT_EQ(layout.order, c.order);
    EXPECT_EQ(layout.defaultId, c.defaultId);
    EXPECT_EQ(layout.escapeId, c.escape);
  }
  // Index 1 absent, index 3 beyond the list: the defaults; index 2 (Yes) the host's.
  const Labels labels = std::vector<std::optional<std::u16string>>{u"Okay", std::nullopt, u"Sure"};
  // Labels are found by the button they belong to, not by its place on the card. "Okay" at index 0
  // goes unused because none of these three buttons takes it. The last member is true for 64, the
  // default of this style.
  EXPECT_EQ(messageBoxButtons(448, labels),
            (std::vector<MessageBoxButton>{{256, u"Cancel", false}, {128, u"No", false}, {64, u"Sure", true}}));
  EXPECT_EQ(messageBoxIcon(196), MessageBoxIcon::question);
  EXPECT_EQ(messageBoxIcon(1), MessageBoxIcon::error);
  // 3 contains the bit that alone means an error, yet the icon is information. A change to the
  // order of the icon tests would show up here.
  EXPECT_EQ(messageBoxIcon(3), MessageBoxIcon::information);
}

// A dialog without a colour still writes field 896, followed by a 0 for absent. With a colour it
// writes a 1 and then the red, green and blue bytes.
DialogFields colorDialog(int64_t id, std::optional<std::array<uint8_t, 3>> rgb) {
  return {19, id, "ColorDialog", [rgb](RecordBytes& r) {
            r.field(896);
            if (rgb) {
              r.byte(1).bytes({(*rgb)[0], (*rgb)[1], (*rgb)[2]});
            } else {
              r.byte(0);
            }
          }};
}

TEST_F(Dialogs, AColorDialogAnswersThePackedColourOrMinusOne) {
  mountOpener();
  listDialogs({colorDialog(4, std::nullopt)});
  pump();
  pump();
  ASSERT_EQ(openCards(), 1u);
  tap("color-ok");
  auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->type, 19);
  // 16777215 is 0xFFFFFF. The answer packs red into the highest byte, then green, then blue, and
  // is sent as decimal text.
  EXPECT_EQ(bodyText(close->body), u"16777215") << "white when the model has no colour";

  listDialogs({colorDialog(6, std::array<uint8_t, 3>{0, 0, 255})});
  pump();
  pump();
  ASSERT_EQ(openCards(), 1u);
  // Picks a colour other than the model's blue before cancelling. The answer must then be -1,
  // neither the colour picked here nor the one the dialog started with.
  tap("color-swatch-16711680");  // pure red
  key(tk::LogicalKeyboardKey::escape, tk::PhysicalKeyboardKey::escape);
  close = awaitFrame(kDialogCloseChannel, 2);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->id, 6);
  EXPECT_EQ(bodyText(close->body), u"-1");
}

TEST_F(Dialogs, TypingAHexColourSelectsIt) {
  mountOpener();
  listDialogs({colorDialog(8, std::nullopt)});
  settle();
  tap("color-hex");
  // Replaces the field's whole value in one edit, as a platform keyboard would report it. It goes
  // to whichever field has the input, so the field must be tapped first.
  auto type = [&](std::u16string text) {
    tk::TextInput::instance().updateEditingValueFromPlatform({std::move(text), {}, {}});
    pump();
  };
  type(u"ff800");    // five digits name nothing
  type(u"ff80001");  // seven are refused
  tap("color-ok");
  auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  // Neither edit named a colour, so OK still answers the white the dialog began with.
  EXPECT_EQ(bodyText(close->body), u"16777215");

  listDialogs({colorDialog(9, std::nullopt)});
  settle();
  tap("color-hex");
  type(u"ff8000");
  tap("color-ok");
  close = awaitFrame(kDialogCloseChannel, 2);
  ASSERT_TRUE(close);
  // 0xFF8000 is 255 * 65536 + 128 * 256 = 16744448.
  EXPECT_EQ(bodyText(close->body), u"16744448");
}

// An edit past the hex field's six characters is refused whole: the colour
// it held stays (neither cut to fit nor taken as seven digits).
TEST_F(Dialogs, AnEditPastTheHexFieldsLimitKeepsWhatItHeld) {
  mountOpener();
  listDialogs({colorDialog(8, std::nullopt)});
  settle();
  tap("color-hex");
  for (const char16_t* text : {u"ff8000", u"ff80001"}) {
    tk::TextInput::instance().updateEditingValueFromPlatform({text, {}, {}});
    pump();
  }
  // The text is read back through the input client, which is null when no field has the focus;
  // this check comes before it is used.
  ASSERT_NE(tk::TextInput::instance().currentClient(), nullptr);
  std::u16string shown = tk::TextInput::instance().currentClient()->currentTextEditingValue().text;
  // The field may show its digits in capitals, as hexOf does, so A to F are lowered before
  // comparing. The test is about which digits stayed, not about their case.
  for (char16_t& c : shown) c = c >= u'A' && c <= u'F' ? c - u'A' + u'a' : c;
  EXPECT_EQ(shown, u"ff8000");
  tap("color-ok");
  const auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  EXPECT_EQ(bodyText(close->body), u"16744448");
}

// The focused hex field's caret stands after the typed text and blinks.
TEST_F(Dialogs, TheFieldsCaretStandsAfterItsTextAndBlinks) {
  mountOpener();
  listDialogs({colorDialog(8, std::nullopt)});
  settle();
  tap("color-hex");
  tk::TextInput::instance().updateEditingValueFromPlatform({u"8000ff", tk::TextSelection::collapsed(6), {}});
  pump();
  const auto box = rectOf("color-hex");
  ASSERT_TRUE(box);
  // Inside the field's border.
  const int left = int(box->left) + 3, right = int(box->right) - 3, top = int(box->top) + 3,
            bottom = int(box->bottom) - 3;
  // Takes the pixels inside the border row by row. The other helpers rely on that layout: the
  // pixel at column x and row y of the box is at index y * w + x.
  const auto frame = [&] {
    pump();
    std::vector<tk::Color> pixels;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) pixels.push_back(headless().pixel(x, y));
    return pixels;
  };
  // Answers the screen columns in which at least one pixel differs between two frames. The break
  // makes each column count once, however tall the change is.
  const auto changedColumns = [&](const std::vector<tk::Color>& a, const std::vector<tk::Color>& b) {
    std::vector<int> columns;
    const int w = right - left + 1;
    for (int x = 0; x < w; ++x)
      for (int y = 0; y <= bottom - top; ++y)
        if (a[std::size_t(y) * w + x] != b[std::size_t(y) * w + x]) {
          columns.push_back(left + x);
          break;
        }
    return columns;
  };
  const std::vector<tk::Color> shown = frame();
  // The caret is visible for 500 ms and then hidden for 500 ms. The text is the same in both
  // frames, so what differs between them is the caret, and it must be a single column wide.
  advanceMs(500);
  const std::vector<tk::Color> hidden = frame();
  const std::vector<int> caret = changedColumns(shown, hidden);
  ASSERT_EQ(caret.size(), 1u);
  // Finds the rightmost column with ink in the frame without a caret. The top left pixel of the
  // box serves as the background colour, so every pixel unlike it counts as text.
  int lastInk = left;
  const int w = right - left + 1;
  for (int y = 0; y <= bottom - top; ++y)
    for (int x = 0; x < w; ++x)
      if (hidden[std::size_t(y) * w + x] != hidden[0]) lastInk = std::max(lastInk, left + x);
  EXPECT_GT(lastInk, left) << "no text";
  EXPECT_GT(caret[0], lastInk) << "the caret is drawn into the last letter";
  // Right at the text's end, after the last letter's advance.
  std::optional<double> textEnd;
  // Looks for the editable that holds the typed digits, in either case, to learn from the layout
  // where the text ends. Ink alone cannot tell, since a letter's advance may reach beyond its last
  // drawn pixel.
  headless().rootElement().visitDescendants([&](tk::Element& e) {
    const auto* p = dynamic_cast<const tk::RenderEditable*>(e.renderObject());
    if (p == nullptr) return true;
    std::u16string text = p->value().text;
    for (char16_t& c : text) c = c >= u'A' && c <= u'F' ? c - u'A' + u'a' : c;
    if (text != u"8000ff") return true;
    textEnd = p->getTransformTo(nullptr).mapPoint(p->textOrigin()).dx + p->textPainter().maxIntrinsicWidth();
    return false;
  });
  ASSERT_TRUE(textEnd);
  // The end of the text can fall inside a pixel, and the caret takes the next whole column: an end
  // at 100.3 puts it at 101.
  EXPECT_EQ(caret[0], static_cast<int>(std::ceil(*textEnd)));
  // A second half period completes the blink, so the picture must equal the first one exactly,
  // caret included.
  advanceMs(500);
  EXPECT_EQ(changedColumns(shown, frame()), std::vector<int>{});
}

TEST(ColorDialog, HexAndHsvRules) {
  // Components run from 0 to 1 and red takes the highest byte, so full red is 255 * 65536 =
  // 16711680.
  EXPECT_EQ(packRgb({1, 0, 0}), 16711680);
  EXPECT_EQ(hexOf(rgbOfPacked(0xFF8000)), u"FF8000");
  EXPECT_EQ(parseHex(u"ff8000"), rgbOfPacked(0xFF8000));
  // A leading # and spaces around the text are allowed; what remains must be exactly six hex
  // digits. The rejected cases are too short, too long or hold a letter outside the hex range.
  EXPECT_EQ(parseHex(u" #ff8000 "), rgbOfPacked(0xFF8000));
  for (const auto* bad : {u"ff800", u"#ff800", u"gg8000", u"ff80000"})
    EXPECT_EQ(parseHex(bad), std::nullopt) << tk::utf16ToUtf8(bad);
  const Hsv green{120, 1, 1};
  // Black has no hue of its own, so the one chosen before is kept and the picker does not jump to
  // red when the user drags down to black. The grey on the next line does drop to hue 0.
  EXPECT_EQ(pickedHsv(green, rgbOfPacked(0x000000)).hue, 120) << "black keeps the hue";
  EXPECT_EQ(pickedHsv(green, rgbOfPacked(0x808080)).hue, 0);
  // Going to HSV and back must give the very same packed number, so rounding may not shift a
  // channel even by one.
  EXPECT_EQ(packRgb(rgbOf(hsvOf(rgbOfPacked(0x3366CC)))), 0x3366CC);
}

TEST(FileChooser, ChoiceTextsAndSaveNames) {
  // A choice is the filter's index, the folder and then the picked names. With no names the text
  // ends after the folder, which is also the form of a plain listing request.
  EXPECT_EQ(encodeChoice(1, u"/Users", {}), nul({u"1", u"/Users"}));
  EXPECT_EQ(encodeChoice(0, u"/tmp", {u"Reports"}), nul({u"0", u"/tmp", u"Reports"}));
  const std::vector<std::u16string> patterns{u"*.txt;*.text", u"*.*", u"*.[ch]"};
  // The suffix comes from the first alternative of the chosen pattern, so "*.txt;*.text" adds
  // .txt. "*.*" and "*.[ch]" name no single suffix and add nothing, nor does an index past the
  // list, and a name with a suffix keeps its own.
  EXPECT_EQ(saveNameWithExtension(u"report", patterns, 0), u"report.txt");
  EXPECT_EQ(saveNameWithExtension(u"report", patterns, 1), u"report");
  EXPECT_EQ(saveNameWithExtension(u"report", patterns, 2), u"report");
  EXPECT_EQ(saveNameWithExtension(u"report.md", patterns, 0), u"report.md");
  EXPECT_EQ(saveNameWithExtension(u"report", patterns, 9), u"report");
  // The length 3 is passed because a constructor reading up to the first NUL would keep just the
  // "a", and the check would then see an ordinary name.
  EXPECT_FALSE(isChoiceName(std::u16string(u"a\0b", 3)));
}

// Adds the host's half of the folder listing. A chooser sends a navigateRequest when it opens, and
// again for each move to another folder; the test waits for that request and then replies with a
// listing, which is what makes the rows appear.
class Chooser : public Dialogs {
 protected:
  // The reply is addressed by dialog type and id, so both must be those of the chooser that asked.
  void reply(int64_t type, int64_t id, TaggedMap listing) {
    host.send(testhost::frameTo(type, id, kNavigateChannel, testhost::tagged(TaggedValue(std::move(listing)))));
  }
  // The parent is "/" for every path, so the Up button in these tests leads there. Optional
  // entries such as "roots" and "created" are left out; a test that needs them sets them on the
  // result.
  static TaggedMap listing(std::u16string path, std::vector<std::u16string> dirs, std::vector<std::u16string> files) {
    TaggedValue::List d(dirs.begin(), dirs.end()), f(files.begin(), files.end());
    return TaggedMap{{"path", TaggedValue(path)}, {"parent", TaggedValue(u"/")}, {"dirs", d}, {"files", f}};
  }
};

TEST_F(Chooser, AMultiChooserAsksTheHostAndAnswersThePickedFilesInListingOrder) {
  mountOpener();
  // Style 2 lets several files be picked at once. The chooser tests that leave out the style field
  // pick one file to open.
  DialogFields multi{38, 11, "FileDialog", [](RecordBytes& r) { r.field(1665).zigzag(2).field(2053).string("/d"); }};
  listDialogs({multi});
  settle();
  const auto request = awaitFrame(kNavigateRequestChannel, 1);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->type, 38);
  EXPECT_EQ(request->id, 11);
  EXPECT_EQ(bodyText(request->body), nul({u"0", u"/d"}));
  reply(38, 11, listing(u"/d", {u"sub"}, {u"a", u"b", u"c"}));
  // The reply comes over a real socket and its rows appear with a frame, so each try pumps one
  // before it looks.
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.a");
  }));
  tap("fileDialog.file.b");
  tap("fileDialog.file.a");
  tap("fileDialog.file.c");
  tap("fileDialog.file.c");  // deselected again
  tap("fileDialog.ok");
  const auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->type, 38);
  // The files were tapped as b then a, but the answer follows the listing. c was tapped twice and
  // is left out.
  EXPECT_EQ(bodyText(close->body), nul({u"0", u"/d", u"a", u"b"}));
}

TEST_F(Chooser, CancelAnswersEmptyAndALateReplyIsDroppedNotHandedOn) {
  mountOpener();
  DialogFields open{38, 12, "FileDialog", [](RecordBytes& r) { r.field(2053).string("/d"); }};
  listDialogs({open});
  settle();
  // The request has to be out before Cancel, so that a reply to the ended chooser is really due
  // later.
  ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, 1));
  pump();
  tap("fileDialog.cancel");
  const auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  // A cancelled file chooser answers with an empty text, unlike the colour dialog with its -1.
  EXPECT_EQ(bodyText(close->body), u"");

  // The reply to the ended chooser's request comes late; the host then
  // opens a new chooser on the same id, whose own listing must be its own.
  reply(38, 12, listing(u"/stale", {}, {u"old"}));
  barrier();
  // The empty list between the two makes the app forget that id 12 was answered; listing it again
  // alone would not open a second chooser.
  listDialogs({});
  listDialogs({open});
  settle();
  ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, 2));
  pump();
  // The new chooser is still waiting for its own reply. A row named "old" here would mean that the
  // late listing had been kept for the id and handed to it.
  EXPECT_FALSE(shows("fileDialog.file.old"));
  reply(38, 12, listing(u"/d", {}, {u"new"}));
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.new");
  }));
  EXPECT_FALSE(shows("fileDialog.file.old"));
}

TEST_F(Chooser, AFailedFolderCreationShowsTheErrorAndANulNameIsRefused) {
  mountOpener();
  DialogFields open{38, 13, "FileDialog", [](RecordBytes& r) { r.field(2053).string("/d"); }};
  listDialogs({open});
  settle();
  ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, 1));
  reply(38, 13, listing(u"/d", {}, {u"x"}));
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.x");
  }));
  tap("fileDialog.newFolder");
  pump();
  ASSERT_TRUE(shows("fileDialog.newFolder.create"));
  tap("fileDialog.newFolder.create");
  const auto create = awaitFrame(kNavigateRequestChannel, 2);
  ASSERT_TRUE(create);
  // Creating a folder uses the request channel too: a third field holds the new folder's name,
  // here the one the dialog proposes by itself.
  EXPECT_EQ(bodyText(create->body), nul({u"0", u"/d", u"untitled folder"}));
  TaggedMap failed = listing(u"/d", {}, {});
  // The reply is an ordinary listing with created set to false; it is this entry that brings up
  // the error.
  failed.set("created", TaggedValue(false));
  reply(38, 13, failed);
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.newFolder.failed");
  }));
  tap("fileDialog.newFolder.failed.ok");
  EXPECT_FALSE(shows("fileDialog.newFolder.failed"));

  // A typed name with a NUL never reaches the host.
  tap("fileDialog.newFolder");
  pump();
  // Nothing taps the name field first, so the edit lands there only because the prompt takes the
  // focus when it opens.
  tk::TextInput::instance().updateEditingValueFromPlatform({std::u16string(u"x\0y", 3), {}, {}});
  pump();
  tap("fileDialog.newFolder.create");
  EXPECT_TRUE(shows("fileDialog.name.refused"));
  barrier();
  // The two requests are the first listing and the creation that failed. The refused name added
  // none.
  EXPECT_EQ(received(kNavigateRequestChannel).size(), 2u);
}

TEST_F(Chooser, ASaveChooserAsksBeforeReplacingAndRefusesANameWithNul) {
  mountOpener();
  DialogFields save{38, 14, "FileDialog", [](RecordBytes& r) {
                      // Style 0x2000 makes this a save chooser, and field 2048 gives the name it
                      // proposes. That name has no suffix, so the question about replacing depends
                      // on the filter adding .txt first.
                      r.field(1665).zigzag(0x2000).field(2048).string("report");
                      r.field(2050).varint(2).string("*.txt;*.text");
                      r.field(2053).string("/d").field(2054).byte(1);
                    }};
  listDialogs({save});
  settle();
  ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, 1));
  reply(38, 14, listing(u"/d", {}, {u"report.txt"}));
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.report.txt");
  }));
  tap("fileDialog.ok");
  ASSERT_TRUE(shows("fileDialog.overwrite.replace")) << "report gained the filter's suffix and exists";
  tap("fileDialog.overwrite.cancel");
  EXPECT_TRUE(shows("fileDialog.ok")) << "the chooser stays open";

  tap("fileDialog.name");
  tk::TextInput::instance().updateEditingValueFromPlatform({std::u16string(u"a\0b", 3), {}, {}});
  pump();
  tap("fileDialog.ok");
  EXPECT_TRUE(shows("fileDialog.name.refused"));
  tap("fileDialog.name.refused.ok");

  // Tapping a file puts its name into the name field, replacing the refused text, so the next OK
  // asks about report.txt again.
  tap("fileDialog.file.report.txt");
  tap("fileDialog.ok");
  tap("fileDialog.overwrite.replace");
  // This is the first close frame of the test, so neither the cancelled question nor the refused
  // name ended the chooser.
  const auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  EXPECT_EQ(bodyText(close->body), nul({u"0", u"/d", u"report.txt"}));
}

TEST_F(Chooser, ASpinnerTurnsUntilTheListingWhichTheWheelScrolls) {
  mountOpener();
  DialogFields open{38, 15, "FileDialog", [](RecordBytes& r) { r.field(2053).string("/d"); }};
  listDialogs({open});
  settle();
  ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, 1));
  pump();
  const auto box = rectOf("fileDialog.list");
  ASSERT_TRUE(box);
  // The spinner turns while the chooser waits.
  const auto spinner = [&] {
    std::vector<tk::Color> px;
    // Samples a square of 20 by 20 pixels around the centre of the list box, where the spinner is
    // drawn.
    const int cx = int(box->left + box->width() / 2), cy = int(box->top + box->height() / 2);
    for (int y = cy - 10; y < cy + 10; ++y)
      for (int x = cx - 10; x < cx + 10; ++x) px.push_back(headless().pixel(x, y));
    return px;
  };
  const auto before = spinner();
  // A pixel near the box's corner stands for the background. If all the sampled pixels equalled
  // it, the square would be blank and the comparison over time would have nothing to watch.
  EXPECT_NE(std::count(before.begin(), before.end(), headless().pixel(int(box->left) + 4, int(box->top) + 4)),
            long(before.size()))
      << "something is drawn at the centre";
  // Sixteen frames of 16 ms move the clock by 256 ms, enough for the spinner to look different.
  for (int i = 0; i < 16; ++i) {
    advanceMs(16);
    pump();
  }
  EXPECT_NE(spinner(), before);

  std::vector<std::u16string> files;
  for (int i = 0; i < 40; ++i) {
    std::u16string name = u"f";
    for (const char c : std::to_string(i)) name.push_back(char16_t(c));  // concatenation: a false -Wrestrict at -O3
    files.push_back(name);
  }
  reply(38, 15, listing(u"/d", {}, files));
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.f0");
  }));
  const auto list = *rectOf("fileDialog.list");
  // The last row has a place in the layout although it lies below the visible part, so its
  // rectangle can be compared with the box.
  EXPECT_GT(rectOf("fileDialog.file.f39")->bottom, list.bottom) << "the rows overflow the box";
  // 5000 is far more than the list can scroll, so the movement must stop at the end. The checks
  // below allow a gap of less than 3 pixels under the last row.
  pointer(tk::PointerEventType::scroll, {list.left + 40, list.top + 40}, 0, 5000);
  pump();
  pump();
  const auto last = *rectOf("fileDialog.file.f39");
  EXPECT_LE(last.bottom, list.bottom);
  EXPECT_GT(last.bottom, list.bottom - 3) << "scrolled to the end, not past it";
  EXPECT_LT(rectOf("fileDialog.file.f0")->top, list.top);
  // The tap goes to where the row stands after scrolling, so this also shows that presses follow
  // the scrolled rows.
  tap("fileDialog.file.f39");
  tap("fileDialog.ok");
  const auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  EXPECT_EQ(bodyText(close->body), nul({u"0", u"/d", u"f39"}));
}

// The texts drawn under a keyed element, in tree order.
std::vector<std::u16string> textsUnder(tk::View& view, const std::string& name) {
  std::vector<std::u16string> out;
  std::function<void(tk::Element&)> collect = [&](tk::Element& e) {
    // The leaf check counts a paragraph at the element that draws it. Without it, an element
    // wrapped around the paragraph could report the same text again.
    if (const auto* p = dynamic_cast<const tk::RenderParagraph*>(e.renderObject());
        p != nullptr && dynamic_cast<const tk::LeafRenderObjectWidget*>(&e.widget()) != nullptr &&
        p->textPainter().text()) {
      out.push_back(p->textPainter().text()->toPlainText());
    }
    e.visitChildren(collect);
  };
  view.rootElement().visitDescendants([&](tk::Element& e) {
    const auto* k = dynamic_cast<const tk::ValueKey<std::string>*>(e.widget().key().get());
    if (k == nullptr || k->value() != name) return true;
    collect(e);
    return false;
  });
  return out;
}

// Three filters, two of them named, listed from /d.
DialogFields filteredOpen(int64_t id) {
  return {38, id, "FileDialog", [](RecordBytes& r) {
            // The counts are again one more than the entries: 4 for three patterns and 3 for two
            // names. The third pattern has no name, so the drop-down must show "*.*" itself.
            r.field(2050).varint(4).string("*.txt").string("*.md").string("*.*");
            r.field(2052).varint(3).string("Text").string("Markdown");
            r.field(2053).string("/d");
          }};
}

TEST_F(Chooser, TheFilterDropDownLabelsByNameElsePatternAndAChoiceListsAgainWithItsIndex) {
  mountOpener();
  listDialogs({filteredOpen(16)});
  settle();
  ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, 1));
  pump();
  // With no listing shown a choice is ignored.
  tap("fileDialog.filter");
  ASSERT_TRUE(shows("fileDialog.filter.1"));
  tap("fileDialog.filter.1");
  EXPECT_FALSE(shows("fileDialog.filter.1")) << "choosing closes the list";
  barrier();
  // One request means that only the opening one was sent. The label is still "Text" too, so the
  // choice was dropped and not stored for when the listing arrives.
  EXPECT_EQ(received(kNavigateRequestChannel).size(), 1u);
  EXPECT_EQ(textsUnder(headless(), "fileDialog.filter").front(), u"Text");

  reply(38, 16, listing(u"/d", {}, {u"a.txt"}));
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.a.txt");
  }));
  tap("fileDialog.filter");
  EXPECT_EQ(textsUnder(headless(), "fileDialog.filter.0"), std::vector<std::u16string>{u"Text"});
  EXPECT_EQ(textsUnder(headless(), "fileDialog.filter.1"), std::vector<std::u16string>{u"Markdown"});
  EXPECT_EQ(textsUnder(headless(), "fileDialog.filter.2"), std::vector<std::u16string>{u"*.*"});
  tap("fileDialog.filter.2");
  const auto relist = awaitFrame(kNavigateRequestChannel, 2);
  ASSERT_TRUE(relist);
  // Choosing a filter asks for the same folder again with the new index, because the host decides
  // which files a filter lets through.
  EXPECT_EQ(bodyText(relist->body), nul({u"2", u"/d"}));
  reply(38, 16, listing(u"/d", {}, {u"a.txt", u"b.md"}));
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.b.md");
  }));
  EXPECT_EQ(textsUnder(headless(), "fileDialog.filter").front(), u"*.*");

  // A press outside the open list closes it and picks nothing.
  tap("fileDialog.filter");
  ASSERT_TRUE(shows("fileDialog.filter.0"));
  testing::tapAt(headless(), {4, 4}, ++pointerId_);
  pump();
  EXPECT_FALSE(shows("fileDialog.filter.0"));
  tap("fileDialog.file.b.md");
  tap("fileDialog.ok");
  const auto close = awaitFrame(kDialogCloseChannel, 1);
  ASSERT_TRUE(close);
  // The answer carries the index of the filter in use, 2, and not the one the chooser opened with.
  EXPECT_EQ(bodyText(close->body), nul({u"2", u"/d", u"b.md"}));
  barrier();
  EXPECT_EQ(received(kNavigateRequestChannel).size(), 2u);
}

TEST_F(Chooser, TheFilterDropDownTakesTheComboColoursInLightAndDark) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    const ThemeData theme = namedThemeFor(std::nullopt).build(std::nullopt, dark);
    const auto* combo = theme.extensions.get<ComboThemeExtension>();
    ASSERT_TRUE(combo);
    mountOpener(dark);
    // A new id for each round, so the second chooser opens afresh.
    const int64_t id = dark ? 19 : 18;
    listDialogs({filteredOpen(id)});
    settle();
    // Requests from both rounds pile up on the one channel, so the dark round waits for the
    // second.
    ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, dark ? 2 : 1));
    reply(38, id, listing(u"/d", {}, {u"a.txt"}));
    ASSERT_TRUE(waitFor([&] {
      pump();
      return shows("fileDialog.file.a.txt");
    }));
    const auto face = rectOf("fileDialog.filter");
    ASSERT_TRUE(face);
    headless().flushPaint();
    const int midX = int(face->left + face->width() / 2);
    EXPECT_TRUE(near(headless().pixel(midX, int(face->bottom) - 1), combo->comboUnderlineColor)) << "the underline";
    tap("fileDialog.filter");
    const auto first = rectOf("fileDialog.filter.0");
    ASSERT_TRUE(first);
    headless().flushPaint();
    // Three pixels in from the right edge of the first row there is list background and no label.
    EXPECT_TRUE(near(headless().pixel(int(first->right) - 3, int(first->top + first->height() / 2)),
                     combo->comboBackgroundColor))
        << "the list";
    // A press outside closes the open drop-down. This is done first so that the next tap reaches
    // the Cancel button and is not spent on closing the list.
    testing::tapAt(headless(), {4, 4}, ++pointerId_);
    pump();
    tap("fileDialog.cancel");
    ASSERT_TRUE(awaitFrame(kDialogCloseChannel, dark ? 2 : 1));
    listDialogs({});
  }
}

TEST_F(Chooser, TheRootsMenuShowsForMoreThanOneRootAndListsTheChosenOne) {
  mountOpener();
  DialogFields open{38, 17, "FileDialog", [](RecordBytes& r) { r.field(2053).string("/d"); }};
  listDialogs({open});
  settle();
  ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, 1));
  TaggedMap one = listing(u"/d", {}, {u"x"});
  // A single root leaves nothing to choose, so the button must stay away even though the listing
  // names one.
  one.set("roots", TaggedValue(TaggedValue::List{TaggedValue(u"/")}));
  reply(38, 17, one);
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.x");
  }));
  EXPECT_FALSE(shows("fileDialog.roots"));
  EXPECT_FALSE(shows("fileDialog.filter")) << "an open chooser without filters has no bottom row";

  tap("fileDialog.up");
  ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, 2));
  TaggedMap two = listing(u"/", {u"d"}, {});
  two.set("roots", TaggedValue(TaggedValue::List{TaggedValue(u"/"), TaggedValue(u"/mnt/usb")}));
  reply(38, 17, two);
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.roots");
  }));
  // Resting on the button names it.
  const auto drawsRoots = [&] {
    bool found = false;
    // Searches the whole tree and not just under the button, since a tooltip is drawn above the
    // app and does not carry the button's key.
    headless().rootElement().visitDescendants([&](tk::Element& e) {
      if (const auto* p = dynamic_cast<const tk::RenderParagraph*>(e.renderObject());
          p != nullptr && p->textPainter().text() && p->textPainter().text()->toPlainText() == u"Roots")
        found = true;
      return !found;
    });
    return found;
  };
  pointer(tk::PointerEventType::hover, *centreOf("fileDialog.roots"));
  pump();
  // The tooltip waits before it appears: it is absent in the frame right after the pointer arrives
  // and present 500 ms later.
  EXPECT_FALSE(drawsRoots());
  advanceMs(500);
  pump();
  EXPECT_TRUE(drawsRoots()) << "the roots button's tooltip";
  tap("fileDialog.roots");
  ASSERT_TRUE(shows("fileDialog.roots.1"));
  EXPECT_EQ(rectOf("fileDialog.roots.1")->height(), 48);
  EXPECT_EQ(textsUnder(headless(), "fileDialog.roots.1"), std::vector<std::u16string>{u"/mnt/usb"});
  tap("fileDialog.roots.1");
  EXPECT_FALSE(shows("fileDialog.roots.1"));
  const auto request = awaitFrame(kNavigateRequestChannel, 3);
  ASSERT_TRUE(request);
  // Choosing a root is an ordinary listing request for its path. The filter index is 0 although
  // this chooser has no filters.
  EXPECT_EQ(bodyText(request->body), nul({u"0", u"/mnt/usb"}));
  reply(38, 17, listing(u"/mnt/usb", {}, {u"photo.png"}));
  ASSERT_TRUE(waitFor([&] {
    pump();
    return shows("fileDialog.file.photo.png");
  }));
  // Whether the button shows depends on the latest listing alone; the roots of the one before are
  // not kept.
  EXPECT_FALSE(shows("fileDialog.roots")) << "the new listing has no roots";
}

// The three dialogs' cards on pixels, light and dark. Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R kestrel_dialogs_test
TEST_F(Chooser, TheDialogCardsMatchTheirGoldens) {
  const auto card = [&](const std::string& key, const std::string& name) {
    const auto at = rectOf(key);
    ASSERT_TRUE(at) << key;
    headless().flushPaint();
    // The card with a margin for its shadow.
    testing::expectRegionGolden(headless(),
                                tk::Rect::fromLTRB(at->left - 16, at->top - 16, at->right + 16, at->bottom + 16), name);
  };
  // Counts the answers over both rounds, because awaitFrame numbers all frames of the test. Each
  // round adds three: the message box, the colour dialog and the chooser.
  size_t closes = 0;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    const std::string mode = dark ? "_dark" : "_light";
    mountOpener(dark);
    listDialogs({messageBox(dark ? 41 : 40, 196)});
    settle();
    card("messagebox.card", "messagebox" + mode);
    key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter);
    ASSERT_TRUE(awaitFrame(kDialogCloseChannel, ++closes));

    listDialogs({colorDialog(dark ? 43 : 42, std::array<uint8_t, 3>{0x33, 0x66, 0xCC})});
    settle();
    card("color.card", "colordialog" + mode);
    key(tk::LogicalKeyboardKey::escape, tk::PhysicalKeyboardKey::escape);
    ASSERT_TRUE(awaitFrame(kDialogCloseChannel, ++closes));

    const int64_t id = dark ? 45 : 44;
    listDialogs({{38, id, "FileDialog", [](RecordBytes& r) { r.field(2053).string("/home/ada"); }}});
    settle();
    // Of the three dialogs the chooser alone asks for a listing, so each round adds one request.
    ASSERT_TRUE(awaitFrame(kNavigateRequestChannel, dark ? 2 : 1));
    reply(38, id, listing(u"/home/ada", {u"Documents", u"Music"}, {u"notes.txt", u"report.pdf"}));
    ASSERT_TRUE(waitFor([&] {
      pump();
      return shows("fileDialog.file.notes.txt");
    }));
    // Selects one row and rests the pointer on another, so that the picture covers both the
    // selected and the hovered look.
    tap("fileDialog.file.report.pdf");
    pointer(tk::PointerEventType::hover, *centreOf("fileDialog.dir.Music"));
    pump();
    card("fileDialog.card", "filedialog" + mode);
    tap("fileDialog.cancel");
    ASSERT_TRUE(awaitFrame(kDialogCloseChannel, ++closes));
    listDialogs({});
  }
}

}  // namespace
}  // namespace kestrel
