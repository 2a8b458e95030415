// The per-engine caches behind StyledText's text shapes: split lines, line
// layouts by charged cost, painted lines by count, the change log that the
// geometry reads, and the drop on a system-font change. Also the counters
// that the diagnostics report.
//
//   TextShapeCaches& caches = TextShapeCaches::current();
//   if (LineLayoutPtr hit = caches.findLayout(key)) ...
//   caches.cacheLineLayout(key, layout);  // refreshes its place too
//
// Keys hold what lays a line out (text, style token, ranges token, alignment,
// width, tabs); the painted-line key adds the paint token, which changes
// with a run's colour. Tokens are hashes compared only for equality.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/text/paragraph.h"

namespace kestrel {

// A shown text shared by identity: the line cache knows a text it holds by
// its pointer.
using SharedText = std::shared_ptr<const std::u16string>;

// A laid-out line (the painters of painting, carets and measuring). Shared:
// a paint still using an evicted painter keeps it alive.
using LinePainter = std::shared_ptr<const tk::TextPainter>;

// The measurements of one laid-out line, shared between shapes.
struct LineLayout {
  int64_t charged = 0;  // cost charged to the layout cache
  double width = 0;     // the painter's content width
  double height = 0;
  std::vector<tk::LineMetrics> rows;           // one per visual row
  std::vector<int64_t> rowEnds;                // where each visual row but the last ends
  std::optional<std::vector<double>> caretXs;  // caret x of offsets 0..length, on request

  int64_t cost() const {
    return static_cast<int64_t>(rows.size()) + (caretXs ? static_cast<int64_t>(caretXs->size()) : 0) + 16;
  }
};
using LineLayoutPtr = std::shared_ptr<LineLayout>;

struct LineLayoutKey {
  std::u16string text;
  int64_t styleToken = 0;
  int64_t rangesToken = 0;
  tk::TextAlign align = tk::TextAlign::left;
  double maxWidth = 0;  // may be infinite; a NaN never matches
  int64_t tabs = 4;
  std::optional<std::vector<int64_t>> tabStops;
  bool operator==(const LineLayoutKey&) const = default;
};

struct PaintedLineKey {
  LineLayoutKey layoutKey;
  int64_t paintToken = 0;
  // A painter is laid out in its shape's direction; measurements are not.
  tk::TextDirection direction = tk::TextDirection::ltr;
  bool operator==(const PaintedLineKey&) const = default;
};

// Whether two texts hold the same units (the same object at once).
bool sameUnits(const std::u16string& a, const std::u16string& b);

// The start offset of every line of a split text, ascending. The split of an
// edited text keeps the lists of the split it was made from, the starts
// after the edit moved by the edit's length change, so that an edit copies
// no list of starts; the whole list is made only when asked for (all).
class LineStarts {
 public:
  explicit LineStarts(std::vector<int64_t> starts);
  std::size_t size() const { return count_; }
  int64_t operator[](std::size_t line) const;
  // The number of starts at or before the offset: the line holding it is
  // the one before.
  std::size_t countUpTo(int64_t offset) const;
  // The last line whose start is not after the offset (0 before the text).
  std::size_t lineAt(int64_t offset) const;
  // The first line whose start is at or after the offset.
  std::size_t firstFrom(int64_t offset) const;
  const std::vector<int64_t>& all() const;
  // Starts 0 to `first`, then `inserted`, then the starts after `last`
  // moved by `shift`.
  std::shared_ptr<const LineStarts> edited(std::size_t first, std::size_t last, std::vector<int64_t> inserted,
                                           int64_t shift) const;
  friend bool operator==(const LineStarts& a, const std::vector<int64_t>& b) { return a.all() == b; }

 private:
  struct Piece {
    std::shared_ptr<const std::vector<int64_t>> list;
    std::size_t begin = 0, end = 0;
    int64_t shift = 0;
  };
  LineStarts() = default;
  void index();
  // Too many stretches make an edit copy the starts into one list.
  static constexpr std::size_t kMaxPieces = 16;

