#include "kestrel/src/families/styledtext/editing_state.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

// Tokens and signatures are only compared for equality, so any good mix
// serves; this one is stable across runs, which keeps logs comparable.
class Hasher {
 public:
  explicit Hasher(uint64_t seed = 0) : h_(seed) {}
  Hasher& add(uint64_t v) {
    h_ ^= v + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2);
    return *this;
  }
  Hasher& add(int64_t v) { return add(static_cast<uint64_t>(v)); }
  Hasher& add(bool v) { return add(static_cast<uint64_t>(v ? 1 : 2)); }
  Hasher& add(double v) { return add(std::bit_cast<uint64_t>(v == 0 ? 0.0 : v)); }
  Hasher& add(const std::string& v) { return add(static_cast<uint64_t>(std::hash<std::string>()(v))); }
  Hasher& add(const std::u16string& v) { return add(static_cast<uint64_t>(std::hash<std::u16string>()(v))); }
  Hasher& add(const std::vector<int64_t>& v) {
    Hasher list(v.size());
    for (const int64_t x : v) list.add(x);
    return add(list.value());
  }
  // Absent differs from every value, 0 and "" included.
  template <class T>
  Hasher& add(const std::optional<T>& v) {
    if (!v) return add(uint64_t{0x5bd1e995});
    add(uint64_t{1});
    return add(*v);
  }
  int64_t value() const { return static_cast<int64_t>(h_); }

 private:
  uint64_t h_;
};

std::optional<int64_t> weightOrNone(const std::optional<tk::FontWeight>& weight) {
  if (!weight || *weight == tk::FontWeight::normal) return std::nullopt;
  return static_cast<int64_t>(*weight);
}

int64_t computeLayoutToken(const tk::TextStyle& style) {
  Hasher h(0x1a7041);
  h.add(style.fontSize);
  h.add(weightOrNone(style.fontWeight));
  h.add(style.italic == true ? std::optional<bool>(true) : std::nullopt);
  h.add(style.letterSpacing);
  h.add(style.height);
  // The family carries its fallbacks ("Family,Fallback"), as Pango reads it.
  h.add(style.fontFamily);
  // Tabular figures are the one font feature the toolkit's style knows.
  h.add(style.tabularFigures == true ? std::optional<bool>(true) : std::nullopt);
  return h.value();
}

// The layout token of every style object seen, keyed by the object and
// forgotten once it dies: entries whose style is gone are swept whenever
// the table has doubled since the last sweep.
struct LayoutTokens {
  struct Entry {
    std::weak_ptr<const tk::TextStyle> style;
    int64_t token = 0;
  };
  static constexpr std::size_t kMinSweep = 64;
  std::unordered_map<const tk::TextStyle*, Entry> entries;
  std::size_t sweepAt = kMinSweep;

  void sweepIfGrown() {
    if (entries.size() < sweepAt) return;
    std::erase_if(entries, [](const auto& e) { return e.second.style.expired(); });
    sweepAt = std::max(kMinSweep, entries.size() * 2);
  }
};

bool sameObject(const std::weak_ptr<const tk::TextStyle>& a, const TextStylePtr& b) {
  return !a.owner_before(b) && !b.owner_before(a) && !a.expired();
}

}  // namespace

// --- Delimiters ---

std::shared_ptr<const std::vector<int64_t>> Delimiters::emptyPositions() {
  // Immutable, so one instance serves every engine.
  static const std::shared_ptr<const std::vector<int64_t>> empty = std::make_shared<const std::vector<int64_t>>();
  return empty;
}

bool Delimiters::hasCarriageReturn(const std::u16string& hostText) {
  // memchr scans the bytes many at a time; a hit is a "\r" only as the low
  // byte of a unit whose high byte is 0.
  const auto* bytes = reinterpret_cast<const unsigned char*>(hostText.data());
  const std::size_t size = hostText.size() * 2;
  for (std::size_t from = 0; from < size;) {
    const void* hit = std::memchr(bytes + from, '\r', size - from);
    if (hit == nullptr) return false;
    const auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes);
    if (at % 2 == 0 && hostText[at / 2] == u'\r') return true;
    from = at + 1;
  }
  return false;
}

Delimiters Delimiters::of(const std::u16string& hostText) {
  if (!hasCarriageReturn(hostText)) return Delimiters();
  std::vector<int64_t> positions;
  for (std::size_t i = 0; i + 1 < hostText.size(); ++i) {
    if (hostText[i] == u'\r' && hostText[i + 1] == u'\n') positions.push_back(static_cast<int64_t>(i));
  }
  if (positions.empty()) return Delimiters();
  return Delimiters(std::make_shared<const std::vector<int64_t>>(std::move(positions)));
}

std::u16string Delimiters::normalize(const std::u16string& hostText) {
  if (!hasCarriageReturn(hostText)) return hostText;
  std::u16string shown;
  shown.reserve(hostText.size());
  for (std::size_t i = 0; i < hostText.size(); ++i) {
    if (hostText[i] != u'\r') {
      shown.push_back(hostText[i]);
      continue;
    }
    shown.push_back(u'\n');
    if (i + 1 < hostText.size() && hostText[i + 1] == u'\n') ++i;
  }
  return shown;
}

int64_t Delimiters::before(int64_t hostOffset) const {
  const auto& p = *positions_;
  return std::lower_bound(p.begin(), p.end(), hostOffset) - p.begin();
}

int64_t Delimiters::toShown(int64_t hostOffset) const {
  if (positions_->empty() || hostOffset < 1) return hostOffset;
  return hostOffset - before(hostOffset);
}

