// Method channels over a binary messenger with the standard method codec:
// a call is the method name and the arguments; a reply is a success
// envelope (0, value) or an error envelope (1, code, message, details).
// invokeMethod's future fails with PlatformException for an error reply and
// with MissingPluginException when the other side has no handler.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "toolkit/foundation/future.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/standard_codec.h"

namespace tk {

struct MethodCall {
  std::string method;
  StandardValue arguments;
};

class PlatformException : public std::runtime_error {
 public:
  PlatformException(std::string code, std::optional<std::string> message = std::nullopt, StandardValue details = {},
                    std::optional<std::string> stacktrace = std::nullopt);
  std::string code;
  std::optional<std::string> message;
  StandardValue details;
  std::optional<std::string> stacktrace;
};

// No handler on the other side; a handler may also throw it to say that it
// does not implement a method.
class MissingPluginException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

ByteBuffer encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const ByteBuffer& bytes);  // FormatError when malformed
ByteBuffer encodeSuccessEnvelope(const StandardValue& result);
ByteBuffer encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                               const StandardValue& details);
// The value of a success envelope; throws PlatformException for an error one.
StandardValue decodeEnvelope(const ByteBuffer& bytes);

class MethodChannel {
 public:
  using MethodCallHandler = std::function<Future<StandardValue>(const MethodCall&)>;

  MethodChannel(std::string name, BinaryMessenger& messenger) : name_(std::move(name)), messenger_(messenger) {}

  const std::string& name() const { return name_; }

  Future<StandardValue> invokeMethod(std::string method, StandardValue arguments = {});
  // Fire-and-forget: the reply, if any, is dropped.
  void notify(std::string method, StandardValue arguments = {});
  // A null handler removes it. A handler that throws PlatformException
  // replies with that error, MissingPluginException with no reply, any
  // other failure with the error code "error".
  void setMethodCallHandler(MethodCallHandler handler);

 private:
  std::string name_;
  BinaryMessenger& messenger_;
};

}  // namespace tk
