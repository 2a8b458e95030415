// The widget size bridge: the host sends the models of a widget on
// "swt.tessel.wire", then asks on "widgetSizeRequest" (channel 232 of
// WidgetSizeBridge, type 133, the engine's widget id) how big that widget
// renders with this renderer's look; the answer goes on
// "widgetSizeResponse" (233) after the frame that laid it out.
//
// Request map: "widget" ("Button/12", the registry's name of the model),
// "name" (required), "config" (optional ConfigFlags bytes, applied for this
// and later measurements), "unbounded" (true: no height limit).
// Response map: "widget" {x, y} (integers), "text" and "image" {x, y} or
// null, "textStyle" or null, and "namedSizes" when any probe was found.
//
// A request holds the messages behind it until its answer is sent, so that
// each request is measured in its own frame.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// Sets the bridge up for the id: the "wire" handler, the request channel
// and an empty app in the engine's app view (or a headless view of the
// bridge's own when the engine has none).
void startWidgetSizeBridge(int64_t id);

namespace widgetSize {

inline constexpr int64_t kType = type::kWidgetSizeBridge;
inline constexpr int64_t kRequestChannel = channel::kWidgetSizeRequest;
inline constexpr int64_t kResponseChannel = channel::kWidgetSizeResponse;

struct MeasurementResult {
  tk::Size widget;
  std::optional<tk::Size> text;
  std::optional<tk::TextStyle> textStyle;
  std::optional<tk::Size> image;
  std::map<std::string, tk::Size> namedSizes;
};

// The measurement of the subtree under the key's element; a zero result
// (with its "ERROR: " line logged) when it is not in the tree or not laid out.
MeasurementResult measure(const tk::GlobalKey& key);
// The same from a laid-out box.
MeasurementResult measureBox(const tk::RenderBox& box);
TaggedValue responseOf(const MeasurementResult& result);

// The measurement app: the child alone in the default light theme, centred,
// or at the top without a height limit when unbounded.
tk::WidgetPtr measurementApp(tk::WidgetPtr child, int64_t id, bool unbounded);

}  // namespace widgetSize
}  // namespace kestrel
