#include "kestrel/src/families/styledtext/text_shape_caches.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kestrel/src/families/styledtext/line_tops.h"
#include "kestrel/src/families/styledtext/text_shape.h"
#include "kestrel/src/images/font_utils.h"
#include "toolkit/embedder/engine.h"

namespace kestrel::detail {

uint64_t hashOf(double v) {
  if (v == 0) v = 0;  // -0 and 0 are equal
  return std::bit_cast<uint64_t>(v);
}

uint64_t hashOf(const std::u16string& text) { return std::hash<std::u16string>()(text); }

uint64_t hashOf(const std::optional<std::vector<int64_t>>& list) {
  if (!list) return 0;
  uint64_t h = mix(1, list->size());
  for (const int64_t v : *list) h = mix(h, static_cast<uint64_t>(v));
  return h;
}

}  // namespace kestrel::detail

std::size_t std::hash<kestrel::LineLayoutKey>::operator()(const kestrel::LineLayoutKey& k) const noexcept {
  using kestrel::detail::hashOf;
  using kestrel::detail::mix;
  uint64_t h = hashOf(k.text);
  h = mix(h, static_cast<uint64_t>(k.styleToken));
  h = mix(h, static_cast<uint64_t>(k.rangesToken));
  h = mix(h, static_cast<uint64_t>(k.align));
  h = mix(h, hashOf(k.maxWidth));
  h = mix(h, static_cast<uint64_t>(k.tabs));
  return mix(h, hashOf(k.tabStops));
}

std::size_t std::hash<kestrel::PaintedLineKey>::operator()(const kestrel::PaintedLineKey& k) const noexcept {
  using kestrel::detail::mix;
  const uint64_t h = mix(std::hash<kestrel::LineLayoutKey>()(k.layoutKey), static_cast<uint64_t>(k.paintToken));
  return mix(h, static_cast<uint64_t>(k.direction));
}

namespace kestrel {

using detail::hashOf;
using detail::mix;

// ---- counters ----------------------------------------------------------------

StyledTextCounters& StyledTextCounters::current() { return tk::EngineContext::current().get<StyledTextCounters>(); }

void StyledTextCounters::reset() {
  const int64_t lastPaint = paintersInLastPaint;
  *this = StyledTextCounters{};
  paintersInLastPaint = lastPaint;
}

// ---- line cache --------------------------------------------------------------

TextShapeCaches& TextShapeCaches::current() { return tk::EngineContext::current().get<TextShapeCaches>(); }

std::optional<LineCacheEntry> TextShapeCaches::heldLines(const SharedText& text) {
  const auto it = std::find_if(lineCache_.begin(), lineCache_.end(),
                               [&text](const LineCacheEntry& e) { return e.text.get() == text.get(); });
  if (it == lineCache_.end()) return std::nullopt;
  LineCacheEntry entry = *it;
  if (it != lineCache_.begin()) {
    lineCache_.erase(it);
    lineCache_.push_front(entry);
  }
  return entry;
}

void TextShapeCaches::holdLines(LineCacheEntry entry) {
  lineCache_.push_front(std::move(entry));
  if (lineCache_.size() > kLineCacheEntries) lineCache_.pop_back();
}

LineCacheEntry TextShapeCaches::fillLineCache(const SharedText& text) {
  if (std::optional<LineCacheEntry> held = heldLines(text)) return *held;
  const auto same = std::find_if(lineCache_.begin(), lineCache_.end(), [&text](const LineCacheEntry& e) {
    return e.text->size() == text->size() && *e.text == *text;
  });
  LineCacheEntry entry{text, nullptr, nullptr};
  if (same != lineCache_.end()) {
    entry.lines = same->lines;
    entry.starts = same->starts;
  } else {
    auto lines = std::make_shared<std::vector<std::u16string>>();
    auto starts = std::make_shared<std::vector<int64_t>>();
    std::size_t from = 0;
    while (true) {
      const std::size_t at = text->find(u'\n', from);
      starts->push_back(static_cast<int64_t>(from));
      lines->push_back(text->substr(from, at == std::u16string::npos ? std::u16string::npos : at - from));
      if (at == std::u16string::npos) break;
      from = at + 1;
    }
    entry.lines = std::move(lines);
    entry.starts = std::move(starts);
  }
  holdLines(entry);
  return entry;
}

std::optional<LineCacheEntry> heldLines(const SharedText& text) { return TextShapeCaches::current().heldLines(text); }
void holdLines(LineCacheEntry entry) { TextShapeCaches::current().holdLines(std::move(entry)); }
LineCacheEntry fillLineCache(const SharedText& text) { return TextShapeCaches::current().fillLineCache(text); }

// ---- layout and painted-line caches --------------------------------------------

LineLayoutPtr TextShapeCaches::findLayout(const LineLayoutKey& key) const {
  const LineLayoutPtr* found = layouts_.find(key);
  return found ? *found : nullptr;
}

void TextShapeCaches::cacheLineLayout(const LineLayoutKey& key, const LineLayoutPtr& layout) {
  if (!layout) return;
  watchSystemFonts();
  const std::optional<LineLayoutPtr> old = layouts_.take(key);
  if (old) {
    totalCharged_ -= (*old)->charged;
    if (!layout->caretXs && (*old)->caretXs) layout->caretXs = (*old)->caretXs;
  }
  layouts_.insertNewest(key, layout);
  if (!old || old->get() != layout.get()) noteLayoutCacheChange(key.text);
  layout->charged = layout->cost() + static_cast<int64_t>(key.text.size()) / 4;
  totalCharged_ += layout->charged;
  // The newest entry stays, however much it costs.
  while (totalCharged_ > kLayoutCostLimit && layouts_.size() > 1) {
    const auto oldest = layouts_.takeOldest();
    totalCharged_ -= oldest.second->charged;
    noteLayoutCacheChange(oldest.first.text);
  }
}

LinePainter TextShapeCaches::findPaintedLine(const PaintedLineKey& key) {
  std::optional<LinePainter> hit = paintedLines_.take(key);
  if (!hit) return nullptr;
  paintedLines_.insertNewest(key, *hit);
  return *hit;
}

void TextShapeCaches::cachePaintedLine(const PaintedLineKey& key, LinePainter painter) {
  watchSystemFonts();
  paintedLines_.insertNewest(key, std::move(painter));
  while (paintedLines_.size() > kPaintedLines) paintedLines_.takeOldest();
}

// ---- change log, font changes ----------------------------------------------------

void TextShapeCaches::noteLayoutCacheChange(const std::u16string& text) {
  log_.push_back(text);
  if (log_.size() <= kLogLimit) return;
  const std::size_t removed = log_.size() - kLogKept;
  log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(removed));
  logBase_ += static_cast<int64_t>(removed);
}

