// A tooltip next to the pointer after it rests a while on the child, shown
// in the nearest control overlay.
#pragma once

#include <memory>
#include <string>

#include "toolkit/widgets/framework.h"

namespace kestrel {

class HoverTip final : public tk::StatefulWidget {
 public:
  HoverTip(std::u16string text, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), text(std::move(text)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::u16string text;
  const tk::WidgetPtr child;
};

}  // namespace kestrel