  std::vector<Piece> pieces_;
  std::vector<std::size_t> firstLines_;  // the line of each piece's first start
  std::vector<int64_t> firstStarts_;     // each piece's first start
  std::size_t count_ = 0;
  mutable std::shared_ptr<const std::vector<int64_t>> all_;
};
using LineStartsPtr = std::shared_ptr<const LineStarts>;

// The lines of a split text, copied out of the text on first use: a split
// is its line starts, and only a reader of the whole list pays for the
// lines. Equal when it is the same split.
class LineTexts {
 public:
  LineTexts() = default;
  LineTexts(SharedText text, LineStartsPtr starts);
  const std::vector<std::u16string>& operator*() const;
  const std::vector<std::u16string>* operator->() const { return &**this; }
  explicit operator bool() const { return memo_ != nullptr; }
  // Whether the list was made already.
  bool made() const { return memo_ && memo_->lines.has_value(); }
  friend bool operator==(const LineTexts& a, const LineTexts& b) { return a.memo_ == b.memo_; }

 private:
  struct Memo {
    SharedText text;
    LineStartsPtr starts;
    std::optional<std::vector<std::u16string>> lines;
  };
  std::shared_ptr<Memo> memo_;
};

// A text split at "\n" with the start offset of every line, and the
// length of its longest line with the number of lines that long.
struct LineCacheEntry {
  SharedText text;
  LineTexts lines;
  LineStartsPtr starts;
  int64_t longestLine = 0;
  int64_t longestLines = 0;
};
// The entry of a text and its line starts, the longest line counted.
LineCacheEntry lineEntryOf(SharedText text, LineStartsPtr starts);
// The line starts of a text: one walk over it.
std::vector<int64_t> lineStartsIn(const std::u16string& text);

// The StyledText counters of one engine. Times are microseconds; the
// diagnostics report them as milliseconds ("paintMs", "lineTopsMs").
struct StyledTextCounters {
  int64_t paints = 0;
  int64_t paintMicros = 0;
  int64_t lineTopsMicros = 0;
  int64_t linesLaidOut = 0;
  int64_t linesFromCache = 0;
  int64_t lineKeyMisses = 0;
  int64_t lineCaretMisses = 0;
  int64_t textPaintersBuilt = 0;
  int64_t paintersInLastPaint = 0;
  int64_t geometryMicros = 0;
  int64_t geometryCalls = 0;
  int64_t geometryRowsReused = 0;
  int64_t rebuildMicros = 0;
  int64_t rebuildCalls = 0;

  static StyledTextCounters& current();
  // Every counter back to 0 but the painters of the last paint.
  void reset();
};

}  // namespace kestrel

template <>
struct std::hash<kestrel::LineLayoutKey> {
  std::size_t operator()(const kestrel::LineLayoutKey& k) const noexcept;
};
template <>
struct std::hash<kestrel::PaintedLineKey> {
  std::size_t operator()(const kestrel::PaintedLineKey& k) const noexcept;
};

namespace kestrel {

namespace detail {

// One step of a 64-bit hash: only equality of the results is used.
inline uint64_t mix(uint64_t h, uint64_t v) {
  uint64_t x = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}
uint64_t hashOf(double v);
uint64_t hashOf(const std::u16string& text);
uint64_t hashOf(const std::optional<std::vector<int64_t>>& list);

// A map in use order, oldest first; the keys live in the list nodes.
template <class K, class V>
class UseOrderMap {
 public:
  using Entry = std::pair<K, V>;
  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const V* find(const K& key) const {
    const auto it = index_.find(&key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  // Removes the key's entry and hands its value back.
  std::optional<V> take(const K& key) {
    const auto it = index_.find(&key);
    if (it == index_.end()) return std::nullopt;
    auto node = it->second;
    index_.erase(it);
    std::optional<V> value(std::move(node->second));
    order_.erase(node);
    return value;
  }
  void insertNewest(K key, V value) {
    take(key);
    order_.emplace_back(std::move(key), std::move(value));
    index_.emplace(&order_.back().first, std::prev(order_.end()));
  }
  Entry takeOldest() {
    // Out of the index while its key is whole: the index hashes the key.
    index_.erase(&order_.front().first);
    Entry e = std::move(order_.front());
    order_.pop_front();
    return e;
  }
  void clear() {
    index_.clear();
    order_.clear();
  }
  const std::list<Entry>& inOrder() const { return order_; }

 private:
  struct Hash {
    std::size_t operator()(const K* k) const noexcept { return std::hash<K>()(*k); }
  };
  struct Eq {
    // By node first: a key unequal to itself (a NaN width) still finds its node.
    bool operator()(const K* a, const K* b) const { return a == b || *a == *b; }
  };
  std::list<Entry> order_;
  std::unordered_map<const K*, typename std::list<Entry>::iterator, Hash, Eq> index_;
};

}  // namespace detail

// The caches of one engine, shared by every StyledText of it.
class TextShapeCaches {
 public:
  static constexpr std::size_t kLineCacheEntries = 4;
  static constexpr int64_t kLayoutCostLimit = 200000;
  static constexpr std::size_t kPaintedLines = 240;
  static constexpr std::size_t kLogLimit = 4096;
  static constexpr std::size_t kLogKept = 2048;

