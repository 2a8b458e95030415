/*
 * Turns the host's StyledText model into the default style, palette styles and style runs of an
 * editing state. editingStateFor returns the remembered state while its inputs are unchanged,
 * otherwise tries to move that state by the reported edits, and otherwise builds a new one from
 * the renderer. Building resolves palette entries by their content and takes over run objects from
 * the previous state, so that what did not change keeps its identity and can be compared by
 * pointer. The exact flag says that runs and index triples correspond one to one; without it the
 * next edit is not spliced but built.
 */
#include "kestrel/src/families/styledtext/style_resolution.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/models/color.h"
#include "kestrel/src/models/font.h"
#include "kestrel/src/models/glyphmetrics.h"
#include "kestrel/src/models/lineinfo.h"
#include "kestrel/src/models/styledtextrenderer.h"
#include "kestrel/src/models/stylerange.h"
#include "kestrel/src/theme/core/color_utils.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/stable_sort.h"

namespace kestrel {

namespace {

// Style tokens of default styles, by value, shared by the engine's
// StyledTexts so that equal styles get equal tokens.
struct StyleTokens {
  std::unordered_map<tk::TextStyle, int64_t> tokens;
  // Keeps counting when tokens is cleared, so a token handed out earlier is not given to a
  // different style.
  int64_t counter = 0;
};

// SWT line-info flags.
constexpr int64_t kAlignmentFlag = 0x2, kIndentFlag = 0x4, kJustifyFlag = 0x8, kTabStopsFlag = 0x40,
                  kWrapIndentFlag = 0x80, kVerticalIndentFlag = 0x200;
// SWT underline styles.
constexpr int64_t kUnderlineDouble = 1, kUnderlineError = 2, kUnderlineSquiggle = 3;
// Tags of a style range's offsets, which do not change how it draws.
constexpr int64_t kLengthTag = 4801, kStartTag = 4802;
// Font records inside a palette entry nest two deep; a deeper one is not ours.
constexpr int kMaxKeyDepth = 8;

// A host font counts only with font data.
const VFont* usableFont(const std::shared_ptr<VFont>& font) {
  // The result is borrowed from the shared pointer and is valid only as long as the model keeps
  // the font.
  return font && font->fontData && !font->fontData->empty() && font->fontData->front() ? font.get() : nullptr;
}

// An unset colour stays empty instead of turning into a default, so that callers can choose their
// own fallback.
std::optional<tk::Color> hostColor(const std::shared_ptr<VColor>& color) {
  if (!color) return std::nullopt;
  return colorFromVColor(color.get());
}

// --- key text of a palette entry ---

void writeNumber(std::string& out, int64_t v) {
  // The longest int64_t takes 20 characters, so the conversion cannot run out of room and its
  // error code is not needed.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.append(buffer, end);
}

void writeNumber(std::string& out, double v) {
  // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
  // so two different values cannot share a text.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.append(buffer, end);
}

// Quoted, so that no text can pass for the structure around it.
void writeText(std::string& out, const std::u16string& text) {
  out.push_back('"');
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  }
  out.push_back('"');
}

// Declared ahead because KeyWriter and writeRecord call each other for nested records.
void writeRecord(std::string& out, const WireReadable* record, int depth, bool skipOffsets);

// Writes one visited value: records in braces, lists in brackets.
struct KeyWriter {
  std::string& out;
  int depth;
  void operator()(std::monostate) const { out += "null"; }
  void operator()(bool v) const { out += v ? "true" : "false"; }
  void operator()(int64_t v) const { writeNumber(out, v); }
  void operator()(double v) const { writeNumber(out, v); }
  void operator()(const std::u16string& v) const { writeText(out, v); }
  // Offsets are skipped for the outermost record only; a nested record is written in full.
  void operator()(const std::shared_ptr<const WireReadable>& v) const { writeRecord(out, v.get(), depth, false); }
  template <class T>
  void operator()(const std::vector<T>& list) const {
    out.push_back('[');
    for (const T& element : list) {
      item(element);
      // The comma follows each element, so an empty list and a list holding one null read
      // differently: [] and [null,].
      out.push_back(',');
    }
    out.push_back(']');
  }
  void item(const std::optional<std::u16string>& v) const {
    if (v) {
      writeText(out, *v);
    } else {
      out += "null";
    }
  }
  // A byte converts equally well to bool, int64_t and double, so passing it on to the call
  // operators would be ambiguous.
  void item(uint8_t v) const { writeNumber(out, static_cast<int64_t>(v)); }
  template <class T>
  void item(const T& v) const {
    (*this)(v);
  }
};

void writeRecord(std::string& out, const WireReadable* record, int depth, bool skipOffsets) {
  if (!record) {
    out += "null";
    return;
  }
  // The limit also ends the recursion should records refer back to each other.
  if (depth >= kMaxKeyDepth) {
    out += "{...}";
    return;
  }
  const WireVisitor visit = [&out, depth, skipOffsets](int64_t tag, const WireValue& value) {
    if (skipOffsets && (tag == kLengthTag || tag == kStartTag)) return;
    writeNumber(out, tag);
    out.push_back(':');
    std::visit(KeyWriter{out, depth + 1}, value);
    out.push_back(',');
  };
  out.push_back('{');
  if (const auto* visitable = dynamic_cast<const WireVisitable*>(record)) {
    visitable->visitWire(visit);
  } else if (const auto* widget = dynamic_cast<const VWidget*>(record)) {
    widget->visitWire(visit);
  } else {
    out += record->wireClassName();
  }
  out.push_back('}');
}

// --- runs ---

// Hands out the previous state's runs again where the new runs match them:
// a cursor walks the previous runs by start, so that runs after a changed
// one are still found.
class RunReuse {
 public:
  // Borrowed: the previous state must outlive this object. With null, take makes a new run each
  // time.
  explicit RunReuse(const TextEditingState* previous) : previous_(previous) {}

