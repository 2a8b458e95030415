// The SWT Label: a text with mnemonic marks, an image, or both; with the
// SEPARATOR style a horizontal or vertical line. A Label whose `enabled`
// was never sent counts as enabled; it sends only focus events.
#pragma once

#include <functional>
#include <memory>

#include "kestrel/src/impl/control_tessel.h"
#include "kestrel/src/impl/live_widgets.h"
#include "kestrel/src/impl/utils/family_look.h"
#include "toolkit/services/focus.h"

namespace kestrel {

class LabelImpl : public ControlImplOf<LabelSwt, VLabel> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void dispose() override;
  bool usesLineFit() const { return lineFit_; }

 private:
  tk::WidgetPtr buildSeparator(tk::BuildContext& context);
  tk::WidgetPtr buildLabel(tk::BuildContext& context);
  tk::WidgetPtr inFocusScope(tk::WidgetPtr child);

  std::unique_ptr<tk::FocusNode> focusNode_ = std::make_unique<tk::FocusNode>("Label");
  FocusReport focus_;
  // The last build laid one line out to fit the label's box.
  bool lineFit_ = false;
};

}  // namespace kestrel
