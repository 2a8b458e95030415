// KeyEditOrder: a key waits until the text edits typed before it have been
// applied towards the host, so the host sees Modify before the keys that
// followed the typing. A key that will itself edit the focused field counts
// one edit more; a key never waits for its own edit. Edits that never come
// (vetoed or swallowed) hold the keys after them for at most 250 ms.
//
//   KeyEditOrder::instance().forward(send, KeyEditOrder::instance().awaitsField(character));
//   KeyEditOrder::instance().editApplied();  // a field, after each Modify
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

#include "toolkit/foundation/loop.h"
#include "toolkit/services/focus.h"

namespace kestrel {

class KeyEditOrder {
 public:
  using Test = std::function<bool()>;
  static constexpr tk::Micros kGiveUp = 250'000;

  static KeyEditOrder& instance();

  void registerEditor(const tk::FocusNode* node, Test takesTyping, Test submitsOnEnter = never);
  void unregisterEditor(const tk::FocusNode* node);
  bool editorFocused() const;
  static bool typesCharacter(std::int64_t character);
  bool awaitsField(std::int64_t character) const;
  void forward(std::function<void()> send, bool expectsEdit);
  void editApplied();

  std::int64_t expectedEdits() const { return expected_; }
  std::int64_t appliedEdits() const { return applied_; }
  std::size_t heldCount() const { return held_.size(); }

 private:
  struct Editor {
    Test takesTyping;
    Test submitsOnEnter;
  };
  struct Held {
    std::int64_t sequence;
    std::function<void()> send;
  };
  static bool never() { return false; }
  const Editor* focusedEditor() const;
  void flush();
  void giveUp();
  void startGiveUp();

  std::unordered_map<const tk::FocusNode*, Editor> editors_;
  std::int64_t expected_ = 0;
  std::int64_t applied_ = 0;
  std::deque<Held> held_;
  tk::TimerHandle giveUpTimer_;
};

}  // namespace kestrel
