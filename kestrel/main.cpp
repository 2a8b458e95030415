/*
 * A coroutine that discards its arguments and completes without doing any work.
 */
#include "kestrel/main.h"

namespace kestrel {

tk::Future<void> main(std::vector<std::string> arguments) {
  (void)arguments;
  co_return;
}

}  // namespace kestrel