  // The cursor moves forward only. With previous starts 0, 5, 9 and wanted starts 0, 6, 9, the
  // first is reused, 6 skips past 5 and is made new, and 9 is found again. A wanted run out of
  // order may miss its match, which costs an allocation but gives an equal run.
  StyleRangePtr take(const StyleRange& wanted) {
    if (previous_) {
      const std::size_t count = previous_->runCount();
      while (cursor_ < count && previous_->runAt(cursor_).start() < wanted.start) ++cursor_;
      if (cursor_ < count && sameRun(previous_->runAt(cursor_), wanted)) return previous_->runObject(cursor_++);
    }
    return std::make_shared<const StyleRange>(wanted);
  }

 private:
  static bool sameRun(const RunView& old, const StyleRange& b) {
    const StyleRange& a = old.look();
    // Offsets are read through the view, which can carry a shift that the run object lacks. Styles
    // are compared as pointers, which works because paletteStyleOf gives the same object for the
    // same key.
    return old.start() == b.start && old.end() == b.end && a.style == b.style && a.borderColor == b.borderColor &&
           a.underlineColor == b.underlineColor && a.strikeoutColor == b.strikeoutColor &&
           a.separateStrikeout == b.separateStrikeout && a.underlineStyle == b.underlineStyle &&
           a.borderStyle == b.borderStyle && a.metricsWidth == b.metricsWidth && a.rise == b.rise;
  }

  const TextEditingState* previous_;
  std::size_t cursor_ = 0;
};

LinePropertiesPtr linePropertiesOf(const VLineInfo& info, const std::optional<std::u16string>* bulletText) {
  // A value counts only when its flag is set; flags of 0x6 take over alignment and indent and
  // leave the rest unset. Missing flags count as 0. Background and bullet text have no flag here
  // and are taken as they come.
  const int64_t flags = info.flags.value_or(0);
  LineProperties p;
  if (flags & kAlignmentFlag) p.alignment = info.alignment;
  if (flags & kIndentFlag) p.indent = info.indent;
  if (flags & kJustifyFlag) p.justify = info.justify;
  if (flags & kVerticalIndentFlag) p.verticalIndent = info.verticalIndent;
  if (flags & kWrapIndentFlag) p.wrapIndent = info.wrapIndent;
  if (flags & kTabStopsFlag) p.tabStops = info.tabStops.toOptional();
  p.background = hostColor(info.background);
  if (bulletText) p.bulletText = *bulletText;
  return std::make_shared<const LineProperties>(std::move(p));
}

std::map<int64_t, LinePropertiesPtr> linePropertiesOf(const VStyledTextRenderer* renderer) {
  std::map<int64_t, LinePropertiesPtr> out;
  if (!renderer || !renderer->lines) return out;
  const auto& lines = *renderer->lines;
  const auto* bullets = renderer->bulletTexts ? &*renderer->bulletTexts : nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The map stays sparse: a line without info gets no entry, even if a bullet text exists for
    // it.
    if (!lines[i]) continue;
    // The bullet list may be shorter than the line list; lines past its end get no bullet.
    const std::optional<std::u16string>* bullet = bullets && i < bullets->size() ? &(*bullets)[i] : nullptr;
    out.emplace(static_cast<int64_t>(i), linePropertiesOf(*lines[i], bullet));
  }
  return out;
}

}  // namespace

