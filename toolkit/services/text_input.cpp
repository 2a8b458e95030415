/*
 * Routes calls between one attached client and one replaceable control. The current connection is
 * held weakly, so whoever attached must keep the returned pointer for the client to stay
 * reachable. Calls on a connection reach the control only while that connection is the current
 * one, and platform events go to whichever client is current when they arrive.
 */
#include "toolkit/services/text_input.h"

#include "toolkit/embedder/engine.h"

namespace tk {

TextInput& TextInput::instance() { return EngineContext::current().get<TextInput>(); }

// A replaced or closed connection fails this test, which turns its later calls into no-ops.
bool TextInput::isCurrent(const TextInputConnection& connection) const {
  const auto current = current_.lock();
  return current.get() == &connection;
}

TextInputClient* TextInput::currentClient() const {
  const auto current = current_.lock();
  return current ? &current->client_ : nullptr;
}

std::shared_ptr<TextInputConnection> TextInput::attach(TextInputClient& client,
                                                       const TextInputConfiguration& configuration) {
  // The earlier client is told before the new connection is stored, so its callback finds no
  // current client.
  detachCurrent(true);
  auto connection = std::make_shared<TextInputConnection>(TextInputConnection::Key{}, *this, client);
  current_ = connection;
  configuration_ = configuration;
  if (control_ != nullptr) {
    control_->attach(client, configuration);
    control_->setEditingState(client.currentTextEditingValue());
  }
  return connection;
}

// State is cleared before any callback runs, so a client that attaches again from connectionClosed
// keeps its new connection. The local pointer keeps the old connection alive until the callbacks
// end.
void TextInput::detachCurrent(bool tellClient) {
  const auto current = current_.lock();
  current_.reset();
  configuration_.reset();
  if (!current) return;
  if (control_ != nullptr) {
    control_->hide();
    control_->detach(current->client_);
  }
  if (tellClient) current->client_.connectionClosed();
}

void TextInput::setControl(TextInputControl* control) {
  if (control == control_) return;
  TextInputClient* client = currentClient();
  if (control_ != nullptr && client != nullptr) control_->detach(*client);
  control_ = control;
  // The stored configuration lets a new control take over the client without the client attaching
  // again.
  if (control_ != nullptr && client != nullptr && configuration_) {
    control_->attach(*client, *configuration_);
    control_->setEditingState(client->currentTextEditingValue());
  }
}

void TextInput::updateEditingValueFromPlatform(const TextEditingValue& value) {
  if (TextInputClient* client = currentClient()) client->updateEditingValue(value.clamped());
}

void TextInput::performActionFromPlatform(TextInputAction action) {
  if (TextInputClient* client = currentClient()) client->performAction(action);
}

void TextInput::performSelectorsFromPlatform(const std::vector<std::string>& selectors) {
  for (const std::string& selector : selectors) {
    // Looked up anew for each selector, since handling one may close or replace the connection.
    if (TextInputClient* client = currentClient()) client->performSelector(selector);
  }
}

void TextInput::connectionClosedFromPlatform() { detachCurrent(true); }

bool TextInputConnection::attached() const { return input_.isCurrent(*this); }

void TextInputConnection::show() {
  if (attached() && input_.control_ != nullptr) input_.control_->show();
}

void TextInputConnection::hide() {
  if (attached() && input_.control_ != nullptr) input_.control_->hide();
}

void TextInputConnection::setEditingState(const TextEditingValue& value) {
  if (attached() && input_.control_ != nullptr) input_.control_->setEditingState(value);
}

void TextInputConnection::updateConfig(const TextInputConfiguration& configuration) {
  if (!attached()) return;
  // Stored even without a control, for one set later.
  input_.configuration_ = configuration;
  if (input_.control_ != nullptr) input_.control_->updateConfig(configuration);
}

void TextInputConnection::setCaretRect(const TextInputRect& rect) {
  if (attached() && input_.control_ != nullptr) input_.control_->setCaretRect(rect);
}

void TextInputConnection::close() {
  // The client asked for this itself, so connectionClosed is not called.
  if (attached()) input_.detachCurrent(false);
}

}  // namespace tk
