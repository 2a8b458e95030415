// What the button, label and value families share when they turn a model
// and a theme record into a look: how a family reads an absent `enabled`,
// the model's size when it has one, and the host's colours and fonts where
// the host configuration lets them through.
//
//   const bool enabled = enabledOf(model, AbsentEnabled::disabled);
//   const tk::Color text = foregroundColor(theme.labelTextColor, model.foreground, 4.5);
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "kestrel/src/models/models.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/mouse_cursor.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace tk {
class RenderParagraph;
}  // namespace tk

namespace kestrel {

// Families differ in what a model that never sent `enabled` means.
enum class AbsentEnabled { disabled, enabled };
inline bool enabledOf(const VControl& model, AbsentEnabled absent) {
  return model.enabled.value_or(absent == AbsentEnabled::enabled);
}

// The model's bounds size when width is at least 1 and height above 0.
std::optional<tk::Size> positiveSize(const VControl& model);
// The model's bounds size as sent (none without bounds).
std::optional<tk::Size> boundsSize(const VControl& model);

tk::Color colorOf(const VColor& color);

// The theme colour, unless the host's font colours are in use and the model
// has one: then the model colour, kept legible on the ground (the theme's
// surface when none is given) at the contrast ratio.
tk::Color foregroundColor(tk::Color themeColor, const std::shared_ptr<VColor>& model, double minContrast,
                          std::optional<tk::Color> ground = std::nullopt);
// The model colour where the app paints host backgrounds, else the fallback.
std::optional<tk::Color> backgroundColor(const std::shared_ptr<VColor>& model, std::optional<tk::Color> fallback);
// The style in the colour, with the host font's bold and italic bits.
tk::TextStyle hostTextStyle(tk::TextStyle style, const std::shared_ptr<VFont>& font, tk::Color color);

// An image of a family at its logical size (16 for a missing side), dimmed
// when disabled; none without an image.
tk::WidgetPtr familyImage(const std::shared_ptr<VImage>& image, bool enabled, double fallbackSize = 16);
// The focus state last reported to the host: FocusIn and FocusOut go out on
// transitions only.
class FocusReport {
 public:
  void report(const VWidget& model, bool focused);
  bool focused() const { return focused_; }

 private:
  bool focused_ = false;
};
// A focus scope on the node, skipped by traversal, whose focus changes call back.
tk::WidgetPtr reportingFocus(tk::FocusNode* node, std::function<void(bool)> changed, tk::WidgetPtr child);

// The paragraph of the text widget under the key, while laid out.
tk::RenderParagraph* laidOutParagraph(const tk::GlobalKey& key);

// A theme record's animation duration in the loop's microseconds.
inline tk::Micros animationMicros(std::chrono::milliseconds duration) {
  return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

// A region that tells of the mouse entering (true) and leaving (false); it
// hides no region behind it and leaves the cursor to the control.
tk::WidgetPtr hoverRegion(std::function<void(bool hovered)> hovered, tk::WidgetPtr child,
                          std::optional<tk::SystemMouseCursor> cursor = std::nullopt);

// The records of the baseline theme of the engine's brightness, for a
// control shown outside any Theme (a bare view of a test or a tool).
const tk::ThemeExtensions& baselineRecords();

// The family's theme record of the shown theme; a theme without it is a
// programming error.
template <class R>
const R& themeRecordOf(tk::BuildContext& context) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  const R* record = (theme == nullptr ? baselineRecords() : theme->data().extensions).template get<R>();
  if (record == nullptr) throw tk::StateError("The theme has no record of this family");
  return *record;
}

}  // namespace kestrel
