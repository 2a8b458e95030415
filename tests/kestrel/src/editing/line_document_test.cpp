// The line document: its starts for every kind of break, replacements that
// join or split a "\r\n", the record of the replaced lines, the editor
// value's identity, and the mapping between the host's breaks and the
// platform's "\n". A seeded property test splices random replacements over
// break-heavy texts and compares with a full rescan.
#include "kestrel/src/editing/line_document.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

using Starts = std::vector<std::int32_t>;

// Checks line documents and the editor values built on them against results reached another way:
// literal tables, a plain reference scan, or a document made afresh from the expected text. A
// replacement yields a new document and leaves the old one as it was; the new one records which
// range and which lines changed relative to its direct predecessor. The property tests chain such
// steps, so an error in one splice would carry into the next. Offsets count UTF-16 units and
// ranges exclude their end.
struct Replacement {
  std::int64_t start;
  std::int64_t end;
  std::u16string with;
};

struct StartsCase {
  const char* what;
  std::u16string text;
  // Empty when the text is checked as built, without a replacement.
  std::optional<Replacement> replacement;
  std::u16string expectedText;
  // Offsets of each line's first unit. A break at the end opens a last empty line, so "a\r" gives
  // {0, 2}.
  Starts expectedStarts;
};

TEST(LineDocumentStarts, OfTextsAndAfterReplacements) {
  const std::vector<StartsCase> cases = {
      {"empty", u"", {}, u"", {0}},
      {"LF", u"a\nb", {}, u"a\nb", {0, 2}},
      {"CR LF is one break", u"a\r\nb", {}, u"a\r\nb", {0, 3}},
      {"lone CR", u"a\rb", {}, u"a\rb", {0, 2}},
      {"CR at the end", u"a\r", {}, u"a\r", {0, 2}},
      {"LF at the end", u"a\n", {}, u"a\n", {0, 2}},
      {"breaks only", u"\n\r\r\n\r", {}, u"\n\r\r\n\r", {0, 1, 2, 4, 5}},
      {"LF typed after a CR joins them", u"x\ry", Replacement{2, 2, u"\n"}, u"x\r\ny", {0, 3}},
      {"LF deleted from CR LF", u"x\r\ny", Replacement{2, 3, u""}, u"x\ry", {0, 2}},
      {"CR deleted from CR LF", u"x\r\ny", Replacement{1, 2, u""}, u"x\ny", {0, 2}},
      {"z typed inside CR LF splits it", u"x\r\ny", Replacement{2, 2, u"z"}, u"x\rz\ny", {0, 2, 4}},
      {"LF appended to a final CR", u"a\r", Replacement{2, 2, u"\n"}, u"a\r\n", {0, 3}},
      {"CR typed before an LF", u"a\nb", Replacement{1, 1, u"\r"}, u"a\r\nb", {0, 3}},
      {"everything deleted", u"a\r\nb\nc", Replacement{0, 6, u""}, u"", {0}},
      {"lines replaced by lines", u"1\n2\n3\n4", Replacement{2, 5, u"x\r\ny\rz"}, u"1\nx\r\ny\rz\n4", {0, 2, 5, 7, 9}},
  };
  for (const StartsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const LineDocument original(c.text);
    const LineDocument document =
        c.replacement ? original.replaced(c.replacement->start, c.replacement->end, c.replacement->with) : original;
    EXPECT_EQ(document.text(), c.expectedText);
    EXPECT_EQ(document.starts(), c.expectedStarts);
    // Ties the handwritten starts to a full scan, so a mistake in the table cannot pass as a
    // correct splice.
    EXPECT_EQ(document.starts(), LineDocument(c.expectedText).starts());
  }
}

