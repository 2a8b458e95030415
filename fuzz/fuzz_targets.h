// The fuzz entry's targets: every decoder of what the host sends. The first
// byte of an input picks a target (modulo their number); the rest is that
// target's input. A new decoder joins with a function of its own here, in a
// file of its own, and a line in kTargets (and seeds in seeds.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace kestrel::fuzz {

using Input = std::span<const std::uint8_t>;

// Frames, batches, named endpoints and widget operations on the receive
// path; tagged values, widget-wire records and GC streams on their own.
void wireDecoders(Input input);
// "swt.tessel.wire" messages applied by a model registry on the generated
// model classes, a message after another under the delivery gate, with
// watched and mounted keys and the evictions that follow.
void registryMessages(Input input);
// The host's configuration record as the properties channel and the
// Display carry it, and the configuration getters over it.
void configRecords(Input input);
// Host image bytes through the image header reader, the PNG, GIF and SVG
// decoders and the glyph tone scan.
void imageBytes(Input input);
// One GC frame applied by a retained drawer, committed and painted.
void gcFrames(Input input);

struct Target {
  const char* name;
  void (*run)(Input input);
};

// The first four targets are picked by the first byte modulo 4, as the
// corpus was made. Targets added later claim first bytes of their own that
// no corpus file starts with, so that every old input keeps its target.
inline constexpr Target kTargets[] = {
    {"wire decoders", wireDecoders},
    {"registry messages", registryMessages},
    {"configuration records", configRecords},
    {"image bytes", imageBytes},
    {"GC frames", gcFrames},
};
inline constexpr std::uint8_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);
inline constexpr std::uint8_t kModuloTargets = 4;
// First bytes of the later targets: 246, 250 and 254 pick target 4.
inline constexpr std::uint8_t kGcFrameBytes[] = {246, 250, 254};

// The target index a first byte picks.
constexpr std::uint8_t targetOf(std::uint8_t first) {
  for (const std::uint8_t b : kGcFrameBytes)
    if (b == first) return 4;
  return first % kModuloTargets;
}
// A first byte that picks the target.
constexpr std::uint8_t firstByteOf(std::uint8_t target) { return target < kModuloTargets ? target : kGcFrameBytes[0]; }

// Runs one input: the target its first byte picks, on the entry's engine.
void runInput(Input input);

}  // namespace kestrel::fuzz
