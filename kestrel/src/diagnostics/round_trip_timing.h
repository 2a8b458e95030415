// The round-trip probe (performance mode only): a ping to the host after
// pointer traffic, and timeline spans built from the host's answers.
//
//   RoundTripTiming::trace();   // after sending a MouseMove, or a drag start's answer
//
// The ping {"seq", "t0"} goes out on "swt.tessel.timing.ping"; the pong
// {"seq", "javaMs"} gives the spans "RoundTrip.total", "RoundTrip.java" and
// "RoundTrip.transport", the bare answer {"seq"} the span "RoundTrip.bare".
// At most 256 pings wait for their pong; older ones age out.
#pragma once

#include <cstdint>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"

namespace kestrel {

class RoundTripTiming {
 public:
  static constexpr std::int64_t kBareChannel = channel::kSwtTesselTimingBare;
  static constexpr std::int64_t kPingChannel = channel::kSwtTesselTimingPing;
  static constexpr std::int64_t kPongChannel = channel::kSwtTesselTimingPong;
  static constexpr std::size_t kMaxPending = 256;

  // Sends one ping; does nothing outside performance mode.
  static void trace();

  // The host's answers (the handlers installed by the first ping).
  static void onPong(const TaggedValue& payload);
  static void onBare(const TaggedValue& payload);
  // Pings still waiting for their pong.
  static std::size_t pendingCount();
};

}  // namespace kestrel
