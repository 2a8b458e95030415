// Cached text: painters shared by equal texts and kept for flipping styles,
// layout and clipping, the plain text through shared painters, the icon
// glyph element, mnemonic texts and the cue.
#include <gtest/gtest.h>

#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "tests/kestrel/src/images/images_fixture.h"
#include "toolkit/rendering/box_constraints.h"

namespace kestrel {
namespace {

using CachedTextTest = ImagesTest;

// Checks text elements that draw through shared, cached painters. Several tests drive a
// RenderCachedText by hand, from layout through a style change and a new layout to dispose(); the
// others mount an element with show() and fetch its render object with findText(). The painter
// count is a static reading, so tests compare it with a value taken beforehand instead of a fixed
// number. The last test needs no view and looks at the spans alone.
tk::TextStyle styleOf(tk::Color color, double size = 14) {
  tk::TextStyle s;
  s.color = color;
  s.fontSize = size;
  return s;
}

// The first cached text below the root.
RenderCachedText* findText(tk::RenderObject& root) {
  // The search is depth first and starts with the root itself, so among several texts the earliest
  // in child order wins. The result is a bare pointer into the mounted tree, null if there is no
  // text.
  if (auto* text = dynamic_cast<RenderCachedText*>(&root)) return text;
  for (tk::RenderObject* child : root.children())
    if (auto* found = findText(*child)) return found;
  return nullptr;
}

TEST_F(CachedTextTest, EqualTextsShareOnePainterUntilTheLastGoes) {
  const std::size_t before = RenderCachedText::sharedPainters();
  {
    RenderCachedText a({u"Same"}, styleOf(0xFF000000)), b({u"Same"}, styleOf(0xFF000000));
    a.layout(tk::BoxConstraints::loose({200, 50}), true);
    b.layout(tk::BoxConstraints::loose({200, 50}), true);
    EXPECT_EQ(RenderCachedText::sharedPainters(), before + 1);
    // Gives up a's share alone: b still holds the painter, so the count must not fall yet.
    a.dispose();
    EXPECT_EQ(RenderCachedText::sharedPainters(), before + 1);
    // A new layout at another width, after a has gone, shows that b's painter still works.
    b.layout(tk::BoxConstraints::loose({100, 50}), true);
    EXPECT_GT(b.size().width, 10);
    b.dispose();
    EXPECT_EQ(RenderCachedText::sharedPainters(), before);
  }
}

TEST_F(CachedTextTest, FlippingColoursReuseTheTwoRecentPainters) {
  RenderCachedText text({u"Hover me"}, styleOf(0xFF000000));
  text.layout(tk::BoxConstraints::loose({200, 50}), true);
  // Read with the black painter already in place, so base + 1 further down stands for the red one.
  const std::size_t base = RenderCachedText::sharedPainters();
  text.setStyle(styleOf(0xFFFF0000));  // paint only
  EXPECT_FALSE(text.needsLayout());
  text.layout(tk::BoxConstraints::loose({200, 50}), true);
  // The colours run black, red, black, red while the width grows from 201 to 204, so no layout
  // repeats the constraints before it. A new painter for each flip would push the counts past two.
  for (int i = 0; i < 4; ++i) {
    text.setStyle(styleOf(i % 2 ? 0xFFFF0000 : 0xFF000000));
    text.layout(tk::BoxConstraints::loose({201.0 + i, 50}), true);
  }
  EXPECT_EQ(text.recentPainters(), 2u);
  EXPECT_EQ(RenderCachedText::sharedPainters(), base + 1);
  text.setStyle(styleOf(0xFF000000, 20));  // a layout change drops them
  EXPECT_TRUE(text.needsLayout());
  EXPECT_EQ(text.recentPainters(), 0u);
  text.dispose();
}

TEST_F(CachedTextTest, OverflowDecidesLayoutAndClipping) {
  const std::u16string wide = u"A rather long label that cannot fit";
  struct Case {
    const char* what;
    bool softWrap;
    TextOverflow overflow;
    std::optional<int> maxLines;
    bool clipped;
  };
  // The label is wider than the 60 pixels it gets. The ellipsis row may wrap and overflows through
  // its limit of one line; the visible row overflows too, but is left to paint outside its box and
  // so needs no clip.
  const std::vector<Case> cases = {
      {"clip on one line", false, TextOverflow::clip, std::nullopt, true},
      {"ellipsis (past its one line)", true, TextOverflow::ellipsis, 1, true},
      {"visible", false, TextOverflow::visible, std::nullopt, false},
  };
  for (const Case& c : cases) {
    TextSetup setup{wide};
    setup.softWrap = c.softWrap;
    setup.overflow = c.overflow;
    setup.maxLines = c.maxLines;
    RenderCachedText text(setup, styleOf(0xFF000000));
    text.layout(tk::BoxConstraints::loose({60, 100}), true);
    EXPECT_DOUBLE_EQ(text.size().width, 60) << c.what;
    EXPECT_EQ(text.needsClip(), c.clipped) << c.what;
    text.dispose();
  }
  RenderCachedText fits({u"ok"}, styleOf(0xFF000000));
  fits.layout(tk::BoxConstraints::loose({200, 100}), true);
  EXPECT_FALSE(fits.needsClip());
  fits.dispose();
}

TEST_F(CachedTextTest, FollowsAStyleAnimationWithoutRebuilding) {
  auto animation = std::make_shared<tk::ValueNotifier<tk::TextStyle>>(styleOf(0xFF000000));
  // The element's own style is left empty, so the colours read below come from the animation.
  show(tk::make<ColorCachedText>(u"Animated", tk::TextStyle{}, TextSetup{}, animation));
  RenderCachedText* text = findText(view_.renderView());
  ASSERT_NE(text, nullptr);
  // No frame is pumped after this, so the new style reaches the render object without a rebuild.
  animation->setValue(styleOf(0xFF0000FF));
  EXPECT_EQ(text->style(), styleOf(0xFF0000FF));
  EXPECT_FALSE(text->needsLayout());
  animation->setValue(styleOf(0xFF0000FF, 30));
  EXPECT_TRUE(text->needsLayout());
}

// A line through the shared painters lays out, paints and takes hits as the
// toolkit's plain text does, cut or not, aligned in a wider box or not; the
// equal lines of many labels lay out once.
TEST_F(CachedTextTest, SharedPlainTextIsThePlainTextLaidOutOnce) {
  struct Case {
    const char* what;
    std::u16string text;
    double width;
    tk::TextAlign align;
    bool tight;
  };
  const std::vector<Case> cases = {
      {"fits", u"Label 1", 60, tk::TextAlign::start, false},
      {"centred in a tight box", u"Label 1", 60, tk::TextAlign::center, true},
      {"right in a tight box", u"Ok", 60, tk::TextAlign::right, true},
      {"cut with an ellipsis", u"A rather long label", 40, tk::TextAlign::start, false},
  };
  for (const Case& c : cases) {
    TextSetup setup{c.text};
    setup.align = c.align;
    setup.maxLines = 1;
    setup.softWrap = false;
    setup.overflow = TextOverflow::ellipsis;
    const tk::TextOptions options{.textAlign = c.align, .maxLines = 1, .ellipsis = u"\u2026", .softWrap = false};
    // A tight box forces its exact size on the text, which makes the alignment visible; otherwise
    // the Align in between loosens the constraints and the text takes its own width.
    auto boxed = [&](tk::WidgetPtr text) {
      return tk::make<tk::SizedBox>(c.width, 20.0,
                                    c.tight ? text : tk::make<tk::Align>(tk::Alignment::topLeft(), text));
    };
    show(boxed(tk::make<tk::Text>(c.text, styleOf(0xFF000000), options)));
    const std::vector<uint8_t> plain = view_.readRgba();
    // The path length tells how many targets the point hits. For "Ok" at the right of 60 pixels
    // the point lies beside the glyphs, so the empty part of the box is compared too.
    const std::size_t hitsPlain = view_.renderView().hitTestAt({2, 8}).path().size();
    show(boxed(tk::make<SharedPlainText>(setup, styleOf(0xFF000000))));
    // Without this check equal pixels would prove nothing about the shared painters.
    ASSERT_NE(findText(view_.renderView()), nullptr) << c.what;
    EXPECT_TRUE(view_.readRgba() == plain) << c.what;
    EXPECT_EQ(view_.renderView().hitTestAt({2, 8}).path().size(), hitsPlain) << c.what;
  }
  // Takes the last case's text off the view before the count is read.
  show(tk::SizedBox::shrink());
  const std::size_t before = RenderCachedText::sharedPainters();
  TextSetup line{u"Label 2"};
  line.maxLines = 1;
  line.softWrap = false;
  line.overflow = TextOverflow::ellipsis;
  show(tk::make<tk::Column>(std::vector<tk::WidgetPtr>{tk::make<SharedPlainText>(line, styleOf(0xFF000000)),
                                                       tk::make<SharedPlainText>(line, styleOf(0xFF000000))}));
  EXPECT_EQ(RenderCachedText::sharedPainters(), before + 1);
}

TEST_F(CachedTextTest, CachedIconBoxes) {
  show(tk::make<CachedIcon>(std::nullopt));
  // The root's child is the Align from show(), and the child of that belongs to the icon. An icon
  // without a glyph still takes its 14 x 14 box.
  EXPECT_EQ(view_.renderView().child()->child()->size(), (tk::Size{14, 14}));
  show(tk::make<CachedIcon>(IconGlyph{0xe161}, std::nullopt, 0xFF000000u));
  EXPECT_EQ(view_.renderView().child()->child()->size(), (tk::Size{14, 14}));
  EXPECT_GT(inked(), 0);
}

TEST_F(CachedTextTest, MnemonicTextsAndTheCue) {
  const std::shared_ptr<MnemonicCue> cue = MnemonicCue::shown();
  // A doubled ampersand stands for a literal one, so this text has no mnemonic and no reason to
  // listen to the cue.
  show(tk::make<MnemonicText>(u"&&File"));
  EXPECT_FALSE(cue->hasListeners());
  show(tk::make<MnemonicText>(u"&Save"));
  EXPECT_TRUE(cue->active());
  EXPECT_FALSE(cue->value());
  tk::KeyEvent key;
  key.physicalKey = tk::PhysicalKeyboardKey{0x00070004};
  key.logicalKey = tk::LogicalKeyboardKey{0x61};
  // Active means that a text listens, not that the cue is on: this key event leaves the value
  // false.
  tk::HardwareKeyboard::instance().handleKeyEvent(key);
  EXPECT_FALSE(cue->value());
  RenderCachedText* text = findText(view_.renderView());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->setup().text, u"Save");
  show(tk::SizedBox::shrink());
  EXPECT_FALSE(cue->active());
}

TEST(MnemonicSpansTest, RunsAroundTheMnemonic) {
  const auto texts = [](const std::vector<tk::InlineSpan>& spans) {
    std::vector<std::u16string> out;
    for (const auto& s : spans) out.push_back(s.text);
    return out;
  };
  using Texts = std::vector<std::u16string>;
  // A mnemonic at either end leaves an empty run beside it, so with the cue on the mnemonic's run
  // stays at index 1.
  EXPECT_EQ(texts(mnemonicSpans(u"Save", 0, true)), (Texts{u"", u"S", u"ave"}));
  EXPECT_EQ(texts(mnemonicSpans(u"Save", 3, true)), (Texts{u"Sav", u"e", u""}));
  // The emoji takes two UTF-16 units. Index 1 names the first, and the run takes both, so the pair
  // is not split.
  EXPECT_EQ(texts(mnemonicSpans(u"a\U0001F600b", 1, true)), (Texts{u"a", u"\U0001F600", u"b"}));
  EXPECT_EQ(texts(mnemonicSpans(u"Save", 0, false)), (Texts{u"Save"}));
  EXPECT_EQ(mnemonicSpans(u"Save", 0, true)[1].style.decoration, tk::TextDecoration{tk::TextDecoration::underline});
}

}  // namespace
}  // namespace kestrel
