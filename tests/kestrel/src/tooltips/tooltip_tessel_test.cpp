// Tooltips: the ToolTip balloon end to end through the test host, the HTML
// tooltip's runs and its link request, the rich tooltip's parse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "kestrel/src/tooltips/tooltip_html.h"
#include "kestrel/src/tooltips/tooltip_rich.h"
#include "kestrel/src/tooltips/tooltip_tessel.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

// Three kinds of tooltip are tested here at different depths. The ToolTip balloon runs the whole
// way: sendTip() changes the host's model, show() puts its widget in the view, and presses come
// back as frames. The HTML tooltip is driven by the pointer in a view, and its parser is also
// called directly on strings. The rich tooltip is tested through its parser and the function that
// decides whether a card is made. The balloon's model has to be sent before it is shown, and its
// versions must rise from 1.
constexpr int64_t kTipId = 5;

class Tooltips : public testing::HostTest {
 protected:
  void show(tk::WidgetPtr content) {
    ThemeData theme;
    theme.extensions = buildThemeRecords(ThemeInputs::baseline(false), false);
    view_->setContent(tk::make<Theme>(theme, tk::make<ControlOverlay>(std::move(content))));
    pump();
  }
  void sendTip(bool visible, uint64_t version) {
    RecordBytes r;
    r.field(5697).string("Saved to disk");
    r.field(5698).string("Done");
    r.field(5699).byte(visible ? 1 : 0);
    r.field(6208).zigzag(ToolTipImpl::kIconInformation | ToolTipImpl::kBalloon);
    // Version 1 creates the model with a whole record and later versions change it, so 1 has to be
    // sent first: the wait below reads the version of a model that must already exist.
    if (version == 1) {
      sendModels(WireMessage().whole(type::kToolTip, kTipId, 1, r), type::kToolTip, kTipId);
    } else {
      host.send(testhost::frameOn(VRegistry::kWireChannel,
                                  WireMessage().change(type::kToolTip, kTipId, version, 1, r).bytes()));
      // Pumping before the new version is held would show the old state. A version that does not
      // rise would end this wait at once.
      waitFor([&] { return modelAt(type::kToolTip, kTipId)->version >= static_cast<int64_t>(version); });
    }
    pump();
  }
  ToolTipImpl* tip() { return stateOf<ToolTipImpl>(kTipId); }
};

TEST_F(Tooltips, ABalloonFadesInAndAPrimaryPressSendsSelectionWithButton1) {
  sendTip(true, 1);
  show(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{mapWidgetFromValue(modelAt(type::kToolTip, kTipId))}));
  ASSERT_NE(tip(), nullptr);
  EXPECT_TRUE(tip()->inTree());
  EXPECT_TRUE(tip()->shown()) << "after the first frame";
  // The tip already counts as shown while its opacity is still zero, so shown() says what is
  // intended and opacity() how far the fade has come.
  EXPECT_LT(tip()->opacity(), 1e-6) << "which laid it out invisible";
  pump();  // the fade starts
  // The fade runs from the pump before, so the clock may move only after that pump; 180 ms later
  // it must be complete.
  advanceMs(180);
  pump();
  EXPECT_DOUBLE_EQ(tip()->opacity(), 1.0);

  pointer(PointerEventType::down, {20, 20}, tk::kSecondaryButton);
  pointer(PointerEventType::up, {20, 20});
  // Once the barrier has passed, a frame sent by the press would have arrived, so an empty list
  // means that none was sent.
  barrier();
  EXPECT_TRUE(frames({channel::kSelectionSelection}).empty()) << "the secondary button does nothing";
  pointer(PointerEventType::down, {20, 20}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {20, 20});
  barrier();
  // Compares the whole list, so exactly one frame was sent for both presses. 524288 is 1 << 19,
  // the button 1 of the test's name.
  EXPECT_EQ(frames({channel::kSelectionSelection}),
            (std::vector<F>{F{channel::kSelectionSelection, type::kToolTip, kTipId,
                              testhost::Record().zigzag(1878, 524288).bytes()}}));
  // The press hides the tip in the renderer at once; the host has sent nothing new.
  EXPECT_FALSE(tip()->shown());
  pump();  // the fade out starts
  // The fade out lasts 280 ms: after 279 the tip is still in the tree, and the one millisecond
  // below ends it.
  advanceMs(279);
  pump();
  EXPECT_TRUE(tip()->inTree()) << "still fading out";
  advanceMs(1);
  pump();
  pump();
  EXPECT_FALSE(tip()->inTree()) << "out of layout once faded out";
  // Hidden and shown again by the host: it fades in afresh.
  sendTip(false, 2);
  // The host's last record still said visible after the press, so version 2 turns that off to make
  // version 3 a real change back to visible.
  sendTip(true, 3);
  pump();
  EXPECT_TRUE(tip()->shown());
}

