// The editing-state records of a StyledText, in shown offsets: the host's
// line delimiters ("\r\n", lone "\r") are each one "\n" in the shown text.
//
//   const Delimiters d = Delimiters::of(hostText);
//   const std::u16string shown = Delimiters::normalize(hostText);
//   const int64_t caret = d.toShown(hostCaret);
//
// Records are immutable and shared: equal model inputs give the identical
// objects again, so caches and repaint checks compare pointers first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

// Host offsets of the "\r" of every "\r\n" pair, ascending.
class Delimiters {
 public:
  Delimiters() = default;
  static Delimiters of(const std::u16string& hostText);
  // Every "\r\n" and then every lone "\r" as "\n".
  static std::u16string normalize(const std::u16string& hostText);
  // Whether the text has any "\r": without one it is shown as it is.
  static bool hasCarriageReturn(const std::u16string& hostText);

  const std::vector<int64_t>& positions() const { return *positions_; }
  bool empty() const { return positions_->empty(); }
  int64_t toShown(int64_t hostOffset) const;
  int64_t toDocument(int64_t shownOffset) const;
  // The pairs before a host offset.
  int64_t before(int64_t hostOffset) const;

 private:
  explicit Delimiters(std::shared_ptr<const std::vector<int64_t>> positions) : positions_(std::move(positions)) {}
  // A text without "\r" shares one empty list.
  std::shared_ptr<const std::vector<int64_t>> positions_ = emptyPositions();
  static std::shared_ptr<const std::vector<int64_t>> emptyPositions();
};

using TextStylePtr = std::shared_ptr<const tk::TextStyle>;

// One resolved palette entry, shared by every run that uses it.
struct PaletteStyle {
  TextStylePtr style;
  std::optional<int64_t> underlineStyle;  // only when underlined
  std::optional<int64_t> borderStyle;     // none when 0 or absent
  std::optional<tk::Color> borderColor;
  std::optional<double> metricsWidth;  // every character drawn as a box this wide
  std::optional<tk::Color> underlineColor;
  std::optional<tk::Color> strikeoutColor;
  bool separateStrikeout = false;  // painted as its own line, not a decoration
  int64_t rise = 0;                // baseline rise, positive upwards
};
using PaletteStylePtr = std::shared_ptr<const PaletteStyle>;

// One style run [start, end) in shown offsets.
struct StyleRange {
  int64_t start = 0;
  int64_t end = 0;
  TextStylePtr style;
  std::optional<int64_t> underlineStyle;
  std::optional<int64_t> borderStyle;
  std::optional<tk::Color> borderColor;
  int64_t rise = 0;
  std::optional<double> metricsWidth;
  std::optional<tk::Color> underlineColor;
  std::optional<tk::Color> strikeoutColor;
  bool separateStrikeout = false;

  static StyleRange of(int64_t start, int64_t end, const PaletteStyle& palette);
  bool paintsSameAs(const StyleRange& other) const;
};
using StyleRangePtr = std::shared_ptr<const StyleRange>;

// Per-line look; every member absent means the default applies.
struct LineProperties {
  std::optional<int64_t> alignment;  // SWT LEFT 0x4000, RIGHT 0x20000, CENTER 0x1000000
  std::optional<int64_t> indent;
  std::optional<bool> justify;
  std::optional<int64_t> verticalIndent;
  std::optional<int64_t> wrapIndent;
  std::optional<std::u16string> bulletText;
  std::optional<tk::Color> background;
  std::optional<std::vector<int64_t>> tabStops;

  bool paintsSameAs(const LineProperties& other) const;
};
using LinePropertiesPtr = std::shared_ptr<const LineProperties>;

struct SelectionInfo {
  static constexpr tk::Color kDefaultBackground = 0xFF3399FF;
  static constexpr tk::Color kDefaultForeground = 0xFFFFFFFF;
  int64_t start = 0;  // may exceed end
  int64_t end = 0;
  tk::Color background = kDefaultBackground;
  tk::Color foreground = kDefaultForeground;
  bool shown = true;

  static SelectionInfo fromRange(int64_t start, int64_t end) { return {start, end}; }
  SelectionInfo copyWith(tk::Color newBackground, std::optional<tk::Color> newForeground = std::nullopt) const {
    return {start, end, newBackground, newForeground.value_or(foreground), shown};
  }
  bool operator==(const SelectionInfo&) const = default;
};

struct CaretInfo {
  static constexpr int64_t kBlinkPeriodMs = 560;
  int64_t offset = 0;  // shown offset
  double width = 1;
  double height = 0;  // 0 or less: the row's advance
  tk::Color color = 0xFF000000;
  bool shown = true;
  bool blinking = true;
  int64_t widgetId = 0;
  int64_t blinkPeriod = kBlinkPeriodMs;
  bool operator==(const CaretInfo&) const = default;
};

// The runs (sorted by start, none ending at or before an earlier run's end)
// and the lines the host's renderer describes. Immutable apart from its
// two memos.
class TextEditingState {
 public:
  TextEditingState(std::vector<StyleRangePtr> runs, std::map<int64_t, LinePropertiesPtr> lineProperties)
      : runs_(std::move(runs)), lineProperties_(std::move(lineProperties)) {}

  const std::vector<StyleRangePtr>& runs() const { return runs_; }
  const std::map<int64_t, LinePropertiesPtr>& lineProperties() const { return lineProperties_; }

  // A hash of what lays the lines out differently (not colours), memoised
  // for the identical default style.
  int64_t layoutSignatureFor(const TextStylePtr& defaultStyle) const;
  // Every run non-empty, starting no earlier and ending after the one before:
  // runs can then be found by bisection.
  bool runsAscend() const;
  bool paintsSameAs(const TextEditingState& other) const;

 private:
  std::vector<StyleRangePtr> runs_;
  std::map<int64_t, LinePropertiesPtr> lineProperties_;
  mutable TextStylePtr signatureStyle_;
  mutable int64_t signature_ = 0;
  mutable bool signatureSet_ = false;  // a null default style is a style too
  mutable std::optional<bool> runsAscend_;
};
using TextEditingStatePtr = std::shared_ptr<const TextEditingState>;

// The runs themselves when each ends after every run before it; else those
// that do.
std::vector<StyleRangePtr> dedupeSortedRanges(std::vector<StyleRangePtr> runs);

// The layout token of a text style: a hash of what changes layout, memoised
// per style object (per engine).
int64_t layoutTokenOf(const TextStylePtr& style);

}  // namespace kestrel
