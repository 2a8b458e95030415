// A Text's content at rest: the text a never-focused, unhovered one-line
// Text shows, painted by one shared, laid-out text painter instead of the
// live field's editing machinery.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/rendering/render_object.h"
#include "toolkit/text/text_painter.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/input_decorator.h"

namespace kestrel {

// The frame a Text at rest draws around its text itself, as the input
// decorator would draw it (fill, outline, padding, fixed height and the
// hint while the text is empty), so that the resting field is one render
// object.
struct RestFrame {
  tk::InputFrameLook look;
  tk::EdgeInsets padding;
  std::optional<double> height;
  std::optional<std::u16string> hint;  // the hint shown; none while there is text
  tk::TextStyle hintStyle;             // with its colour
  std::optional<int> hintMaxLines;
  bool operator==(const RestFrame&) const = default;
};

// A Text's content at rest: one line of text in a style and an alignment,
// laid out by one text painter, in its frame when given one; with a size,
// as a SizedBox of that size around it would lay it out.
class TextAtRest final : public tk::LeafRenderObjectWidget {
 public:
  TextAtRest(std::u16string text, tk::TextStyle style, tk::TextAlign align, tk::KeyPtr key = nullptr,
             std::optional<RestFrame> frame = std::nullopt, std::optional<tk::Size> size = std::nullopt)
      : LeafRenderObjectWidget(std::move(key)),
        text(std::move(text)),
        style(std::move(style)),
        align(align),
        frame(std::move(frame)),
        size(size) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;

  const std::u16string text;
  const tk::TextStyle style;
  const tk::TextAlign align;
  const std::optional<RestFrame> frame;
  const std::optional<tk::Size> size;
};

// The Text's own compositing layer, taken the first time the Text is live
// and kept from then on: a Text at rest paints into its parent's layer as a
// Label does, a Text being edited (typing, the caret's blink, hover)
// repaints alone.
class LayerOnceLive final : public tk::SingleChildRenderObjectWidget {
 public:
  LayerOnceLive(bool live, tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)), live_(live) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;

 private:
  bool live_;
};

// Texts at rest of equal text, style, alignment, scale and width share one
// laid-out painter (one table per engine): a form of many equal fields lays
// each text out once.
class RestPainters {
 public:
  struct Key {
    std::u16string text;
    tk::TextStyle style;  // without its colour, which painting applies
    tk::TextAlign align = tk::TextAlign::start;
    double textScale = 1;
    double minWidth = 0;
    bool operator==(const Key&) const = default;
  };
  static RestPainters& current();
  // A painter of one line, left to right, laid out for the key's minimum width.
  std::shared_ptr<const tk::TextPainter> painterFor(const Key& key);
  // After a font change no painter is shared on.
  void forget() { entries_.clear(); }
  std::size_t size() const;

 private:
  using Entries = std::vector<std::pair<Key, std::weak_ptr<const tk::TextPainter>>>;
  std::unordered_map<std::u16string, Entries> entries_;
  std::size_t sinceSweep_ = 0;
};

class RenderTextAtRest final : public tk::RenderBox {
 public:
  // The caret's margin: the text is laid out this much narrower than the box.
  static constexpr double kCaretMargin = 3;

  RenderTextAtRest();
  ~RenderTextAtRest() override;
  void configure(const TextAtRest& widget, double textScale);
  // The text offset under a point in global coordinates.
  std::int64_t offsetAt(tk::Offset global);
  void paint(tk::PaintingContext& context, tk::Offset offset) override;
  std::size_t maxChildren() const override { return 0; }
  void dispose() override;

  // Read by tests: painters taken (laid out here or shared) so far.
  int painterLayouts() const { return painterLayouts_; }

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline baseline) override;
  bool hitTestSelf(tk::Offset) override { return true; }

 private:
  // The constraints with the fixed size enforced on them.
  tk::BoxConstraints sized(const tk::BoxConstraints& constraints) const;
  void layoutFor(double width);
  void fontsChanged();
  // With a frame: the text's width, and the hint laid out for it.
  double contentWidth(double boxWidth) const;
  const tk::TextPainter* hintFor(double width);
  tk::Size frameSize(const tk::BoxConstraints& constraints, double* contentHeight, double* hintHeight);
  void paintText(tk::Canvas& canvas, tk::Offset offset, tk::Size box) const;

  const tk::TextPainter& painter() const { return *painter_; }

  std::shared_ptr<const tk::TextPainter> painter_;  // laid out for laidOutWidth_
  std::optional<tk::TextStyle> style_;
  std::optional<std::u16string> text_;
  tk::TextAlign align_ = tk::TextAlign::start;
  double textScale_ = 1;
  std::optional<double> laidOutWidth_;
  int painterLayouts_ = 0;
  std::optional<std::uint64_t> fontListener_;
  std::optional<RestFrame> frame_;
  std::optional<tk::Size> fixedSize_;
  std::unique_ptr<tk::TextPainter> hint_;  // laid out for hintWidth_
  std::optional<double> hintWidth_;
  tk::Offset contentOffset_, hintOffset_;
  double contentHeight_ = 0, hintHeight_ = 0;
  bool overflows_ = false;
};

}  // namespace kestrel