TEST_F(Tooltips, AnHtmlLinkAsksTheHostToOpenWebAddressesOnly) {
  show(tk::make<tk::Align>(
      tk::Alignment::topLeft(),
      tk::make<HtmlTooltip>(tk::make<tk::SizedBox>(100.0, 20.0), u"<a href=\"https://example.org/a\">link</a>")));
  // An HTML panel opens at the next pump after the pointer enters, with no delay to wait out.
  pointer(PointerEventType::hover, {50, 10});
  pump();
  // The panel opens to the right of the entry: its text starts 8 inside it.
  pointer(PointerEventType::hover, {116, 14});
  // The entry is 100 wide, so the text starts at (108, 8) and (116, 14) lies 8 across and 6 down
  // in it, on the link's first letters.
  pointer(PointerEventType::down, {116, 14}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {116, 14});
  barrier();
  const auto sent = frames({channel::kSwtTesselUrlOpen});
  ASSERT_EQ(sent.size(), 1u);
  const std::string address = "https://example.org/a";
  // The address is the last thing in the frame's body, so comparing its final 21 bytes avoids
  // decoding what comes before.
  const std::string tail(sent[0].body.end() - static_cast<std::ptrdiff_t>(address.size()), sent[0].body.end());
  EXPECT_EQ(tail, address);
  for (const auto* other : {u"mailto:a@b.c", u"file:///etc/passwd", u"javascript:x", u"HTTP://upper", u"ftp://x"})
    EXPECT_FALSE(openTooltipLink(other)) << tk::utf16ToUtf8(other);
  barrier();
  EXPECT_EQ(frames({channel::kSwtTesselUrlOpen}).size(), 1u);
}

TEST_F(Tooltips, AnHtmlPanelStopsAtItsHeightLimitAndScrollsTheRest) {
  std::u16string html;
  // Sixty lines, enough to pass the height limit and leave at least 120 to scroll.
  for (int i = 0; i < 60; ++i) html += u"line<br>";
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<HtmlTooltip>(tk::make<tk::SizedBox>(100.0, 20.0), html)));
  pointer(PointerEventType::hover, {50, 10});
  pump();
  tk::ScrollViewState* scroll = nullptr;
  view_->rootElement().visitDescendants([&](tk::Element& e) {
    // The scroll view is inside the panel, so finding its state also proves that the panel opened.
    if (auto* stateful = dynamic_cast<tk::StatefulElement*>(&e))
      if (auto* s = dynamic_cast<tk::ScrollViewState*>(&stateful->state())) scroll = s;
    return true;
  });
  ASSERT_NE(scroll, nullptr) << "the panel is open";
  ASSERT_NE(scroll->viewportBox(), nullptr);
  EXPECT_LE(scroll->viewportBox()->size().height, HtmlTooltip::kMaxPanelHeight);
  // The wheel over the panel moves its text, not the page.
  pointer(PointerEventType::hover, {116, 100});
  pointer(PointerEventType::scroll, {116, 100}, 0, 120);
  pump();
  // The wheel's 120 moves the text by exactly 120, with no scaling and no animation to wait for.
  EXPECT_EQ(scroll->position()->pixels(), 120);
}

