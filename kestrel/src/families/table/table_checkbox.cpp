#include "kestrel/src/families/table/table_checkbox.h"

#include "kestrel/src/families/buttons/button_tessel.h"

namespace kestrel {

std::unique_ptr<tk::State> TableCheckboxButtonWrapper::createState() const {
  return std::make_unique<TableCheckboxButtonWrapperState>();
}

void TableCheckboxButton::sendSelectionSelection(const VButton& /*model*/) const {
  if (onClicked_) onClicked_();
}

void TableCheckboxButtonWrapperState::initState() {
  // Not registered here: the Button state enters it when it mounts.
  buttonValue_ = std::make_shared<VButton>();
  buttonValue_->widgetName = "Button";
  buttonValue_->id = widget().itemId;
  buttonValue_->style = button_style::kCheck;
  followWrapper();
}

void TableCheckboxButtonWrapperState::followWrapper() {
  buttonValue_->selection = widget().checked;
  buttonValue_->grayed = widget().grayed;
  buttonValue_->enabled = widget().enabled;
}

void TableCheckboxButtonWrapperState::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  const auto& old = static_cast<const TableCheckboxButtonWrapper&>(oldWidget);
  if (old.checked == widget().checked && old.grayed == widget().grayed && old.enabled == widget().enabled) return;
  setState([this] { followWrapper(); });
}

tk::WidgetPtr TableCheckboxButtonWrapperState::build(tk::BuildContext& /*context*/) {
  std::weak_ptr<tk::State> self = weak_from_this();
  return tk::make<TableCheckboxButton>(buttonValue_, [self] {
    const auto state = std::static_pointer_cast<TableCheckboxButtonWrapperState>(self.lock());
    if (!state) return;
    if (const auto changed = state->widget().onChanged) changed();
    // The box shows what the item says: a grayed box that turned unchecked
    // leaves the wrapper's values as they were, and the face's own flip
    // must not stay.
    if (state->mounted()) state->setState([&] { state->followWrapper(); });
  });
}

}  // namespace kestrel
