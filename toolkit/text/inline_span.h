// Styled spans: a tree of text runs and inline placeholders. A span's style
// applies to its text and, merged, to its children; a placeholder stands for
// one UTF-16 unit (U+FFFC) of the text with the given box.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/text/text_style.h"

namespace tk {

enum class PlaceholderAlignment { baseline, aboveBaseline, belowBaseline, top, bottom, middle };

struct PlaceholderDimensions {
  double width = 0;
  double height = 0;
  PlaceholderAlignment alignment = PlaceholderAlignment::bottom;
  double baselineOffset = 0;  // distance from the top to the baseline, for `baseline`
  bool operator==(const PlaceholderDimensions&) const = default;
};

struct InlineSpan {
  std::u16string text;
  TextStyle style;
  std::vector<InlineSpan> children;
  std::optional<PlaceholderDimensions> placeholder;

  static InlineSpan textSpan(std::u16string text, TextStyle style = {}, std::vector<InlineSpan> children = {}) {
    return {std::move(text), std::move(style), std::move(children), std::nullopt};
  }
  static InlineSpan placeholderSpan(PlaceholderDimensions dims, TextStyle style = {}) {
    return {u"", std::move(style), {}, dims};
  }
  // The plain text of the tree (placeholders as U+FFFC).
  std::u16string toPlainText() const;
  bool operator==(const InlineSpan&) const = default;
};

}  // namespace tk
