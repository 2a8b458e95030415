// The hint a Table or Tree paints on the row under a drag: a line before
// or after it, or the row tinted and framed as the drop target, from the
// host's feedback bits (dnd_utils.dropFeedbackDecoration).
//
// DropRowFeedback: the hovered row and the host's bits; each setter tells
// its listeners only of a change. DropRowLayer: laid over the rows, filling
// them; it paints the hint at the hovered row, moves it as the list
// scrolls (repainting on scrolls only while a row is hovered) and never
// takes the pointer from the rows beneath.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class DropRowFeedback final : public tk::ChangeNotifier {
 public:
  void hover(std::optional<std::int64_t> row);
  void answer(std::int64_t bits);
  std::optional<std::int64_t> hovered() const { return hovered_; }
  std::int64_t answerBits() const { return answer_; }

 private:
  std::optional<std::int64_t> hovered_;
  std::int64_t answer_ = 0;
};

class DropRowLayer final : public tk::StatelessWidget {
 public:
  using DecorationFor = std::function<std::optional<tk::BoxDecoration>(std::int64_t bits)>;
  DropRowLayer(std::shared_ptr<DropRowFeedback> feedback, double rowHeight, std::int64_t rowCount,
               DecorationFor decorationFor, std::shared_ptr<tk::ScrollController> scroll = nullptr)
      : feedback(std::move(feedback)),
        rowHeight(rowHeight),
        rowCount(rowCount),
        decorationFor(std::move(decorationFor)),
        scroll(std::move(scroll)) {}

  tk::Rect rowRect(std::int64_t row, double width) const;
  std::optional<tk::BoxDecoration> decorationOver(std::int64_t row) const;
  tk::WidgetPtr build(tk::BuildContext& context) const override;

  const std::shared_ptr<DropRowFeedback> feedback;
  const double rowHeight;
  const std::int64_t rowCount;
  const DecorationFor decorationFor;
  const std::shared_ptr<tk::ScrollController> scroll;
};

}  // namespace kestrel
