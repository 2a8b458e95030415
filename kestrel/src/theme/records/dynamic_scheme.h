// Colour schemes generated from one seed colour: the tonal-spot variant of
// dynamic colour at standard contrast. Six tonal palettes share the seed's
// hue (the tertiary one turned by 60 degrees, the error one fixed at a
// red); every scheme role is one tone of one palette.
#pragma once

#include <cstdint>

#include "kestrel/src/theme/records/color_scheme.h"

namespace kestrel {

class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  std::uint32_t tone(double tone) const;
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

 private:
  double hue_;
  double chroma_;
};

// Every role of the scheme of that brightness, none left unset.
ColorScheme schemeFromSeed(std::uint32_t seed, bool dark);

}  // namespace kestrel