void TextShapeCaches::watchSystemFonts() {
  if (watching_) return;
  watching_ = FontUtils::listenToSystemFonts([] { dropLineCaches(); });
}

void TextShapeCaches::drop() {
  ++generation_;
  layouts_.clear();
  logBase_ += static_cast<int64_t>(log_.size()) + 1;
  log_.clear();
  totalCharged_ = 0;
  paintedLines_.clear();
  // Advances measured in the old fonts would misplace tabs.
  fixedPitchAdvances_.clear();
  VerticalMetrics::forgetAll();
}

void dropLineCaches() { TextShapeCaches::current().drop(); }

// ---- tokens and keys ---------------------------------------------------------------

namespace {

uint64_t hashOpt(const std::optional<int64_t>& v) { return v ? mix(1, static_cast<uint64_t>(*v)) : 0; }
uint64_t hashOpt(const std::optional<double>& v) { return v ? mix(1, hashOf(*v)) : 0; }
uint64_t hashOpt(const std::optional<bool>& v) { return v ? mix(1, *v ? 2 : 1) : 0; }

// A run clipped to its line: [start, end) in line offsets.
std::pair<int64_t, int64_t> clipped(const StyleRange& run, int64_t lineStart, int64_t length) {
  return {std::max<int64_t>(run.start - lineStart, 0), std::min(run.end - lineStart, length)};
}

}  // namespace

int64_t TextShape::frameSignature() const {
  if (frameSignature_) return *frameSignature_;
  const TextShapeConfig& c = config_;
  uint64_t h = mix(0, static_cast<uint64_t>(c.styleToken));
  h = mix(h, c.wordWrap ? mix(hashOf(c.size.width), hashOf(c.origin.dx)) : 0);
  h = mix(h, static_cast<uint64_t>(c.tabs));
  h = mix(h, hashOf(c.tabStops));
  h = mix(h, mix(mix(mix(hashOf(c.lineSpacing), hashOf(c.hostLineHeight)), static_cast<uint64_t>(c.textDirection)),
                 c.fixedLineHeight ? 1 : 0));
  h = mix(h, hashOf(c.lineSpacings));
  h = mix(h, hashOpt(c.lineProperties.indent));
  h = mix(h, hashOpt(c.lineProperties.wrapIndent));
  h = mix(h, hashOpt(c.lineProperties.alignment));
  h = mix(h, hashOpt(c.lineProperties.justify));
  frameSignature_ = static_cast<int64_t>(h);
  return *frameSignature_;
}

