/*
 * Draws a caret over a two-letter text in a headless view and judges it by its pixels: a helper
 * pumps a frame and lists the columns that hold the caret's colour. The fixture, the tree and the
 * tests share one blink object, so a test changes focus or restarts the phase on it and moves the
 * loop's clock to see the caret come and go. Window focus is a second condition, set through
 * static calls.
 */
#include "toolkit/widgets/caret.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/basic.h"

namespace tk {
namespace {

using testing::Harness;

// Opaque red differs from the blue text and the translucent green in the caret's options, so an
// exact match finds the caret alone.
constexpr Color kCaret = 0xFFFF0000;

class CaretTest : public ::testing::Test {
 protected:
  CaretTest() {
    TextStyle style;
    style.fontFamily = "Liberation Sans";
    style.fontSize = 20;
    style.color = 0xFF0000FF;
    // The text gives the stack its size and the caret fills the same box. Clip::none matters: at
    // offset 2 the caret stands past that box's right edge.
    h_.show(make<Align>(Alignment::topLeft(),
                        make<Padding>(EdgeInsets::all(10), make<Stack>(
                                                               std::vector<WidgetPtr>{
                                                                   make<Text>(u"HH", style, TextOptions{}, key_),
                                                                   Positioned::fill(caret(TextSelection::collapsed(2))),
                                                               },
                                                               Alignment::topLeft(), StackFit::loose, Clip::none))));
  }
  WidgetPtr caret(TextSelection selection) {
    return make<TextCaret>(TextCaret::Options{key_, selection, kCaret, 0x5500FF00, blink_});
  }
  double textWidth() { return dynamic_cast<RenderParagraph*>(key_->currentElement()->renderObject())->size().width; }
  // Columns of the view that hold caret pixels.
  std::vector<int> caretColumns() {
    h_.pump();
    std::vector<int> columns;
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 100; ++y)
        if (h_.view().pixel(x, y) == kCaret) {
          columns.push_back(x);
          // One hit per column is enough, so the list's length is the caret's width in pixels.
          break;
        }
    return columns;
  }
  bool shown() { return !caretColumns().empty(); }
  void advance(Micros by) { h_.loop().advance(by); }

  Harness h_;
  GlobalKeyPtr key_ = std::make_shared<const GlobalKey>();
  std::shared_ptr<CaretBlink> blink_ = std::make_shared<CaretBlink>();
};

// At the end of the text the caret stands after the last glyph, outside
// the text's box, not drawn over the glyph.
TEST_F(CaretTest, AtTheEndItStandsAfterTheLastGlyph) {
  blink_->setFocused(true);
  const std::vector<int> columns = caretColumns();
  ASSERT_EQ(columns.size(), 1u);
  // 10 is the padding; the cast drops the fraction, so a width of 28.9 would mean column 38.
  EXPECT_EQ(columns[0], 10 + static_cast<int>(textWidth()));
}

TEST_F(CaretTest, BlinksAtHalfASecondAndShowsAgainOnEveryMove) {
  EXPECT_FALSE(shown()) << "unfocused";
  blink_->setFocused(true);
  EXPECT_TRUE(shown());
  advance(CaretBlink::kPhase - 1000);
  EXPECT_TRUE(shown());
  advance(1000);
  EXPECT_FALSE(shown());
  advance(CaretBlink::kPhase);
  EXPECT_TRUE(shown());
  advance(CaretBlink::kPhase);
  EXPECT_FALSE(shown());
  // A move while hidden shows it at once, for a whole phase.
  advance(CaretBlink::kPhase / 2);
  // Restarted half a phase into the hidden time. Had the old phase run on, the caret would turn
  // again after another half.
  blink_->restart();
  EXPECT_TRUE(shown());
  advance(CaretBlink::kPhase - 1000);
  EXPECT_TRUE(shown());
  advance(1000);
  EXPECT_FALSE(shown());
  blink_->setFocused(false);
  // An odd number of phases: a blink still running would go from hidden to shown.
  advance(3 * CaretBlink::kPhase);
  EXPECT_FALSE(shown());
}

TEST_F(CaretTest, HiddenWhileTheWindowHasNoKeyboardFocus) {
  blink_->setFocused(true);
  ASSERT_TRUE(shown());
  WindowFocus::set(false);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(shown());
    advance(CaretBlink::kPhase);
  }
  blink_->restart();
  EXPECT_FALSE(shown()) << "an edit does not show it in a window without focus";
  WindowFocus::set(true);
  EXPECT_TRUE(shown());
  advance(CaretBlink::kPhase);
  EXPECT_FALSE(shown());
}

// The focus may reach another window of the engine before the first one
// hears that it lost it.
TEST_F(CaretTest, FocusMovingBetweenTheEnginesWindowsKeepsItShown) {
  blink_->setFocused(true);
  WindowFocus::windowChanged(1, true);
  WindowFocus::windowChanged(2, true);
  // The late loss of window 1 must not cancel the focus window 2 already has.
  WindowFocus::windowChanged(1, false);
  EXPECT_TRUE(shown());
  WindowFocus::windowChanged(2, false);
  EXPECT_FALSE(shown());
}

TEST_F(CaretTest, ASelectionKeepsItsCaretSteady) {
  blink_->setFocused(true);
  blink_->restart(false);
  for (int i = 0; i < 4; ++i) {
    // Asks the blink itself, at the start of four successive phases, so a blinking caret would
    // fail on the second.
    EXPECT_TRUE(blink_->visible()) << i;
    advance(CaretBlink::kPhase);
  }
}

}  // namespace
}  // namespace tk
