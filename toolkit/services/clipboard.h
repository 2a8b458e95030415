// The system clipboard for plain text, and X11's PRIMARY selection beside
// it (what the user last selected, pasted with the middle button), over
// SDL2. SDL's clipboard belongs
// to the thread that owns the windows, so the calls go through a platform
// runner (by default they run right away on the calling thread) and the
// results come back to this engine's loop as futures.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/foundation/future.h"

namespace tk {

class Clipboard {
 public:
  using PlatformRunner = std::function<void(std::function<void()> job)>;

  static Clipboard& instance();

  void setPlatformRunner(PlatformRunner runner) { runner_ = std::move(runner); }

  // Fails with StateError when the platform refuses.
  Future<void> setText(std::u16string text);
  // Absent when the clipboard holds no text.
  Future<std::optional<std::u16string>> getText();
  // The PRIMARY selection, alike.
  Future<void> setPrimaryText(std::u16string text);
  Future<std::optional<std::u16string>> getPrimaryText();

 private:
  void run(std::function<void()> job);
  Future<void> set(std::u16string text, bool primary);
  Future<std::optional<std::u16string>> get(bool primary);

  PlatformRunner runner_;
};

}  // namespace tk