// The scan reads many units at a time: breaks in every lane and across
// blocks, units just above "\r" and with the top bit set, in any window of
// the text, against a unit-by-unit reference.
TEST(LineDocumentStarts, EveryBreakIsFoundInEveryLaneAndWindow) {
  // Near misses among the breaks: 0x000C and 0x000E are the neighbours of "\r", and 0x800D and
  // 0x800A differ from the two breaks in the top bit alone.
  const std::u16string some = u"ab\r\ncd\x000E\x000C\rx\n\x8000\xFFFF\x800D\x800A\r\r\n\n\ty\x000D\x7FFF\r";
  // Reversing turns each "\r\n" into "\n\r", which is two breaks, and puts the units at other
  // positions. 0x0D0A is a single unit whose two bytes have the values of the breaks, so a
  // comparison by bytes would go wrong on it.
  const std::u16string text = some + u"\n" + std::u16string(some.rbegin(), some.rend()) + u"\x0D0A" + some;
  // The returned starts count from base at the window's first unit: with base 7 and from 2, a
  // break at 4 gives 7 + 3 = 10.
  const auto reference = [&](std::int64_t from, std::int64_t to, std::int32_t base) {
    Starts starts{base};
    for (std::int64_t j = from; j < to; ++j) {
      const char16_t c = text[static_cast<std::size_t>(j)];
      // Looks at the end of the text, not of the window. For "a\r\nb" and the window [0, 2) the CR
      // is followed by an LF outside the window, so it adds no start; the pair's break belongs to
      // the window holding the LF.
      const bool last = j + 1 == static_cast<std::int64_t>(text.size());
      if (c == u'\n' || (c == u'\r' && (last || text[static_cast<std::size_t>(j) + 1] != u'\n')))
        starts.push_back(static_cast<std::int32_t>(base + (j - from + 1)));
    }
    return starts;
  };
  const auto length = static_cast<std::int64_t>(text.size());
  // Includes the empty windows, which give just the base.
  for (std::int64_t from = 0; from <= length; ++from)
    for (std::int64_t to = from; to <= length; ++to)
      ASSERT_EQ(startsOf(text, from, to, 7), reference(from, to, 7)) << from << " " << to;
}

TEST(LineDocumentLines, LineAndLineAt) {
  const LineDocument document(u"a\r\nbc\rd\n");
  EXPECT_EQ(document.starts(), (Starts{0, 3, 6, 8}));
  EXPECT_EQ(document.line(0), u"a\r");  // the "\n" ends the line, the "\r" stays
  EXPECT_EQ(document.line(1), u"bc");
  EXPECT_EQ(document.line(2), u"d");
  EXPECT_EQ(document.line(3), u"");
  EXPECT_THROW(document.line(4), tk::ArgumentError);
  EXPECT_THROW(document.line(-1), tk::ArgumentError);

  const std::vector<std::pair<std::int64_t, std::int32_t>> lineAt = {{-5, 0}, {0, 0}, {2, 0}, {3, 1},
                                                                     {5, 1},  {6, 2}, {8, 3}, {100, 3}};
  for (const auto& [offset, line] : lineAt) EXPECT_EQ(document.lineAt(offset), line) << offset;
}

TEST(LineDocumentChanges, RecordWhatTheReplacementTouched) {
  const LineDocument original(u"ab\ncd\nef");
  EXPECT_EQ(original.base(), nullptr);
  // A document made from a text has no predecessor, so its change record is zero throughout.
  EXPECT_EQ(original.firstLine() + original.removedLines() + original.insertedLines() + original.changeStart() +
                original.changeEnd() + original.insertedLength(),
            0);

  const LineDocument typed = original.replaced(4, 4, u"X");
  EXPECT_TRUE(typed.isSuccessorOf(original));
  EXPECT_FALSE(original.isSuccessorOf(typed));
  EXPECT_NE(typed.token(), original.token());
  EXPECT_EQ(typed.firstLine(), 1);
  EXPECT_EQ(typed.removedLines(), 1);
  EXPECT_EQ(typed.insertedLines(), 1);
  EXPECT_EQ(typed.changeStart(), 4);
  EXPECT_EQ(typed.changeEnd(), 4);
  EXPECT_EQ(typed.insertedLength(), 1);

  // Joining lines 0 to 2 into one.
  const LineDocument joined = typed.replaced(1, 7, u"-");
  EXPECT_EQ(joined.text(), u"a-ef");
  EXPECT_EQ(joined.firstLine(), 0);
  EXPECT_EQ(joined.removedLines(), 3);
  EXPECT_EQ(joined.insertedLines(), 1);
  EXPECT_TRUE(joined.isSuccessorOf(typed));
  // Succession covers one step. The record of joined is relative to typed, so applying it to
  // anything kept for original would be wrong.
  EXPECT_FALSE(joined.isSuccessorOf(original));
}

// The line counts hold the balance: new count = old count - removedLines + insertedLines.
struct TouchCase {
  const char* what;
  std::u16string text;
  Replacement replacement;
  std::int32_t firstLine, removedLines, insertedLines;
};