  static TextShapeCaches& current();

  // Split lines, most recent first.
  std::optional<LineCacheEntry> heldLines(const SharedText& text);
  void holdLines(LineCacheEntry entry);
  LineCacheEntry fillLineCache(const SharedText& text);
  const std::deque<LineCacheEntry>& lineCache() const { return lineCache_; }

  // Line layouts; a lookup does not refresh (caching the found layout does).
  LineLayoutPtr findLayout(const LineLayoutKey& key) const;
  void cacheLineLayout(const LineLayoutKey& key, const LineLayoutPtr& layout);
  int64_t totalCharged() const { return totalCharged_; }
  std::size_t layoutCount() const { return layouts_.size(); }

  // Painted lines; a hit becomes the newest entry.
  LinePainter findPaintedLine(const PaintedLineKey& key);
  void cachePaintedLine(const PaintedLineKey& key, LinePainter painter);
  std::size_t paintedLineCount() const { return paintedLines_.size(); }

  // The texts whose layouts entered or left the layout cache. The position
  // of a logged text is logBase() + its index; a reader that remembered a
  // position below the base lost texts and must take everything as changed.
  void noteLayoutCacheChange(const std::u16string& text);
  const std::deque<std::u16string>& log() const { return log_; }
  int64_t logBase() const { return logBase_; }
  int64_t logEnd() const { return logBase_ + static_cast<int64_t>(log_.size()); }

  // Fixed-pitch advances by style value (none: not fixed pitch).
  std::unordered_map<tk::TextStyle, std::optional<double>>& fixedPitchAdvances() { return fixedPitchAdvances_; }

  // Moves on every drop; shapes of an older generation forget what they
  // measured.
  int64_t generation() const { return generation_; }

  // Registers the drop with the system-font notifier unless that is done;
  // tried again at the next insertion while the notifier is not there.
  void watchSystemFonts();
  bool watchingSystemFonts() const { return watching_; }

  // Empties the layout and painted-line caches, the vertical-metrics and
  // fixed-pitch memos, moves the log base past every remembered position and the
  // generation on. Dropped painters are released by their owners.
  void drop();

 private:
  std::deque<LineCacheEntry> lineCache_;
  detail::UseOrderMap<LineLayoutKey, LineLayoutPtr> layouts_;
  detail::UseOrderMap<PaintedLineKey, LinePainter> paintedLines_;
  std::deque<std::u16string> log_;
  std::unordered_map<tk::TextStyle, std::optional<double>> fixedPitchAdvances_;
  int64_t logBase_ = 0;
  int64_t totalCharged_ = 0;
  int64_t generation_ = 0;
  bool watching_ = false;
};

// The top-level operations on the current engine's caches.
void dropLineCaches();
std::optional<LineCacheEntry> heldLines(const SharedText& text);
void holdLines(LineCacheEntry entry);
LineCacheEntry fillLineCache(const SharedText& text);

// The list grown so that index is valid (new slots empty); a new list when
// there is none.
template <class T>
std::vector<T>& memoHolding(std::shared_ptr<std::vector<T>>& list, std::size_t index) {
  if (!list) list = std::make_shared<std::vector<T>>();
  if (index >= list->size()) list->resize(index + 1);
  return *list;
}

}  // namespace kestrel
