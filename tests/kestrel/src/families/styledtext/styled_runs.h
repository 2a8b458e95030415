// Styles, runs and editing states built by hand, for the tests of the text
// shape that need no host model.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/families/styledtext/editing_state.h"

namespace kestrel::testing {

// Makes a new shared object on each call, so equal arguments give equal styles behind different
// pointers. A weight left out stays unset in the style instead of becoming a default weight.
inline TextStylePtr styleOf(const std::string& family, double size, tk::Color color = 0xFF000000,
                            std::optional<tk::FontWeight> weight = std::nullopt) {
  tk::TextStyle s;
  s.fontFamily = family;
  s.fontSize = size;
  s.fontWeight = weight;
  s.color = color;
  return std::make_shared<const tk::TextStyle>(s);
}
inline TextStylePtr sansOf(double size, tk::Color color = 0xFF000000,
                           std::optional<tk::FontWeight> weight = std::nullopt) {
  return styleOf("Liberation Sans", size, color, weight);
}

// Stores the offsets as given, without checking that start comes before end. Without a
// metricsWidth the field stays unset.
inline StyleRangePtr run(int64_t start, int64_t end, TextStylePtr style,
                         std::optional<double> metricsWidth = std::nullopt) {
  StyleRange r;
  r.start = start;
  r.end = end;
  r.style = std::move(style);
  r.metricsWidth = metricsWidth;
  return std::make_shared<const StyleRange>(r);
}

// Takes over both containers and keeps the runs in the order given, so a test that needs them by
// offset must pass them that way.
inline TextEditingStatePtr stateOf(std::vector<StyleRangePtr> runs, std::map<int64_t, LinePropertiesPtr> lines = {}) {
  return std::make_shared<const TextEditingState>(std::move(runs), std::move(lines));
}

}  // namespace kestrel::testing
