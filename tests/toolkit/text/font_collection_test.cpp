/*
 * Tests adding font files to the running engine's collection: a new family can be used at once,
 * listeners hear of it, and painters laid out earlier go on working. Refused files must leave the
 * collection as it was. Text layout needs an engine in scope, which the last test shows by leaving
 * it out.
 */
#include <gtest/gtest.h>

#include "tests/toolkit/text/text_fixture.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/text/font_collection.h"

namespace tk {
namespace {

using FontCollectionTest = testing::TextTest;

// The tests need this Liberation font installed at this path.
constexpr const char* monoFile = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

TEST_F(FontCollectionTest, RegisteredFileAnswersToItsAliasAndNotifies) {
  FontCollection& fonts = FontCollection::current();
  int heard = 0;
  const auto id = fonts.addFontChangeListener([&heard] { ++heard; });
  // Guards against an alias that is already there, which would make the check after registering
  // worthless.
  EXPECT_FALSE(fonts.hasFamily("KestrelTestMono"));
  fonts.registerFontFile(monoFile, "KestrelTestMono");
  EXPECT_TRUE(fonts.hasFamily("KestrelTestMono"));
  EXPECT_EQ(heard, 1);

  // Every glyph of a monospaced face is 1229/2048 em wide.
  TextStyle style;
  style.fontFamily = "KestrelTestMono";
  style.fontSize = 20;
  TextPainter tp(InlineSpan::textSpan(u"iiii", style));
  tp.layout();
  // 4 × 1229 / 2048 × 20 is about 48.008, which rounds up to 49. Another face would in general
  // give another width, so this shows that the alias was really used.
  EXPECT_NEAR(tp.maxIntrinsicWidth(), std::ceil(4 * 1229 / 2048.0 * 20), 0.01);

  fonts.removeFontChangeListener(id);
  // Notifies once more after the listener is gone; the count has to stay at 1.
  fonts.notifySystemFontsChanged();
  EXPECT_EQ(heard, 1);
}

// Registering fonts makes Pango redo its lines; painters laid out before
// keep answering from lines that are current.
TEST_F(FontCollectionTest, PaintersLaidOutBeforeAFontChangeStayUsable) {
  TextPainter tp = painter(u"Hello Hello");
  tp.layout(0, 60);  // "Hello " and "Hello"
  const auto before = tp.getBoxesForSelection({0, 11});
  FontCollection::current().registerFontFile(monoFile, "KestrelOtherMono");
  EXPECT_EQ(tp.getBoxesForSelection({0, 11}), before);
  // A y of 30 lies in the second line, which starts at offset 6.
  EXPECT_EQ(tp.getPositionForOffset({1, 30}).offset, 6);
  EXPECT_EQ(tp.computeLineMetrics().size(), 2u);
  const Surface s = Surface::make(50, 50);
  Canvas c(s);
  // Painting goes through the lines too, so it must also work after the change.
  tp.paint(c, {0, 0});
}

TEST_F(FontCollectionTest, NonFontFilesAreRefused) {
  FontCollection& fonts = FontCollection::current();
  // The generation must not move on a failed registration, or layouts would be redone for nothing.
  const uint64_t before = fonts.generation();
  EXPECT_THROW(fonts.registerFontFile("/etc/hostname"), ArgumentError);
  EXPECT_THROW(fonts.registerFontFile("/no/such/font.ttf"), ArgumentError);
  EXPECT_EQ(fonts.generation(), before);
}

// A plain test without the fixture, so no engine is in scope when the painter asks for fonts.
TEST(FontCollectionOffEngine, TextNeedsAnEngine) {
  EXPECT_THROW(TextPainter(InlineSpan::textSpan(u"x")).layout(), StateError);
}

}  // namespace
}  // namespace tk
