// A one-line editable text of the in-app dialogs, fed by the toolkit's text
// input (SDL2 text input and IME on a window): it attaches when it gains
// focus, reports every edit and the submit action (Enter).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class DialogTextField final : public tk::StatefulWidget {
 public:
  struct Options {
    // The text; a new configuration with another text replaces what the
    // field holds (a tapped file name), without a change report.
    std::u16string text;
    bool autofocus = false;
    // Longer edits are refused; the field keeps what it held.
    std::optional<std::size_t> maxLength;
    tk::TextStyle style;
    std::function<void(const std::u16string&)> onChanged;
    std::function<void(const std::u16string&)> onSubmitted;
  };
  explicit DialogTextField(Options options, tk::KeyPtr key = nullptr)
      : tk::StatefulWidget(std::move(key)), options_(std::move(options)) {}
  const Options& options() const { return options_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  Options options_;
};

}  // namespace kestrel
