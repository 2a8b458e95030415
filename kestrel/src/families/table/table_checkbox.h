// The check box of a CHECK table's row.
//
// TableCheckboxButtonWrapper keeps a private Button model of style CHECK
// (id = the item's id, selection = checked, grayed, enabled) and shows it
// with the Button family's check face. The face's Selection does not go to
// the host: it calls the wrapper's toggle, which the table turns into the
// row's Selection with detail CHECK; then the box shows the wrapper's
// values again, so a grayed box that turns unchecked shows unchecked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "kestrel/src/live/live_widgets.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class TableCheckboxButtonWrapper final : public tk::StatefulWidget {
 public:
  TableCheckboxButtonWrapper(int64_t itemId, std::optional<bool> checked, std::optional<bool> grayed,
                             std::optional<bool> enabled, std::function<void()> onChanged, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        itemId(itemId),
        checked(checked),
        grayed(grayed),
        enabled(enabled),
        onChanged(std::move(onChanged)) {}
  std::unique_ptr<tk::State> createState() const override;

  const int64_t itemId;
  const std::optional<bool> checked;
  const std::optional<bool> grayed;
  const std::optional<bool> enabled;
  const std::function<void()> onChanged;
};

// A Button live widget whose Selection calls a handler instead of the host.
class TableCheckboxButton final : public ButtonSwt {
 public:
  TableCheckboxButton(std::shared_ptr<VButton> value, std::function<void()> onClicked, tk::KeyPtr key = nullptr)
      : ButtonSwt(std::move(value), std::move(key)), onClicked_(std::move(onClicked)) {}
  void sendSelectionSelection(const VButton& model) const override;

 private:
  std::function<void()> onClicked_;
};

class TableCheckboxButtonWrapperState final : public tk::StateOf<TableCheckboxButtonWrapper> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  const std::shared_ptr<VButton>& buttonValue() const { return buttonValue_; }

 private:
  void followWrapper();
  std::shared_ptr<VButton> buttonValue_;
};

}  // namespace kestrel
