// A tooltip next to the pointer after it rests a while on the child, shown
// in the nearest control overlay; optionally a press on the child hides it.
#pragma once

#include <memory>
#include <string>

#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class HoverTip final : public tk::StatefulWidget {
 public:
  static constexpr tk::Micros kDefaultWait = 500'000;
  HoverTip(std::u16string text, tk::WidgetPtr child, tk::KeyPtr key = nullptr, tk::Micros wait = kDefaultWait,
           bool pressHides = false)
      : StatefulWidget(std::move(key)),
        text(std::move(text)),
        child(std::move(child)),
        wait(wait),
        pressHides(pressHides) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::u16string text;
  const tk::WidgetPtr child;
  const tk::Micros wait;
  const bool pressHides;
};

}  // namespace kestrel
