/*
 * Maps offsets between host text and shown text, and keeps a text's styled runs in blocks that
 * successive states share. An edit goes through spliced(), which cuts the old state's pieces, puts
 * a new block between them and gives the tail a shift instead of rewriting its runs. Readers see a
 * stored run plus its piece's shift; objects for moved runs are made on demand. The layout
 * signature rests on a sum of per-run parts, so a splice can adjust it from the replaced and the
 * new runs alone. Several const methods fill caches on first use.
 */
#include "kestrel/src/families/styledtext/editing_state.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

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
  // -0.0 equals 0.0 but has other bits, so both hash as 0.0.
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
  // An explicit normal weight counts as none, so both give one token.
  if (!weight || *weight == tk::FontWeight::normal) return std::nullopt;
  return static_cast<int64_t>(*weight);
}

// Takes in only what bears on the size and place of glyphs. Two styles that differ only in
// background colour share a token.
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
    // With 40 entries left alive the next sweep waits for 80; with 10 left, for 64. The cost of
    // sweeping thus stays small per entry added.
    if (entries.size() < sweepAt) return;
    std::erase_if(entries, [](const auto& e) { return e.second.style.expired(); });
    sweepAt = std::max(kMinSweep, entries.size() * 2);
  }
};

bool sameObject(const std::weak_ptr<const tk::TextStyle>& a, const TextStylePtr& b) {
  // Compares owners, not addresses: a new style can sit at a dead one's address but cannot share
  // the control block this weak pointer still holds.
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
    // The whole unit is compared because others hold this byte too, such as U+010D; after such a
    // hit the scan goes on one byte further.
    if (at % 2 == 0 && hostText[at / 2] == u'\r') return true;
    from = at + 1;
  }
  return false;
}

// Records the index of the "\r" in each "\r\n" pair, in ascending order. A lone "\r" is not
// recorded: it shows as one "\n" and moves no offset. The text "a\r\nb\rc" gives {1}.
Delimiters Delimiters::of(const std::u16string& hostText) {
  if (!hasCarriageReturn(hostText)) return Delimiters();
  std::vector<int64_t> positions;
  for (std::size_t i = 0; i + 1 < hostText.size(); ++i) {
    if (hostText[i] == u'\r' && hostText[i + 1] == u'\n') positions.push_back(static_cast<int64_t>(i));
  }
  if (positions.empty()) return Delimiters();
  return Delimiters(std::make_shared<const std::vector<int64_t>>(std::move(positions)));
}

// Each "\r\n" and each lone "\r" becomes one "\n", so "a\r\nb\rc" shows as "a\nb\nc". This must
// agree with of(), which counts one dropped unit per pair.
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

// The number of pairs whose "\r" lies before the offset, which is how many units the shown text is
// shorter up to there. In "a\r\nb", offset 3 gives 1: the "b" shows at 2.
int64_t Delimiters::before(int64_t hostOffset) const {
  const auto& p = *positions_;
  return std::lower_bound(p.begin(), p.end(), hostOffset) - p.begin();
}

// Searches for the number of pairs shown before the offset and adds one unit for each. In
// "a\r\nb", shown offset 2 lies past the pair at 1 and gives 3, while shown offset 1, the line
// break itself, gives 1, the place of the "\r".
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

// --- decorations and blocks ---

RunDecorations RunDecorations::of(const StyleRange& run) {
  return {run.style && run.style->backgroundColor.has_value(), run.borderStyle.has_value(), run.rise != 0,
          run.separateStrikeout};
}

RunDecorations& RunDecorations::operator|=(const RunDecorations& o) {
  backgrounds |= o.backgrounds;
  borders |= o.borders;
  rises |= o.rises;
  separateStrikeouts |= o.separateStrikeouts;
  return *this;
}