int64_t TextShape::layoutSignature() const {
  if (!layoutSignature_)
    layoutSignature_ = static_cast<int64_t>(
        mix(static_cast<uint64_t>(frameSignature()),
            static_cast<uint64_t>(config_.editingState->layoutSignatureFor(config_.defaultStyle))));
  return *layoutSignature_;
}

int64_t TextShape::rangesTokenFor(int64_t line, int64_t length) const {
  if (line < 0) return 0;
  const bool memoised = line < lineCount();
  if (memoised) {
    const auto& memo = memoHolding(rangesTokens_, static_cast<std::size_t>(line));
    if (const std::optional<int64_t> known = memo[static_cast<std::size_t>(line)]) return *known;
  }
  std::optional<int64_t> token = donatedRangesToken(line, length);
  if (!token) {
    const int64_t s = memoised ? lineStarts()[static_cast<std::size_t>(line)] : 0;
    uint64_t h = 0;
    for (const StyleRangePtr& run : runsOnLine(line)) {
      const auto [start, end] = clipped(*run, s, length);
      if (start >= end) continue;
      const int64_t t = !run->style || run->style.get() == config_.defaultStyle.get() ? 0 : layoutTokenOf(run->style);
      if (t == 0 && !run->metricsWidth && run->rise == 0 && !run->borderStyle) continue;
      h = mix(h != 0 ? h : 17, static_cast<uint64_t>(start));
      h = mix(h, static_cast<uint64_t>(end));
      h = mix(h, static_cast<uint64_t>(t));
      h = mix(h, hashOpt(run->metricsWidth));
      h = mix(h, static_cast<uint64_t>(run->rise));
      h = mix(h, hashOpt(run->borderStyle));
    }
    token = static_cast<int64_t>(h);
  }
  if (memoised) memoHolding(rangesTokens_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = token;
  return *token;
}

int64_t TextShape::paintTokenFor(int64_t line, int64_t length) const {
  if (line < 0) return 0;
  const bool memoised = line < lineCount();
  if (memoised) {
    const auto& memo = memoHolding(paintTokens_, static_cast<std::size_t>(line));
    if (const std::optional<int64_t> known = memo[static_cast<std::size_t>(line)]) return *known;
  }
  const int64_t s = memoised ? lineStarts()[static_cast<std::size_t>(line)] : 0;
  uint64_t h = 0;
  for (const StyleRangePtr& run : runsOnLine(line)) {
    const auto [start, end] = clipped(*run, s, length);
    if (start >= end) continue;
    h = mix(h != 0 ? h : 17, static_cast<uint64_t>(start));
    h = mix(h, static_cast<uint64_t>(end));
    h = mix(h, static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(run->style.get())));
  }
  const auto token = static_cast<int64_t>(h);
  if (memoised) memoHolding(paintTokens_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = token;
  return token;
}

LineLayoutKey TextShape::layoutKeyFor(int64_t line, const std::u16string& lineText, tk::TextAlign align,
                                      double maxWidth) const {
  return {
      lineText,     config_.styleToken, rangesTokenFor(line, static_cast<int64_t>(lineText.size())), align, maxWidth,
      config_.tabs, tabStopsFor(line)};
}

// ---- donors ----------------------------------------------------------------------

void TextShape::inheritMeasurementsFrom(const std::shared_ptr<TextShape>& previous) {
  if (!previous || previous.get() == this) return;
  if (previous->cacheGeneration_ != TextShapeCaches::current().generation()) return;
  const bool sameFrame = frameSignature() == previous->frameSignature();
  if (sameFrame) tallestRow_ = std::max(tallestRow_, previous->tallestRow_);
  const bool sameText = config_.text == previous->config_.text || *config_.text == *previous->config_.text;
  if (sameText && layoutSignature() == previous->layoutSignature()) {
    if (!previous->rowsOutgrown_) {
      lineTopsCache_ = previous->lineTopsCache_;
      assumedRowHeight_ = previous->assumedRowHeight_;
    }
    // Shared list objects: what either shape measures, both know.
    if (!previous->lineLayouts_) previous->lineLayouts_ = std::make_shared<std::vector<LineLayoutPtr>>();
    if (!previous->linePropsMemo_) previous->linePropsMemo_ = std::make_shared<std::vector<LinePropsPtr>>();
    if (!previous->rangesTokens_) previous->rangesTokens_ = std::make_shared<std::vector<std::optional<int64_t>>>();
    lineLayouts_ = previous->lineLayouts_;
    linePropsMemo_ = previous->linePropsMemo_;
    rangesTokens_ = previous->rangesTokens_;
    return;
  }
  if (sameFrame && previous->lineLayouts_) {
    donor_ = previous;
    donorPrefix_ = -1;
    // Each shape keeps at most one donor: no chain of old shapes stays alive.
    previous->donor_.reset();
  }
}

void TextShape::matchDonorLines(const TextShape& donor) const {
  const std::vector<std::u16string>& own = lines();
  const std::vector<std::u16string>& theirs = donor.lines();
  donorLineStarts_ = donor.lineStarts_;
  ownLineStarts_ = lineStarts_;
  const std::size_t shorter = std::min(own.size(), theirs.size());
  std::size_t prefix = 0;
  while (prefix < shorter && own[prefix] == theirs[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && own[own.size() - 1 - suffix] == theirs[theirs.size() - 1 - suffix]) ++suffix;
  donorPrefix_ = static_cast<int64_t>(prefix);
  donorSuffix_ = static_cast<int64_t>(suffix);
  donorLineCount_ = static_cast<int64_t>(theirs.size());
  ownLineCount_ = static_cast<int64_t>(own.size());
}

std::optional<int64_t> TextShape::donorLineFor(int64_t line) const {
  if (!donor_) return std::nullopt;
  if (donorPrefix_ < 0) matchDonorLines(*donor_);
  if (line < 0 || line >= ownLineCount_) return std::nullopt;
  if (line < donorPrefix_) return line;
  if (line >= ownLineCount_ - donorSuffix_) return line + donorLineCount_ - ownLineCount_;
  return std::nullopt;
}

bool TextShape::sameRunsAs(const TextShape& donor, int64_t donorLine, const TextShape& own, int64_t ownLine,
                           int64_t length) {
  const std::span<const StyleRangePtr> a = donor.runsOnLine(donorLine), b = own.runsOnLine(ownLine);
  if (a.size() != b.size()) return false;
  const int64_t sa = donor.lineStarts()[static_cast<std::size_t>(donorLine)];
  const int64_t sb = own.lineStarts()[static_cast<std::size_t>(ownLine)];
  for (std::size_t i = 0; i < a.size(); ++i) {
    const StyleRange& x = *a[i];
    const StyleRange& y = *b[i];
    if (x.style.get() != y.style.get() || x.metricsWidth != y.metricsWidth || x.rise != y.rise ||
        x.borderStyle != y.borderStyle || clipped(x, sa, length) != clipped(y, sb, length))
      return false;
  }
  return true;
}

LineLayoutPtr TextShape::donatedLine(int64_t line, const std::u16string& lineText, bool wantCarets) const {
  if (!donor_ || donor_->cacheGeneration_ != TextShapeCaches::current().generation()) return nullptr;
  const std::optional<int64_t> d = donorLineFor(line);
  if (!d || !donor_->lineLayouts_ || *d >= static_cast<int64_t>(donor_->lineLayouts_->size())) return nullptr;
  LineLayoutPtr layout = (*donor_->lineLayouts_)[static_cast<std::size_t>(*d)];
  if (!layout || (wantCarets && !layout->caretXs)) return nullptr;
  const auto length = static_cast<int64_t>(lineText.size());
  if (!sameRunsAs(*donor_, *d, *this, line, length)) return nullptr;
  if (!(*donor_->linePropsFor(*d) == *linePropsFor(line))) return nullptr;
  if (donor_->tabStopsFor(*d) != tabStopsFor(line)) return nullptr;
  if (donor_->rangesTokens_ && *d < static_cast<int64_t>(donor_->rangesTokens_->size())) {
    if (const std::optional<int64_t> token = (*donor_->rangesTokens_)[static_cast<std::size_t>(*d)])
      memoHolding(rangesTokens_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = token;
  }
  return layout;
}

std::optional<int64_t> TextShape::donatedRangesToken(int64_t line, int64_t length) const {
  if (!donor_ || donor_->config_.defaultStyle.get() != config_.defaultStyle.get() || !donor_->rangesTokens_)
    return std::nullopt;
  const std::optional<int64_t> d = donorLineFor(line);
  if (!d || *d >= static_cast<int64_t>(donor_->rangesTokens_->size())) return std::nullopt;
  const std::optional<int64_t> token = (*donor_->rangesTokens_)[static_cast<std::size_t>(*d)];
  if (!token || !sameRunsAs(*donor_, *d, *this, line, length)) return std::nullopt;
  return token;
}

}  // namespace kestrel
