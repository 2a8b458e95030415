/*
 * Appends the newline before taking the process-wide mutex, then writes and flushes the line under
 * it.
 */
#include "toolkit/foundation/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tk {

void logLine(std::string_view line) {
  static std::mutex mutex;
  std::string text(line);
  text.push_back('\n');
  const std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace tk