// Tells which decorations occur in runs [begin, end). Those of the whole block are found first,
// unless they were given; that settles it when there are none or the whole block is asked for.
// Other ranges use a table of running counts, built once. end must not pass the block's size.
RunDecorations RunBlock::decorationsIn(std::size_t begin, std::size_t end) const {
  if (begin >= end) return {};
  if (!all_) {
    RunDecorations d;
    for (const StyleRangePtr& run : runs_)
      if (run) d |= RunDecorations::of(*run);
    all_ = d;
  }
  if (*all_ == RunDecorations{} || (begin == 0 && end == runs_.size())) return *all_;
  if (counts_.empty()) {
    counts_.resize(runs_.size() + 1);
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      const RunDecorations d = runs_[i] ? RunDecorations::of(*runs_[i]) : RunDecorations{};
      // Row i counts the runs before i: backgrounds on runs 0 and 2 of three give 0, 1, 1, 2. The
      // range [1, 2) compares 1 with 1 and has none; [1, 3) compares 2 with 1 and has some.
      counts_[i + 1] = counts_[i];
      counts_[i + 1][0] += d.backgrounds ? 1 : 0;
      counts_[i + 1][1] += d.borders ? 1 : 0;
      counts_[i + 1][2] += d.rises ? 1 : 0;
      counts_[i + 1][3] += d.separateStrikeouts ? 1 : 0;
    }
  }
  const auto in = [&](std::size_t layer) { return counts_[end][layer] > counts_[begin][layer]; };
  return {in(0), in(1), in(2), in(3)};
}

// --- TextEditingState ---

namespace {

// The look part of each run's layout signature, remembered for the look of
// the run before: the runs of a text share a few looks. 0: the run lays out
// as the default style does.
class RunLooks {
 public:
  explicit RunLooks(int64_t defaultToken) : defaultToken_(defaultToken) {}

  uint64_t of(const StyleRange& r) {
    // Comparing styles by pointer is enough: an equal style in another object only costs a
    // repeated lookup and yields the same look.
    if (!last_ || r.style.get() != last_->style.get() || r.rise != last_->rise ||
        r.metricsWidth != last_->metricsWidth || r.borderStyle != last_->borderStyle) {
      last_ = &r;
      const int64_t token = layoutTokenOf(r.style);
      look_ = 0;
      if (token != defaultToken_ || r.metricsWidth || r.rise != 0 || r.borderStyle) {
        Hasher h(0x52554e);
        h.add(token).add(r.metricsWidth).add(r.rise).add(r.borderStyle);
        // The low bit is set so that a look other than the default's can never be 0.
        look_ = static_cast<uint64_t>(h.value()) | 1;
      }
    }
    return look_;
  }

 private:
  int64_t defaultToken_;
  const StyleRange* last_ = nullptr;  // a run of the look last asked for, alive while the walk lasts
  uint64_t look_ = 0;
};

// One run's part of the layout signature, 0 for a run that lays out as the
// default style does. The parts are summed: a sum can take a run out and
// put another in, and the runs' order follows from their offsets.
uint64_t runPart(int64_t start, int64_t end, const StyleRange& look, RunLooks& looks) {
  const uint64_t l = looks.of(look);
  // Adding or removing runs of the default look thus leaves the signature as it is.
  if (l == 0) return 0;
  // Spread the bits, so that sums of parts do not collide by structure.
  uint64_t x = l ^ (static_cast<uint64_t>(start) * 0x9E3779B97F4A7C15ULL);
  x = (x ^ (x >> 32)) * 0xD6E8FEB86659FD93ULL;
  x ^= static_cast<uint64_t>(end) * 0xC2B2AE3D27D4EB4FULL;
  x = (x ^ (x >> 32)) * 0xD6E8FEB86659FD93ULL;
  return x ^ (x >> 32);
}

uint64_t runPart(const RunView& run, RunLooks& looks) { return runPart(run.start(), run.end(), run.look(), looks); }

// Everything of two runs but their offsets paints alike.
bool sameLook(const StyleRange& a, const StyleRange& b) {
  // Leaves out start and end, because a caller comparing moved runs must add their pieces' shifts
  // first.
  if (a.rise != b.rise || a.underlineStyle != b.underlineStyle || a.borderStyle != b.borderStyle ||
      a.borderColor != b.borderColor || a.metricsWidth != b.metricsWidth || a.underlineColor != b.underlineColor ||
      a.strikeoutColor != b.strikeoutColor || a.separateStrikeout != b.separateStrikeout)
    return false;
  if (a.style == b.style) return true;
  return a.style && b.style && *a.style == *b.style;
}

bool ascendsAfter(const RunView& before, const StyleRange& run) {
  // Starts may be equal but ends must grow: after [0, 5) the run [0, 8) ascends, [2, 5) does not,
  // and an empty run never does.
  return run.start < run.end && run.start >= before.start() && run.end > before.end();
}

}  // namespace

