// The text input connection between an editable text (the client) and the
// platform's text input (input methods, composition). A client attaches with
// a configuration and gets a connection; through it, it shows or hides the
// input, tells the platform its editing value and closes. The platform's
// updates (typed and composed text, actions, editing commands) come back to
// the attached client. Which control stands for "the platform" can be
// replaced (the SDL2 control, or one that tests drive).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/services/text_editing.h"

namespace tk {

enum class TextInputType {
  text,
  multiline,
  number,
  phone,
  datetime,
  emailAddress,
  url,
  visiblePassword,
  name,
  address,
  none
};

enum class TextInputAction {
  none,
  unspecified,
  done,
  go,
  search,
  send,
  next,
  previous,
  continueAction,
  join,
  route,
  emergencyCall,
  newline,
};

struct TextInputConfiguration {
  TextInputType inputType = TextInputType::text;
  TextInputAction inputAction = TextInputAction::done;
  bool readOnly = false;
  bool obscureText = false;
  bool autocorrect = true;
  bool enableSuggestions = true;
  bool operator==(const TextInputConfiguration&) const = default;
};

class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual TextEditingValue currentTextEditingValue() const = 0;
  virtual void updateEditingValue(const TextEditingValue& value) = 0;
  virtual void performAction(TextInputAction action) = 0;
  // Editing commands by name ("moveLeft:", "deleteBackward:").
  virtual void performSelector(const std::string&) {}
  virtual void connectionClosed() {}
};

// Rectangle of the caret in window coordinates, for placing the candidate window.
struct TextInputRect {
  double x = 0, y = 0, width = 0, height = 0;
};

class TextInputControl {
 public:
  virtual ~TextInputControl() = default;
  virtual void attach(TextInputClient&, const TextInputConfiguration&) {}
  virtual void detach(TextInputClient&) {}
  virtual void updateConfig(const TextInputConfiguration&) {}
  virtual void setEditingState(const TextEditingValue&) {}
  virtual void show() {}
  virtual void hide() {}
  virtual void setCaretRect(const TextInputRect&) {}
};

class TextInput;

class TextInputConnection {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Made by TextInput::attach only.
  TextInputConnection(Key, TextInput& input, TextInputClient& client) : input_(input), client_(client) {}

  bool attached() const;
  void show();
  void hide();
  void setEditingState(const TextEditingValue& value);
  void updateConfig(const TextInputConfiguration& configuration);
  void setCaretRect(const TextInputRect& rect);
  // Detaches the client; the platform hides its input.
  void close();

 private:
  friend class TextInput;
  TextInput& input_;
  TextInputClient& client_;
};

class TextInput {
 public:
  static TextInput& instance();

  // Replaces any earlier connection (whose client is told it closed).
  std::shared_ptr<TextInputConnection> attach(TextInputClient& client, const TextInputConfiguration& configuration);
  TextInputClient* currentClient() const;
  const std::optional<TextInputConfiguration>& currentConfiguration() const { return configuration_; }

  // The control that stands for the platform; null restores none. The
  // current client, if any, attaches to the new control.
  void setControl(TextInputControl* control);
  TextInputControl* control() const { return control_; }

  // From the platform, to the attached client (ignored without one).
  void updateEditingValueFromPlatform(const TextEditingValue& value);
  void performActionFromPlatform(TextInputAction action);
  void performSelectorsFromPlatform(const std::vector<std::string>& selectors);
  // The platform ended the connection.
  void connectionClosedFromPlatform();

 private:
  friend class TextInputConnection;
  bool isCurrent(const TextInputConnection& connection) const;
  void detachCurrent(bool tellClient);

  TextInputControl* control_ = nullptr;
  std::weak_ptr<TextInputConnection> current_;
  std::optional<TextInputConfiguration> configuration_;
};

}  // namespace tk
