// The SWT IME: composition input is the text fields' own (the toolkit's
// text input), so the IME's state only keeps its model in the tree and
// shows a constant label.
#pragma once

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class IMEImpl : public WidgetSwtStateOf<IMESwt, VIME> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
};

}  // namespace kestrel
