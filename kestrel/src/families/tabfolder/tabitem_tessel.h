// The SWT TabItem: the label of one TabFolder tab, an optional 16 px image
// and the item's text with its mnemonic, in the colour the tab's state
// gives. The folder tells the label whether its tab is selected and whether
// the folder is enabled (TabItemContext); a label outside a folder is
// enabled and not selected. Unselected labels take the folder's foreground
// where host font colours apply; the selected one keeps the theme's colour.
// The item sends nothing: taps, selection and focus are the folder's.
#pragma once

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/theme/records/tabitem_theme_extension.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class TabItemImpl : public WidgetSwtStateOf<TabItemSwt, VTabItem> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  // The image part of the label: none without an image, a 16 x 16 gap
  // while it loads.
  tk::WidgetPtr buildImageWidget(const TabItemThemeExtension& theme);
};

}  // namespace kestrel
