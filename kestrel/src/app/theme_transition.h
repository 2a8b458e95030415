// Hides a theme change that the renderer asked the host for: a picture of
// the UI taken just before the request covers the live UI until the host's
// new configuration has arrived and been painted, then fades out over
// 250 ms. Without an answer holding the requested values the picture goes
// after 3 s. Input reaches the live UI under the picture throughout.
#pragma once

#include <functional>

#include "toolkit/foundation/future.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ThemeTransition final : public tk::StatefulWidget {
 public:
  static constexpr tk::Micros kFade = 250'000;
  static constexpr tk::Micros kFallback = 3'000'000;
  // Whether the configuration now holds the requested change.
  using PendingTest = std::function<bool()>;

  explicit ThemeTransition(tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), child_(std::move(child)) {}
  const tk::WidgetPtr& child() const { return child_; }
  std::unique_ptr<tk::State> createState() const override;

  // Covers the UI of the mounted transition; completes once the picture is
  // shown, or at once when there is no transition or one already covers.
  // The caller sends its request when it completes.
  static tk::Future<void> begin(PendingTest pending);
  // Whether the mounted transition shows a picture.
  static bool covering();

 private:
  tk::WidgetPtr child_;
};

}  // namespace kestrel
