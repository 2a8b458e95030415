// What the test and diagnostics channels learn of StyledText without
// reading pixels: the engine's StyledText counters (taken and reset) and
// the render facts of one control: its lines, carets, selections, line
// backgrounds, bullets, styled runs and what the last paint painted.
//
//   registerStyledTextDiagnostics();          // once, with the widget ops
//   TaggedMap perf = styledTextPerfSnapshot();  // the counters start again
//   TaggedMap facts = styledTextRenderFacts(input);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/families/styledtext/text_shape.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

// The counters by name, then every counter but the painters of the last
// paint back to 0.
TaggedMap styledTextPerfSnapshot();

// Hands the snapshot and the StyledText render facts to the test channels.
void registerStyledTextDiagnostics();

// "#" and the ARGB value in 8 lower-case hex digits.
std::u16string hex(tk::Color color);
// The look of a run by name: colours, weight, slant, size, family, lines.
TaggedMap describeTextStyle(const tk::TextStyle& style);
// The SWT attributes set on the style run of the editing state that covers
// the offset; empty when none covers it.
TaggedMap debugSwtAttributesAt(const TextShape& shape, int64_t offset);

// What the render facts are made of, read from the control.
struct StyledTextFactsInput {
  bool focused = false;
  bool rightToLeft = false;
  bool backgroundImage = false;
  tk::Offset scroll;
  TextShapePtr shape;    // none before the first shape
  TextShapePtr painted;  // the shape of the last build
  std::optional<tk::Size> widgetCaret;
  std::optional<tk::Rect> blockSelection;
};
// Only the first lines report their runs: the answer stays bounded.
inline constexpr int64_t kFactsRunLines = 500;
TaggedMap styledTextRenderFacts(const StyledTextFactsInput& input);

}  // namespace kestrel
