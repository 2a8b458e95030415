// Synthetic pointer input for the test harness: a mouse of its own (device
// 20823) moved, pressed, scrolled and removed at widgets named by
// identifier or id, presses at the real mouse's position, injected keys,
// timed paths and drags from one widget to another. Every event goes
// through the toolkit's one pointer entry (PointerDispatcher), so hit
// testing, gestures and the controls' routing see them as real input.
//
//   pointerOp({"op": "down", "target": "Button/12", "x": 4, "y": 4})
//     -> {"atMicros", "x", "y"} (global logical pixels) or {"error": text}
#pragma once

#include <cstdint>
#include <string>

#include "kestrel/src/comm/tagged_values.h"
#include "toolkit/foundation/future.h"

namespace kestrel::test_harness {

inline constexpr std::int64_t kSyntheticMouseDevice = 20823;

// One operation of the drag channel's "op" table; never fails (errors are
// an "error" entry of the result).
tk::Future<TaggedMap> pointerOp(TaggedValue request);

// A press at the centre of `from`, `steps` moves `intervalMs` apart to the
// centre of `to` and a release there: {"moves", "elapsedMicros",
// "dispatchMicros"} or {"error": "not mounted: " + identifier}.
tk::Future<TaggedMap> dragByIds(std::string from, std::string to, std::int64_t steps, std::int64_t intervalMs);

}  // namespace kestrel::test_harness