std::vector<TextEditingState::Piece> TextEditingState::wholeBlock(std::vector<StyleRangePtr> runs,
                                                                  std::optional<RunDecorations> decorations) {
  auto block = std::make_shared<const RunBlock>(std::move(runs), decorations);
  const std::size_t size = block->size();
  return {Piece{std::move(block), 0, size, 0}};
}

TextEditingState::TextEditingState(std::vector<StyleRangePtr> runs, std::map<int64_t, LinePropertiesPtr> lineProperties,
                                   RunFacts facts)
    : TextEditingState(wholeBlock(std::move(runs), facts.decorations),
                       std::make_shared<const LinePropertiesMap>(std::move(lineProperties))) {
  runsAscend_ = facts.ascend;
}

TextEditingState::TextEditingState(std::vector<Piece> pieces, std::shared_ptr<const LinePropertiesMap> lineProperties)
    : pieces_(std::move(pieces)), lineProperties_(std::move(lineProperties)) {
  pieceStarts_.reserve(pieces_.size());
  for (const Piece& p : pieces_) {
    // The index of each piece's first run in the whole state: sizes 3 and 2 give 0 and 3, and a
    // count of 5.
    pieceStarts_.push_back(count_);
    count_ += p.size();
  }
}

// True if the single block is the run list exactly as it stands, so its own vector can be handed
// out without copies.
bool TextEditingState::plainBlock() const {
  return pieces_.size() == 1 && pieces_.front().shift == 0 && pieces_.front().begin == 0 &&
         pieces_.front().end == pieces_.front().block->size();
}

std::pair<const TextEditingState::Piece*, std::size_t> TextEditingState::pieceOf(std::size_t k) const {
  // The last piece starting at or before k holds it: with starts 0 and 3, k = 3 finds the second
  // piece. k must be below count_; as the first start is 0, stepping back one is then valid.
  const auto it = std::upper_bound(pieceStarts_.begin(), pieceStarts_.end(), k);
  const auto p = static_cast<std::size_t>(it - pieceStarts_.begin()) - 1;
  return {&pieces_[p], pieceStarts_[p]};
}

RunView TextEditingState::runAt(std::size_t k) const {
  const auto [piece, first] = pieceOf(k);
  return {&piece->block->runs()[piece->begin + (k - first)], piece->shift};
}

// Gives a run as an object with its true offsets. An unmoved run is the stored object itself; a
// moved one is copied once and kept, in made_ or in all_, so that asking again returns the same
// pointer.
StyleRangePtr TextEditingState::runObject(std::size_t k) const {
  const auto [piece, first] = pieceOf(k);
  const StyleRangePtr& stored = piece->block->runs()[piece->begin + (k - first)];
  if (piece->shift == 0) return stored;
  if (all_) return (*all_)[k];
  StyleRangePtr& made = made_[k];
  if (!made && stored) {
    auto moved = std::make_shared<StyleRange>(*stored);
    moved->start += piece->shift;
    moved->end += piece->shift;
    made = std::move(moved);
  }
  return made;
}

const std::vector<StyleRangePtr>& TextEditingState::runs() const {
  if (plainBlock()) return pieces_.front().block->runs();
  if (!all_) {
    std::vector<StyleRangePtr> all;
    all.reserve(count_);
    for (std::size_t k = 0; k < count_; ++k) all.push_back(runObject(k));
    // Set only after the loop, because runObject() reads from all_ as soon as it has a value. The
    // copies made so far are now held there, so made_ can go.
    all_ = std::move(all);
    made_.clear();
  }
  return *all_;
}

