// A one-line editable text of the in-app dialogs: the toolkit's text field
// (caret, selection, editing shortcuts, clipboard, IME) in the dialogs' thin
// rounded outline. It reports every edit and the submit action (Enter).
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
    // In grapheme clusters; longer edits are refused whole, the field keeps
    // what it held.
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