TEST(HtmlTooltipRuns, FormattedTextBecomesRuns) {
  // The fields of a run are its text, then bold, italic, code and the link's address. A line break
  // is a run of its own.
  const HtmlRun br{u"\n"};
  const auto bold = [](std::u16string t) { return HtmlRun{std::move(t), true}; };
  const auto plain = [](std::u16string t) { return HtmlRun{std::move(t)}; };
  struct Case {
    const char* name;
    std::u16string html;
    std::vector<HtmlRun> runs;
  };
  // Neighbouring text of one style is joined into a single run. A heading has a break on both
  // sides, list items have one only between them, and a paragraph is followed by one even at the
  // end. A break tag needs its blank before the slash: <br/> is taken for an unknown tag, so b and
  // c join as "bc". An unknown entity is dropped, but an ampersand whose semicolon is too far off
  // stays as plain text.
  const Case cases[] = {
      {"bold in the middle", u"a <b>b</b> c", {plain(u"a "), bold(u"b"), plain(u" c")}},
      {"a heading", u"x<h2>Head</h2>y", {plain(u"x"), br, bold(u"Head"), br, plain(u"y")}},
      {"a list", u"<ul><li>one</li><li>two</li></ul>", {plain(u"\u2022 one"), br, plain(u"\u2022 two")}},
      {"paragraphs", u"<p>a</p><p>b</p>", {plain(u"a"), br, plain(u"b"), br}},
      {"whitespace collapses", u"  a \n\t b  ", {plain(u" a b ")}},
      {"entities", u"&lt;&amp;&gt;&quot;&apos;&nbsp;x", {plain(u"<&>\"' x")}},
      {"an ampersand too far from its semicolon", u"a &longentity; b", {plain(u"a &longentity; b")}},
      {"an unknown entity vanishes", u"a&bogus;b", {plain(u"ab")}},
      {"an unclosed tag ends the text", u"a<b", {plain(u"a")}},
      {"unknown tags are ignored", u"<span class=x>a</span>", {plain(u"a")}},
      {"italic and code", u"<i>i</i><code>c</code>", {HtmlRun{u"i", false, true}, HtmlRun{u"c", false, false, true}}},
      {"links by either quote",
       u"<A href='https://a'>x</A><a href = \"http://b\">y</a>",
       {HtmlRun{u"x", false, false, false, u"https://a"}, HtmlRun{u"y", false, false, false, u"http://b"}}},
      {"br with a slash after a blank", u"a<br />b<br/>c", {plain(u"a"), br, plain(u"bc")}},
      {"only blanks", u"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(htmlToRuns(c.html), c.runs);
  }
}

TEST(HtmlTooltipRuns, NumericEntitiesAreCharactersOnly) {
  struct Case {
    std::u16string name, text;
  };
  // Names come without the ampersand and semicolon, and an empty result means there is no such
  // character. 1114111 is 0x10FFFF, the last code point, and 55296 to 57343 is the surrogate range
  // 0xD800 to 0xDFFF, which holds no characters. 128512 is above 0xFFFF and so becomes two UTF-16
  // units. Only decimal digits count: one stray letter, as in #6a, voids the whole entity.
  const Case cases[] = {
      {u"#65", u"A"},
      {u"#8364", u"\u20AC"},
      {u"#128512", u"\U0001F600"},
      {u"#1114111", u"\U0010FFFF"},
      {u"#1114112", u""},  // above the last code point
      {u"#55296", u""},    // a high surrogate
      {u"#57343", u""},    // a low surrogate
      {u"#9999999", u""},
      {u"#", u""},
      {u"#x41", u""},
      {u"#6a", u""},
      {u"AMP", u""},  // names match exactly
  };
  for (const Case& c : cases) EXPECT_EQ(decodeHtmlEntity(c.name), c.text) << tk::utf16ToUtf8(c.name);
}

TEST(RichToolTipData, ParsesTitleDescriptionAndShortcut) {
  struct Case {
    const char* name;
    std::optional<std::u16string> label, tooltip;
    std::optional<RichToolTipData> data;
  };
  // The first line becomes the title, without its & marks, and the second the description; a stock
  // description fills in when there is none. Closing parentheses are cut off as the shortcut only
  // if they look like one: "(all)" stays in the title, and so does "Ctrl+" with 41 more
  // characters. A text that equals the label but for case is not repeated as the description.
  // Blank or absent text gives no data at all.
  const Case cases[] = {
      {"two lines and a shortcut", std::nullopt, u"Open &file\nChoose a file from disk (Ctrl+O)",
       RichToolTipData{u"Open file", u"Choose a file from disk", u"Ctrl+O"}},
      {"a label equal to the text", u"Save", u"save (Cmd+S)",
       RichToolTipData{u"Save", u"Example description.", u"Cmd+S"}},
      {"only a shortcut", std::nullopt, u"(F5)", RichToolTipData{std::nullopt, u"Example description.", u"F5"}},
      {"a parenthesis that is no shortcut", std::nullopt, u"Run (all)",
       RichToolTipData{u"Run (all)", u"Example description.", std::nullopt}},
      {"a shortcut too long", std::nullopt, u"Go (Ctrl+" + std::u16string(41, u'x') + u")",
       RichToolTipData{u"Go (Ctrl+" + std::u16string(41, u'x') + u")", u"Example description.", std::nullopt}},
      {"key words in any case", std::nullopt, u"Find (ctrl+f)",
       RichToolTipData{u"Find", u"Example description.", u"ctrl+f"}},
      {"only blanks", std::nullopt, u"   ", std::nullopt},
      {"nothing", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RichToolTipData::of(c.label, c.tooltip), c.data);
  }
}

TEST(RichToolTipData, CardsOnlyWithCustomTooltips) {
  // There is no host fixture behind this test, so it brings its own engine, and the scope keeps it
  // current while the cards are made.
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  EXPECT_EQ(tessel_tooltip::maybeCard(u"Save (Ctrl+S)"), nullptr);
  ConfigFlags flags;
  flags.custom_tooltip = true;
  setConfigFlags(flags);
  // The same text gave null a moment ago, so the flag is read on each call.
  EXPECT_NE(tessel_tooltip::maybeCard(u"Save (Ctrl+S)"), nullptr);
  // Blank text gives no card even with the flag on, just as the parser finds no data in it.
  EXPECT_EQ(tessel_tooltip::maybeCard(u"  "), nullptr);
}

}  // namespace
}  // namespace kestrel
