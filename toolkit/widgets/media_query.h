// The ambient facts of the view that a subtree is laid out for: its logical
// size, its device pixel ratio and the text scale factor (none: unscaled).
#pragma once

#include <optional>

#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace tk {

struct MediaQueryData {
  Size size;
  double devicePixelRatio = 1.0;
  std::optional<double> textScaleFactor;
  // The platform asks for animations to be turned off.
  bool disableAnimations = false;
  bool operator==(const MediaQueryData&) const = default;
};

class MediaQuery final : public InheritedWidget {
 public:
  MediaQuery(MediaQueryData data, WidgetPtr child, KeyPtr key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), data_(data) {}
  const MediaQueryData& data() const { return data_; }
  bool updateShouldNotify(const InheritedWidget& oldWidget) const override {
    return static_cast<const MediaQuery&>(oldWidget).data_ != data_;
  }
  // The nearest data with a dependency, or none.
  static std::optional<MediaQueryData> maybeOf(BuildContext& context) {
    const auto* found = context.dependOnInheritedWidgetOfExactType<MediaQuery>();
    return found == nullptr ? std::nullopt : std::optional<MediaQueryData>(found->data_);
  }

 private:
  MediaQueryData data_;
};

}  // namespace tk