// A line at either edge of the range whose text and break came out the
// same is not counted as touched.
TEST(LineDocumentChanges, LinesThatComeOutTheSameAreNotTouched) {
  const std::vector<TouchCase> cases = {
      {"a character typed in a line", u"ab\ncd\nef", {4, 4, u"X"}, 1, 1, 1},
      {"a break typed at a line end", u"ab\ncd", {2, 2, u"\n"}, 1, 0, 1},
      {"a break typed at a line start", u"ab\ncd", {3, 3, u"\n"}, 1, 0, 1},
      {"a CR LF typed at a line end", u"ab\r\ncd", {2, 2, u"\r\n"}, 1, 0, 1},
      {"a line with its break deleted", u"ab\ncd\nef", {3, 6, u""}, 1, 1, 0},
      {"a character typed after a lone CR", u"ab\rcd", {3, 3, u"x"}, 1, 1, 1},
      {"an LF typed after a CR joins them", u"x\ry", {2, 2, u"\n"}, 0, 1, 1},
      {"a break typed at the text's end changes its last line", u"ab", {2, 2, u"\n"}, 0, 1, 2},
      {"lines replaced by the same lines", u"1\n2\n3", {2, 4, u"2\n"}, 1, 0, 0},
      {"lines joined", u"ab\ncd\nef", {1, 7, u"-"}, 0, 3, 1},
  };
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.what);
    const LineDocument original(c.text);
    const LineDocument next = original.replaced(c.replacement.start, c.replacement.end, c.replacement.with);
    EXPECT_EQ(next.firstLine(), c.firstLine);
    EXPECT_EQ(next.removedLines(), c.removedLines);
    EXPECT_EQ(next.insertedLines(), c.insertedLines);
  }
}

TEST(LineDocumentErrors, BadRangesAndOverlongTextsAreRefused) {
  const LineDocument document(u"abc");
  EXPECT_THROW(document.replaced(-1, 1, u""), tk::ArgumentError);
  EXPECT_THROW(document.replaced(2, 1, u""), tk::ArgumentError);
  EXPECT_THROW(document.replaced(0, 4, u""), tk::ArgumentError);
  // Replacing [0, 1) by one unit leaves a tail of 2 units in "abc" but 3 in "abcd".
  EXPECT_THROW(document.replacedBy(u"abcd", 0, 1, 1), tk::ArgumentError);  // the tails differ in length
  EXPECT_EQ(document.text(), u"abc");

  // Starts past 2^31 - 1 cannot be held.
  EXPECT_THROW(startsOf(u"a\nb", 0, 3, LineDocument::kMaxLength - 1), tk::ArgumentError);

  // A replacement making the text 2^31 units is refused before anything is
  // copied; the units come from untouched (never committed) zero pages.
  struct Mapping {
    std::size_t size;
    void* address;
    ~Mapping() {
      if (address != MAP_FAILED) munmap(address, size);
    }
  } const huge{std::size_t{1} << 32,
               mmap(nullptr, std::size_t{1} << 32, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)};
  ASSERT_NE(huge.address, MAP_FAILED);
  const std::u16string_view units(static_cast<const char16_t*>(huge.address), std::size_t{1} << 31);
  // 3 + (2^31 - 3) units make 2^31, one more than the longest text allowed. The exception is
  // caught by hand because its message has to name that limit.
  try {
    (void)document.replaced(3, 3, units.substr(0, units.size() - 3));
    ADD_FAILURE() << "a text of 2^31 units was taken";
  } catch (const tk::ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("2147483647"), std::string::npos) << e.what();
  }
  // Eight units from the same mapping are accepted, so the refusal above came from the length and
  // not from the source.
  EXPECT_NO_THROW((void)document.replaced(3, 3, units.substr(0, 8)));
}