// Index of the first run with end > offset, or count_. Ends must ascend, across pieces too: a
// piece is skipped on its last run alone, and the rest is a binary search. With runs [0, 3) and
// [3, 6), offset 3 gives 1.
std::size_t TextEditingState::firstEndingAfter(int64_t offset) const {
  for (std::size_t p = 0; p < pieces_.size(); ++p) {
    const Piece& piece = pieces_[p];
    const auto& runs = piece.block->runs();
    if (piece.size() == 0 || runs[piece.end - 1]->end + piece.shift <= offset) continue;
    const auto begin = runs.begin() + static_cast<std::ptrdiff_t>(piece.begin);
    const auto end = runs.begin() + static_cast<std::ptrdiff_t>(piece.end);
    const auto it = std::partition_point(
        begin, end, [offset, shift = piece.shift](const StyleRangePtr& r) { return r->end + shift <= offset; });
    return pieceStarts_[p] + static_cast<std::size_t>(it - begin);
  }
  return count_;
}

// The counterpart for starts: the first run at index from or later with start >= offset, or the
// larger of from and count_ when there is none. Starts must not descend.
std::size_t TextEditingState::firstStartingAt(int64_t offset, std::size_t from) const {
  for (std::size_t p = 0; p < pieces_.size(); ++p) {
    const Piece& piece = pieces_[p];
    const std::size_t first = pieceStarts_[p];
    if (piece.size() == 0 || first + piece.size() <= from) continue;
    const auto& runs = piece.block->runs();
    if (runs[piece.end - 1]->start + piece.shift < offset) continue;
    const auto begin = runs.begin() + static_cast<std::ptrdiff_t>(piece.begin + (std::max(from, first) - first));
    const auto end = runs.begin() + static_cast<std::ptrdiff_t>(piece.end);
    const auto it = std::partition_point(
        begin, end, [offset, shift = piece.shift](const StyleRangePtr& r) { return r->start + shift < offset; });
    return pieceStarts_[p] + static_cast<std::size_t>(it - runs.begin()) - piece.begin;
  }
  return std::max(from, count_);
}

// The runs with end > from and start < to. Of [0, 3), [3, 6) and [6, 9), the range 3 to 6 gives
// only the middle one. The span points into storage held by this state, so it must not outlive the
// state.
std::span<const StyleRangePtr> TextEditingState::runsOverlapping(int64_t from, int64_t to) const {
  const std::size_t first = firstEndingAfter(from);
  const std::size_t last = std::max(first, firstStartingAt(to, first));
  if (first == last) return {};
  if (all_) return {all_->data() + first, last - first};
  const auto [piece, pieceFirst] = pieceOf(first);
  // A stretch inside one unmoved piece is already contiguous in the block.
  if (piece->shift == 0 && last - pieceFirst <= piece->size())
    return {piece->block->runs().data() + piece->begin + (first - pieceFirst), last - first};
  std::vector<StyleRangePtr>& stretch = stretches_[{first, last}];
  if (stretch.empty())
    for (std::size_t k = first; k < last; ++k) stretch.push_back(runObject(k));
  return stretch;
}

// The line background is left out, so a change of background alone keeps the signature.
int64_t TextEditingState::signatureOf(uint64_t runSum) const {
  Hasher h(lineProperties_->size());
  h.add(runSum);
  for (const auto& [line, props] : *lineProperties_) {
    h.add(line).add(props->indent).add(props->wrapIndent).add(props->alignment).add(props->justify);
    h.add(props->verticalIndent).add(props->bulletText).add(props->tabStops);
  }
  return h.value();
}

// Takes the parts of the replaced runs out of the source's sum and adds those of the new ones;
// unsigned arithmetic wraps, so this gives exactly what a full walk would. The source's sum must
// already be set, and the runs outside [from, to) must keep their offsets.
uint64_t TextEditingState::carriedRuns(const TextEditingState& source, std::size_t from, std::size_t to,
                                       const RunBlock* middle) {
  RunLooks looks(layoutTokenOf(source.signatureStyle_));
  uint64_t sum = source.signatureRuns_;
  for (std::size_t k = from; k < to; ++k) sum -= runPart(source.runAt(k), looks);
  if (middle)
    for (const StyleRangePtr& run : middle->runs()) sum += runPart(run->start, run->end, *run, looks);
  return sum;
}

