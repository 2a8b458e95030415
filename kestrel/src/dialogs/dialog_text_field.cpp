/*
 * Wraps the toolkit's text field in a state that owns the text controller, the focus node and the
 * callback lifetime. Text comes in from the widget's options, at creation and on each update, and
 * edits go back out through the options' callbacks after the length filter has passed them.
 */
#include "kestrel/src/dialogs/dialog_text_field.h"

#include "toolkit/foundation/lifetime.h"
#include "toolkit/services/focus.h"
#include "toolkit/text/text_segments.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text_field.h"

namespace kestrel {

namespace {

class DialogTextFieldState final : public tk::StateOf<DialogTextField> {
 public:
  void initState() override {
    controller_ = std::make_shared<tk::TextEditingController>(widget().options().text);
    // Takes the focus from whatever held it, once the field is in the tree.
    if (widget().options().autofocus) {
      // The guard ties the callback to life_, which dispose ends, so a field removed before the
      // frame is over asks for no focus.
      tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) { node_.requestFocus(); }));
    }
  }
  // An owner that stores each reported text and passes it back rebuilds with an equal text, so the
  // controller is left alone while the user types.
  void didUpdateWidget(const tk::StatefulWidget&) override {
    // Set from outside, the field reports no change.
    if (widget().options().text != controller_->text()) controller_->setText(widget().options().text);
  }
  void dispose() override { life_.end(); }

  tk::WidgetPtr build(tk::BuildContext&) override {
    const DialogTextField::Options& o = widget().options();
    const tk::Color ink = o.style.color.value_or(tk::colors::black);
    tk::TextField::Options field;
    field.controller = controller_;
    field.focusNode = &node_;
    field.style = o.style;
    field.cursorColor = ink;
    // Keeps the ink's red, green and blue and sets alpha to 0x40, about a quarter: 0xFF112233
    // gives 0x40112233.
    field.selectionColor = (ink & 0x00FFFFFFu) | 0x40000000u;
    field.inputFilter = [this](const tk::TextEditingValue& before, const tk::TextEditingValue& proposed) {
      // A longer text is refused whole, not cut to fit.
      const auto& most = widget().options().maxLength;
      const bool tooLong = most && tk::graphemeCount(proposed.text) > static_cast<std::int64_t>(*most);
      return tooLong ? before : proposed;
    };
    // The options are read at call time, so the newest configuration's callback runs.
    field.onChanged = [this](const std::u16string& text) {
      if (widget().options().onChanged) widget().options().onChanged(text);
    };
    field.onSubmitted = [this](const std::u16string& text) {
      if (widget().options().onSubmitted) widget().options().onSubmitted(text);
    };
    tk::BoxDecoration box;
    box.border = tk::Border::all(ink & 0x66FFFFFFu, 1);
    box.borderRadius = tk::BorderRadius::circular(4);
    // A tap on the frame around the text focuses the field too.
    tk::GestureDetector::Callbacks tap;
    tap.onTap = [this] { node_.requestFocus(); };
    return tk::make<tk::GestureDetector>(
        tap, tk::make<tk::DecoratedBox>(
                 box, tk::make<tk::Padding>(tk::EdgeInsets{6, 4, 6, 4}, tk::make<tk::TextField>(std::move(field)))));
  }

 private:
  std::shared_ptr<tk::TextEditingController> controller_;
  tk::FocusNode node_{"DialogTextField"};
  tk::Lifetime life_;
};

}  // namespace

std::unique_ptr<tk::State> DialogTextField::createState() const { return std::make_unique<DialogTextFieldState>(); }

}  // namespace kestrel
