// Small text services of the widget families: measured text sizes (cached
// per style across rebuilds, dropped when the fonts or the app scale change,
// with measureEpoch() for callers that memoise widths), SWT mnemonic marks
// ("&File" shows "File" with F as mnemonic), menu item texts with their
// accelerator behind a tab, and the word around an offset.
//
//   const tk::Size size = singleLineTextSize(u"Save &As", style);
//   const Mnemonic m = parseMnemonic(u"Save &As");   // {5, u"Save As"}
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/painting/geometry.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

inline constexpr std::size_t kMaxMeasures = 4096;

tk::Size singleLineTextSize(const std::u16string& text, const std::optional<tk::TextStyle>& style);
double singleLineTextWidth(const std::u16string& text, const std::optional<tk::TextStyle>& style);
// Measures many texts in one style, its cache found once.
std::function<tk::Size(const std::u16string&)> singleLineTextSizes(const std::optional<tk::TextStyle>& style);
// Line breaks start new lines; no width limit.
tk::Size textSize(const std::u16string& text, const std::optional<tk::TextStyle>& style);
// Grows by one whenever the fonts or the app scale drop the caches.
int64_t measureEpoch();
// Sizes stored since the last drop (for tests and statistics).
std::size_t storedMeasures();

struct Mnemonic {
  int64_t index = -1;   // in the text, UTF-16 units; -1 for none
  std::u16string text;  // without marks
  bool operator==(const Mnemonic&) const = default;
};

Mnemonic parseMnemonic(const std::optional<std::u16string>& text);
std::u16string stripAccelerators(const std::optional<std::u16string>& text);
// Empty for "<none>"; the text without mnemonic marks otherwise.
std::u16string clabelDrawnText(const std::u16string& text);
// The label before the first tab and the accelerator text after it.
std::pair<std::u16string, std::optional<std::u16string>> splitMenuItemText(const std::optional<std::u16string>& text);
// The word (by Unicode word segmentation) around a UTF-16 offset, as
// [start, end); an empty range between separators.
std::pair<int64_t, int64_t> getWordBoundaries(const std::u16string& text, int64_t offset);

}  // namespace kestrel