int64_t TextEditingState::layoutSignatureFor(const TextStylePtr& defaultStyle) const {
  if (signatureSet_ && signatureStyle_ == defaultStyle) return signature_;
  uint64_t sum = 0;
  const std::shared_ptr<const TextEditingState> source = splicedFrom_ ? splicedFrom_->source.lock() : nullptr;
  if (source) {
    // Fills the source's sum and style, which carriedRuns() reads; the source may in turn go back
    // to the state it was spliced from.
    source->layoutSignatureFor(defaultStyle);
    sum = carriedRuns(*source, splicedFrom_->from, splicedFrom_->to, splicedFrom_->middle.get());
  } else {
    RunLooks looks(layoutTokenOf(defaultStyle));
    forEachRun([&](const RunView& run) { sum += runPart(run, looks); });
  }
  splicedFrom_.reset();
  signatureStyle_ = defaultStyle;
  signatureRuns_ = sum;
  signature_ = signatureOf(sum);
  signatureSet_ = true;
  return signature_;
}

bool TextEditingState::runsAscend() const {
  if (runsAscend_) return *runsAscend_;
  bool ascend = true;
  std::optional<RunView> before;
  forEachRun([&](const RunView& run) {
    if (!ascend) return;
    const bool empty = run.start() >= run.end();
    if (empty || (before && (run.start() < before->start() || run.end() <= before->end()))) ascend = false;
    before = run;
  });
  runsAscend_ = ascend;
  return ascend;
}

const RunDecorations& TextEditingState::decorations() const {
  if (!decorations_) {
    RunDecorations d;
    for (const Piece& p : pieces_) d |= p.block->decorationsIn(p.begin, p.end);
    decorations_ = d;
  }
  return *decorations_;
}

bool TextEditingState::paintsSameAs(const TextEditingState& o) const {
  if (this == &o) return true;
  if (count_ != o.count_ || lineProperties_->size() != o.lineProperties_->size()) return false;
  // Two cursors are needed because equal run lists may be cut into pieces differently, for example
  // 5 runs as one piece and as 2 + 3.
  std::size_t p = 0, i = 0, q = 0, j = 0;
  for (std::size_t k = 0; k < count_; ++k) {
    while (i >= pieces_[p].size()) ++p, i = 0;
    while (j >= o.pieces_[q].size()) ++q, j = 0;
    const Piece& a = pieces_[p];
    const Piece& b = o.pieces_[q];
    const StyleRangePtr& x = a.block->runs()[a.begin + i++];
    const StyleRangePtr& y = b.block->runs()[b.begin + j++];
    if (x == y && a.shift == b.shift) continue;
    if (!x || !y || x->start + a.shift != y->start + b.shift || x->end + a.shift != y->end + b.shift ||
        !sameLook(*x, *y))
      return false;
  }
  if (lineProperties_ == o.lineProperties_) return true;
  // The sizes are equal, so finding each of these lines in the other map proves that both have the
  // same lines.
  for (const auto& [line, props] : *lineProperties_) {
    const auto other = o.lineProperties_->find(line);
    if (other == o.lineProperties_->end()) return false;
    if (props != other->second && !props->paintsSameAs(*other->second)) return false;
  }
  return true;
}

void TextEditingState::appendPiece(std::vector<Piece>& out, Piece piece) {
  if (piece.size() == 0) return;
  if (!out.empty()) {
    Piece& last = out.back();
    // Joins a piece that goes on where the last one ended, so a cut that changed nothing leaves no
    // trace: [0, 4) and [4, 10) of one block become [0, 10).
    if (last.block == piece.block && last.end == piece.begin && last.shift == piece.shift) {
      last.end = piece.end;
      return;
    }
  }
  out.push_back(std::move(piece));
}

