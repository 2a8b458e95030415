// Flow control of mouse moves with the host, and the measured frame gap.
//
// MoveFlow: after the first move the renderer probes the host on channel
// 256 "swt.tessel.move.handled"; a host that answers takes part, and from
// then on each move waits for the answer to the previous one, at most
// 100 ms. A host that never answers is never waited for.
// FrameInterval: the shortest of the last eight frame gaps between 2 and
// 50 ms (16666 us while none was seen), which sets the hover move window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

class MoveFlow {
 public:
  static constexpr std::int64_t kChannel = channel::kSwtTesselMoveHandled;
  static constexpr tk::Micros kMaxWait = 100'000;

  static MoveFlow& instance();

  // How long a move must still wait; asks the host on the first call.
  static tk::Micros waitMicros(tk::Micros now);
  // Any message on 256: the host took the previous move; a held one leaves.
  static void answered();
  // A move left now.
  static void sent(tk::Micros now);

  bool asked = false;
  bool supported = false;
  bool awaiting = false;
  tk::Micros sentAtMicros = 0;

 private:
  void ask();
};

class FrameInterval {
 public:
  static constexpr tk::Micros kDefault = 16'666;

  static FrameInterval& instance();
  static tk::Micros micros();
  static void ensureTracking();
  // One frame's time stamp (the persistent frame callback).
  void frame(tk::Micros timeStamp);

 private:
  std::array<std::int32_t, 8> recent_{};
  std::size_t position_ = 0;
  std::optional<tk::Micros> lastFrame_;
  bool tracking_ = false;
};

}  // namespace kestrel
