#include "kestrel/src/dialogs/dialog_text_field.h"

#include "toolkit/foundation/lifetime.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/caret.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"

namespace kestrel {

namespace {

class DialogTextFieldState final : public tk::StateOf<DialogTextField>, public tk::TextInputClient {
 public:
  void initState() override {
    value_.text = widget().options().text;
    value_.selection = tk::TextSelection::collapsed(static_cast<int64_t>(value_.text.size()));
    // Takes the focus from whatever held it, once the field is in the tree.
    if (widget().options().autofocus) {
      tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) { node_.requestFocus(); }));
    }
  }
  void didUpdateWidget(const tk::StatefulWidget&) override {
    if (widget().options().text != value_.text) replaceText(widget().options().text);
  }
  void dispose() override {
    if (connection_) connection_->close();
    connection_.reset();
  }

  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::FocusOptions focus;
    focus.debugLabel = "DialogTextField";
    focus.focusNode = &node_;
    focus.onFocusChange = [this](bool has) {
      has ? attach() : detach();
      blink_->setFocused(has);
    };
    tk::GestureDetector::Callbacks tap;
    tap.onTap = [this] { node_.requestFocus(); };
    tk::BoxDecoration box;
    box.border = tk::Border::all(widget().options().style.color.value_or(tk::colors::black) & 0x66FFFFFFu, 1);
    box.borderRadius = tk::BorderRadius::circular(4);
    tk::TextOptions oneLine;
    oneLine.maxLines = 1;
    oneLine.softWrap = false;
    const tk::Color ink = widget().options().style.color.value_or(tk::colors::black);
    tk::WidgetPtr caret = tk::make<tk::TextCaret>(tk::TextCaret::Options{
        textKey_, value_.selection, ink, (ink & 0x00FFFFFFu) | 0x40000000u, blink_, value_.text});
    // The caret may stand past the text's last glyph, in the padding.
    tk::WidgetPtr text = tk::make<tk::Stack>(
        std::vector<tk::WidgetPtr>{tk::make<tk::Text>(value_.text, widget().options().style, oneLine, textKey_),
                                   tk::Positioned::fill(std::move(caret))},
        tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::none);
    return tk::make<tk::Focus>(
        focus,
        tk::make<tk::GestureDetector>(
            tap, tk::make<tk::DecoratedBox>(box, tk::make<tk::Padding>(tk::EdgeInsets{6, 4, 6, 4}, std::move(text)))));
  }

  tk::TextEditingValue currentTextEditingValue() const override { return value_; }
  void updateEditingValue(const tk::TextEditingValue& value) override {
    const auto& most = widget().options().maxLength;
    if (most && value.text.size() > *most) {
      if (connection_) connection_->setEditingState(value_);
      return;
    }
    const bool changed = value.text != value_.text;
    setState([&] { value_ = value.clamped(); });
    if (changed && widget().options().onChanged) widget().options().onChanged(value_.text);
  }
  void performAction(tk::TextInputAction) override {
    if (widget().options().onSubmitted) widget().options().onSubmitted(value_.text);
  }
  void connectionClosed() override { connection_.reset(); }

  // Runs before the rebuild that shows it.
  void replaceText(const std::u16string& text) {
    value_.text = text;
    value_.selection = tk::TextSelection::collapsed(static_cast<int64_t>(text.size()));
    value_.composing = {};
    if (connection_) connection_->setEditingState(value_);
  }

 private:
  void attach() {
    connection_ = tk::TextInput::instance().attach(*this, tk::TextInputConfiguration{});
    connection_->setEditingState(value_);
    connection_->show();
  }
  void detach() {
    if (connection_) connection_->close();
    connection_.reset();
  }

  tk::TextEditingValue value_;
  tk::FocusNode node_{"DialogTextField"};
  tk::GlobalKeyPtr textKey_ = std::make_shared<const tk::GlobalKey>();
  std::shared_ptr<tk::CaretBlink> blink_ = std::make_shared<tk::CaretBlink>();
  tk::Lifetime life_;
  std::shared_ptr<tk::TextInputConnection> connection_;
};

}  // namespace

std::unique_ptr<tk::State> DialogTextField::createState() const { return std::make_unique<DialogTextFieldState>(); }

}  // namespace kestrel
