// The Display root of the window benchmarks, as the app shows it: in the
// shipped theme, under the control overlay and the client-side decoration
// scaffold, with an empty Display model of id 1 whose shells arrive over
// the wire.
#pragma once

#include <memory>
#include <optional>

#include "kestrel/src/chrome/csd_scaffold.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace bench {

inline void showThemedDisplay(tk::HeadlessView& view) {
  auto display = std::make_shared<kestrel::VDisplay>();
  display->id = 1;
  const kestrel::ThemeData theme = kestrel::namedThemeFor(std::nullopt).build(std::nullopt, false);
  view.setContent(tk::make<kestrel::Theme>(
      theme, tk::make<kestrel::ControlOverlay>(kestrel::CsdShell(tk::make<kestrel::DisplaySwt>(display, nullptr)))));
}

}  // namespace bench
