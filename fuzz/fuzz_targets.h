// The fuzz entry's targets: every decoder of what the host sends. The first
// byte of an input picks a target (modulo their number); the rest is that
// target's input. A new decoder joins with a function of its own here, in a
// file of its own, and a line in kTargets (and seeds in seeds.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace kestrel::fuzz {

using Input = std::span<const std::uint8_t>;

// Frames, batches, named endpoints and widget operations on the receive
// path; tagged values, widget-wire records and GC streams on their own.
void wireDecoders(Input input);
// "swt.tessel.wire" messages applied by a model registry on the generated
// model classes, a message after another under the delivery gate, with
// watched and mounted keys and the evictions that follow.
void registryMessages(Input input);
// What the registry target did with an input: the ids it asked the host
// for again, in order, the (id, version) of each model it held at the end,
// and each Display holder it heard with the ids of its shells.
struct RegistryOutcome {
  std::vector<std::int64_t> refreshed;
  std::vector<std::pair<std::int64_t, std::int64_t>> versions;
  std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> displays;
};
RegistryOutcome registryOutcome(Input input);
// The host's configuration record as the properties channel and the
// Display carry it, and the configuration getters over it.
void configRecords(Input input);
// Host image bytes through the image header reader, the PNG, JPEG, GIF and SVG
// decoders and the glyph tone scan.
void imageBytes(Input input);
// One GC frame applied by a retained drawer, committed and painted.
void gcFrames(Input input);
// The file chooser's "navigate" reply: the input is the tagged body of a
// frame to a chooser with a request waiting, which decodes it as a listing.
void fileChooserReplies(Input input);

struct Target {
  const char* name;
  void (*run)(Input input);
};

// The first four targets are picked by the first byte modulo 4, as the
// corpus was made. Targets added later claim first bytes of their own that
// no corpus file started with, so that every old input keeps its target.
inline constexpr Target kTargets[] = {
    {"wire decoders", wireDecoders},
    {"registry messages", registryMessages},
    {"configuration records", configRecords},
    {"image bytes", imageBytes},
    {"GC frames", gcFrames},
    {"file chooser replies", fileChooserReplies},
};
inline constexpr std::uint8_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);
inline constexpr std::uint8_t kModuloTargets = 4;
// First bytes of the later targets, the first of each its seeds' byte.
struct LaterTarget {
  std::uint8_t target;
  std::uint8_t bytes[3];
};
inline constexpr LaterTarget kLaterTargets[] = {{4, {246, 250, 254}}, {5, {247, 251, 252}}};

// The target index a first byte picks.
constexpr std::uint8_t targetOf(std::uint8_t first) {
  for (const LaterTarget& later : kLaterTargets)
    for (const std::uint8_t b : later.bytes)
      if (b == first) return later.target;
  return first % kModuloTargets;
}
// A first byte that picks the target.
constexpr std::uint8_t firstByteOf(std::uint8_t target) {
  for (const LaterTarget& later : kLaterTargets)
    if (later.target == target) return later.bytes[0];
  return target;
}
static_assert(targetOf(firstByteOf(kTargetCount - 1)) == kTargetCount - 1);

// Runs one input: the target its first byte picks, on the entry's engine.
void runInput(Input input);
// Runs the body on the entry's engine, then its loop until idle.
void onEntryEngine(const std::function<void()>& body);

}  // namespace kestrel::fuzz
