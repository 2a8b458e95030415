// Click chains by the host's rules on the loop's fake clock, and the word
// selection of a field: a double click on text with accents and CJK selects
// the word under the pointer, a triple click everything, and the field's
// own reaction to the third click is undone once.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/controls/double_tap_detector.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {
namespace {

class DoubleTapTest : public testing::LiveTest {
 protected:
  void advanceMs(int ms) { loop().advance(ms * 1000); }
  // A primary press and release at a point, each a new pointer.
  void tap(tk::Offset at) {
    tk::PointerEventData d;
    d.timeStamp = loop().nowMicros();
    d.position = at;
    d.pointer = ++pointer_;
    d.type = tk::PointerEventType::down;
    d.buttons = tk::kPrimaryButton;
    d.down = true;
    view().dispatchPointer(d);
    d.type = tk::PointerEventType::up;
    d.buttons = 0;
    d.down = false;
    view().dispatchPointer(d);
    loop().runUntilIdle();
  }

 private:
  std::int64_t pointer_ = 0;
};

TEST_F(DoubleTapTest, ChainsFollowTimeKeyAndDistance) {
  struct Tap {
    int afterMs;
    std::optional<std::int64_t> key;
    tk::Offset position;
    int count;
  };
  struct Case {
    const char* name;
    double slop;
    std::vector<Tap> taps;
  };
  const Case cases[] = {
      {"three then a new chain",
       20,
       {{0, {}, {0, 0}, 1}, {100, {}, {0, 0}, 2}, {100, {}, {0, 0}, 3}, {100, {}, {0, 0}, 1}}},
      {"other keys", 5, {{0, 1, {0, 0}, 1}, {10, 2, {0, 0}, 1}, {10, 2, {0, 0}, 2}}},
      {"21 px apart", 20, {{0, {}, {0, 0}, 1}, {10, {}, {21, 0}, 1}}},
      {"19 px apart", 20, {{0, {}, {0, 0}, 1}, {10, {}, {19, 0}, 2}}},
      {"past the host's 300 ms", 20, {{0, {}, {0, 0}, 1}, {300, {}, {0, 0}, 1}, {299, {}, {0, 0}, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoubleTapDetector detector(c.slop);
    for (const Tap& tap : c.taps) {
      advanceMs(tap.afterMs);
      EXPECT_EQ(detector.registerTap(std::nullopt, tap.key, tap.position), tap.count);
    }
  }
}

TEST_F(DoubleTapTest, EventTimeStampsWinOverTheClockUnlessZero) {
  DoubleTapDetector detector(5);
  EXPECT_EQ(detector.registerTap(1'000'000), 1);
  advanceMs(1000);                                // the clock says a second passed
  EXPECT_EQ(detector.registerTap(1'100'000), 2);  // the events 100 ms apart
  DoubleTapDetector zero(5);
  EXPECT_EQ(zero.registerTap(0), 1);
  advanceMs(1000);
  EXPECT_EQ(zero.registerTap(0), 1);  // no time stamps: the clock's second
}

TEST_F(DoubleTapTest, AnInstantDetectorReportsEachTapAtOnce) {
  std::vector<char> seen;
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<InstantDoubleTapDetector>(
                                                         [&] { seen.push_back('t'); }, [&] { seen.push_back('d'); },
                                                         tk::make<tk::SizedBox>(40.0, 20.0))));
  for (int i = 0; i < 4; ++i) {
    tap({10, 10});
    advanceMs(100);
  }
  EXPECT_EQ(seen, (std::vector<char>{'t', 'd', 't', 't'}));
}

class WordSelection : public DoubleTapTest {
 protected:
  ~WordSelection() override { dropView(); }  // the tree holds `focus`
  // "café naïve 東京 タワー" in a field whose selection the selector sets.
  void SetUp() override {
    selection = std::make_shared<FieldSelectionNotifier>(FieldSelection{text, 0, 0});
    DoubleClickWordSelector::Options options;
    options.selection = selection;
    options.focusNode = &focus;
    options.onWordSelected = [this](std::int64_t start, std::int64_t end) { reported.emplace_back(start, end); };
    tk::FocusOptions focusOptions;
    focusOptions.focusNode = &focus;
    show(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<tk::Focus>(focusOptions, tk::make<DoubleClickWordSelector>(options, tk::make<tk::Text>(text)))));
  }
  tk::Offset inside(std::int64_t offset) {
    tk::RenderParagraph* paragraph = nullptr;
    view().rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject())) paragraph = p;
      return paragraph == nullptr;
    });
    const auto boxes = paragraph->textPainter().getBoxesForSelection({offset, offset + 1});
    const tk::Offset origin = paragraph->getTransformTo(nullptr).mapPoint({});
    return {origin.dx + (boxes.front().left + boxes.front().right) / 2, origin.dy + 5};
  }
  void press(tk::Offset at) {
    tap(at);
    pump();
    advanceMs(100);
  }

  const std::u16string text = u"caf\u00e9 na\u00efve \u6771\u4eac \u30bf\u30ef\u30fc";
  std::shared_ptr<FieldSelectionNotifier> selection;
  tk::FocusNode focus{"field"};
  std::vector<std::pair<std::int64_t, std::int64_t>> reported;
};

TEST_F(WordSelection, ADoubleClickSelectsTheWordUnderThePointer) {
  struct Case {
    std::int64_t offset;
    std::pair<std::int64_t, std::int64_t> word;
  };
  for (const Case& c : {Case{3, {0, 4}}, Case{7, {5, 10}}, Case{12, {11, 13}}, Case{15, {14, 17}}}) {
    SCOPED_TRACE(c.offset);
    advanceMs(1000);
    press(inside(c.offset));
    press(inside(c.offset));
    EXPECT_EQ(std::pair(selection->value().base, selection->value().extent), c.word);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), c.word);
  }
  EXPECT_TRUE(focus.hasFocus());
}

TEST_F(WordSelection, ATripleClickSelectsAllAndKeepsItOnce) {
  for (int i = 0; i < 3; ++i) press(inside(7));
  EXPECT_EQ(selection->value(), (FieldSelection{text, 0, 17}));
  selection->setValue(FieldSelection{text, 7, 7});  // the field moves its caret to the press
  loop().runUntilIdle();
  EXPECT_EQ(selection->value(), (FieldSelection{text, 0, 17}));
  selection->setValue(FieldSelection{text, 7, 7});  // once only
  loop().runUntilIdle();
  EXPECT_EQ(selection->value(), (FieldSelection{text, 7, 7}));
}

}  // namespace
}  // namespace kestrel