// --- default style ---

tk::TextStyle StyledTextStyles::defaultTextStyle(const VStyledText& model, tk::Color textColor) {
  // The widget's own font comes first, then the renderer's regular font, and last a plain style of
  // size 12.
  const VFont* font = usableFont(model.font);
  if (!font && model.renderer) font = usableFont(model.renderer->regularFont);
  if (font) return FontUtils::textStyleFromVFont(font, {.color = textColor, .applyDpiScaling = true});
  tk::TextStyle style;
  style.color = textColor;
  style.fontSize = 12.0;
  return style;
}

TextStylePtr StyledTextStyles::stableDefaultStyle(const VStyledText& model, tk::Color textColor) {
  tk::TextStyle style = defaultTextStyle(model, textColor);
  // Keeps the old object while the style is equal by value. editingStateFor and editedState
  // compare this pointer, so a new object for an equal style would make them discard their state.
  if (stableStyle_ && *stableStyle_ == style) return stableStyle_;
  StyleTokens& shared = tk::EngineContext::current().get<StyleTokens>();
  if (shared.tokens.size() > kMaxStyleTokens) shared.tokens.clear();
  // The next number is offered but counted only if the style is new: with the counter at 7 a new
  // style gets 8, while a known one keeps its token and the counter stays at 7.
  const auto [found, added] = shared.tokens.try_emplace(style, shared.counter + 1);
  if (added) ++shared.counter;
  styleToken_ = found->second;
  stableStyle_ = std::make_shared<const tk::TextStyle>(std::move(style));
  return stableStyle_;
}

tk::Color StyledTextStyles::selectionColor(const VStyledText& model) {
  return colorFromVColor(model.selectionBackground.get(), SelectionInfo::kDefaultBackground);
}

std::optional<tk::Color> StyledTextStyles::selectionForeground(const VStyledText& model) {
  return hostColor(model.selectionForeground);
}

// --- palette ---

bool StyledTextStyles::strikeoutIsPaintedSeparately(const VStyleRange& r) {
  // One text style carries one decoration colour.
  return r.strikeout == true && r.underline == true && r.strikeoutColor && r.underlineColor &&
         colorAsGiven(*r.strikeoutColor) != colorAsGiven(*r.underlineColor);
}

