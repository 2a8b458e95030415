// The caret of a one-line text field: its blink and its drawing.
//
//   auto blink = std::make_shared<CaretBlink>();
//   blink->setFocused(has);   // from the field's focus changes
//   make<Stack>({make<Text>(text, ..., textKey), Positioned::fill(make<TextCaret>({textKey, selection, ...,
//                                                                                 blink, text}))})
//
// TextCaret restarts the blink whenever the selection or the text it is
// given changes (a move or an edit); restart() does it by hand.
//
// The caret shows at once on focus and after every move or edit, then
// blinks, 500 ms shown and 500 ms hidden, while the field has the focus and
// one of the engine's windows has the keyboard focus; otherwise it is hidden.
// A selection is drawn with a steady caret at its extent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/color.h"
#include "toolkit/services/text_editing.h"
#include "toolkit/widgets/framework.h"

namespace tk {

// Whether one of the engine's windows holds the keyboard focus: true until a
// window reports otherwise (a headless view never does).
class WindowFocus {
 public:
  static ValueNotifier<bool>& notifier();
  static bool has() { return notifier().value(); }
  static void set(bool has);
  // One window's gain or loss; the focus may reach another window of the
  // engine before the first one hears that it lost it.
  static void windowChanged(std::uint64_t window, bool focused);
};

class CaretBlink final : public ChangeNotifier {
 public:
  static constexpr Micros kPhase = 500'000;

  CaretBlink();
  ~CaretBlink() override;
  CaretBlink(const CaretBlink&) = delete;
  CaretBlink& operator=(const CaretBlink&) = delete;

  bool visible() const { return visible_; }
  bool focused() const { return focused_; }
  // Gaining the focus shows the caret; losing it hides it.
  void setFocused(bool focused);
  // Shows the caret and starts the phase anew; without `blinks` (a
  // selection) it stays shown.
  void restart(bool blinks = true);

 private:
  void startPhase();
  void stopTimer();
  bool focused_ = false;
  bool visible_ = false;
  bool blinks_ = true;
  TimerHandle timer_;
  ValueNotifier<bool>* window_ = nullptr;
  ListenerId windowListener_ = 0;
};

// Paints the selection and the caret of the Text that `textKey` keys, over it
// (in a Stack, Positioned::fill), repainting alone as the caret blinks. The
// caret sits after the glyph before it, so at the end of the text it is
// past the last glyph, outside the text's box.
class TextCaret final : public StatefulWidget {
 public:
  struct Options {
    GlobalKeyPtr textKey;
    TextSelection selection;
    Color caret = colors::black;
    Color highlight = colors::transparent;
    std::shared_ptr<CaretBlink> blink;
    // The field's text: a new one (an edit) restarts the blink, as a new
    // selection (a move) does.
    std::u16string text;
    double width = 1;
  };
  explicit TextCaret(Options options, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), options_(std::move(options)) {}
  const Options& options() const { return options_; }
  std::unique_ptr<State> createState() const override;

 private:
  Options options_;
};

}  // namespace tk
