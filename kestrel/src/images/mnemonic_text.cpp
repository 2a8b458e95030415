/*
 * Turns a text with mnemonic marks into a widget that underlines one character while a shared cue
 * is on. build() parses the text and, when it finds a mnemonic, wraps the text in a listener on
 * the cue, so that a cue change rebuilds just that part. The cue hooks into the hardware keyboard
 * while it has listeners; a key event switches it off and notifies them.
 */
#include "kestrel/src/images/mnemonic_text.h"

#include "kestrel/src/images/text_utils.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {

namespace {

struct CueHolder {
  std::shared_ptr<MnemonicCue> cue = std::make_shared<MnemonicCue>();
};

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

tk::WidgetPtr plain(std::u16string text, const std::optional<tk::TextStyle>& style, const TextSetup& options) {
  return cachedText(std::move(text), style.value_or(tk::TextStyle{}), options);
}

}  // namespace

std::vector<tk::InlineSpan> mnemonicSpans(const std::u16string& text, int64_t index, bool underline,
                                          const std::optional<tk::TextStyle>& style) {
  const tk::TextStyle base = style.value_or(tk::TextStyle{});
  const auto length = static_cast<int64_t>(text.size());
  if (!underline || index < 0 || index >= length) return {tk::InlineSpan::textSpan(text, base)};
  // A surrogate pair takes two units, since half of it is no character; the bound check lets a
  // high surrogate at the very end count as one. For "Save" with index 0 the runs are "", "S" and
  // "ave".
  const int64_t end =
      index + 1 < length && isHighSurrogate(text[static_cast<std::size_t>(index)]) ? index + 2 : index + 1;
  tk::TextStyle marked = base;
  marked.decoration = tk::TextDecoration{tk::TextDecoration::underline};
  return {tk::InlineSpan::textSpan(text.substr(0, static_cast<std::size_t>(index)), base),
          tk::InlineSpan::textSpan(text.substr(static_cast<std::size_t>(index), static_cast<std::size_t>(end - index)),
                                   marked),
          tk::InlineSpan::textSpan(text.substr(static_cast<std::size_t>(end)), base)};
}

std::shared_ptr<MnemonicCue> MnemonicCue::shown() { return tk::EngineContext::current().get<CueHolder>().cue; }

MnemonicCue::~MnemonicCue() {
  // Builders hold the cue by shared_ptr, so it can outlive the engine context; the keyboard is
  // left alone then.
  if (keyHandler_ && tk::EngineContext::currentOrNull()) tk::HardwareKeyboard::instance().removeHandler(*keyHandler_);
}

tk::ListenerId MnemonicCue::addListener(tk::Listenable::Listener listener) {
  // Tested before the base class adds the listener, so it holds for the first one.
  if (!hasListeners() && !keyHandler_) {
    // Any key puts the underlines away again; the key goes on to others.
    keyHandler_ = tk::HardwareKeyboard::instance().addHandler([this](const tk::KeyEvent&) {
      setShown(false);
      return false;
    });
    shown_ = false;
  }
  return ChangeNotifier::addListener(std::move(listener));
}

void MnemonicCue::removeListener(tk::ListenerId id) {
  ChangeNotifier::removeListener(id);
  // The base class removes first, so this sees whether anyone is left. With nobody listening,
  // shown_ is reset without a notification.
  if (!hasListeners() && keyHandler_) {
    tk::HardwareKeyboard::instance().removeHandler(*keyHandler_);
    keyHandler_.reset();
    shown_ = false;
  }
}

void MnemonicCue::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  notifyListeners();
}

tk::WidgetPtr MnemonicText::build(tk::BuildContext&) const {
  Mnemonic mnemonic = parseMnemonic(text_);
  if (mnemonic.index < 0) return plain(std::move(mnemonic.text), style_, options_);
  const std::shared_ptr<MnemonicCue> cue = MnemonicCue::shown();
  auto style = style_;
  auto options = options_;
  // The builder runs again on cue changes, so it captures copies rather than this widget.
  return tk::make<tk::ListenableBuilder>(cue, [cue, mnemonic, style, options](tk::BuildContext&) -> tk::WidgetPtr {
    if (!cue->value()) return plain(mnemonic.text, style, options);
    tk::TextOptions rich;
    rich.textAlign = options.align;
    rich.maxLines = options.maxLines;
    rich.softWrap = options.softWrap;
    rich.textScaleFactor = options.textScale;
    return tk::make<tk::Text>(tk::InlineSpan::textSpan(u"", style.value_or(tk::TextStyle{}),
                                                       mnemonicSpans(mnemonic.text, mnemonic.index, true, style)),
                              rich);
  });
}

}  // namespace kestrel
