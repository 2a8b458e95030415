// The frame a text field is drawn in: fill, outline per state, hint, a
// magnifier before the text and a clear button after it. The decorator
// takes its states (focused, hovered, empty, enabled) from its owner, so
// the painted text at rest and the live field show the same frame.
//
//   make<InputDecorator>(InputDecorator::Options{decoration, {.focused = f, .empty = e}}, field)
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/text/paragraph.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace tk {

// A glyph beside the text: a magnifier before it, a clear button after it.
struct InputGlyph {
  double size = 0;      // the glyph itself
  double boxWidth = 0;  // the box it sits in, any height
  Color color = 0;
  double splashRadius = 0;          // clear button only
  std::function<void()> onPressed;  // clear button while enabled; none otherwise
};

// The outline of one state of the field; sides lie inside its edge. A
// state's outline without a side falls back to the decoration's `border`.
struct InputOutline {
  std::optional<BorderSide> side;  // none: the shape without a line
  double radius = 4;
  double gap = 4;  // around a floating label
};

struct InputDecoration {
  bool enabled = true;
  std::optional<InputGlyph> searchIcon;
  std::optional<InputGlyph> clearButton;
  EdgeInsets contentPadding;
  std::optional<std::u16string> hint;
  Color hintColor = 0;
  // Lines of the hint; none: as many as the field has.
  std::optional<int> hintMaxLines;
  TextStyle hintStyle;         // over the field's style; hintColor over both
  std::u16string counterText;  // always empty: no counter
  bool dense = true;
  bool filled = true;
  Color fillColor = 0;
  std::optional<Color> hoverColor;  // none: the fill darkened a little
  // A fixed height of the whole frame (the control's bounds); none: the
  // content's height plus the padding.
  std::optional<double> height;
  InputOutline border;  // the default one
  InputOutline enabledBorder;
  InputOutline focusedBorder;
  InputOutline disabledBorder;
};

struct InputStates {
  bool focused = false;
  bool hovered = false;
  bool empty = true;  // shows the hint
  bool operator==(const InputStates&) const = default;
};

enum class InputVerticalAlign { top, center };

// The fill and outline a frame shows in its states, and their painting:
// the decorator's frame paints with it, and so may a render object that
// draws a field's frame itself, pixel for pixel alike. Equal frames share
// their rasterised shapes.
struct InputFrameLook {
  std::optional<Color> fill;
  std::optional<BorderSide> side;
  double radius = 0;
  bool operator==(const InputFrameLook&) const = default;

  static InputFrameLook of(const InputDecoration& decoration, const InputStates& states);
  // The rect with its edges moved to whole device pixels.
  static Rect snapped(const Canvas& canvas, const Rect& rect);
  // Both take the frame as snapped; the outline lies inside it.
  void paintFill(Canvas& canvas, const Rect& frame) const;
  void paintOutline(Canvas& canvas, const Rect& frame) const;
};

class InputDecorator final : public StatelessWidget {
 public:
  struct Options {
    InputDecoration decoration;
    InputStates states;
    InputVerticalAlign verticalAlign = InputVerticalAlign::center;
    // Grows to the height it is given (a multi-line field filling its bounds).
    bool expands = false;
    TextStyle style;                         // the field's text style, for the hint's metrics
    TextAlign textAlign = TextAlign::start;  // the field's, for the hint
  };
  InputDecorator(Options options, WidgetPtr child, KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), options_(std::move(options)), child_(std::move(child)) {}
  const Options& options() const { return options_; }
  WidgetPtr build(BuildContext& context) const override;

 private:
  Options options_;
  WidgetPtr child_;
};

}  // namespace tk
