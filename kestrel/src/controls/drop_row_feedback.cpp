#include "kestrel/src/controls/drop_row_feedback.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {

void DropRowFeedback::hover(std::optional<std::int64_t> row) {
  if (row == hovered_) return;
  hovered_ = row;
  notifyListeners();
}

void DropRowFeedback::answer(std::int64_t bits) {
  if (bits == answer_) return;
  answer_ = bits;
  notifyListeners();
}

namespace {

// Tells its listeners of every change of the feedback, and of scrolling
// only while a row is hovered.
class WhileOverRows final : public tk::Listenable {
 public:
  WhileOverRows(std::shared_ptr<DropRowFeedback> feedback, std::shared_ptr<tk::ScrollController> scroll)
      : feedback_(std::move(feedback)), scroll_(std::move(scroll)) {}
  ~WhileOverRows() override {
    for (const auto& [id, pair] : listeners_) {
      feedback_->removeListener(pair.first);
      if (scroll_) scroll_->removeListener(pair.second);
    }
  }
  tk::ListenerId addListener(Listener listener) override {
    const tk::ListenerId id = nextId_++;
    const tk::ListenerId onFeedback = feedback_->addListener(listener);
    tk::ListenerId onScroll = 0;
    if (scroll_) {
      onScroll = scroll_->addListener([feedback = std::weak_ptr(feedback_), listener] {
        const auto f = feedback.lock();
        if (f && f->hovered()) listener();
      });
    }
    listeners_[id] = {onFeedback, onScroll};
    return id;
  }
  void removeListener(tk::ListenerId id) override {
    const auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    feedback_->removeListener(it->second.first);
    if (scroll_) scroll_->removeListener(it->second.second);
    listeners_.erase(it);
  }

 private:
  std::shared_ptr<DropRowFeedback> feedback_;
  std::shared_ptr<tk::ScrollController> scroll_;
  std::map<tk::ListenerId, std::pair<tk::ListenerId, tk::ListenerId>> listeners_;
  tk::ListenerId nextId_ = 1;
};

// Paints the decoration into the hovered row's rectangle.
class DropRowPainter final : public tk::CustomPainter {
 public:
  DropRowPainter(std::optional<tk::Rect> rect, std::optional<tk::BoxDecoration> shown, double rowHeight,
                 std::int64_t rowCount)
      : rect_(rect), shown_(std::move(shown)), rowHeight_(rowHeight), rowCount_(rowCount) {}
  void paint(tk::Canvas& canvas, tk::Size) override {
    if (rect_ && shown_) shown_->paint(canvas, *rect_);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const DropRowPainter&>(old);
    return o.rect_ != rect_ || o.shown_ != shown_ || o.rowHeight_ != rowHeight_ || o.rowCount_ != rowCount_;
  }
  bool hitTest(tk::Offset) const override { return false; }

 private:
  std::optional<tk::Rect> rect_;
  std::optional<tk::BoxDecoration> shown_;
  double rowHeight_;
  std::int64_t rowCount_;
};

}  // namespace

tk::Rect DropRowLayer::rowRect(std::int64_t row, double width) const {
  const double scrolled = scroll ? scroll->offset() : 0;
  const double top = static_cast<double>(row) * rowHeight - scrolled;
  return tk::Rect::fromLTRB(0, top, width, top + rowHeight);
}

std::optional<tk::BoxDecoration> DropRowLayer::decorationOver(std::int64_t row) const {
  if (feedback->hovered() != row || row >= rowCount || row < 0 || !decorationFor) return std::nullopt;
  return decorationFor(feedback->answerBits());
}

tk::WidgetPtr DropRowLayer::build(tk::BuildContext&) const {
  const auto signal = std::make_shared<WhileOverRows>(feedback, scroll);
  // The builder outlives this configuration: it keeps copies.
  const auto layer = std::make_shared<const DropRowLayer>(feedback, rowHeight, rowCount, decorationFor, scroll);
  return tk::make<tk::IgnorePointer>(tk::make<tk::RepaintBoundary>(
      tk::make<tk::ListenableBuilder>(signal, [layer, signal](tk::BuildContext&) -> tk::WidgetPtr {
        return tk::make<tk::LayoutBuilder>([layer](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetPtr {
          const double width = c.hasBoundedWidth() ? c.maxWidth : 0;
          const std::optional<std::int64_t> row = layer->feedback->hovered();
          std::optional<tk::BoxDecoration> shown = row ? layer->decorationOver(*row) : std::nullopt;
          const std::optional<tk::Rect> rect = row ? std::optional(layer->rowRect(*row, width)) : std::nullopt;
          const auto painter =
              std::make_shared<DropRowPainter>(rect, std::move(shown), layer->rowHeight, layer->rowCount);
          return tk::SizedBox::expand(tk::make<tk::CustomPaint>(painter));
        });
      })));
}

}  // namespace kestrel
