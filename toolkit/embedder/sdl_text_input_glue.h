// The window's SDL text input control, reached through this narrow header:
// the text editing types and the text layout types cannot meet in one
// translation unit yet (both define TextRange and TextAffinity).
#pragma once

#include <SDL2/SDL_events.h>

#include <memory>

namespace tk {

class SdlTextInputControl;

struct SdlTextInputDeleter {
  void operator()(SdlTextInputControl* control) const;  // uninstalls it first
};
using SdlTextInputPtr = std::unique_ptr<SdlTextInputControl, SdlTextInputDeleter>;

// Makes a control and installs it as the engine's text input control.
SdlTextInputPtr installSdlTextInput();
bool handleSdlTextEvent(SdlTextInputControl& control, const SDL_Event& event);

}  // namespace tk
