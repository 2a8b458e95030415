// Keys held behind the edits typed before them, on the loop's fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/input/key_edit_order.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/focus.h"

namespace kestrel {
namespace {

class KeyEdits : public ::testing::Test {
 protected:
  KeyEdits() {
    // Both nodes hang under the root scope so that focus can move between them. The destructor
    // detaches them before they are destroyed, so the scope keeps no pointer to a dead node.
    tk::FocusManager::instance().rootScope().adoptChild(field);
    tk::FocusManager::instance().rootScope().adoptChild(other);
    field.requestFocus();
    // The second callback reads submits each time it is asked, so a test can change the flag after
    // registration.
    edits.registerEditor(
        &field, [] { return true; }, [this] { return submits; });
  }
  ~KeyEdits() override {
    field.detach();
    other.detach();
  }
  // A key of the character forwarded as the key paths do.
  void key(const std::string& name, std::int64_t character) {
    edits.forward([this, name] { sent.push_back(name); }, edits.awaitsField(character));
  }

  // The engine and its scope come first so that they are up before the members below and are torn
  // down after them.
  tk::Engine engine{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope{engine};
  KeyEditOrder& edits = KeyEditOrder::instance();
  tk::FocusNode field{"field"};
  tk::FocusNode other{"other"};
  bool submits = false;
  std::vector<std::string> sent;
};

TEST_F(KeyEdits, AKeyWaitsForTheEditsBeforeItNeverForItsOwn) {
  // The key a goes out at once and leaves one edit owed. The key b is held for that edit, not for
  // the one it will cause itself.
  key("a", 'a');
  key("b", 'b');
  EXPECT_EQ(sent, std::vector<std::string>{"a"});
  edits.editApplied();  // a's Modify went out
  EXPECT_EQ(sent, (std::vector<std::string>{"a", "b"}));
  edits.editApplied();
  key("c", 'c');
  EXPECT_EQ(sent.back(), "c") << "nothing held, nothing owed: at once";
}

TEST_F(KeyEdits, EnterCountsAsAnEditOnlyWhereItSubmitsAndNoFieldMeansNoWait) {
  EXPECT_FALSE(edits.awaitsField(13));
  submits = true;
  EXPECT_TRUE(edits.awaitsField(13));
  EXPECT_FALSE(edits.awaitsField(27));
  other.requestFocus();
  EXPECT_FALSE(edits.awaitsField('x')) << "the focus is on no registered field";
  EXPECT_FALSE(edits.editorFocused());
}

TEST_F(KeyEdits, EditsThatNeverComeHoldTheKeysFor250Ms) {
  key("a", 'a');
  key("b", 'b');
  key("c", 'c');
  engine.loop().advance(249'000);
  EXPECT_EQ(sent, std::vector<std::string>{"a"});
  // This completes 250 ms. Waiting for a's edit ends and b goes out, but b owes an edit too, so c
  // is held for another 250 ms.
  engine.loop().advance(1'000);
  EXPECT_EQ(sent, (std::vector<std::string>{"a", "b"})) << "up to the next unapplied edit";
  engine.loop().advance(250'000);
  EXPECT_EQ(sent, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace kestrel
