// The renderer's entry: started by an engine with its entry arguments.
#pragma once

#include <string>
#include <vector>

#include "toolkit/foundation/future.h"

namespace kestrel {

tk::Future<void> main(std::vector<std::string> arguments);

}  // namespace kestrel
