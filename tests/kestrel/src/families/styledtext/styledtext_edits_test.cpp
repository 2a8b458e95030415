// The StyledText's traffic with the host: text changes spliced into the
// mirror with the caret, selections and style runs they move, ResendText
// for an edit that does not fit, keys and focus moves, wheel pixels, and
// input-method compositions through a fake platform input.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/styledtext/composed_text_input.h"
#include "kestrel/src/families/styledtext/styledtext_tessel.h"
#include "kestrel/src/families/styledtext/text_shape_caches.h"
#include "kestrel/src/registry/style_index_change.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/families/styledtext/styledtext_scene.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/text_input.h"

namespace kestrel::testing {
namespace {

using namespace styled;
using K = tk::LogicalKeyboardKey;
using P = tk::PhysicalKeyboardKey;

constexpr int64_t kStyled = type::kStyledText, kId = 5;
constexpr int64_t kVScroll = 0x200;

// The offsets refer to the text before the edit, with the end exclusive. The count is the length
// the whole text must have afterwards: replacing 1 to 2 of "abc" by "XY" gives "aXYc", so 4 fits
// and 3 is refused. Without a count that check is not asked for.
struct Edit {
  int64_t start, end;
  std::string text;
  std::optional<int64_t> count;
};

// A TextChange body: the event fields in ascending tags.
std::vector<uint8_t> textChangeBody(const Edit& e) {
  RecordBytes r;
  if (e.count) r.field(1858).zigzag(*e.count);
  r.field(1863).zigzag(e.end).field(1877).zigzag(e.start).field(1879).string(e.text);
  r.endNested();
  return r.out;
}

// Drives the widget through its outer paths, with host frames and dispatched key events, so that
// the tests cover the decoding and routing as well as the edit itself. The widget operations must
// be registered before a scene is shown.
class StyledTextEditsTest : public FamilyTest {
 protected:
  StyledTextEditsTest() { registerWidgetOps(); }

  static RecordBytes placed() {
    RecordBytes r;
    rect(r, 10, 10, 240, 120);
    return r;
  }
  void show(RecordBytes r, int64_t id = kId) {
    showScene({{kStyled, id, std::move(r)}});
    ASSERT_NE(stateOf<StyledTextImpl>(id), nullptr) << "the StyledText did not mount";
  }
  StyledTextImpl* styled(int64_t id = kId) { return stateOf<StyledTextImpl>(id); }
  // Reads the model of kId, not what the widget painted. A model without a text reads as empty,
  // but the model itself must exist, so show comes first.
  std::u16string mirrorText() {
    const auto model = std::static_pointer_cast<VStyledText>(modelAt(kStyled, kId));
    return model->text.value_or(u"");
  }

  // Sends the edit and waits until the mirror changed or ResendText came.
  void edit(const Edit& e, int64_t id = kId) {
    // Both the old text and the old number of resends are taken before sending, so that an earlier
    // ResendText cannot end the wait. The edit must either change the text or be refused:
    // replacing "b" by "b" would satisfy neither condition and time out.
    const std::u16string before = mirrorText();
    const std::size_t resends = sent({channel::kResendText}).size();
    host.send(testhost::frameTo(kStyled, id, channel::kTextChange, textChangeBody(e)));
    ASSERT_TRUE(waitFor([&] { return mirrorText() != before || frames({channel::kResendText}).size() > resends; }))
        << "the edit was neither applied nor refused";
    pump();
  }

  bool dispatch(tk::KeyEventType type, K logical, P physical, std::optional<std::u16string> ch = {}) {
    tk::KeyEvent e;
    e.type = type;
    e.logicalKey = logical;
    e.physicalKey = physical;
    // A key release carries no character, even if the caller passed one.
    if (type != tk::KeyEventType::up) e.character = std::move(ch);
    e.timeStamp = engine_.loop().nowMicros();
    const bool handled = tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    // The loop is drained before the frame is pumped, so that work queued by the key is done when
    // the caller looks at the result.
    engine_.loop().runUntilIdle();
    pump();
    return handled;
  }
  // Presses the key with the modifiers held; whether the down was handled.
  bool chord(const std::vector<std::pair<K, P>>& modifiers, K logical, P physical,
             std::optional<std::u16string> ch = {}) {
    for (const auto& [l, p] : modifiers) dispatch(tk::KeyEventType::down, l, p);
    // Only the press of the main key decides the result; what the modifiers and the releases
    // return is ignored.
    const bool handled = dispatch(tk::KeyEventType::down, logical, physical, ch);
    dispatch(tk::KeyEventType::up, logical, physical);
    // The keyboard is a shared instance that tracks held keys, so the modifiers must be released
    // or they would count in the next chord.
    for (const auto& [l, p] : modifiers) dispatch(tk::KeyEventType::up, l, p);
    return handled;
  }

