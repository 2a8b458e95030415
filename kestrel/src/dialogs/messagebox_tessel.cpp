#include "kestrel/src/dialogs/messagebox_tessel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/dialogs/dialog_button.h"
#include "kestrel/src/dialogs/dialog_tessel.h"
#include "kestrel/src/dialogs/messagebox_layout.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/theme/records/message_box_theme_extension.h"
#include "kestrel/src/theme/settings/message_box_theme_settings.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

struct MessageBoxCard {
  int64_t style = 0;
  std::u16string title;
  std::u16string message;
  std::optional<std::vector<std::optional<std::u16string>>> labels;
  int64_t dialogId = 0;
};

tk::WidgetPtr iconOf(const MessageBoxThemeExtension& theme, MessageBoxIcon icon) {
  IconGlyph glyph;
  tk::Color color = theme.infoColor;
  switch (icon) {
    case MessageBoxIcon::error: glyph.codePoint = 0xE000, color = theme.errorColor; break;
    case MessageBoxIcon::question: glyph.codePoint = 0xE887, color = theme.questionColor; break;
    case MessageBoxIcon::warning: glyph.codePoint = 0xE002, color = theme.warningColor; break;
    case MessageBoxIcon::working: glyph.codePoint = 0xE88B; break;
    case MessageBoxIcon::information: glyph.codePoint = 0xE88E; break;
  }
  color = dialogIconColor(color, theme.backgroundColor);
  const bool tile = modernDialogs();
  tk::TextStyle style;
  style.fontFamily = glyph.family();
  style.fontSize = tile ? 20.0 : 24.0;
  style.color = color;
  tk::WidgetPtr text = tk::make<tk::Text>(glyph.text(), style);
  if (!tile) return text;
  return tk::make<tk::SizedBox>(
      36.0, 36.0, tk::make<tk::DecoratedBox>(dialogIconTileDecoration(color), tk::make<tk::Center>(text)));
}

class MessageBoxDialog final : public tk::StatelessWidget {
 public:
  MessageBoxDialog(MessageBoxCard card, std::shared_ptr<int64_t> route)
      : card_(std::move(card)), route_(std::move(route)) {}

  tk::WidgetPtr build(tk::BuildContext& context) const override {
    const auto theme = dialogTheme<MessageBoxThemeExtension>(context, &buildMessageBoxTheme);
    const MessageBoxLayout layout = messageBoxLayout(card_.style);
    auto answer = [card = card_, route = route_](int64_t button) {
      answerDialog(*route, kMessageBoxType, card.dialogId, std::u16string(tk::utf8ToUtf16(std::to_string(button))));
    };

    std::vector<tk::WidgetPtr> column;
    column.push_back(tk::make<tk::Row>(std::vector<tk::WidgetPtr>{
        iconOf(*theme, messageBoxIcon(card_.style)), tk::make<tk::SizedBox>(theme->iconGap, std::nullopt),
        tk::make<tk::Expanded>(tk::make<tk::Text>(card_.title, theme->titleStyle))}));
    if (!card_.message.empty()) {
      column.push_back(tk::make<tk::SizedBox>(std::nullopt, theme->messageGap));
      column.push_back(tk::make<tk::Padding>(tk::EdgeInsets{theme->messageIndent, 0, 0, 0},
                                             tk::make<tk::Text>(card_.message, theme->messageStyle)));
    }
    column.push_back(tk::make<tk::SizedBox>(std::nullopt, theme->buttonsGap));
    std::vector<tk::WidgetPtr> buttons;
    for (const auto& button : messageBoxButtons(card_.style, card_.labels)) {
      if (!buttons.empty()) buttons.push_back(tk::make<tk::SizedBox>(theme->buttonSpacing, std::nullopt));
      buttons.push_back(tk::make<DialogButton>(
          button.label, button.primary, [answer, id = button.id] { answer(id); },
          tk::make<tk::ValueKey<std::string>>("messagebox-button-" + std::to_string(button.id))));
    }
    tk::RenderFlex::Config right;
    right.mainAxisAlignment = tk::MainAxisAlignment::end;
    column.push_back(tk::make<tk::Row>(std::move(buttons), right));

    tk::WidgetPtr body = tk::make<tk::ConstrainedBox>(
        tk::BoxConstraints{theme->minWidth, theme->maxWidth, 0, tk::kInfinity},
        dialogCard(theme->backgroundColor, theme->cornerRadius, theme->padding, std::move(column)),
        tk::make<tk::ValueKey<std::string>>("messagebox.card"));

    auto onKey = [answer, layout](tk::FocusNode&, const tk::KeyEvent& event) {
      if (event.type == tk::KeyEventType::up) return tk::KeyEventResult::ignored;
      if (event.logicalKey == tk::LogicalKeyboardKey::enter ||
          event.logicalKey == tk::LogicalKeyboardKey::numpadEnter) {
        answer(layout.defaultId);
        return tk::KeyEventResult::handled;
      }
      if (event.logicalKey == tk::LogicalKeyboardKey::escape && layout.escapeId) {
        answer(*layout.escapeId);
        return tk::KeyEventResult::handled;
      }
      return tk::KeyEventResult::ignored;
    };
    return tk::make<DialogFocus>("MessageBox", onKey, body);
  }

 private:
  MessageBoxCard card_;
  std::shared_ptr<int64_t> route_;
};

}  // namespace

void showMessageBoxDialog(const VMessageBox& model, int64_t dialogId) {
  MessageBoxCard card{model.style.value_or(0), model.text.value_or(u""), model.message.value_or(u""), std::nullopt,
                      dialogId};
  if (model.buttonLabels) card.labels = *model.buttonLabels;
  // The card learns its route once it is pushed.
  auto route = std::make_shared<int64_t>(0);
  *route = DialogRoutes::instance().push(tk::make<MessageBoxDialog>(std::move(card), route));
}

}  // namespace kestrel
