// The font measuring bridge: the host asks on "fontSizeRequest" (channel
// 178 of FontMeasureBridge, type 43, the engine's widget id) how big a text
// is in a font, and hears [width, height] on "fontSizeResponse" (179).
//
// Request map: "text", "font" (family), "size" (integer), "style" (true:
// italic), "weight" (true: bold, or a CSS weight). A request of the wrong
// kinds fails in the handler and gets no response. The measured text never
// goes to the log.
#pragma once

#include <cstdint>
#include <string>

#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

// Sets the bridge up for the id.
void startFontMeasureBridge(int64_t id);

namespace fontSize {

inline constexpr int64_t kType = type::kFontMeasureBridge;
inline constexpr int64_t kRequestChannel = channel::kFontSizeRequest;
inline constexpr int64_t kResponseChannel = channel::kFontSizeResponse;

// One line, left to right, without a width limit.
tk::Size measureText(const std::u16string& text, const tk::TextStyle& style);
// Limited to 100..900, then the nearest hundred (halves away from zero).
tk::FontWeight fontWeightFromCss(int64_t weight);

}  // namespace fontSize
}  // namespace kestrel