  std::vector<VEvent> heardEvents(int64_t channel) {
    std::vector<VEvent> out;
    // Each event is decoded straight into the element just appended, so the list keeps the order
    // in which the frames were heard.
    for (const auto& f : heardSince({channel})) WidgetWireReader(f.body).readFields(out.emplace_back());
    return out;
  }
};

// ---- text changes ----

TEST_F(StyledTextEditsTest, AnEditThatFitsAppliesAndOneThatDoesNotAsksForTheText) {
  RecordBytes r = placed();
  r.field(4890).string("abc");
  show(r);
  // The edits fail one by one for a count of 3 where the result has 4 units, an end past the 3
  // units of the text, a negative start, and an end before the start.
  for (const Edit& refused : {Edit{1, 2, "XY", 3}, Edit{1, 4, "", std::nullopt}, Edit{-1, 1, "", std::nullopt},
                              Edit{2, 1, "", std::nullopt}}) {
    // Moves the mark for each edit, so that the one resend expected below belongs to this edit and
    // not to an earlier round.
    markHeard();
    edit(refused);
    EXPECT_EQ(heardSince({channel::kResendText}).size(), 1u) << refused.start << ".." << refused.end;
    EXPECT_EQ(mirrorText(), u"abc");
  }
  markHeard();
  // The same replacement as the first refused edit, now with the right count, so the count alone
  // made the difference.
  edit({1, 2, "XY", 4});
  EXPECT_EQ(mirrorText(), u"aXYc");
  EXPECT_EQ(styled()->paintedShape()->text(), u"aXYc");
  EXPECT_TRUE(heardSince({channel::kResendText}).empty());
}

TEST_F(StyledTextEditsTest, PositionsMoveByTheEditRules) {
  enum Kind { kCaret, kPairs, kStyles };
  // The lists have one element for a caret, start and length pairs for ranges, and for styles a
  // head followed by triples of style, start and length.
  struct Case {
    Kind kind;
    std::vector<int64_t> before;
    int64_t at, replaced, inserted;
    std::vector<int64_t> after;
  };
  const int64_t h = 7;  // the head is carried unchanged
  // A position behind the edit moves by inserted less replaced: 9 + 1 - 3 = 7. Text inserted at
  // the start of a range pushes the range on, while text inside it widens it. Deleting 1 to 5 from
  // the style runs 0 to 2, 2 to 4 and 4 to 6 leaves 0 to 1, nothing, and 1 to 2. The emptied style
  // run is dropped, whereas an emptied selection pair is kept with length 0.
  for (const Case& c : {
           Case{kCaret, {2}, 1, 3, 2, {3}},  // inside the replaced range: behind the new text
           Case{kCaret, {2}, 2, 0, 2, {4}},  // at a pure insertion: behind it
           Case{kCaret, {1}, 2, 3, 1, {1}},  // before the edit: stays
           Case{kCaret, {9}, 2, 3, 1, {7}},  // after it: shifted
           Case{kPairs, {2, 3}, 2, 0, 2, {4, 3}},
           Case{kPairs, {5, 5}, 8, 2, 3, {5, 3}},     // the end fell inside the replaced range
           Case{kPairs, {4, 0, 1}, 0, 0, 2, {6, 0}},  // an odd trailing element is ignored
           Case{kPairs, {3, 2}, 2, 4, 0, {2, 0}},     // swallowed pairs stay, empty
           Case{kStyles, {h, 0, 0, 10}, 5, 0, 3, {h, 0, 0, 13}},
           Case{kStyles, {h, 0, 0, 10}, 0, 0, 3, {h, 0, 3, 10}},
           Case{kStyles, {h, 0, 0, 2, 1, 2, 2, 0, 4, 2}, 1, 4, 0, {h, 0, 0, 1, 0, 1, 1}},  // the emptied run goes
           Case{kStyles, {h, 0}, 0, 0, 3, {h, 0}},
       }) {
    std::vector<int64_t> got;
    // movedStart handles a single position, so its result is wrapped in a list to share the
    // comparison below.
    if (c.kind == kCaret) got = {movedStart(c.before[0], c.at, c.replaced, c.inserted)};
    if (c.kind == kPairs) got = spliceRangePairs(c.before, c.at, c.replaced, c.inserted);
    if (c.kind == kStyles) got = spliceStyleIndex(c.before, c.at, c.replaced, c.inserted);
    EXPECT_EQ(got, c.after) << "kind " << c.kind << ", " << c.replaced << " at " << c.at << " by " << c.inserted;
  }
}

TEST_F(StyledTextEditsTest, AnEditMovesTheCaretSelectionAndRunsUntilTheHostsNextVersion) {
  RecordBytes r = placed();
  r.field(4869).zigzag(6);  // caret
  palette(r, {Range{.fontStyle = 1}});
  // Caret, selection and style run all begin at offset 6, the "w" of "world", and the two ranges
  // end at 11. Two units inserted at 0 must therefore give 8 and 13 throughout.
  ints(r, 4885, {6, 5});  // selection ranges
  styleIndex(r, {{0, 6, 5}});
  r.field(4890).string("hello world");
  show(r);
  edit({0, 0, "ab"});
  const TextShapePtr shape = styled()->paintedShape();
  EXPECT_EQ(shape->text(), u"abhello world");
  EXPECT_EQ(shape->config().caret.offset, 8);
  ASSERT_TRUE(shape->config().selection);
  EXPECT_EQ(shape->config().selection->start, 8);
  EXPECT_EQ(shape->config().selection->end, 13);
  const auto& runs = shape->config().editingState->runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->start, 8);
  EXPECT_EQ(runs[0]->end, 13);

