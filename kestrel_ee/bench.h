// The benchmark bridge of the "BenchBridge" engine: the host measures the
// wire against it. All channels are addressed to (type 137, the engine's id).
//
//   261 "bench/r2h/probe"          out: the payload of the requested shape
//   262 "bench/r2h/probeResponse"  in:  ends the pending probe (any body)
//   263 "bench/r2h/result"         out: run id (4 bytes) and the round trip
//                                       in microseconds (8 bytes), big-endian
//   264 "bench/r2h/run"            in:  run id (4 bytes, signed), shape name
//                                       length (1 byte), shape name (UTF-8)
//   265 "bench/h2r/echo"           in:  a "wire" model message, applied to a
//                                       throw-away registry
//   266 "bench/h2r/echoResponse"   out: 00 00 00 00
//
// One run is tracked at a time: a run that starts while another waits for
// its probe response ends the earlier one, which reports nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

namespace bench {

inline constexpr int64_t kType = 137;
inline constexpr int64_t kFirstChannel = 261;
inline constexpr int64_t kProbeChannel = 261;
inline constexpr int64_t kProbeResponseChannel = 262;
inline constexpr int64_t kResultChannel = 263;
inline constexpr int64_t kRunChannel = 264;
inline constexpr int64_t kEchoChannel = 265;
inline constexpr int64_t kEchoResponseChannel = 266;

// Appends the six channel names from 261 and the type "BenchBridge" as 137.
// Needs the branding channels (259, 260) in the table first; a second call
// changes nothing.
void registerBenchWire();

// The encoded payloads that renderer-to-host runs send, by shape name:
// "MOUSE_MOVE", "KEY_DOWN", "SELECTION" (event records), "IMG_SMALL" and
// "IMG_LARGE" (Base64 texts of 1 KiB and 24 KiB).
class R2hCatalog {
 public:
  // Builds every payload and logs each shape's encoded size.
  R2hCatalog();
  // Throws tk::StateError for a shape the catalogue lacks.
  const std::vector<std::uint8_t>& forShape(std::string_view shape) const;

 private:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> payloads_;
};

}  // namespace bench

// Sets the bridge up for the id (the "BenchBridge" entry of the client
// bridges): the stopwatch, the catalogue and the handlers of 265, 262, 264.
void runBenchBridge(const std::string& name, int64_t id);

}  // namespace kestrel
