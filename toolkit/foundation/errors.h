// The few error types that the toolkit and the renderer throw. Each carries
// the message text that callers log or send back as it stands.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace tk {

// Malformed outside input (bad encodings, truncated values).
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An operation used at the wrong moment or on a missing object.
struct StateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value that the callee cannot accept.
struct ArgumentError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The message of a caught error, for logs and replies.
inline std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace tk
