// Texts with SWT mnemonic marks ("&Save"), drawn without the marks and, while
// the mnemonic cue is on, with the mnemonic character underlined. The cue
// never turns on here (as on the desktops this renders for, underlines wait
// for a key that SWT hosts do not send), so the texts show plainly; the
// underlined form is ready for when it does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/images/cached_text.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/text/inline_span.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The runs of a text without marks: one run, or three with the mnemonic
// character (a whole surrogate pair) underlined in the middle.
std::vector<tk::InlineSpan> mnemonicSpans(const std::u16string& text, int64_t index, bool underline,
                                          const std::optional<tk::TextStyle>& style = std::nullopt);

class MnemonicCue final : public tk::ChangeNotifier {
 public:
  static std::shared_ptr<MnemonicCue> shown();
  ~MnemonicCue() override;

  // On only while someone listens and the cue is shown.
  bool value() const { return hasListeners() && shown_; }
  tk::ListenerId addListener(tk::Listenable::Listener listener) override;
  void removeListener(tk::ListenerId id) override;
  // Whether the key handler is installed (the cue is active).
  bool active() const { return keyHandler_.has_value(); }

 private:
  void setShown(bool shown);
  bool shown_ = false;
  std::optional<tk::HardwareKeyboard::HandlerId> keyHandler_;
};

class MnemonicText final : public tk::StatelessWidget {
 public:
  MnemonicText(std::u16string text, std::optional<tk::TextStyle> style = std::nullopt, TextSetup options = {},
               tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)),
        text_(std::move(text)),
        style_(std::move(style)),
        options_(std::move(options)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  std::u16string text_;
  std::optional<tk::TextStyle> style_;
  TextSetup options_;
};

}  // namespace kestrel
