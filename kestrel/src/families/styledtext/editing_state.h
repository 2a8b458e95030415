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

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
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
  int64_t toShown(int64_t hostOffset) const {
    return positions_->empty() || hostOffset < 1 ? hostOffset : hostOffset - before(hostOffset);
  }
  int64_t toDocument(int64_t shownOffset) const;
  // The pairs before a host offset.
  int64_t before(int64_t hostOffset) const;

 private:
  explicit Delimiters(std::shared_ptr<const std::vector<int64_t>> positions) : positions_(std::move(positions)) {}
  // A text without "\r" shares one empty list.
  std::shared_ptr<const std::vector<int64_t>> positions_ = emptyPositions();
  static std::shared_ptr<const std::vector<int64_t>> emptyPositions();
};

// ---- an edit that replaces `replaced` units at `at` by `inserted` units

// A position used as a start or a caret: one inside the replaced range,
// or at the place of a pure insertion, moves behind the new text.
inline int64_t movedStart(int64_t position, int64_t at, int64_t replaced, int64_t inserted) {
  if (position >= at + replaced) return position + inserted - replaced;
  if (position > at) return at + inserted;
  return position;
}
// A position used as an end: one inside the replaced range moves to its start.
inline int64_t movedEnd(int64_t position, int64_t at, int64_t replaced, int64_t inserted) {
  if (position > at + replaced) return position + inserted - replaced;
  if (position > at) return at;
  return position;
}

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

// Which decoration layers some run needs (painting looks for them only then).
struct RunDecorations {
  bool backgrounds = false;
  bool borders = false;
  bool rises = false;
  bool separateStrikeouts = false;

  static RunDecorations of(const StyleRange& run);
  RunDecorations& operator|=(const RunDecorations& other);
  bool operator==(const RunDecorations&) const = default;
};

// Runs stored once and read by every editing state that keeps them. The
// decorations of a stretch are counted on first need, once per block.
class RunBlock {
 public:
  explicit RunBlock(std::vector<StyleRangePtr> runs, std::optional<RunDecorations> decorations = std::nullopt)
      : runs_(std::move(runs)), all_(decorations) {}
  const std::vector<StyleRangePtr>& runs() const { return runs_; }
  std::size_t size() const { return runs_.size(); }
  RunDecorations decorationsIn(std::size_t begin, std::size_t end) const;

 private:
  std::vector<StyleRangePtr> runs_;
  mutable std::optional<RunDecorations> all_;
  // counts_[i][layer]: runs before i that need the layer.
  mutable std::vector<std::array<uint32_t, 4>> counts_;
};
using RunBlockPtr = std::shared_ptr<const RunBlock>;

// One run of an editing state as it is stored: its object, whose offsets
// are moved by the shift of the stretch that holds it.
struct RunView {
  const StyleRangePtr* run = nullptr;
  int64_t shift = 0;

  int64_t start() const { return (*run)->start + shift; }
  int64_t end() const { return (*run)->end + shift; }
  // Everything but the offsets.
  const StyleRange& look() const { return **run; }
};

class TextEditingState;
using TextEditingStatePtr = std::shared_ptr<const TextEditingState>;

// The runs (sorted by start, none ending at or before an earlier run's end)
// and the lines the host's renderer describes. Immutable apart from its
// memos.
//
// The runs are stretches of shared blocks: a state made by an edit keeps the
// runs before and after the edit as the blocks of the state it was made from,
// those after it moved by the edit's length change, so that an edit makes new
// run objects only for the runs it changes. A moved run becomes an object of
// its own when it is first asked for as one (runObject, runsOverlapping,
// runs); the other questions are answered from the stretches.
class TextEditingState : public std::enable_shared_from_this<TextEditingState> {
 public:
  // What the maker of the runs knows of them already, so that no walk over
  // them finds it again.
  struct RunFacts {
    std::optional<bool> ascend;
    std::optional<RunDecorations> decorations;
  };
  TextEditingState(std::vector<StyleRangePtr> runs, std::map<int64_t, LinePropertiesPtr> lineProperties,
                   RunFacts facts = {});

  // Every run as an object.
  const std::vector<StyleRangePtr>& runs() const;
  std::size_t runCount() const { return count_; }
  RunView runAt(std::size_t k) const;
  // Run k as an object; the same object every time.
  StyleRangePtr runObject(std::size_t k) const;
  // Calls visit(RunView) for every run in order.
  template <class F>
  void forEachRun(F&& visit) const {
    for (const Piece& p : pieces_)
      for (std::size_t i = p.begin; i < p.end; ++i) visit(RunView{&p.block->runs()[i], p.shift});
  }
  const std::map<int64_t, LinePropertiesPtr>& lineProperties() const { return *lineProperties_; }

