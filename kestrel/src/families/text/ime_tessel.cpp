/*
 * Shows the constant label on one line; the build reads neither context nor model.
 */
#include "kestrel/src/families/text/ime_tessel.h"

#include "toolkit/widgets/basic.h"

namespace kestrel {

tk::WidgetPtr IMEImpl::build(tk::BuildContext&) {
  tk::TextOptions oneLine;
  oneLine.maxLines = 1;
  return tk::make<tk::Text>(u"IME", tk::TextStyle{}, oneLine);
}

}  // namespace kestrel