  // The host's next version brings its own caret and drops the edited one.
  RecordBytes caret;
  // The change carries a caret and nothing else. The widget's edited caret and selection are
  // dropped all the same, while its edited style index has to outlive the change, as the run still
  // starting at 8 shows.
  caret.field(4869).zigzag(1);
  change(kStyled, kId, caret);
  EXPECT_FALSE(styled()->editedCaret());
  EXPECT_FALSE(styled()->editedSelectionRanges());
  EXPECT_EQ(styled()->paintedShape()->config().caret.offset, 1);
  ASSERT_EQ(styled()->paintedShape()->config().editingState->runs().size(), 1u);
  EXPECT_EQ(styled()->paintedShape()->config().editingState->runs()[0]->start, 8)
      << "runs stay edited until the host sends a style index";
}

TEST_F(StyledTextEditsTest, AStyleIndexDeltaAfterAnEditAppliesToTheEditedIndex) {
  RecordBytes r = placed();
  palette(r, {Range{.fontStyle = 1}, Range{.fontStyle = 2}});
  // The index is a head of 0 and one triple, style 0 at 6 for 5 units. The edit below moves its
  // start to 8 in the widget's edited copy, which is the list the delta must be applied to.
  styleIndex(r, {{0, 6, 5}});
  r.field(4890).string("hello world");
  show(r);
  edit({0, 0, "ab"});
  ASSERT_EQ(styled()->editedStyleIndex(), (std::vector<int64_t>{0, 0, 8, 5}));
  // The host appends a run to the index as its edit left it.
  const std::vector<int64_t> result{0, 0, 8, 5, 1, 0, 2};
  RecordBytes delta;
  // Position 4 counts from the start of the list, head included, so it is the end of the four
  // elements. Nothing is replaced there and the triple 1, 0, 2 is appended, which styles the
  // inserted "ab".
  styleDelta(delta, intListChecksum(result), 0, 4, 0, {{1, 0, 2}});
  markHeard();
  change(kStyled, kId, delta);
  // The checksum is that of the list with the start at 8. Applied to the list that still has 6,
  // the delta would miss it and a refresh would be asked for.
  EXPECT_TRUE(heardSince({VRegistry::kRefreshChannel}).empty()) << "the delta was applied to the host's index";
  // Once the delta is applied the model holds the full result, so the separate edited copy must be
  // gone or it would hide later versions.
  EXPECT_FALSE(styled()->editedStyleIndex());
  const auto model = std::static_pointer_cast<VStyledText>(modelAt(kStyled, kId));
  EXPECT_EQ(model->styleIndex.toOptional(), result);
  EXPECT_EQ(styled()->paintedShape()->config().editingState->runs().size(), 2u);
}

TEST_F(StyledTextEditsTest, AnEditHeldBeforeTheTextMountsAppliesWhenItDoes) {
  // Sent as a bare frame because the edit helper reads the model, which does not exist yet. The
  // edit must be held and then applied without a further message from the host.
  host.send(testhost::frameTo(kStyled, kId, channel::kTextChange, textChangeBody({1, 2, "XY"})));
  RecordBytes r = placed();
  r.field(4890).string("abc");
  show(r);
  ASSERT_TRUE(waitFor([&] { return mirrorText() == u"aXYc"; }));
}

TEST_F(StyledTextEditsTest, AnEditReachingAStateNoLongerMountedAsksForTheText) {
  constexpr int64_t kGone = 77;
  // A state that left the tree but not yet the live map.
  auto gone = std::make_shared<StyledTextImpl>();
  // The live map stores a plain pointer, so the state has to stay alive until its entry is erased
  // below.
  liveMapOf<StyledTextImpl>()[kGone] = gone.get();
  markHeard();
  host.send(testhost::frameTo(kStyled, kGone, channel::kTextChange, textChangeBody({0, 0, "x"})));
  // The wait ends on the first resend; the exact count is checked after the entry is gone.
  ASSERT_TRUE(waitFor([&] { return !frames({channel::kResendText}).empty(); }));
  // Erased before the state is destroyed at the end of the test, so that the map keeps no dangling
  // pointer.
  liveMapOf<StyledTextImpl>().erase(kGone);
  const auto resend = heardSince({channel::kResendText});
  ASSERT_EQ(resend.size(), 1u) << "the edit was dropped without asking for the text";
  EXPECT_EQ(resend[0].id, kGone);
  EXPECT_EQ(resend[0].type, kStyled);
  // An id with a live entry must not fall back to the holding used for a text that has yet to
  // mount; a held edit would otherwise wait for a mount that never comes.
  EXPECT_FALSE(VintraCommService::holdsWidgetOps(kGone)) << "nothing is left held for it";
}

TEST_F(StyledTextEditsTest, AnEditUpdatesTheHeldLineSplitWithoutSplittingAgain) {
  struct Case {
    std::u16string text;
    int64_t at, replaced;
    std::u16string inserted;
  };
  // A plain split to compare with, independent of the cache. The last line is added even when
  // empty, so a text with n line ends gives n + 1 lines, and an empty text gives one empty line
  // starting at 0. For "ab\ncd\nef" the starts are 0, 3 and 6.
  const auto split = [](const std::u16string& t) {
    std::vector<std::u16string> lines;
    std::vector<int64_t> starts;
    std::size_t from = 0;
    while (true) {
      const std::size_t at = t.find(u'\n', from);
      starts.push_back(static_cast<int64_t>(from));
      lines.push_back(t.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from));
      if (at == std::u16string::npos) return std::make_pair(lines, starts);
      from = at + 1;
    }
  };
  // The cases edit inside a line, join lines, add lines in the middle and at the end, replace the
  // whole text, and start from an empty one. In the second, removing offsets 1 to 5 leaves
  // "a\nef", with lines starting at 0 and 2.
  for (const Case& c :
       {Case{u"ab\ncd\nef", 4, 1, u"XY"}, Case{u"ab\ncd\nef", 1, 4, u""}, Case{u"ab\ncd\nef", 3, 0, u"1\n2\n"},
        Case{u"ab\ncd\nef", 8, 0, u"\n"}, Case{u"ab\ncd\nef", 0, 8, u"z"}, Case{u"", 0, 0, u"a\nb"}}) {
    const auto oldText = std::make_shared<const std::u16string>(c.text);
    // The old text must have its split held first, since noteTextEdit derives the new split from
    // it.
    fillLineCache(oldText);
    std::u16string next = c.text;
    next.replace(static_cast<std::size_t>(c.at), static_cast<std::size_t>(c.replaced), c.inserted);
    const auto newText = std::make_shared<const std::u16string>(next);
    noteTextEdit(oldText, newText, c.at, c.replaced, c.inserted);
    // Looked up without filling the cache for the new text, so a result can come only from the
    // edit noted above.
    const std::optional<LineCacheEntry> held = heldLines(newText);
    ASSERT_TRUE(held) << "no split held for the new text";
    const auto [lines, starts] = split(next);
    EXPECT_EQ(*held->lines, lines) << c.replaced << " at " << c.at;
    EXPECT_EQ(*held->starts, starts) << c.replaced << " at " << c.at;
  }
}

