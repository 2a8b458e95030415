// The exports' one rule: no exception reaches the JVM. A failure is one
// log line, "<Class>.<method>: <what>", and the neutral answer.
#pragma once

#include <cstdio>
#include <exception>

namespace quillon {

template <class Result, class Body>
Result guarded(const char* exportClass, const char* method, Result neutral, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    std::printf("%s.%s: %s\n", exportClass, method, error.what());
  } catch (...) {
    std::printf("%s.%s: unknown failure\n", exportClass, method);
  }
  std::fflush(stdout);
  return neutral;
}

template <class Body>
void guardedVoid(const char* exportClass, const char* method, Body&& body) {
  guarded<int>(exportClass, method, 0, [&] {
    body();
    return 0;
  });
}

}  // namespace quillon
