// StyledTextStyles: the resolved styles of one StyledText, owned by its
// widget state. It turns the model's fonts, colours, palette (`styles`),
// style index and renderer lines into the default text style with its style
// token and the TextEditingState of each shape, so that an unchanged model
// yields the identical objects again:
//
//   const TextStylePtr style = styles.stableDefaultStyle(model, textColor);
//   const TextEditingStatePtr editing = styles.editingStateFor({.model = model, ...,
//       .defaultStyle = style, .textColor = textColor});
//
// The model's list fields keep their address when reassigned, so the caller
// names each input's version by a revision it bumps on every change. A
// caller that knows how the text and the style index changed since the last
// state (text edits, a style-index delta) says so in `edits`: the new state
// is then made from the last one, with new run objects only where the edits
// change runs, while the last state was made exactly of the style index
// (one run per triple, in order, within the text, no "\r" in the text).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kestrel/src/families/styledtext/editing_state.h"
#include "kestrel/src/models/styledtext.h"
#include "kestrel/src/theme/core/theme_mode_override.h"

namespace kestrel {

class VStyleRange;

// One change of the text and of the style index in force that came with it:
// a text edit replacing `removed` units at `at` by `added` units (host
// offsets), or a style-index delta replacing `removed` elements at `at` by
// `added` elements.
struct StyleIndexEdit {
  enum class Kind : uint8_t { text, index };
  Kind kind = Kind::text;
  int64_t at = 0;
  int64_t removed = 0;
  int64_t added = 0;
};

// What one editing state is made of.
struct EditingInputs {
  const VStyledText& model;
  // The style index in force (the locally edited one when set, else the
  // model's), whole; null when there is none.
  const std::vector<int64_t>* styleIndex = nullptr;
  // Bumped whenever the model's `styles`, the style index in force, the
  // `renderer` or the host `text` changes.
  uint64_t stylesRevision = 0;
  uint64_t styleIndexRevision = 0;
  uint64_t rendererRevision = 0;
  uint64_t textRevision = 0;
  const Delimiters& delimiters;
  const std::u16string& shownText;
  TextStylePtr defaultStyle;  // from stableDefaultStyle
  tk::Color textColor = 0;
  // The changes since the last editing state, in order, when nothing but
  // these changed the inputs (a delta at most once, last); empty: not known.
  std::span<const StyleIndexEdit> edits = {};
  // Gives the style index in force in place of styleIndex, made only when a
  // state is built from it.
  std::function<const std::vector<int64_t>*()> styleIndexOnDemand = {};
};

class StyledTextStyles {
 public:
  static constexpr tk::Color kLinkColor = 0xFF0066CC;
  static constexpr int64_t kLinkUnderline = 4;
  static constexpr std::size_t kMaxStyleTokens = 255;
  static constexpr std::size_t kMaxPaletteStyles = 512;

  // The control's font, else the renderer's regular font, else size 12; in
  // the text colour.
  static tk::TextStyle defaultTextStyle(const VStyledText& model, tk::Color textColor);
  // The default style, as the identical object while it stays equal; sets
  // the style token.
  TextStylePtr stableDefaultStyle(const VStyledText& model, tk::Color textColor);
  int64_t styleToken() const { return styleToken_; }

  static tk::Color selectionColor(const VStyledText& model);
  static std::optional<tk::Color> selectionForeground(const VStyledText& model);

  // The editing state of the inputs: the last one again while every input
  // is unchanged.
  TextEditingStatePtr editingStateFor(const EditingInputs& inputs);
  // A new editing state, sharing palette styles and the unchanged runs of
  // the last one.
  TextEditingStatePtr buildEditingStateFromRenderer(const EditingInputs& inputs);

 private:
  // What the resolved palette styles depend on besides the entries.
  struct PaletteBasis {
    TextStylePtr defaultStyle;
    tk::Color textColor = 0;
    tk::Color linkColor = kLinkColor;
    AppColorState colors;  // host colours follow the remap in force
    bool operator==(const PaletteBasis& o) const;
  };
  struct EditingMemo {
    TextStylePtr defaultStyle;
    tk::Color textColor = 0;
    AppColorState colors;
    uint64_t stylesRevision = 0, styleIndexRevision = 0, rendererRevision = 0, textRevision = 0;
    TextEditingStatePtr state;
    bool exact = false;  // one run per triple of the style index, in order (see above)
  };

  static tk::TextStyle convertVStyleRangeToTextStyle(const VStyleRange& range, const tk::TextStyle& defaultStyle,
                                                     tk::Color textColor);
  static bool strikeoutIsPaintedSeparately(const VStyleRange& range);
  // The key under which equal entries share one palette style.
  static std::string drawnAs(const VStyleRange& range);
  // Whether the basis changed since the palette styles were made.
  bool checkPaletteBasis(const TextStylePtr& defaultStyle, tk::Color textColor);
  PaletteStylePtr paletteStyleOf(const VStyleRange& range, const tk::TextStyle& defaultStyle, tk::Color textColor);
  // The palette style of palette index p, resolved once per slot; null for
  // an index outside the palette or a missing entry.
  PaletteStylePtr paletteSlot(const VStyledText& model, int64_t p, const tk::TextStyle& defaultStyle,
                              tk::Color textColor);
  TextEditingStatePtr buildFromRenderer(const EditingInputs& inputs, bool& exact);
  static const std::vector<int64_t>* styleIndexOf(const EditingInputs& inputs);
  // exact: one run per triple, in order, none clamped or empty.
  std::vector<StyleRangePtr> paletteRuns(const EditingInputs& inputs, const TextEditingState* previous, bool& exact,
                                         TextEditingState::RunFacts& facts);
  // The last state moved by inputs.edits, or null when the edits cannot
  // make it (the caller builds the state from the inputs then).
  TextEditingStatePtr editedState(const EditingInputs& inputs, bool& exact);
  TextEditingStatePtr splicedByText(const TextEditingState& state, const StyleIndexEdit& edit, bool& exact);
  TextEditingStatePtr splicedByIndex(const TextEditingState& state, const StyleIndexEdit& edit,
                                     const EditingInputs& inputs);

  TextStylePtr stableStyle_;
  int64_t styleToken_ = 0;
  std::unordered_map<std::string, PaletteStylePtr> paletteStyles_;
  std::optional<PaletteBasis> paletteBasis_;
  std::optional<uint64_t> paletteSource_;  // stylesRevision of palette_
  std::vector<PaletteStylePtr> palette_;   // one slot per palette index
  std::optional<EditingMemo> editingMemo_;
};

}  // namespace kestrel