  // ---- ascending runs (runsAscend): bisection ----
  // The first run that ends after the offset (runCount when none).
  std::size_t firstEndingAfter(int64_t offset) const;
  // The first run from `from` on that starts at or after the offset.
  std::size_t firstStartingAt(int64_t offset, std::size_t from = 0) const;
  // The runs that overlap [from, to), as one stretch of the run list; the
  // same list object again for the same stretch.
  std::span<const StyleRangePtr> runsOverlapping(int64_t from, int64_t to) const;

  // A hash of what lays the lines out differently (not colours), memoised
  // for the identical default style.
  int64_t layoutSignatureFor(const TextStylePtr& defaultStyle) const;
  // Every run non-empty, starting no earlier and ending after the one before:
  // runs can then be found by bisection.
  bool runsAscend() const;
  const RunDecorations& decorations() const;
  bool paintsSameAs(const TextEditingState& other) const;

  // This state's runs before `from`, then `middle`, then its runs from `to`
  // on with their offsets moved by `shift`; the line properties are this
  // state's. The caller keeps the runs sorted and free of covered runs.
  TextEditingStatePtr spliced(std::size_t from, std::vector<StyleRangePtr> middle, std::size_t to, int64_t shift) const;

 private:
  struct Piece {
    RunBlockPtr block;
    std::size_t begin = 0, end = 0;
    int64_t shift = 0;
    std::size_t size() const { return end - begin; }
  };
  using LinePropertiesMap = std::map<int64_t, LinePropertiesPtr>;
  TextEditingState(std::vector<Piece> pieces, std::shared_ptr<const LinePropertiesMap> lineProperties);
  static std::vector<Piece> wholeBlock(std::vector<StyleRangePtr> runs,
                                       std::optional<RunDecorations> decorations = std::nullopt);

  // The piece holding run k and the index of its first run.
  std::pair<const Piece*, std::size_t> pieceOf(std::size_t k) const;
  // Whole unmoved block: runs() and every stretch are the block's own list.
  bool plainBlock() const;
  // Appends a stretch, joined to the last one when it continues it.
  static void appendPiece(std::vector<Piece>& out, Piece piece);
  int64_t signatureOf(uint64_t runSum) const;

  // More stretches than this make a splice copy the runs into one block:
  // finding a run stays cheap, and old blocks are let go.
  static constexpr std::size_t kMaxPieces = 16;

  std::vector<Piece> pieces_;
  std::vector<std::size_t> pieceStarts_;  // index of each piece's first run
  std::size_t count_ = 0;
  std::shared_ptr<const LinePropertiesMap> lineProperties_;

  // Objects of moved runs, made on first need; the whole list when asked.
  mutable std::unordered_map<std::size_t, StyleRangePtr> made_;
  mutable std::optional<std::vector<StyleRangePtr>> all_;
  mutable std::map<std::pair<std::size_t, std::size_t>, std::vector<StyleRangePtr>> stretches_;

  mutable TextStylePtr signatureStyle_;
  mutable int64_t signature_ = 0;
  mutable uint64_t signatureRuns_ = 0;  // the runs' part, for a splice to carry on
  mutable bool signatureSet_ = false;   // a null default style is a style too
  // A splice of unmoved runs made before its source had a signature: the
  // signature is taken from the source's once that has one.
  struct SplicedFrom {
    std::weak_ptr<const TextEditingState> source;
    std::size_t from = 0, to = 0;
    RunBlockPtr middle;
  };
  mutable std::optional<SplicedFrom> splicedFrom_;
  // The runs' part of the signature from the source's: out with the runs
  // replaced, in with the new ones.
  static uint64_t carriedRuns(const TextEditingState& source, std::size_t from, std::size_t to, const RunBlock* middle);
  mutable std::optional<bool> runsAscend_;
  mutable std::optional<RunDecorations> decorations_;
};

// The runs themselves when each ends after every run before it; else those
// that do.
std::vector<StyleRangePtr> dedupeSortedRanges(std::vector<StyleRangePtr> runs);

// The layout token of a text style: a hash of what changes layout, memoised
// per style object (per engine).
int64_t layoutTokenOf(const TextStylePtr& style);

}  // namespace kestrel