// The split also holds the length of its longest line and how many lines share it. The number
// matters when a longest line shrinks: with two lines of 6 units, cutting one to 4 leaves 6 and 1,
// but with a single one the maximum falls. Cutting "abcdef" to "aef" beside "abc" gives 3 and 2.
TEST_F(StyledTextEditsTest, AnEditKeepsTheLongestLineOfTheHeldSplit) {
  struct Case {
    std::u16string text;
    int64_t at, replaced;
    std::u16string inserted;
  };
  for (const Case& c : {
           Case{u"abc\nabcdef\nab", 1, 0, u"xxxxxx"},  // a short line grows past the longest
           Case{u"abc\nabcdef\nab", 5, 3, u""},        // the only longest line shrinks
           Case{u"abcdef\nab\nabcdef", 1, 2, u""},     // one of two longest lines shrinks
           Case{u"abc\nabcdef\nab", 6, 0, u"\n"},      // the longest line splits
           Case{u"abc\nabcdef\nab", 2, 9, u""},        // lines join
           Case{u"abc\nabcdef\nab", 7, 1, u"Z"},       // the longest line keeps its length
       }) {
    // Both texts are held by shared pointers for the whole round, as the cache is asked about them
    // by these objects.
    const auto oldText = std::make_shared<const std::u16string>(c.text);
    fillLineCache(oldText);
    std::u16string next = c.text;
    next.replace(static_cast<std::size_t>(c.at), static_cast<std::size_t>(c.replaced), c.inserted);
    const auto newText = std::make_shared<const std::u16string>(next);
    noteTextEdit(oldText, newText, c.at, c.replaced, c.inserted);
    const std::optional<LineCacheEntry> held = heldLines(newText);
    ASSERT_TRUE(held);
    // Starts at 0, so empty lines are counted as longest while no longer line has been seen.
    int64_t longest = 0, longestLines = 0;
    for (const std::u16string& line : *held->lines) {
      const auto n = static_cast<int64_t>(line.size());
      // A new maximum sets the number back to 0, and the next statement then counts this line
      // itself.
      if (n > longest) longest = n, longestLines = 0;
      if (n == longest) ++longestLines;
    }
    EXPECT_EQ(held->longestLine, longest) << c.replaced << " at " << c.at;
    EXPECT_EQ(held->longestLines, longestLines) << c.replaced << " at " << c.at;
  }
}

