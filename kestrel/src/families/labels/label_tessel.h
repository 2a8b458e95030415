// The SWT Label: a text with mnemonic marks, an image, or both; with the
// SEPARATOR style a horizontal or vertical line. A Label whose `enabled`
// was never sent counts as enabled; it sends only focus events.
#pragma once

#include <functional>
#include <memory>

#include "toolkit/foundation/listenable.h"

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/services/focus.h"

namespace kestrel {

class LabelImpl : public ControlImplOf<LabelSwt, VLabel> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void setValue(const VWidget& current) override;
  void dispose() override;
  bool usesLineFit() const { return lineFit_; }
  // Grows whenever the line text rebuilds on its own (read by tests).
  int64_t revision() const { return revision_->value(); }

 private:
  tk::WidgetPtr buildSeparator(tk::BuildContext& context);
  tk::WidgetPtr buildLabel(tk::BuildContext& context);
  tk::WidgetPtr inFocusScope(tk::WidgetPtr child);

  std::unique_ptr<tk::FocusNode> focusNode_ = std::make_unique<tk::FocusNode>("Label");
  FocusReport focus_;
  // The last build laid one line out to fit the label's box.
  bool lineFit_ = false;
  std::shared_ptr<tk::ValueNotifier<int64_t>> revision_ = std::make_shared<tk::ValueNotifier<int64_t>>(0);
};

}  // namespace kestrel