tk::TextStyle StyledTextStyles::convertVStyleRangeToTextStyle(const VStyleRange& r, const tk::TextStyle& defaultStyle,
                                                              tk::Color textColor) {
  // Size and family start from the default style and give way to the range's font where that names
  // its own. Weight and slant do not: they come from the range alone.
  std::optional<double> size = defaultStyle.fontSize;
  std::optional<std::string> family = defaultStyle.fontFamily;
  // SWT font styles are bits: 1 is bold, 2 italic, 3 both. The range's font can add to them below
  // but cannot take them away.
  bool bold = r.fontStyle == 1 || r.fontStyle == 3;
  bool italic = r.fontStyle == 2 || r.fontStyle == 3;
  if (const VFont* font = usableFont(r.font)) {
    const tk::TextStyle own = FontUtils::textStyleFromVFont(font, {.applyDpiScaling = true});
    bold = bold || own.fontWeight == tk::FontWeight::w700;
    italic = italic || own.italic == true;
    if (own.fontFamily) family = own.fontFamily;
    if (own.fontSize) size = own.fontSize;
  }

  const bool underline = r.underline == true;
  const bool strikeout = r.strikeout == true;
  tk::TextDecoration decoration;
  if (underline) decoration.lines |= tk::TextDecoration::underline;
  // A strikeout in a colour of its own is left out here, since the style's single decoration
  // colour goes to the underline. The palette style's separateStrikeout flag marks it for separate
  // painting.
  if (strikeout && !strikeoutIsPaintedSeparately(r)) decoration.lines |= tk::TextDecoration::lineThrough;

  std::optional<tk::Color> foreground = hostColor(r.foreground);
  // A link takes the link colour only when the range sets no foreground of its own.
  if (!foreground && underline && r.underlineStyle == kLinkUnderline) foreground = kLinkColor;

  // The underline style is the underline's: a plain strikeout stays solid.
  tk::TextDecorationStyle decorationStyle = tk::TextDecorationStyle::solid;
  if (underline && r.underlineStyle == kUnderlineDouble) decorationStyle = tk::TextDecorationStyle::doubleLine;
  if (underline && (r.underlineStyle == kUnderlineError || r.underlineStyle == kUnderlineSquiggle))
    decorationStyle = tk::TextDecorationStyle::wavy;

  std::optional<tk::Color> decorationColor;
  // The underline's colour wins. The strikeout's is used when no underline colour is given, and
  // failing both the decoration follows the text colour.
  if (underline && r.underlineColor) {
    decorationColor = hostColor(r.underlineColor);
  } else if (strikeout && r.strikeoutColor) {
    decorationColor = hostColor(r.strikeoutColor);
  }

  tk::TextStyle style;
  style.color = foreground.value_or(textColor);
  style.backgroundColor = hostColor(r.background);
  style.fontSize = size;
  style.fontWeight = bold ? tk::FontWeight::w700 : tk::FontWeight::w400;
  style.italic = italic;
  style.decoration = decoration;
  style.decorationColor = decorationColor.value_or(foreground.value_or(textColor));
  style.decorationStyle = decorationStyle;
  // The family carries its fallbacks already ("Family,Fallback").
  style.fontFamily = family;
  return style;
}

std::string StyledTextStyles::drawnAs(const VStyleRange& range) {
  std::string key;
  // Leaving out the range's own offsets lets entries that look alike at different places share one
  // key, and so one palette style.
  writeRecord(key, &range, 0, true);
  return key;
}

bool StyledTextStyles::PaletteBasis::operator==(const PaletteBasis& o) const {
  // Pointers are compared first as the cheap case; equal values also count, because resolved
  // styles depend on the value alone.
  const bool sameStyle =
      defaultStyle == o.defaultStyle || (defaultStyle && o.defaultStyle && *defaultStyle == *o.defaultStyle);
  return sameStyle && textColor == o.textColor && linkColor == o.linkColor && colors == o.colors;
}

bool StyledTextStyles::checkPaletteBasis(const TextStylePtr& defaultStyle, tk::Color textColor) {
  PaletteBasis basis{defaultStyle, textColor, kLinkColor, appColorState()};
  const bool changed = !paletteBasis_ || !(*paletteBasis_ == basis);
  // Outgrowing the limit empties the map too but is not reported as a change: slots in palette_
  // hold their styles themselves and stay correct.
  if (changed || paletteStyles_.size() > kMaxPaletteStyles) paletteStyles_.clear();
  paletteBasis_ = std::move(basis);
  return changed;
}

