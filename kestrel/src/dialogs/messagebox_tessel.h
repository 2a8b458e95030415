// SWT's MessageBox as an in-app modal card: the icon of its style, the
// dialog text as title, the message, the buttons of its style; the pressed
// button's SWT id goes back to the host (type 69) as its result.
#pragma once

#include <cstdint>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/dialogs.h"

namespace kestrel {

inline constexpr int64_t kMessageBoxType = type::kMessageBox;

void showMessageBoxDialog(const VMessageBox& model, int64_t dialogId);

}  // namespace kestrel
