/*
 * Creates a text input control, installs it in the current engine's TextInput, and uninstalls it
 * when its owning pointer lets go.
 */
#include "toolkit/embedder/sdl_text_input_glue.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/services/sdl_text_input.h"

namespace tk {

void SdlTextInputDeleter::operator()(SdlTextInputControl* control) const {
  std::unique_ptr<SdlTextInputControl> owned(control);
  if (auto* context = EngineContext::currentOrNull()) {
    // Unlike get(), find() creates no TextInput during teardown, and the comparison leaves a
    // control installed later in place.
    if (auto* input = context->find<TextInput>(); input != nullptr && input->control() == control) {
      input->setControl(nullptr);
    }
  }
}

SdlTextInputPtr installSdlTextInput() {
  auto control = std::make_unique<SdlTextInputControl>(TextInput::instance());
  TextInput::instance().setControl(control.get());
  return SdlTextInputPtr(control.release());
}

bool handleSdlTextEvent(SdlTextInputControl& control, const SDL_Event& event) { return control.handleSdlEvent(event); }

}  // namespace tk
