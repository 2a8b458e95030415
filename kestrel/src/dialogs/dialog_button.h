// The push button of the in-app dialogs: label, primary or secondary look
// from the button theme, a hover flag of its own; disabled without an
// action. Also the lookup of a dialog's theme record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class DialogButton final : public tk::StatefulWidget {
 public:
  DialogButton(std::u16string label, bool primary, std::function<void()> action, tk::KeyPtr key = nullptr)
      : tk::StatefulWidget(std::move(key)), label_(std::move(label)), primary_(primary), action_(std::move(action)) {}
  const std::u16string& label() const { return label_; }
  bool primary() const { return primary_; }
  const std::function<void()>& action() const { return action_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  std::u16string label_;
  bool primary_;
  std::function<void()> action_;
};

// A dialog card: the rounded background, the inner margins and the parts
// from top to bottom, as tall as they are.
tk::WidgetPtr dialogCard(tk::Color background, double radius, tk::EdgeInsets padding, std::vector<tk::WidgetPtr> parts,
                         tk::CrossAxisAlignment cross = tk::CrossAxisAlignment::start);

// Typed text without its leading and trailing white space.
std::u16string trimmedDialogText(std::u16string_view text);

// The theme's record of type T, else the family's light or dark defaults.
template <class T>
std::shared_ptr<const T> dialogTheme(tk::BuildContext& context,
                                     std::shared_ptr<const T> (*defaults)(const ThemeInputs&, bool)) {
  const auto theme = Theme::maybeOf(context);
  if (theme) {
    if (auto found = theme->extensions.template share<T>()) return found;
  }
  const bool dark = theme && theme->dark;
  return defaults(recordInputs(dark), dark);
}

}  // namespace kestrel