// Replaces runs [from, to) by middle and moves the runs behind by shift, leaving this state's runs
// as they are. One block of 10 runs with from 4, to 6, one new run and shift 2 becomes [0, 4), the
// new block, and [6, 10) with shift 2. The new runs must carry their final offsets already.
TextEditingStatePtr TextEditingState::spliced(std::size_t from, std::vector<StyleRangePtr> middle, std::size_t to,
                                              int64_t shift) const {
  from = std::min(from, count_);
  to = std::clamp(to, from, count_);
  std::vector<Piece> pieces;
  for (std::size_t p = 0; p < pieces_.size(); ++p) {
    const Piece& piece = pieces_[p];
    const std::size_t first = pieceStarts_[p], end = first + piece.size();
    if (first < from)
      appendPiece(pieces, {piece.block, piece.begin, piece.begin + (std::min(end, from) - first), piece.shift});
  }
  const std::size_t middleSize = middle.size();
  RunBlockPtr middleBlock;
  if (!middle.empty()) {
    middleBlock = std::make_shared<const RunBlock>(std::move(middle));
    appendPiece(pieces, {middleBlock, 0, middleSize, 0});
  }
  for (std::size_t p = 0; p < pieces_.size(); ++p) {
    const Piece& piece = pieces_[p];
    const std::size_t first = pieceStarts_[p], end = first + piece.size();
    if (end > to)
      appendPiece(pieces, {piece.block, piece.begin + (std::max(first, to) - first), piece.end, piece.shift + shift});
  }
  // The searches go through the pieces one by one, so past the limit all runs go into one block.
  // Moved runs are copied for it, since the stored ones are shared with other states; the rest
  // keep their objects.
  if (pieces.size() > kMaxPieces) {
    std::vector<StyleRangePtr> all;
    all.reserve(from + middleSize + (count_ - to));
    for (const Piece& piece : pieces) {
      for (std::size_t i = piece.begin; i < piece.end; ++i) {
        const StyleRangePtr& stored = piece.block->runs()[i];
        if (piece.shift == 0 || !stored) {
          all.push_back(stored);
          continue;
        }
        auto moved = std::make_shared<StyleRange>(*stored);
        moved->start += piece.shift;
        moved->end += piece.shift;
        all.push_back(std::move(moved));
      }
    }
    pieces = wholeBlock(std::move(all));
  }
  if (pieces.empty()) pieces = wholeBlock({});
  auto state = std::shared_ptr<TextEditingState>(new TextEditingState(std::move(pieces), lineProperties_));

  // Ascending runs stay so when the runs around the new ones ascend to them.
  if (runsAscend()) {
    // Only the new runs and the two seams need checking, as the kept runs ascended before. If this
    // state's runs do not ascend, the new state finds out for itself when asked.
    bool ascend = true;
    std::optional<RunView> before;
    if (from > 0) before = runAt(from - 1);
    if (middleBlock) {
      for (const StyleRangePtr& run : middleBlock->runs()) {
        if (!run || (before ? !ascendsAfter(*before, *run) : run->start >= run->end)) ascend = false;
        before = RunView{&run, 0};
      }
    }
    // With nothing before the tail there is no seam to check.
    if (to < count_ && before) {
      const RunView next = runAt(to);
      StyleRange moved = next.look();
      moved.start = next.start() + shift;
      moved.end = next.end() + shift;
      ascend = ascend && ascendsAfter(*before, moved);
    }
    state->runsAscend_ = ascend;
  }
  // The signature of unmoved runs carries on, now or once this state has one.
  if (shift == 0 || to == count_) {
    // A run's part depends on its offsets, so a moved tail changes the parts in it; then nothing
    // is carried over and the new state walks its runs.
    if (signatureSet_) {
      state->signatureStyle_ = signatureStyle_;
      state->signatureRuns_ = carriedRuns(*this, from, to, middleBlock.get());
      state->signature_ = state->signatureOf(state->signatureRuns_);
      state->signatureSet_ = true;
    } else {
      // Held weakly, so a chain of edits does not keep old states alive; if this state is gone by
      // then, the signature is computed in full.
      state->splicedFrom_ = SplicedFrom{weak_from_this(), from, to, middleBlock};
    }
  }
  return state;
}

// Drops each run that ends no later than a run before it: [0, 10), [2, 5), [3, 12) keeps the first
// and the last. The input must be sorted by start and hold no nulls; the result's ends ascend
// strictly, but overlaps may remain.
std::vector<StyleRangePtr> dedupeSortedRanges(std::vector<StyleRangePtr> runs) {
  const auto firstCovered = [&runs]() -> std::size_t {
    for (std::size_t i = 1; i < runs.size(); ++i) {
      // Ends ascend strictly up to i, so the latest end is the largest.
      if (runs[i]->end <= runs[i - 1]->end) return i;
    }
    return runs.size();
  }();
  // An empty list returns here as well, so kept has at least one run below.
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