PaletteStylePtr StyledTextStyles::paletteStyleOf(const VStyleRange& r, const tk::TextStyle& defaultStyle,
                                                 tk::Color textColor) {
  // The key covers the range but not the default style or the colours. These must be the ones last
  // checked by checkPaletteBasis, or a style resolved for others would be returned.
  std::string key = drawnAs(r);
  if (const auto found = paletteStyles_.find(key); found != paletteStyles_.end()) return found->second;
  const bool underline = r.underline == true;
  PaletteStyle p;
  p.style = std::make_shared<const tk::TextStyle>(convertVStyleRangeToTextStyle(r, defaultStyle, textColor));
  if (underline) p.underlineStyle = r.underlineStyle.value_or(0);
  // Border style 0 is stored as no border, so that both forms compare equal.
  if (r.borderStyle && *r.borderStyle != 0) p.borderStyle = r.borderStyle;
  p.borderColor = hostColor(r.borderColor);
  // Colours of an underline or strikeout that is not drawn are dropped, so they cannot make two
  // runs differ.
  if (underline) p.underlineColor = hostColor(r.underlineColor);
  if (r.strikeout == true) p.strikeoutColor = hostColor(r.strikeoutColor);
  if (r.metrics) p.metricsWidth = static_cast<double>(r.metrics->width);
  p.separateStrikeout = strikeoutIsPaintedSeparately(r);
  p.rise = r.rise.value_or(0);
  auto made = std::make_shared<const PaletteStyle>(std::move(p));
  paletteStyles_.emplace(std::move(key), made);
  return made;
}

// --- editing state ---

TextEditingStatePtr StyledTextStyles::editingStateFor(const EditingInputs& in) {
  const AppColorState colors = appColorState();
  if (editingMemo_) {
    // The default style is compared by pointer, which relies on stableDefaultStyle returning the
    // same object for an equal style.
    const EditingMemo& m = *editingMemo_;
    if (m.defaultStyle == in.defaultStyle && m.textColor == in.textColor && m.colors == colors &&
        m.stylesRevision == in.stylesRevision && m.styleIndexRevision == in.styleIndexRevision &&
        m.rendererRevision == in.rendererRevision && m.textRevision == in.textRevision)
      return m.state;
  }
  bool exact = false;
  TextEditingStatePtr state = editedState(in, exact);
  // editedState may give up with exact still set; buildFromRenderer clears it before deciding
  // anew.
  if (!state) state = buildFromRenderer(in, exact);
  // Replaced only after the new state is finished, since both ways of making it read the old memo
  // and its runs.
  editingMemo_ =
      EditingMemo{in.defaultStyle, in.textColor, colors, in.stylesRevision, in.styleIndexRevision, in.rendererRevision,
                  in.textRevision, state,        exact};
  return state;
}

PaletteStylePtr StyledTextStyles::paletteSlot(const VStyledText& model, int64_t p, const tk::TextStyle& defaultStyle,
                                              tk::Color textColor) {
  const auto& styles = *model.styles;
  // An index outside the palette or an empty entry gives null, which callers must handle.
  // model.styles must be set, and palette_ must have the same size.
  if (p < 0 || p >= static_cast<int64_t>(styles.size()) || !styles[static_cast<std::size_t>(p)]) return nullptr;
  PaletteStylePtr& slot = palette_[static_cast<std::size_t>(p)];
  if (!slot) slot = paletteStyleOf(*styles[static_cast<std::size_t>(p)], defaultStyle, textColor);
  return slot;
}