int64_t Delimiters::toDocument(int64_t shownOffset) const {
  const auto& p = *positions_;
  if (p.empty() || shownOffset < 1) return shownOffset;
  // The j-th pair's "\n" shows at p[j] - j, which ascends strictly since
  // pairs cannot overlap: the pairs before s are a prefix.
  std::size_t lo = 0, hi = p.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (p[mid] - static_cast<int64_t>(mid) < shownOffset) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return shownOffset + static_cast<int64_t>(lo);
}

// --- StyleRange and LineProperties ---

StyleRange StyleRange::of(int64_t start, int64_t end, const PaletteStyle& palette) {
  StyleRange r;
  r.start = start;
  r.end = end;
  r.style = palette.style;
  r.underlineStyle = palette.underlineStyle;
  r.borderStyle = palette.borderStyle;
  r.borderColor = palette.borderColor;
  r.rise = palette.rise;
  r.metricsWidth = palette.metricsWidth;
  r.underlineColor = palette.underlineColor;
  r.strikeoutColor = palette.strikeoutColor;
  r.separateStrikeout = palette.separateStrikeout;
  return r;
}

bool StyleRange::paintsSameAs(const StyleRange& o) const {
  if (this == &o) return true;
  if (start != o.start || end != o.end || rise != o.rise || underlineStyle != o.underlineStyle ||
      borderStyle != o.borderStyle || borderColor != o.borderColor || metricsWidth != o.metricsWidth ||
      underlineColor != o.underlineColor || strikeoutColor != o.strikeoutColor ||
      separateStrikeout != o.separateStrikeout)
    return false;
  if (style == o.style) return true;
  return style && o.style && *style == *o.style;
}

bool LineProperties::paintsSameAs(const LineProperties& o) const {
  if (this == &o) return true;
  return alignment == o.alignment && indent == o.indent && justify == o.justify && verticalIndent == o.verticalIndent &&
         wrapIndent == o.wrapIndent && bulletText == o.bulletText && background == o.background &&
         tabStops == o.tabStops;
}

// --- TextEditingState ---

int64_t TextEditingState::layoutSignatureFor(const TextStylePtr& defaultStyle) const {
  if (signatureSet_ && signatureStyle_ == defaultStyle) return signature_;
  Hasher h(lineProperties_.size());
  const int64_t t = layoutTokenOf(defaultStyle);
  for (const StyleRangePtr& run : runs_) {
    const int64_t token = layoutTokenOf(run->style);
    if (token == t && !run->metricsWidth && run->rise == 0 && !run->borderStyle) continue;
    h.add(run->start).add(run->end).add(token).add(run->metricsWidth).add(run->rise).add(run->borderStyle);
  }
  for (const auto& [line, props] : lineProperties_) {
    h.add(line).add(props->indent).add(props->wrapIndent).add(props->alignment).add(props->justify);
    h.add(props->verticalIndent).add(props->bulletText).add(props->tabStops);
  }
  signatureStyle_ = defaultStyle;
  signature_ = h.value();
  signatureSet_ = true;
  return signature_;
}

bool TextEditingState::runsAscend() const {
  if (runsAscend_) return *runsAscend_;
  bool ascend = true;
  for (std::size_t i = 0; i < runs_.size() && ascend; ++i) {
    const StyleRange& run = *runs_[i];
    if (run.start >= run.end) ascend = false;
    if (i > 0 && (run.start < runs_[i - 1]->start || run.end <= runs_[i - 1]->end)) ascend = false;
  }
  runsAscend_ = ascend;
  return ascend;
}

bool TextEditingState::paintsSameAs(const TextEditingState& o) const {
  if (this == &o) return true;
  if (runs_.size() != o.runs_.size() || lineProperties_.size() != o.lineProperties_.size()) return false;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i] != o.runs_[i] && !runs_[i]->paintsSameAs(*o.runs_[i])) return false;
  }
  for (const auto& [line, props] : lineProperties_) {
    const auto other = o.lineProperties_.find(line);
    if (other == o.lineProperties_.end()) return false;
    if (props != other->second && !props->paintsSameAs(*other->second)) return false;
  }
  return true;
}

std::vector<StyleRangePtr> dedupeSortedRanges(std::vector<StyleRangePtr> runs) {
  const auto firstCovered = [&runs]() -> std::size_t {
    for (std::size_t i = 1; i < runs.size(); ++i) {
      // Ends ascend strictly up to i, so the latest end is the largest.
      if (runs[i]->end <= runs[i - 1]->end) return i;
    }
    return runs.size();
  }();
  if (firstCovered == runs.size()) return runs;
  std::vector<StyleRangePtr> kept(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(firstCovered));
  int64_t maxEnd = kept.back()->end;
  for (std::size_t i = firstCovered; i < runs.size(); ++i) {
    if (runs[i]->end <= maxEnd) continue;
    maxEnd = runs[i]->end;
    kept.push_back(std::move(runs[i]));
  }
  return kept;
}

int64_t layoutTokenOf(const TextStylePtr& style) {
  if (!style) return computeLayoutToken(tk::TextStyle{});
  LayoutTokens& tokens = tk::EngineContext::current().get<LayoutTokens>();
  const auto found = tokens.entries.find(style.get());
  if (found != tokens.entries.end() && sameObject(found->second.style, style)) return found->second.token;
  const int64_t token = computeLayoutToken(*style);
  if (found != tokens.entries.end()) {
    // A dead style's address, taken by a new one.
    found->second = {style, token};
  } else {
    tokens.sweepIfGrown();
    tokens.entries.emplace(style.get(), LayoutTokens::Entry{style, token});
  }
  return token;
}

}  // namespace kestrel