// Typing in one line makes new objects only of the runs the edit changes:
// the runs before it stay, and taking the edit back gives the runs after it
// back as the objects they were.
TEST_F(StyledTextEditsTest, TypingKeepsTheRunObjectsOutsideTheEditedLine) {
  RecordBytes r = placed();
  palette(r, {Range{.fontStyle = 1}});
  // Each triple is style, start and length, so the runs cover the first two units of each line: 0
  // to 2, 5 to 7 and 10 to 12.
  styleIndex(r, {{0, 0, 2}, {0, 5, 2}, {0, 10, 2}});
  r.field(4890).string("abcd\nefgh\nijkl");
  show(r);
  // The copied list shares ownership of the run objects. It keeps them alive through the edits, so
  // an equal pointer later means the same object and not a reused address.
  const std::vector<StyleRangePtr> before = styled()->paintedShape()->config().editingState->runs();
  ASSERT_EQ(before.size(), 3u);
  // The insertion at 6 lies inside the second run, which grows from 5 to 7 into 5 to 9. The third
  // run moves from 10 to 12.
  edit({6, 6, "xy"});
  const auto typed = styled()->paintedShape()->config().editingState;
  ASSERT_EQ(typed->runCount(), 3u);
  EXPECT_EQ(typed->runs()[0], before[0]);
  EXPECT_EQ(typed->runs()[1]->end, 9) << "the run typed in widens";
  EXPECT_EQ(typed->runs()[2]->start, 12) << "the runs after the edit move";
  // Takes out the two units just typed, so the third run is back at its old start and can be the
  // old object.
  edit({6, 8, ""});
  const auto back = styled()->paintedShape()->config().editingState;
  EXPECT_EQ(back->runs()[0], before[0]);
  EXPECT_EQ(back->runs()[2], before[2]) << "the runs after the edit are the old objects again";
  EXPECT_TRUE(back->paintsSameAs(*styled()->paintedShape()->config().editingState));
  EXPECT_EQ(back->runs()[1]->start, 5);
  EXPECT_EQ(back->runs()[1]->end, 7);
}

// A restyled run is made again; the runs around it are the objects they were.
TEST_F(StyledTextEditsTest, ARestyleKeepsTheRunObjectsAroundTheRestyledRun) {
  RecordBytes r = placed();
  palette(r, {Range{.fontStyle = 1}, Range{.fontStyle = 2}});
  styleIndex(r, {{0, 0, 2}, {0, 5, 2}, {0, 10, 2}});
  r.field(4890).string("abcd\nefgh\nijkl");
  show(r);
  const std::vector<StyleRangePtr> before = styled()->paintedShape()->config().editingState->runs();
  // Differs from the index shown in one element, the style of the second triple, which goes from 0
  // to 1.
  const std::vector<int64_t> result{0, 0, 0, 2, 1, 5, 2, 0, 10, 2};
  RecordBytes delta;
  // Replaces the three elements from position 4, which is the second triple once the head and the
  // first triple are passed.
  styleDelta(delta, intListChecksum(result), 0, 4, 3, {{1, 5, 2}});
  markHeard();
  change(kStyled, kId, delta);
  // No refresh was asked for, so the delta met its checksum; otherwise the objects compared below
  // could come from a full resend.
  EXPECT_TRUE(heardSince({VRegistry::kRefreshChannel}).empty());
  const auto restyled = styled()->paintedShape()->config().editingState;
  ASSERT_EQ(restyled->runCount(), 3u);
  EXPECT_EQ(restyled->runs()[0], before[0]);
  EXPECT_EQ(restyled->runs()[2], before[2]);
  // Only the style differs: the middle run keeps its place but must point to the style of the
  // second palette entry.
  EXPECT_NE(restyled->runs()[1]->style, before[1]->style);
  EXPECT_EQ(restyled->runs()[1]->style, styled()->paintedShape()->config().editingState->runs()[1]->style);
}