TEST(LineEditValues, MadeFromTextsAndReplacements) {
  // A value made from a text alone has no selection, written as -1 for both ends, and no composing
  // range.
  const LineEditValue value = LineEditValue::text(u"hello world");
  EXPECT_EQ(value.selection().baseOffset, -1);
  EXPECT_EQ(value.selection().extentOffset, -1);
  EXPECT_EQ(value.composing(), tk::TextRange::empty());

  // Without a selection the caret goes after the inserted text.
  const LineEditValue typed =
      value.copyWith(tk::TextSelection::collapsed(5), tk::TextRange{0, 5}).replaced(tk::TextRange{5, 5}, u", big");
  EXPECT_EQ(typed.document()->text(), u"hello, big world");
  // ", big" is 5 units inserted at 5, so the caret is at 10. The composing range {0, 5} is
  // dropped, not shifted.
  EXPECT_EQ(typed.selection(), LineSelection(tk::TextSelection::collapsed(10)));
  EXPECT_EQ(typed.composing(), tk::TextRange::empty());
  EXPECT_TRUE(typed.document()->isSuccessorOf(*value.document()));

  const LineEditValue selected = typed.replaced(tk::TextRange{0, 5}, u"Hi", LineSelection({0, 2}, true));
  EXPECT_EQ(selected.document()->text(), u"Hi, big world");
  EXPECT_EQ(selected.selection(), LineSelection({0, 2}, true));

  // editedTo makes one replacement of the range where the texts differ and
  // clamps the selection to the new text.
  const LineEditValue edited = selected.editedTo(u"Hi, small world", LineSelection({3, 40}));
  EXPECT_EQ(edited.document()->text(), u"Hi, small world");
  EXPECT_TRUE(edited.document()->isSuccessorOf(*selected.document()));
  // "Hi, " (4 units) and " world" (6 units) are shared, so the change is [4, 13 - 6) = [4, 7),
  // with the 5 units of "small" put in. The new text has 15 units, which is where the extent of 40
  // is clamped.
  EXPECT_EQ(edited.document()->changeStart(), 4);
  EXPECT_EQ(edited.document()->changeEnd(), 7);
  EXPECT_EQ(edited.document()->insertedLength(), 5);
  EXPECT_EQ(edited.selection().baseOffset, 3);
  EXPECT_EQ(edited.selection().extentOffset, 15);

  // copyWith keeps the document and, unless given, the composing range.
  const LineEditValue composing = edited.copyWith(tk::TextSelection::collapsed(2), tk::TextRange{0, 2});
  const LineEditValue moved = composing.copyWith(tk::TextSelection::collapsed(1));
  // Compares pointers: moving the selection must not make a new document.
  EXPECT_EQ(moved.document(), edited.document());
  EXPECT_EQ(moved.composing(), (tk::TextRange{0, 2}));
  EXPECT_EQ(moved.copyWith(tk::TextSelection::collapsed(1), tk::TextRange::empty()).composing(),
            tk::TextRange::empty());

  EXPECT_THROW(LineEditValue(nullptr), tk::ArgumentError);
}

TEST(LineEditValues, AreEqualByDocumentIdentity) {
  const LineEditValue a = LineEditValue::text(u"same");
  const LineEditValue b = LineEditValue::text(u"same");
  const LineSelection caret(tk::TextSelection::collapsed(2));
  EXPECT_NE(a.copyWith(caret), b.copyWith(caret));  // equal texts, different documents
  EXPECT_EQ(a.copyWith(caret), a.copyWith(caret));
  // Equal values have to hash alike to work as keys in the standard's unordered containers.
  EXPECT_EQ(std::hash<LineEditValue>()(a.copyWith(caret)), std::hash<LineEditValue>()(a.copyWith(caret)));
  // This and the next two each change one thing while document and offsets stay equal: the
  // selection's direction flag, its affinity, the composing range.
  EXPECT_NE(a.copyWith(caret), a.copyWith(LineSelection(tk::TextSelection::collapsed(2), true)));
  EXPECT_NE(a.copyWith(caret), a.copyWith(tk::TextSelection::collapsed(2, tk::TextAffinity::upstream)));
  EXPECT_NE(a.copyWith(caret), a.copyWith(caret, tk::TextRange{0, 2}));
}

// The prefix is taken first and the suffix gets what is left, so equal texts give {3, 0} and not 3
// on both sides.
TEST(LineEditValues, CommonEnds) {
  EXPECT_EQ(commonEnds(u"", u""), (CommonEnds{0, 0}));
  EXPECT_EQ(commonEnds(u"abc", u"abc"), (CommonEnds{3, 0}));
  EXPECT_EQ(commonEnds(u"abc", u"abXc"), (CommonEnds{2, 1}));
  EXPECT_EQ(commonEnds(u"aaa", u"aa"), (CommonEnds{2, 0}));  // the suffix never overlaps the prefix
  EXPECT_EQ(commonEnds(u"xab", u"yab"), (CommonEnds{0, 2}));
}

