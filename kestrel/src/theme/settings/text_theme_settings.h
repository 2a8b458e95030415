// Getters of the Text family: the decoration every text field is drawn in
// and the style of the edited text.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrel/src/models/text.h"
#include "kestrel/src/theme/records/text_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/widgets/input_decorator.h"

namespace kestrel {

// The toolkit's frame types: the getter's result goes straight into the
// field's InputDecorator.
using TextFieldGlyph = tk::InputGlyph;
using TextFieldOutline = tk::InputOutline;
using TextFieldDecoration = tk::InputDecoration;

TextFieldDecoration getInputDecoration(const ColorPlace& place, const VText& model, const TextThemeExtension& theme,
                                       std::function<void()> onClear);
tk::TextStyle getTextFieldTextStyle(const ColorPlace& place, const VText& model, const TextThemeExtension& theme);

}  // namespace kestrel
