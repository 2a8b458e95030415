// The tool tip of a table's or tree's header cell.
//
// withColumnToolTip gives the child alone when the text, without SWT's
// accelerator marks, is absent or empty. Otherwise the pointer resting on
// the child shows the text next to it after the host's hover delay, in the
// nearest control overlay; leaving the child or pressing on it takes the
// tip away.
#pragma once

#include <optional>
#include <string>

#include "toolkit/widgets/framework.h"

namespace kestrel::column_tooltip {

tk::WidgetPtr withColumnToolTip(const std::optional<std::u16string>& text, tk::WidgetPtr child);

}  // namespace kestrel::column_tooltip