std::vector<StyleRangePtr> StyledTextStyles::paletteRuns(const EditingInputs& in, const TextEditingState* previous,
                                                         bool& exact, TextEditingState::RunFacts& facts) {
  const VStyledText& model = in.model;
  const auto& styles = *model.styles;
  const int64_t paletteSize = static_cast<int64_t>(styles.size());
  const std::vector<int64_t>* given = styleIndexOf(in);
  // The first triple starts at element 1 and holds palette index, start and length, so an index
  // with a run needs at least 4 elements. Anything shorter counts as no index, and the palette
  // entries' own offsets are used.
  const std::vector<int64_t>* index = given && given->size() >= 4 ? given : nullptr;
  // Triples are in host offsets. Only without delimiters are these the shown offsets too, so only
  // then can runs mirror triples.
  exact = index && in.delimiters.empty();

  // Palette indices at or past the palette are skipped anyway, so a larger
  // count would only spin.
  int64_t count = 0;
  if (index) {
    // Seven elements make (7 - 1) / 3 = 2 runs.
    count = static_cast<int64_t>(index->size() - 1) / 3;
  } else {
    const int64_t claimed = model.renderer && model.renderer->styleCount ? *model.renderer->styleCount : paletteSize;
    count = std::clamp<int64_t>(claimed, 0, paletteSize);
  }

  const bool basisChanged = checkPaletteBasis(in.defaultStyle, in.textColor);
  // Slots belong to positions in the palette and go with any new styles revision. paletteStyles_
  // is keyed by content and survives it, so unchanged entries get the same style object back and
  // their runs can be reused.
  if (basisChanged || paletteSource_ != in.stylesRevision || palette_.size() != styles.size())
    palette_.assign(styles.size(), nullptr);
  paletteSource_ = in.stylesRevision;

  // The conditional yields a temporary copy, which the reference keeps alive to the end of the
  // function.
  const tk::TextStyle& defaultStyle = in.defaultStyle ? *in.defaultStyle : tk::TextStyle{};
  const int64_t hostLength = model.text ? static_cast<int64_t>(model.text->size()) : 0;
  RunReuse reuse(previous);
  std::vector<StyleRangePtr> runs;
  runs.reserve(static_cast<std::size_t>(count));
  bool unsorted = false, ascend = true;
  RunDecorations decorations;
  // Runs in a row mostly take the same entry.
  int64_t lastEntry = -1;
  PaletteStylePtr slot;
  for (int64_t j = 0; j < count; ++j) {
    const int64_t p = index ? (*index)[3 * j + 1] : j;
    if (p != lastEntry || !slot) {
      slot = paletteSlot(model, p, defaultStyle, in.textColor);
      lastEntry = p;
    }
    if (!slot) {
      // A skipped triple has no run, so later edits could not be matched by position.
      exact = false;
      continue;
    }
    const VStyleRange& entry = *styles[static_cast<std::size_t>(p)];

    // Host offsets come off the wire: held to the text, so that no sum overflows.
    const int64_t wantedStart = index ? (*index)[3 * j + 2] : entry.start;
    // With a text of 10, start 8 and length 5 become 8 and 2, and the state is no longer exact.
    const int64_t start = std::clamp<int64_t>(wantedStart, 0, hostLength);
    const int64_t wantedLength = index ? (*index)[3 * j + 3] : entry.length;
    const int64_t length = std::clamp<int64_t>(wantedLength, 0, hostLength - start);
    if (start != wantedStart || length != wantedLength || length == 0) exact = false;
    const int64_t shownStart = in.delimiters.toShown(start);
    const int64_t shownEnd = in.delimiters.toShown(start + length);

    // What the runs' walks would find is known here, where the values are.
    const StyleRange wanted = StyleRange::of(shownStart, shownEnd, *slot);
    if (!runs.empty() && shownStart < runs.back()->start) unsorted = true;
    // Ascending means non-empty runs with starts that do not fall and ends that strictly grow. 0-5
    // then 3-8 ascends despite the overlap; 0-5 then 2-4 does not, since the second is covered.
    if (shownStart >= shownEnd || (!runs.empty() && (unsorted || shownEnd <= runs.back()->end))) ascend = false;
    decorations |= RunDecorations::of(wanted);
    runs.push_back(reuse.take(wanted));
  }
  facts.decorations = decorations;
  // Set only when proven; otherwise buildFromRenderer takes the runs through dedupeSortedRanges.
  if (ascend) facts.ascend = true;
  if (unsorted) {
    exact = false;
    // Stable, so runs with equal starts keep the host's order.
    tk::stableSort(runs, [](const StyleRangePtr& a, const StyleRangePtr& b) { return a->start < b->start; });
  }
  return runs;
}

const std::vector<int64_t>* StyledTextStyles::styleIndexOf(const EditingInputs& in) {
  // Calling the function may be what makes the index, so callers ask for it only when they need
  // the triples.
  return in.styleIndexOnDemand ? in.styleIndexOnDemand() : in.styleIndex;
}

TextEditingStatePtr StyledTextStyles::buildEditingStateFromRenderer(const EditingInputs& in) {
  // The flag is dropped and editingMemo_ is left as it is, although the palette caches may still
  // be refreshed.
  bool exact = false;
  return buildFromRenderer(in, exact);
}

