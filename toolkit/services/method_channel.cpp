/*
 * Carries method calls and their results as bytes over a binary messenger. An outgoing call is
 * encoded, sent, and its reply decoded into a value or an exception. An incoming call goes through
 * answerCall, which runs the handler and turns its result or failure into an envelope. An absent
 * reply stands for "not implemented" in both directions. Both directions share the codec's rule
 * that padding counts from the start of the buffer, so the envelope flag is part of the layout.
 */
#include "toolkit/services/method_channel.h"

#include <exception>

#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"

namespace tk {

namespace {

std::string describe(const std::string& code, const std::optional<std::string>& message) {
  return "PlatformException(" + code + ", " + message.value_or("null") + ")";
}

std::optional<std::string> optionalString(const StandardValue& v) {
  if (v.isNull()) return std::nullopt;
  if (!v.is<std::string>()) throw FormatError("Invalid envelope");
  return v.as<std::string>();
}

// Handler and message are taken by value because the coroutine frame must own them across the
// co_await. A message that cannot be decoded is answered with an "error" envelope, and the handler
// is not run.
Future<BinaryReply> answerCall(MethodChannel::MethodCallHandler handler, ByteBuffer message) {
  MethodCall call;
  try {
    call = decodeMethodCall(message);
  } catch (const std::exception& e) {
    co_return encodeErrorEnvelope("error", std::string(e.what()), {});
  }
  std::exception_ptr failure;
  StandardValue result;
  try {
    result = co_await handler(call);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return encodeSuccessEnvelope(result);
  try {
    std::rethrow_exception(failure);
  } catch (const PlatformException& e) {
    co_return encodeErrorEnvelope(e.code, e.message, e.details);
  } catch (const MissingPluginException&) {
    // An empty reply is what awaitReply on the calling side turns back into
    // MissingPluginException.
    co_return std::nullopt;
  } catch (const std::exception& e) {
    co_return encodeErrorEnvelope("error", std::string(e.what()), {});
  } catch (...) {
    co_return encodeErrorEnvelope("error", std::nullopt, {});
  }
}

// Strings are passed by value since this coroutine can still be suspended after invokeMethod has
// returned.
Future<StandardValue> awaitReply(Future<BinaryReply> reply, std::string channel, std::string method) {
  const BinaryReply bytes = co_await reply;
  if (!bytes) throw MissingPluginException("No implementation found for method " + method + " on channel " + channel);
  co_return decodeEnvelope(*bytes);
}

}  // namespace

PlatformException::PlatformException(std::string code_, std::optional<std::string> message_, StandardValue details_,
                                     std::optional<std::string> stacktrace_)
    : std::runtime_error(describe(code_, message_)),
      code(std::move(code_)),
      message(std::move(message_)),
      details(std::move(details_)),
      stacktrace(std::move(stacktrace_)) {}

ByteBuffer encodeMethodCall(const MethodCall& call) {
  ByteBuffer out;
  writeStandardValue(out, call.method);
  writeStandardValue(out, call.arguments);
  return out;
}

MethodCall decodeMethodCall(const ByteBuffer& bytes) {
  StandardReader reader(bytes);
  StandardValue method = reader.readValue();
  StandardValue arguments = reader.readValue();
  // Both values must fill the message exactly; leftover bytes are an error, as is a method name
  // that is not a string.
  if (!method.is<std::string>() || !reader.atEnd()) throw FormatError("Invalid method call");
  return {method.as<std::string>(), std::move(arguments)};
}

ByteBuffer encodeSuccessEnvelope(const StandardValue& result) {
  // The braces make a buffer holding one zero byte. The value follows in the same buffer so that
  // its padding counts the flag: a double has its tag at offset 1, padding from 2 to 7 and its
  // data at 8.
  ByteBuffer out{0};
  writeStandardValue(out, result);
  return out;
}

ByteBuffer encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                               const StandardValue& details) {
  ByteBuffer out{1};
  writeStandardValue(out, code);
  writeStandardValue(out, message ? StandardValue(*message) : StandardValue());
  writeStandardValue(out, details);
  return out;
}

// Reads the flag as an ordinary value, which works because the codec's tags for null and true are
// 0 and 1. A flag byte of 2 reads as false, matches neither branch and ends in the FormatError at
// the bottom.
StandardValue decodeEnvelope(const ByteBuffer& bytes) {
  if (bytes.empty()) throw FormatError("Expected envelope, got nothing");
  StandardReader reader(bytes);
  const StandardValue flag = reader.readValue();
  // The flag is a bare byte, which reads as null (0) or true (1).
  if (flag.isNull()) {
    StandardValue result = reader.readValue();
    if (!reader.atEnd()) throw FormatError("Invalid envelope");
    return result;
  }
  if (flag == StandardValue(true)) {
    const StandardValue code = reader.readValue();
    const StandardValue message = reader.readValue();
    StandardValue details = reader.readValue();
    std::optional<std::string> stacktrace;
    // encodeErrorEnvelope stops after the details, so a fifth value is optional here and is taken
    // as the stack trace.
    if (!reader.atEnd()) stacktrace = optionalString(reader.readValue());
    if (!code.is<std::string>() || !reader.atEnd()) throw FormatError("Invalid envelope");
    throw PlatformException(code.as<std::string>(), optionalString(message), std::move(details), stacktrace);
  }
  throw FormatError("Invalid envelope");
}

Future<StandardValue> MethodChannel::invokeMethod(std::string method, StandardValue arguments) {
  // The method name is copied here, not moved, because awaitReply needs it for its error text.
  ByteBuffer message = encodeMethodCall({method, std::move(arguments)});
  return awaitReply(messenger_.send(name_, std::move(message)), name_, std::move(method));
}

void MethodChannel::notify(std::string method, StandardValue arguments) {
  messenger_.send(name_, encodeMethodCall({std::move(method), std::move(arguments)}));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, nullptr);
    return;
  }
  // The lambda keeps the handler, and answerCall copies it for each message, so a call in progress
  // survives the handler being replaced.
  messenger_.setMessageHandler(
      name_, [handler = std::move(handler)](ByteBuffer message) { return answerCall(handler, std::move(message)); });
}

}  // namespace tk
