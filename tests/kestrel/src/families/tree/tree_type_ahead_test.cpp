#include "kestrel/src/families/tree/tree_type_ahead.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrel {
namespace {

std::shared_ptr<VTreeItem> item(std::int64_t id, std::optional<std::u16string> text,
                                std::vector<std::optional<std::u16string>> texts = {}) {
  auto made = std::make_shared<VTreeItem>();
  made->id = id;
  made->text = std::move(text);
  if (!texts.empty()) made->texts = std::move(texts);
  return made;
}

// Rows in a plain vector; counts the rows the search looks at.
class ListedRows final : public TypeAheadRows {
 public:
  explicit ListedRows(std::vector<std::shared_ptr<VTreeItem>> items) : items_(std::move(items)) {}
  std::int64_t rowCount() const override { return static_cast<std::int64_t>(items_.size()); }
  const VTreeItem* itemAt(std::int64_t row) const override {
    ++looked;
    return items_.at(static_cast<std::size_t>(row)).get();
  }
  mutable int looked = 0;

 private:
  std::vector<std::shared_ptr<VTreeItem>> items_;
};

ListedRows sampleRows() {
  // Ids are 10 + row.
  return ListedRows({item(10, u"alpha"), item(11, u"Beta"), item(12, u"bravo"), item(13, u"Brick"), item(14, u"gamma"),
                     item(15, std::nullopt, {std::nullopt, u"", u"Delta"}), item(16, u"bob")});
}

constexpr tk::Micros kSecond = 1'000'000;

TEST(TypeAheadCharacter, TakesOneLetterOrNumberUnit) {
  struct Case {
    std::optional<std::u16string> character;
    bool taken;
  };
  const Case cases[] = {
      {u"b", true},
      {u"B", true},
      {u"7", true},
      {u"\u00e9", true},  // é
      {u"\u216b", true},  // Roman numeral (Nl)
      {u"\u00bd", true},  // one half (No)
      {u"\u4e2d", true},  // a CJK letter
      {u".", false},
      {u"-", false},
      {u" ", false},
      {u"\u0301", false},                            // combining mark
      {u"\U0001F600", false},                        // two units
      {std::u16string(1, char16_t{0xD83D}), false},  // lone surrogate
      {u"ab", false},
      {u"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isTypeAheadCharacter(c.character), c.taken)
        << (c.character ? static_cast<int>(c.character->empty() ? 0 : (*c.character)[0]) : -1);
  }
}

TEST(TypeAheadKey, FollowsTheScriptOfKeys) {
  struct Key {
    std::u16string character;
    tk::Micros at;
    std::optional<std::int64_t> match;  // the matched item's id
  };
  struct Case {
    const char* name;
    std::optional<std::int64_t> currentRow;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"b selects the next item starting with b", 0, {{u"b", 5 * kSecond, 11}}},
      {"b again moves on", 0, {{u"b", 5 * kSecond, 11}, {u"b", 5 * kSecond + 900'000, 12}}},
      {"b b b in a row", 0, {{u"b", kSecond, 11}, {u"b", kSecond, 12}, {u"b", kSecond, 13}, {u"b", kSecond, 16}}},
      {"br keeps a current item starting with br", 2, {{u"b", kSecond, 13}, {u"r", kSecond + 10, 13}}},
      {"br from a b item reaches a br item", 0, {{u"b", kSecond, 11}, {u"r", kSecond + 10, 12}}},
      {"upper case typed matches lower case", 0, {{u"G", kSecond, 14}}},
      {"a repeated key wraps past the end", 6, {{u"b", kSecond, 11}}},
      {"the current item is tried last", 1, {{u"g", kSecond, 14}, {u"g", kSecond, 14}}},
      {"a pause over a second starts afresh", 0, {{u"g", kSecond, 14}, {u"a", 2 * kSecond + 1, 10}}},
      {"exactly a second keeps the buffer", 0, {{u"g", kSecond, 14}, {u"a", 2 * kSecond, 14}}},
      {"no selection searches from the top", std::nullopt, {{u"b", kSecond, 11}}},
      {"an item with only texts", 0, {{u"d", kSecond, 15}}},
      {"no match", 0, {{u"z", kSecond, std::nullopt}}},
      {"a longer prefix without a match", 0, {{u"b", kSecond, 11}, {u"x", kSecond, std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListedRows rows = sampleRows();
    TypeAheadBuffer buffer;
    std::optional<std::int64_t> current = c.currentRow;
    for (const Key& key : c.keys) {
      const std::optional<TypeAheadMatch> match = typeAheadKey(buffer, rows, current, key.character, key.at);
      ASSERT_EQ(match.has_value(), key.match.has_value());
      if (!match) continue;
      EXPECT_EQ(match->id, *key.match);
      EXPECT_EQ(match->row, *key.match - 10);
      current = match->row;
    }
  }
}

TEST(TypeAheadKey, StopsAtTheFirstMatchAndKeepsTheBufferWithoutRows) {
  // The search looks at rows from the current one up to the match only.
  const ListedRows rows = sampleRows();
  TypeAheadBuffer buffer;
  EXPECT_EQ(typeAheadKey(buffer, rows, 2, u"b", kSecond)->id, 13);
  EXPECT_EQ(rows.looked, 1);

  const ListedRows none({});
  TypeAheadBuffer empty;
  EXPECT_FALSE(typeAheadKey(empty, none, std::nullopt, u"Q", kSecond));
  EXPECT_EQ(empty.buffer(), u"q");
  EXPECT_EQ(empty.lastKeyAt(), kSecond);
}

}  // namespace
}  // namespace kestrel