TextEditingStatePtr StyledTextStyles::buildFromRenderer(const EditingInputs& in, bool& exact) {
  const VStyledText& model = in.model;
  // Borrowed from the memo, which is not replaced until this build has returned.
  const TextEditingState* previous = editingMemo_ ? editingMemo_->state.get() : nullptr;
  std::vector<StyleRangePtr> runs;
  TextEditingState::RunFacts facts;
  exact = false;
  if (model.styles && !model.styles->empty()) {
    runs = paletteRuns(in, previous, exact, facts);
  } else if (!in.shownText.empty()) {
    // Without a palette one run in the default style covers the whole shown text. exact stays
    // false, so the next change is built and not spliced.
    StyleRange whole;
    whole.end = static_cast<int64_t>(in.shownText.size());
    whole.style = in.defaultStyle;
    runs.push_back(RunReuse(previous).take(whole));
  }
  // Ascending runs leave no run covered by another.
  if (!facts.ascend) {
    // Taken before the move, which leaves runs unspecified.
    const std::size_t made = runs.size();
    runs = dedupeSortedRanges(std::move(runs));
    if (runs.size() != made) {
      exact = false;
      // The collected decorations may stem from a run that was just dropped, so they no longer
      // describe the remaining ones.
      facts.decorations.reset();
    }
  }
  return std::make_shared<const TextEditingState>(std::move(runs), linePropertiesOf(model.renderer.get()), facts);
}

// --- editing state moved by edits ---

TextEditingStatePtr StyledTextStyles::editedState(const EditingInputs& in, bool& exact) {
  // Text and index revisions are not compared here, because the edits are what accounts for them.
  // Null means that the caller has to build.
  if (!editingMemo_ || in.edits.empty() || !in.delimiters.empty()) return nullptr;
  const EditingMemo& m = *editingMemo_;
  if (!m.exact || m.defaultStyle != in.defaultStyle || m.textColor != in.textColor || !(m.colors == appColorState()) ||
      m.stylesRevision != in.stylesRevision || m.rendererRevision != in.rendererRevision)
    return nullptr;
  // splicedByIndex fills slots of palette_ by position, so its size must still fit the styles.
  if (!in.model.styles || in.model.styles->empty() || palette_.size() != in.model.styles->size()) return nullptr;
  TextEditingStatePtr state = m.state;
  exact = true;
  for (std::size_t i = 0; i < in.edits.size(); ++i) {
    const StyleIndexEdit& edit = in.edits[i];
    // A state that lost a covered run no longer matches the index triple
    // for triple.
    if (!exact) return nullptr;
    if (edit.kind == StyleIndexEdit::Kind::text) {
      state = splicedByText(*state, edit, exact);
    } else {
      // The delta's triples are read from the index in force: it must be the
      // last change.
      if (i + 1 != in.edits.size()) return nullptr;
      state = splicedByIndex(*state, edit, in);
    }
    if (!state) return nullptr;
  }
  // Without runs the index may have no triple left: building decides.
  if (!exact || state->runCount() == 0) return nullptr;
  // The index in force holds one triple per run, as building it would give
  // (checked when the index is at hand; one still to be made is not made
  // for it).
  if (!in.styleIndexOnDemand) {
    const std::vector<int64_t>* index = in.styleIndex;
    if (!index || index->size() < 4 || (index->size() - 1) / 3 != state->runCount()) return nullptr;
  }
  return state;
}

// A text edit moves every run as spliceStyleIndex moves its triple: runs
// ending at or before the edit stay, runs starting at or after its end move
// by the length change, and only the runs between are made again.
TextEditingStatePtr StyledTextStyles::splicedByText(const TextEditingState& state, const StyleIndexEdit& edit,
                                                    bool& exact) {
  // The searches below find runs by their offsets and need them in ascending order.
  if (!state.runsAscend() || edit.at < 0 || edit.removed < 0 || edit.added < 0) return nullptr;
  const int64_t at = edit.at, removed = edit.removed, added = edit.added;
  // For runs 0-5, 5-8 and 9-12 and an edit at 5 that replaces 2 units by 3, first is 1 and last is
  // 2: only 5-8 is looked at, and 9-12 moves by 1.
  const std::size_t first = state.firstEndingAfter(at);
  const std::size_t last = state.firstStartingAt(at + removed, first);
  std::vector<StyleRangePtr> middle;
  // Starts from the end of the last kept run. Without one, the smallest number makes sure that the
  // first run does not count as covered.
  int64_t coveredTo = first > 0 ? state.runAt(first - 1).end() : std::numeric_limits<int64_t>::min();
  for (std::size_t k = first; k < last; ++k) {
    const RunView run = state.runAt(k);
    const int64_t start = movedStart(run.start(), at, removed, added);
    const int64_t end = movedEnd(run.end(), at, removed, added);
    // A run emptied by the edit goes without clearing exact. Should the index still hold its
    // triple, the count check at the end of editedState notices, provided the index is at hand.
    if (start >= end) continue;
    // Covered by an earlier run: building would drop it too.
    if (end <= coveredTo) {
      exact = false;
      continue;
    }
    coveredTo = end;
    if (start == run.start() && end == run.end()) {
      middle.push_back(state.runObject(k));
      continue;
    }
    // Copied, since the old run is shared with the previous state and must not change.
    auto moved = std::make_shared<StyleRange>(run.look());
    moved->start = start;
    moved->end = end;
    middle.push_back(std::move(moved));
  }
  return state.spliced(first, std::move(middle), last, added - removed);
}