// A delta applied in place of its base gives what the delta makes of a copy,
// with a known checksum or without one, and leaves a base it does not fit.
TEST_F(StyledTextEditsTest, ADeltaAppliedInPlaceMakesWhatItMakesOfACopy) {
  // A head of 3 followed by the triples 0, 0, 4 and 1, 5, 4 and 0, 10, 4, which makes ten
  // elements.
  const std::vector<int64_t> base{3, 0, 0, 4, 1, 5, 4, 0, 10, 4};
  // Builds a delta whose checksum is that of the result passed in. The result is not sent, so
  // passing one that the splice does not produce makes a delta that must be refused.
  const auto deltaOf = [&](const std::vector<int64_t>& result, int64_t at, int64_t replaced,
                           std::vector<int64_t> inserted, int64_t head = 3) {
    // The position counts list elements with the head as element 0, so the first triple starts at
    // 1. The head travels separately from the splice and can change while nothing else does.
    std::vector<int64_t> d{kStyleIndexDeltaMarker, intListChecksum(result), 0, head, at, replaced};
    d.insert(d.end(), inserted.begin(), inserted.end());
    return d;
  };
  // The first five fit. The sixth puts 7 where its checksum expects 1, and the last would replace
  // five elements from position 9 of a list of ten.
  const std::vector<std::vector<int64_t>> deltas{
      deltaOf({3, 0, 0, 4, 0, 5, 4, 0, 10, 4}, 4, 1, {0}),                             // one element, same length
      deltaOf({3, 0, 0, 4, 1, 5, 4, 0, 10, 4}, 1, 0, {}),                              // nothing but the check
      deltaOf({9, 0, 0, 4, 1, 5, 4, 0, 10, 4}, 1, 0, {}, 9),                           // a new head
      deltaOf({3, 0, 0, 4, 1, 5, 4, 1, 10, 2, 0, 12, 2}, 7, 3, {1, 10, 2, 0, 12, 2}),  // a triple split
      deltaOf({3, 0, 0, 4, 0, 10, 4}, 4, 3, {}),                                       // a triple taken out
      deltaOf({3, 0, 0, 4, 1, 5, 4}, 4, 1, {7}),                                       // a wrong checksum
      deltaOf({3}, 9, 5, {}),                                                          // past the list
  };
  for (std::size_t i = 0; i < deltas.size(); ++i) {
    // The copying version sets the expectation for both in-place runs and must leave the base as
    // it is, since the base is used again for the next delta.
    const std::optional<std::vector<int64_t>> copied = applyStyleIndexChange(base, deltas[i]);
    // The checksum of the base is passed once as unknown and once as known, and both must lead to
    // the same list.
    for (const bool known : {false, true}) {
      std::vector<int64_t> list = base;
      std::optional<int64_t> checksum;
      if (known) checksum = intListChecksum(base);
      const bool fits = applyStyleIndexChangeInPlace(list, checksum, deltas[i]);
      EXPECT_EQ(fits, copied.has_value()) << "delta " << i;
      // A refused delta must leave the list equal to the base, not half changed.
      EXPECT_EQ(list, copied.value_or(base)) << "delta " << i;
      if (fits) {
        // After a fit the checksum is filled in even if it was unknown before, and it must match
        // the new list so that the next delta can start from it.
        EXPECT_EQ(checksum, intListChecksum(list)) << "delta " << i;
      }
    }
  }
}

// ---- keys ----

TEST_F(StyledTextEditsTest, KeysGoToTheHostAndModifiedTabMovesFocus) {
  RecordBytes a = placed();
  a.field(4890).string("first");
  RecordBytes b;
  // The second text begins at 140, below the first, which ends at 130, so the click reaches only
  // the first.
  rect(b, 10, 140, 240, 40);
  b.field(4890).string("second");
  showScene({{kStyled, kId, std::move(a)}, {kStyled, 6, std::move(b)}});
  click({30, 30});
  tk::FocusNode* first = tk::FocusManager::instance().primaryFocus();
  ASSERT_EQ(first, styled()->swtFocusNode());

  markHeard();
  key(K::keyA, P::keyA, u"a");
  EXPECT_EQ(heardSince({channel::kKeyKeyDown}).size(), 1u);
  EXPECT_EQ(heardSince({channel::kKeyKeyUp}).size(), 1u);

  // Plain Tab must leave the focus where it is. Only with Control held does Tab go to the next
  // text, and Control with Shift goes back to the first.
  chord({}, K::tab, P::tab);
  EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), first) << "plain Tab moved the focus";
  chord({{K::controlLeft, P::controlLeft}}, K::tab, P::tab);
  EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), styled(6)->swtFocusNode());
  chord({{K::controlLeft, P::controlLeft}, {K::shiftLeft, P::shiftLeft}}, K::tab, P::tab);
  EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), first);
}

