// The sent echoes: which host texts are stale echoes of the user's own
// typing, how the list is trimmed, its cap, and a digest that tells close
// texts of one length apart.
#include "kestrel/src/editing/pending_text_echoes.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace kestrel {
namespace {

using Texts = std::vector<std::u16string>;

std::deque<TextEcho> echoesOf(const Texts& texts) {
  std::deque<TextEcho> echoes;
  for (const auto& t : texts) echoes.push_back(TextEcho::of(t));
  return echoes;
}

PendingTextEchoes sent(const Texts& texts) {
  PendingTextEchoes echoes;
  if (texts.empty()) return echoes;
  echoes.seedTextEchoBaseline(texts.front());
  for (std::size_t i = 1; i < texts.size(); ++i) echoes.append(texts[i]);
  return echoes;
}

struct EchoCase {
  Texts before;
  std::u16string incoming;
  std::u16string shown;
  bool stale;
  Texts after;
};

TEST(PendingTextEchoes, TellStaleEchoesFromHostChanges) {
  const std::vector<EchoCase> cases = {
      {{u"A", u"AB", u"ABC"}, u"AB", u"ABC", true, {u"AB", u"ABC"}},
      {{u"A", u"AB", u"ABC"}, u"A", u"ABC", true, {u"A", u"AB", u"ABC"}},
      {{u"A", u"AB", u"ABC"}, u"ABC", u"ABC", false, {u"ABC"}},
      {{u"A", u"AB", u"ABC"}, u"XY", u"ABC", false, {u"XY"}},
      {{u"A", u"AB", u"ABC"}, u"BA", u"ABC", false, {u"BA"}},  // same length as an echo, never sent
      {{}, u"AB", u"ABC", false, {}},
      {{}, u"", u"", false, {}},
  };
  for (const EchoCase& c : cases) {
    PendingTextEchoes echoes = sent(c.before);
    EXPECT_EQ(echoes.isStaleTextEcho(c.incoming, c.shown), c.stale);
    EXPECT_EQ(echoes.echoes(), echoesOf(c.after));
    // The same with the comparison and the incoming text's echo given.
    PendingTextEchoes known = sent(c.before);
    EXPECT_EQ(known.isStaleTextEcho(c.incoming, c.incoming == c.shown, TextEcho::of(c.incoming)), c.stale);
    EXPECT_EQ(known.echoes(), echoesOf(c.after));
  }
}

TEST(PendingTextEchoes, AnEarlierTextAfterTheLatestIsIgnored) {
  // The user types A, AB, ABC faster than the host answers.
  PendingTextEchoes echoes;
  echoes.seedTextEchoBaseline(u"");
  for (const char16_t* t : {u"A", u"AB", u"ABC"}) echoes.append(t);
  EXPECT_TRUE(echoes.isStaleTextEcho(u"A", u"ABC"));
  EXPECT_TRUE(echoes.isStaleTextEcho(u"AB", u"ABC"));
  EXPECT_FALSE(echoes.isStaleTextEcho(u"ABC", u"ABC"));

  echoes.clearSentTextEchoes();
  EXPECT_FALSE(echoes.isStaleTextEcho(u"AB", u"ABC"));
  EXPECT_TRUE(echoes.echoes().empty());
}

TEST(PendingTextEchoes, KeepAtMostTheCapDroppingTheOldest) {
  PendingTextEchoes echoes;
  echoes.seedTextEchoBaseline(u"base");
  for (int i = 1; i <= static_cast<int>(PendingTextEchoes::kMaxEchoes); ++i)
    echoes.append(std::u16string(static_cast<std::size_t>(i), u'x'));
  ASSERT_EQ(echoes.echoes().size(), PendingTextEchoes::kMaxEchoes);
  EXPECT_EQ(echoes.echoes().front(), TextEcho::of(u"x"));

  // The oldest kept echo is still stale; the dropped baseline is a change.
  EXPECT_TRUE(echoes.isStaleTextEcho(u"x", u"xx"));
  EXPECT_EQ(echoes.echoes().size(), PendingTextEchoes::kMaxEchoes);
  EXPECT_FALSE(echoes.isStaleTextEcho(u"base", u"xx"));
  EXPECT_EQ(echoes.echoes(), echoesOf({u"base"}));
}

TEST(PendingTextEchoes, DigestsTellCloseTextsOfOneLengthApart) {
  std::unordered_set<std::uint64_t> digests;
  std::size_t count = 0;
  // Every pair over 256 units, and every one-unit change of a long text.
  for (char16_t a = 0; a < 256; ++a) {
    for (char16_t b = 0; b < 256; ++b, ++count) digests.insert(textDigest(std::u16string{a, b}));
  }
  const std::u16string longText(2000, u'e');
  for (std::size_t i = 0; i < longText.size(); ++i) {
    for (const char16_t unit : {u'f', u'\x0165', u'\xd83d'}) {
      std::u16string changed = longText;
      changed[i] = unit;
      digests.insert(textDigest(changed));
      ++count;
    }
  }
  EXPECT_EQ(digests.size(), count);
  EXPECT_EQ(textDigest(u"AB"), textDigest(u"AB"));
}

// The copy is digested a block at a time: across block and round ends it
// must give the whole text's own echo, whatever the target held.
TEST(PendingTextEchoes, ACopyAnswersTheEchoOfWhatItCopied) {
  for (const std::size_t length : {0, 1, 15, 16, 17, 4095, 4096, 4097, 8197}) {
    std::u16string text(length, u'a');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(0x41 + (i * 31) % 0x3A0);
    for (const std::u16string& before : {std::u16string(), std::u16string(9000, u'z'), std::u16string(3, u'q')}) {
      std::u16string to = before;
      EXPECT_EQ(assignWithEcho(to, text), TextEcho::of(text)) << length;
      EXPECT_EQ(to, text) << length;
    }
  }
}

}  // namespace
}  // namespace kestrel
