// The sample host's second connection: a small Composite that the bridge's
// launcher embeds in the Display window with an engine of its own
// (scripts/run --bridge), whose renderer connects here. The host sends its
// scene once that renderer announced itself and prints its button's
// Selection.
//
//   kestrel::testhost::TestHost embedded(loop);
//   std::thread([&] { sample_embedded::serve(embedded, stopped); });
#pragma once

#include <cstdint>
#include <functional>

#include "tests/host/test_host.h"

namespace sample_embedded {

// The embedded engine's widget: "Composite" with this id.
constexpr std::int64_t kCompositeId = 950;
constexpr std::int64_t kWidth = 320, kHeight = 200;

// Until `stopped` answers true (it may wait a little each time).
void serve(kestrel::testhost::TestHost& host, const std::function<bool()>& stopped);

}  // namespace sample_embedded