struct InputCase {
  const char* what;
  std::u16string text;
  tk::TextSelection selection;
  tk::TextRange composing;
  tk::TextEditingValue expected;
};

// A "\r\n" shrinks by one unit and a lone CR becomes an LF of the same length, so offsets move
// back by the number of pairs before them. In "a\r\nb" both 2 and 3 map to 2, so a caret inside
// the pair cannot be told from one after it. -1 stays -1.
TEST(LineEditValues, AsInputValueMakesEveryBreakALineFeed) {
  const std::vector<InputCase> cases = {
      {"no CR: as it is", u"a\nb", {1, 3}, {0, 1}, {u"a\nb", {1, 3}, {0, 1}}},
      {"caret after CR LF", u"a\r\nb", tk::TextSelection::collapsed(4), {}, {u"a\nb", {3, 3}, {}}},
      {"caret between CR and LF goes after the LF",
       u"a\r\nb",
       tk::TextSelection::collapsed(2),
       {},
       {u"a\nb", {2, 2}, {}}},
      {"lone CR", u"a\rb\r\n", {0, 5}, {2, 3}, {u"a\nb\n", {0, 4}, {2, 3}}},
      {"no selection kept", u"\r\n\r\n", {-1, -1}, {-1, -1}, {u"\n\n", {-1, -1}, {-1, -1}}},
      {"composing range mapped", u"x\r\nyz", {5, 5}, {3, 5}, {u"x\nyz", {4, 4}, {2, 4}}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    const LineEditValue value = LineEditValue::text(c.text).copyWith(c.selection, c.composing);
    EXPECT_EQ(asInputValue(value), c.expected);
  }
}

struct KeepCase {
  const char* what;
  // The host's text as it stood before the platform's edit, with its own breaks.
  std::u16string window;
  tk::TextEditingValue platform;
  // Offsets beyond the ends come back as given: -1 and 9 are untouched although the platform's
  // text has just 4 units.
  tk::TextEditingValue expected;
};

// Text shared with the window gets the window's breaks back, and the rest is the platform's. For
// "a\r\nb" and "a\nb\nc", the first break returns as "\r\n", the typed one stays "\n", and the
// composing range {4, 5} moves to {5, 6}. Keeping the CR of "x\rb" before a typed LF would leave
// one break where the platform has two, so it becomes an LF. That can run backwards: in "\r\rb"
// the second CR turning into an LF forces the first to change as well.
TEST(LineEditValues, KeepLineBreaksMapsThePlatformValueOntoTheHostBreaks) {
  const std::vector<KeepCase> cases = {
      {"typed at the end", u"a\r\nb", {u"a\nbX", {4, 4}, {}}, {u"a\r\nbX", {5, 5}, {}}},
      {"typed in the middle", u"a\r\nb", {u"a\nYb", {3, 3}, {}}, {u"a\r\nYb", {4, 4}, {}}},
      {"unchanged text: the window", u"a\r\nb\rc", {u"a\nb\nc", {2, 5}, {}}, {u"a\r\nb\rc", {3, 6}, {}}},
      {"a deleted line", u"a\r\nb\r\nc", {u"a\nc", {2, 2}, {}}, {u"a\r\nc", {3, 3}, {}}},
      {"a break typed is the platform's", u"a\r\nb", {u"a\nb\nc", {5, 5}, {4, 5}}, {u"a\r\nb\nc", {6, 6}, {5, 6}}},
      {"a platform text with CR as it is", u"a\r\nb", {u"a\r\nbX", {5, 5}, {}}, {u"a\r\nbX", {5, 5}, {}}},
      {"a window without CR: as it is", u"a\nb", {u"a\nbX", {4, 4}, {}}, {u"a\nbX", {4, 4}, {}}},
      // A kept lone CR must not join a LF after it into one break.
      {"a break typed after a lone CR", u"x\rb", {u"x\n\nqb", {4, 4}, {}}, {u"x\n\nqb", {4, 4}, {}}},
      {"a line deleted after a lone CR", u"\rX\n", {u"\n\n", {1, 1}, {}}, {u"\n\n", {1, 1}, {}}},
      {"lone CRs in a row", u"\r\rb", {u"\n\n\nb", {3, 3}, {}}, {u"\n\n\nb", {3, 3}, {}}},
      {"a CR LF before a lone CR kept", u"a\r\n\rb", {u"a\n\n\nb", {3, 3}, {}}, {u"a\r\n\n\nb", {4, 4}, {}}},
      {"offsets outside the text kept", u"a\r\nb", {u"a\nbX", {-1, 9}, {2, 9}}, {u"a\r\nbX", {-1, 9}, {2, 9}}},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keepLineBreaks(c.window, c.platform), c.expected);
  }
}