// A delta that replaces whole triples by whole triples leaves the runs of
// the triples around it: only the runs of the new triples are made.
TextEditingStatePtr StyledTextStyles::splicedByIndex(const TextEditingState& state, const StyleIndexEdit& edit,
                                                     const EditingInputs& in) {
  const std::vector<int64_t>* index = styleIndexOf(in);
  // Element 0 lies before the triples, so an edit there cannot be mapped to runs. Neither can one
  // whose length change is not a multiple of 3, because it would shift the meaning of all later
  // elements.
  if (!index || index->size() < 4 || edit.at < 1 || edit.removed < 0 || edit.added < 0 ||
      (edit.added - edit.removed) % 3 != 0)
    return nullptr;
  // Triples [first, oldEnd) of the old index became [first, newEnd).
  const int64_t first = (edit.at - 1) / 3;
  // first rounds down and the ends round up, so partly touched triples are included. Replacing one
  // element at 5 gives first 1 and both ends 2: triple 1, elements 4 to 6, is made again.
  const int64_t oldEnd = (edit.at + edit.removed + 1) / 3, newEnd = (edit.at + edit.added + 1) / 3;
  // Both ends must lie within what exists, or the loop and the splice would read past the runs or
  // the index.
  if (oldEnd > static_cast<int64_t>(state.runCount()) || 3 * newEnd + 1 > static_cast<int64_t>(index->size()))
    return nullptr;
  const tk::TextStyle& defaultStyle = in.defaultStyle ? *in.defaultStyle : tk::TextStyle{};
  const int64_t hostLength = in.model.text ? static_cast<int64_t>(in.model.text->size()) : 0;
  std::vector<StyleRangePtr> middle;
  for (int64_t t = first; t < newEnd; ++t) {
    const PaletteStylePtr slot = paletteSlot(in.model, (*index)[3 * t + 1], defaultStyle, in.textColor);
    const int64_t start = (*index)[3 * t + 2], length = (*index)[3 * t + 3];
    // Nothing is clamped or skipped here as in paletteRuns: such a triple gives up, and building
    // deals with it. Testing start for negative values first keeps hostLength - start from
    // overflowing.
    if (!slot || start < 0 || length <= 0 || length > hostLength - start) return nullptr;
    const StyleRange wanted = StyleRange::of(start, start + length, *slot);
    if (t < oldEnd) {
      const RunView old = state.runAt(static_cast<std::size_t>(t));
      // The old object can be taken over only when its view has no shift, since otherwise its
      // stored offsets are not the ones shown.
      if (old.shift == 0 && old.look().paintsSameAs(wanted) && old.look().style == wanted.style) {
        middle.push_back(*old.run);
        continue;
      }
    }
    middle.push_back(std::make_shared<const StyleRange>(wanted));
  }
  // The shift is 0 because an index delta changes styles and not the text, so runs after it stay
  // in place.
  TextEditingStatePtr spliced =
      state.spliced(static_cast<std::size_t>(first), std::move(middle), static_cast<std::size_t>(oldEnd), 0);
  // Building would sort or drop runs that do not ascend.
  return spliced->runsAscend() ? spliced : nullptr;
}

}  // namespace kestrel
