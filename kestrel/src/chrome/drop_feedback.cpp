#include "kestrel/src/chrome/drop_feedback.h"

#include "toolkit/widgets/basic.h"

namespace kestrel {

tk::WidgetPtr DropFeedback(std::vector<int64_t>, tk::Size size) {
  return tk::make<tk::SizedBox>(size.width, size.height);
}

std::vector<tk::Rect> dropFeedbackBoxes(const std::vector<int64_t>&) { return {}; }

}  // namespace kestrel