// Random texts over an alphabet heavy with "\r" and "\n".
std::u16string randomText(std::mt19937& random, int maxLength) {
  static constexpr char16_t kUnits[] = {u'a', u'b', u'\r', u'\n', u'\r', u'\n', u'\r'};
  std::uniform_int_distribution<int> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> unit(0, std::size(kUnits) - 1);
  std::u16string text;
  for (int i = length(random); i > 0; --i) {
    // One draw in seven adds a pair outright. CR stands three times in the table and LF twice, so
    // lone CRs and pairs formed by neighbours are common too.
    if (unit(random) == 0) {
      text += u"\r\n";
    } else {
      text += kUnits[unit(random)];
    }
  }
  return text;
}

// Each seed starts from a new text and makes 150 edits in a row, each on the result of the one
// before.
TEST(LineDocumentProperty, RandomReplacementsSpliceToAFullRescan) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto document = std::make_shared<const LineDocument>(randomText(random, 24));
    for (int step = 0; step < 150; ++step) {
      const auto length = document->length();
      // The length itself is included, so text can also be appended.
      std::uniform_int_distribution<std::int64_t> offset(0, length);
      std::int64_t start = offset(random);
      std::int64_t end = offset(random);
      // The document refuses a range whose start is past its end.
      if (start > end) std::swap(start, end);
      const std::u16string with = randomText(random, 4);
      std::u16string expected = document->text();
      // The standard string does the same edit and serves as the reference.
      expected.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), with);

      // Half the steps go through editedTo, which finds the range itself.
      const bool byText = step % 2 == 1;
      auto next = byText ? LineEditValue(document).editedTo(expected, {}).document()
                         : std::make_shared<const LineDocument>(document->replaced(start, end, with));
      ASSERT_EQ(next->text(), expected);
      ASSERT_EQ(next->starts(), LineDocument(expected).starts()) << "step " << step;
      // Has to hold for an edit that changes nothing as well, since an empty range and an empty
      // text can both be drawn.
      ASSERT_TRUE(next->isSuccessorOf(*document));
      // editedTo works out its own range from the two texts, which may differ from the one drawn,
      // so the exact numbers are checked for direct replacements alone.
      if (!byText) {
        EXPECT_EQ(next->changeStart(), start);
        EXPECT_EQ(next->changeEnd(), end);
        EXPECT_EQ(next->insertedLength(), static_cast<std::int64_t>(with.size()));
      }
      // The old and new documents agree outside the change.
      const std::u16string_view before(expected.data(), static_cast<std::size_t>(next->changeStart()));
      EXPECT_EQ(before, std::u16string_view(document->text()).substr(0, before.size()));
      EXPECT_EQ(
          std::u16string_view(expected).substr(static_cast<std::size_t>(next->changeStart() + next->insertedLength())),
          std::u16string_view(document->text()).substr(static_cast<std::size_t>(next->changeEnd())));

      // The lines outside [firstLine, firstLine + removedLines) are kept,
      // those after shifted by the change in length.
      const auto& oldStarts = document->starts();
      const auto& newStarts = next->starts();
      const std::int32_t first = next->firstLine();
      ASSERT_EQ(next->lineCount(), document->lineCount() - next->removedLines() + next->insertedLines());
      ASSERT_GE(next->removedLines(), 0);
      ASSERT_GE(next->insertedLines(), 0);
      // Line first begins no later than the change, so its start is kept too, hence first + 1. The
      // other two limits stop the loop from reading past either list when first is beyond the last
      // line.
      const std::int32_t kept = std::min({first + 1, next->lineCount(), document->lineCount()});
      for (std::int32_t i = 0; i < kept; ++i) EXPECT_EQ(newStarts[i], oldStarts[i]) << i;
      const std::int64_t shift = next->length() - document->length();
      // With one line removed and two inserted, old line i is found at i + 1, its start moved by
      // the difference in length.
      for (std::int32_t i = first + next->removedLines(); i < document->lineCount(); ++i)
        EXPECT_EQ(newStarts[i - next->removedLines() + next->insertedLines()], oldStarts[i] + shift) << i;

      // The platform's form of a random edit comes back with the host's breaks
      // outside the edit and the platform's inside it.
      const tk::TextEditingValue input =
          asInputValue(LineEditValue(next, tk::TextSelection::collapsed(offset(random) % (next->length() + 1))));
      std::uniform_int_distribution<std::size_t> at(0, input.text.size());
      std::u16string typed = input.text;
      const std::size_t from = at(random);
      // Adds two units, so the caret belongs at from + 2. The leading LF may land right after a
      // lone CR of the host's, the case where the two must not merge.
      typed.insert(from, u"\nq");
      const tk::TextEditingValue back =
          keepLineBreaks(next->text(), {typed, tk::TextSelection::collapsed(static_cast<std::int64_t>(from) + 2), {}});
      // Going back to the platform's form must give exactly what was typed; a lost or added break
      // would change the text or shift the caret.
      const tk::TextEditingValue again = asInputValue(LineEditValue::text(back.text).copyWith(back.selection));
      EXPECT_EQ(again.text, typed);
      EXPECT_EQ(again.selection, tk::TextSelection::collapsed(static_cast<std::int64_t>(from) + 2));

      document = next;
    }
  }
}

