// Plain log lines on standard output. Each call writes one whole line, so
// lines from several engine threads never interleave.
#pragma once

#include <string_view>

namespace tk {

void logLine(std::string_view line);

}  // namespace tk
