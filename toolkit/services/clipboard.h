// The system clipboard for plain text, over SDL2. SDL's clipboard belongs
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

 private:
  void run(std::function<void()> job);

  PlatformRunner runner_;
};

}  // namespace tk