// A text of a few thousand lines, its starts kept in many chunks: random
// replacements small and large (whole runs of lines pasted or deleted)
// keep every start, lineAt and the untouched lines' text right.
TEST(LineDocumentProperty, LongTextsSpliceAcrossTheirChunks) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::u16string text;
    // Each round ends in an LF, so the text begins with at least 3000 breaks. A random CR at the
    // end of a piece can join the LF added after it.
    for (int i = 0; i < 3000; ++i) text += randomText(random, 6) + (i % 3 == 0 ? u"\r\n" : u"\n");
    auto document = std::make_shared<const LineDocument>(text);
    for (int step = 0; step < 60; ++step) {
      const auto length = document->length();
      std::uniform_int_distribution<std::int64_t> offset(0, length);
      std::int64_t start = offset(random);
      // Mostly keystrokes, now and then thousands of lines at once.
      std::int64_t end = step % 7 == 3 ? offset(random) : std::min(length, start + step % 3);
      if (start > end) std::swap(start, end);
      std::u16string with = randomText(random, 3);
      // Steps 5, 16, 27, 38 and 49 paste 1500 lines. Step 38 also draws its end anywhere in the
      // text, so a long run of lines can be taken out and put in at once.
      if (step % 11 == 5) {
        for (int i = 0; i < 1500; ++i) with += u"pasted\n";
      }
      const auto next = std::make_shared<const LineDocument>(document->replaced(start, end, with));
      const LineDocument rescan(next->text());
      const Starts starts = next->starts();
      ASSERT_EQ(starts, rescan.starts()) << "step " << step;
      ASSERT_EQ(next->lineCount(), static_cast<std::int32_t>(starts.size()));
      std::uniform_int_distribution<std::size_t> line(0, starts.size() - 1);
      for (int probe = 0; probe < 50; ++probe) {
        const std::size_t i = line(random);
        ASSERT_EQ(next->lineStart(static_cast<std::int32_t>(i)), starts[i]);
        ASSERT_EQ(next->lineAt(starts[i]), static_cast<std::int32_t>(i));
        if (starts[i] > 0) {
          ASSERT_EQ(next->lineAt(starts[i] - 1), static_cast<std::int32_t>(i) - 1);
        }
      }
      // Every line outside the touched ones reads as before.
      const std::int32_t first = next->firstLine();
      // Three lines on each side of the change are read, where an index off by one would show
      // first; the starts of the others were compared above.
      for (std::int32_t i = std::max(0, first - 3); i < first; ++i) ASSERT_EQ(next->line(i), document->line(i));
      // The first old line after the touched ones; its new index adds the inserted lines and takes
      // off the removed ones.
      const std::int32_t after = first + next->removedLines();
      for (std::int32_t i = after; i < std::min(document->lineCount(), after + 3); ++i)
        ASSERT_EQ(next->line(i - next->removedLines() + next->insertedLines()), document->line(i)) << i;
      document = next;
    }
  }
}

}  // namespace
}  // namespace kestrel
