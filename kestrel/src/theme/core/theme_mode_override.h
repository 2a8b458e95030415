// Host colours and host-drawn pixels carried into the theme that is shown
// when it differs from the mode the host chose its colours for: their HSL
// lightness moves from one theme's anchors (ground and text lightness) to
// another's, hue, saturation and alpha kept.
//
// The remap state lives in the engine's ThemeCore; the app root sets it on
// every build (ThemeCore::setAppColorRemap, setAppGroundRemap).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kestrel/src/theme/core/theme_core.h"

namespace kestrel {

// Lightness of the colour moved from one pair's span to the other's,
// limited to 0..1.
double movedLightness(const AnchorPair& from, const AnchorPair& to, double lightness);
// The colour at its moved lightness, each channel rounded to a byte.
tk::Color movedColor(tk::Color color, const AnchorPair& from, const AnchorPair& to);

// The app-colour remap of a host colour; unchanged while it is off.
tk::Color remapAppColor(tk::Color color);
// The ground remap of a host background, else the app-colour remap.
tk::Color appGround(tk::Color color);

// What a picture drawn now was drawn under; kept with each render so that
// it converts with its own anchors whatever the remap is later.
struct AppColorState {
  bool remapped = false;
  std::optional<AnchorPair> colorFrom, colorTo;
  std::optional<AnchorPair> groundFrom, groundTo;
  bool operator==(const AppColorState&) const = default;
};
AppColorState appColorState();

struct GroundPick {
  AnchorPair launch;
  AnchorPair picked;
  bool operator==(const GroundPick&) const = default;
};
// The ground remap's pair while only it is on.
std::optional<GroundPick> appGroundPick();

// Premultiplied RGBA, four bytes a pixel: every pixel's lightness moved from
// one pair to the other; runs of equal pixels reuse the first result.
void movePixels(std::span<std::uint8_t> pixels, const AnchorPair& from, const AnchorPair& to);

// Converts a render between host colours and the remap: made is the state
// the render was drawn under, wanted whether it should show remapped. A
// remapped render goes back with its own anchors; a render in host colours
// takes the remap in force. Answers whether the pixels changed.
bool convertAppPixels(std::span<std::uint8_t> pixels, const AppColorState& made, bool wanted);

// Moves a picture that is a band of ground colours (uniform rows, or else
// uniform columns) into the shown theme. Answers whether it changed.
bool moveGroundPixels(std::span<std::uint8_t> pixels, std::size_t width, const std::optional<GroundPick>& pick);

}  // namespace kestrel
