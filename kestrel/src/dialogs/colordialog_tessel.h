// SWT's ColorDialog as an in-app card: a saturation and value square, a
// hue strip, the standard and the host's custom swatches, a preview with
// the hex and decimal values, "Cancel" and "OK". The answer (type 19) is
// the packed RGB in decimal, or "-1" for a cancel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/dialogs.h"

namespace kestrel {

inline constexpr int64_t kColorDialogType = type::kColorDialog;

// Red, green and blue, each 0 ... 1.
struct Rgb {
  double red = 1, green = 1, blue = 1;
  bool operator==(const Rgb&) const = default;
};
// Hue 0 ... 360 degrees, saturation and value 0 ... 1.
struct Hsv {
  double hue = 0, saturation = 0, value = 1;
  bool operator==(const Hsv&) const = default;
};

Hsv hsvOf(const Rgb& color);
Rgb rgbOf(const Hsv& color);
Rgb fromVRgb(const VRGB& rgb);
Rgb rgbOfPacked(int64_t packed);
// red x 65536 + green x 256 + blue, each channel x 255 rounded.
int64_t packRgb(const Rgb& color);
// packRgb in upper-case base 16, six digits.
std::u16string hexOf(const Rgb& color);
// The colour a typed hex text names: "#" removed and trimmed, exactly six
// digits (a leading sign accepted as the number parser does); else none.
std::optional<Rgb> parseHex(std::u16string_view text);
// The current colour after a swatch or hex pick: black keeps the hue.
Hsv pickedHsv(const Hsv& current, const Rgb& picked);

void showColorDialog(const VColorDialog& model, int64_t dialogId);

}  // namespace kestrel