TEST_F(StyledTextEditsTest, InputSourceShortcutsReachThePlatform) {
  RecordBytes r = placed();
  r.field(4890).string("text");
  show(r);
  // Keys are dispatched to the focused widget, so without this click the results below would say
  // nothing about the text.
  click({30, 30});
  const std::pair<K, P> super{K::metaLeft, P::metaLeft}, control{K::controlLeft, P::controlLeft},
      shift{K::shiftLeft, P::shiftLeft};
  // An unhandled press is left for the platform. This holds for the exact modifiers only: adding
  // Shift or Control to Super+Space, or leaving Shift out of Control+Shift+U, makes the widget
  // handle the key.
  EXPECT_FALSE(chord({super}, K::space, P::space, u" ")) << "Super+Space";
  EXPECT_FALSE(chord({control, shift}, K::keyU, P::keyU, u"U")) << "Control+Shift+U";
  EXPECT_TRUE(chord({super, shift}, K::space, P::space, u" ")) << "Super+Shift+Space";
  EXPECT_TRUE(chord({control}, K::keyU, P::keyU)) << "Control+U";
  EXPECT_TRUE(chord({control, super}, K::space, P::space, u" ")) << "Control+Super+Space";
}

// ---- wheel ----

TEST_F(StyledTextEditsTest, VerticalWheelPixelsGoOutWholeAndTheRestCarries) {
  struct Case {
    std::vector<double> deltas;
    std::vector<int64_t> details;
    double rest;
  };
  // Pixels add up and the nearest whole number goes out, halves away from zero. Two turns of 0.4
  // send nothing at first, then 0.8 sends 1 and leaves -0.2. A turn of -2.5 sends -3 and leaves
  // 0.5.
  const std::vector<Case> cases{{{0.4, 0.4}, {1}, -0.2}, {{-2.5}, {-3}, 0.5}, {{2.5}, {3}, -0.5}};
  // One text per case, side by side, each with its own rest.
  std::vector<SceneModel> scene;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    RecordBytes r;
    // The texts are 90 wide and start 100 apart, so the pointer at 50 + 100 * i is over text i and
    // no other.
    rect(r, 10 + 100 * static_cast<int64_t>(i), 10, 90, 80);
    r.field(4890).string("wheel");
    r.field(6208).zigzag(kVScroll);
    scene.push_back({kStyled, 20 + static_cast<int64_t>(i), std::move(r)});
  }
  showScene(scene);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int64_t id = 20 + static_cast<int64_t>(i);
    ASSERT_NE(styled(id), nullptr);
    // Set before each case's turns, so that the details gathered below are from this text alone.
    markHeard();
    for (const double dy : c.deltas)
      HostTest::pointer(tk::PointerEventType::scroll, {50.0 + 100.0 * static_cast<double>(i), 50}, 0, dy);
    pump();
    std::vector<int64_t> details;
    for (const VEvent& e : heardEvents(channel::kMouseWheelMouseWheel)) details.push_back(e.detail.value_or(0));
    // The number of events is compared as well, so a turn that does not reach a whole pixel must
    // send no event, not one with 0.
    EXPECT_EQ(details, c.details) << c.deltas.size() << " turns from " << c.deltas[0];
    EXPECT_NEAR(styled(id)->wheelFraction(), c.rest, 1e-9);
  }
}

// ---- composed input ----

// The platform's input, as a test drives it.
class FakePlatformInput : public tk::TextInputControl {
 public:
  void setEditingState(const tk::TextEditingValue& value) override { shown.push_back(value); }
  std::vector<tk::TextEditingValue> shown;
};

// The caret counts units within the composed text. The replaced number is how many units already
// in front of it the text takes the place of: "c" with 1 turns "ab" into "ac".
struct Composition {
  std::u16string text;
  int64_t caret = 0;
  bool committed = false;
  int64_t replaced = 0;
  bool operator==(const Composition&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Composition& c) {
  // Prints the number of units because a UTF-16 string cannot be written to this stream directly.
  return os << c.text.size() << " units, caret " << c.caret << (c.committed ? ", committed" : ", open") << ", replaced "
            << c.replaced;
}

// Without a composing range the value stands for finished text, which is how the tests commit a
// composition.
tk::TextEditingValue platformValue(std::u16string text, tk::TextRange composing = {}) {
  tk::TextEditingValue v;
  // The caret goes behind the last unit, and must be set before the text is moved away on the next
  // line.
  v.selection = tk::TextSelection::collapsed(static_cast<int64_t>(text.size()));
  v.text = std::move(text);
  v.composing = composing;
  return v;
}

TEST_F(StyledTextEditsTest, ACompositionGoesToTheHostAndSwallowsItsKeys) {
  FakePlatformInput platform;
  // Set before the click, so that the fake is already in place when the focused text attaches its
  // input.
  tk::TextInput::instance().setControl(&platform);
  RecordBytes r = placed();
  r.boolean(4872, true);  // editable
  r.field(4890).string("text");
  show(r);
  click({30, 30});
  ASSERT_NE(styled()->composedInputIfAny(), nullptr);
  ASSERT_EQ(tk::TextInput::instance().currentClient(), styled()->composedInputIfAny());
  // The body has no tags, so the fields must be read in exactly this order: text, caret, a byte
  // for committed, and the replaced number. The list covers all compositions since the last mark,
  // which is why the later check sees the open and the committed one together.
  const auto compositions = [&] {
    std::vector<Composition> out;
    for (const auto& f : heardSince({channel::kImeComposition})) {
      WidgetWireReader reader(f.body);
      Composition& c = out.emplace_back();
      c.text = reader.string().value_or(u"");
      c.caret = reader.zigzag();
      c.committed = reader.u8() != 0;
      c.replaced = reader.zigzag();
    }
    return out;
  };

  markHeard();
  // The range 0 to 1 covers the whole "e", so the composition is open and the key press that
  // follows belongs to it.
  tk::TextInput::instance().updateEditingValueFromPlatform(platformValue(u"e", {0, 1}));
  key(K::keyE, P::keyE, u"e");
  EXPECT_TRUE(heardSince({channel::kKeyKeyDown}).empty()) << "a key reached the host while composing";
  // The same length without a composing range ends the composition, and the text goes out as
  // committed.
  tk::TextInput::instance().updateEditingValueFromPlatform(platformValue(u"\u00e9"));
  EXPECT_EQ(compositions(), (std::vector<Composition>{{u"e", 1, false, 0}, {u"\u00e9", 1, true, 0}}));

  // This press brings the character that was just committed; passed on, it would reach the host a
  // second time.
  key(K::keyE, P::keyE, u"\u00e9");
  EXPECT_TRUE(heardSince({channel::kKeyKeyDown}).empty()) << "the key delivering the commit was not swallowed";
  key(K::keyE, P::keyE, u"\u00e9");
  // The mark was set before the composition, so one key down in total means that the two presses
  // before this one were both swallowed.
  EXPECT_EQ(heardSince({channel::kKeyKeyDown}).size(), 1u) << "only one key is swallowed after a commit";
  // The fake lives on the stack of this test while the text input is shared, so the pointer must
  // be taken back before the test ends.
  tk::TextInput::instance().setControl(nullptr);
}

TEST_F(StyledTextEditsTest, ACompositionStartsAfterTheCommonPrefixButNeverInsideASurrogatePair) {
  struct Case {
    std::u16string context, composed;
    Composition expected;
  };
  // With "ab" before and "ac" composed, the shared "a" is left alone, "c" goes out and one unit is
  // replaced. The two emoji share their first surrogate, so the common prefix would be two units;
  // it is cut back to one, and the whole pair goes out as two units replacing two.
  for (const Case& c : {
           Case{u"", u"e", {u"e", 1, false, 0}}, Case{u"ab", u"ac", {u"c", 1, false, 1}},
           Case{u"a\U0001F600", u"a\U0001F601", {u"\U0001F601", 2, false, 2}},  // the high halves agree
       }) {
    std::vector<Composition> got;
    // The first callback reports committed text, recorded with caret 0 as it gets none, and the
    // second an open composition. A wrong commit would thus show up as a differing entry.
    ComposedTextInput input(
        [&](const std::u16string& t, int64_t r) {
          got.push_back({t, 0, true, r});
        },
        [&](const std::u16string& t, int64_t caret, int64_t r) {
          got.push_back({t, caret, false, r});
        });
    // Gives the input the text in front of the composition, without which there would be no prefix
    // to compare with.
    input.keyTyped(c.context, false);
    // The composing range covers the whole value including the shared prefix, so leaving that
    // prefix out is the work of the input.
    input.updateEditingValue(platformValue(c.composed, {0, static_cast<int64_t>(c.composed.size())}));
    EXPECT_EQ(got, std::vector<Composition>{c.expected}) << c.composed.size() << " units composed";
    EXPECT_TRUE(input.composing());
  }
}

}  // namespace
}  // namespace kestrel::testing
