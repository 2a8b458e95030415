/*
 * Measures text through a cache and takes apart labels by their marks, tabs and word boundaries.
 * Each measuring call goes through measuresFor, which compares the UI scale and finds the style's
 * cache, and then measureIn, which lays the text out only on a miss. Both work on one MeasureState
 * per engine context, whose generation tells live caches from dropped ones. The parsing functions
 * and the word search keep no state between calls.
 */
#include "kestrel/src/images/text_utils.h"

#include <unicode/brkiter.h>
#include <unicode/rbbi.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "kestrel/src/images/font_utils.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/text/paragraph.h"

namespace kestrel {

namespace {

struct MeasureKey {
  std::u16string text;
  std::optional<int> maxLines;
  bool operator==(const MeasureKey&) const = default;
};

// Tells only a set line limit from an unset one; limits 1 and 2 share a hash for the same text,
// and the key's equality separates them.
struct MeasureKeyHash {
  std::size_t operator()(const MeasureKey& k) const noexcept {
    return std::hash<std::u16string>{}(k.text) ^ (k.maxLines ? 0x9e3779b9u : 0u);
  }
};

struct Measures {
  std::unordered_map<MeasureKey, tk::Size, MeasureKeyHash> sizes;
  uint64_t generation = 0;
};

struct StyleHash {
  std::size_t operator()(const std::optional<tk::TextStyle>& s) const noexcept {
    return s ? std::hash<tk::TextStyle>{}(*s) : 0x51ed;
  }
};

struct MeasureState {
  std::unordered_map<std::optional<tk::TextStyle>, std::shared_ptr<Measures>, StyleHash> byStyle;
  // Counts over all styles together, so kMaxMeasures bounds the whole cache.
  std::size_t entries = 0;
  uint64_t generation = 0;
  double lastAppScale = 1.0;
  bool listening = false;
  int64_t epoch = 0;

  // Measures still held through a shared_ptr outlive the clear; the raised generation marks them
  // as stale. The epoch is left to the callers, since a drop for lack of room makes no size wrong.
  void drop() {
    byStyle.clear();
    entries = 0;
    ++generation;
  }
};

MeasureState& state() { return tk::EngineContext::current().get<MeasureState>(); }

std::shared_ptr<Measures> measuresFor(const std::optional<tk::TextStyle>& style) {
  MeasureState& s = state();
  const double scale = FontUtils::uiScale();
  // The scale is compared at each lookup, so a change takes effect with the next one. A first call
  // at scale 1.25 differs from the initial 1.0 and already raises the epoch to 1.
  if (scale != s.lastAppScale) {
    s.lastAppScale = scale;
    s.drop();
    ++s.epoch;
  }
  auto& slot = s.byStyle[style];
  if (!slot) {
    slot = std::make_shared<Measures>();
    slot->generation = s.generation;
  }
  return slot;
}

tk::Size measureIn(std::shared_ptr<Measures> measures, const std::u16string& text,
                   const std::optional<tk::TextStyle>& style, std::optional<int> maxLines) {
  MeasureKey key{text, maxLines};
  if (const auto it = measures->sizes.find(key); it != measures->sizes.end()) return it->second;
  MeasureState& s = state();
  if (!s.listening) {
    // Stores the result, so a registration that returns false is tried again at the next miss.
    s.listening = FontUtils::listenToSystemFonts([] {
      MeasureState& now = state();
      now.drop();
      ++now.epoch;
    });
  }
  tk::TextPainter painter(tk::InlineSpan::textSpan(text, style.value_or(tk::TextStyle{})));
  painter.setMaxLines(maxLines);
  painter.setTextScaleFactor(FontUtils::textScaleFactor());
  painter.layout();
  const tk::Size size = painter.size();
  // With 4096 sizes stored, the next miss empties every style and is then stored alone. The cache
  // must be fetched again, or its old generation would keep the size out.
  if (s.entries >= kMaxMeasures) {
    s.drop();
    measures = measuresFor(style);
  }
  // A cache dropped meanwhile (by the fonts) is not filled again.
  if (measures->generation != s.generation) return size;
  ++s.entries;
  measures->sizes.emplace(std::move(key), size);
  return size;
}

}  // namespace

tk::Size singleLineTextSize(const std::u16string& text, const std::optional<tk::TextStyle>& style) {
  return measureIn(measuresFor(style), text, style, 1);
}

double singleLineTextWidth(const std::u16string& text, const std::optional<tk::TextStyle>& style) {
  return singleLineTextSize(text, style).width;
}

std::function<tk::Size(const std::u16string&)> singleLineTextSizes(const std::optional<tk::TextStyle>& style) {
  std::shared_ptr<Measures> measures = measuresFor(style);
  // Captures the cache and a copy of the style, so the function does not depend on the caller's
  // reference.
  return [measures, style](const std::u16string& text) { return measureIn(measures, text, style, 1); };
}

tk::Size textSize(const std::u16string& text, const std::optional<tk::TextStyle>& style) {
  return measureIn(measuresFor(style), text, style, std::nullopt);
}

int64_t measureEpoch() { return state().epoch; }
std::size_t storedMeasures() { return state().entries; }

Mnemonic parseMnemonic(const std::optional<std::u16string>& text) {
  if (!text) return {-1, u""};
  const std::size_t first = text->find(u'&');
  if (first == std::u16string::npos) return {-1, *text};
  Mnemonic out{-1, text->substr(0, first)};
  for (std::size_t i = first; i < text->size(); ++i) {
    const char16_t c = (*text)[i];
    if (c != u'&') {
      out.text += c;
      continue;
    }
    // A doubled mark is tested first and gives one literal '&': "&&&File" becomes "&File" with
    // index 1. Later single marks and one at the very end vanish without moving the index.
    if (i + 1 < text->size() && (*text)[i + 1] == u'&') {
      out.text += u'&';
      ++i;
    } else if (i + 1 < text->size() && out.index < 0) {
      out.index = static_cast<int64_t>(out.text.size());
    }
  }
  return out;
}

std::u16string stripAccelerators(const std::optional<std::u16string>& text) { return parseMnemonic(text).text; }

std::u16string clabelDrawnText(const std::u16string& text) {
  return text == u"<none>" ? std::u16string() : stripAccelerators(text);
}

std::pair<std::u16string, std::optional<std::u16string>> splitMenuItemText(const std::optional<std::u16string>& text) {
  if (!text) return {u"", std::nullopt};
  const std::size_t tab = text->find(u'\t');
  if (tab == std::u16string::npos) return {*text, std::nullopt};
  // Further tabs stay in the second part; a tab at the end gives an empty string there, not
  // nullopt.
  return {text->substr(0, tab), text->substr(tab + 1)};
}

std::pair<int64_t, int64_t> getWordBoundaries(const std::u16string& text, int64_t offset) {
  if (text.empty()) return {0, 0};
  const auto length = static_cast<int64_t>(text.size());
  offset = std::clamp<int64_t>(offset, 0, length);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !words) return {offset, offset};
  // Aliases the text's buffer without copying, so the text must stay unchanged while the iterator
  // is in use.
  const icu::UnicodeString u(false, text.data(), static_cast<int32_t>(text.size()));
  words->setText(u);
  // The word segment [start, end) that holds a unit, when it is a word.
  auto wordAt = [&](int64_t unit) -> std::optional<std::pair<int64_t, int64_t>> {
    const int32_t end = words->following(static_cast<int32_t>(unit));
    if (end == icu::BreakIterator::DONE) return std::nullopt;
    // The status belongs to the boundary last returned, so it is read before preceding() moves the
    // iterator. Values below the limit mean spaces or punctuation.
    if (words->getRuleStatus() < UBRK_WORD_NONE_LIMIT) return std::nullopt;
    const int32_t start = words->preceding(end);
    return std::pair<int64_t, int64_t>{start, end};
  };
  int64_t start = offset, end = offset;
  // Looks at both sides of the offset: in "ab cd", offset 2 gives {0, 2} from the word before it,
  // and offset 3 gives {3, 5} from the word after it.
  if (offset > 0) {
    if (const auto before = wordAt(offset - 1)) start = before->first;
  }
  if (offset < length) {
    if (const auto at = wordAt(offset)) end = at->second;
  }
  return {start, end};
}

}  // namespace kestrel
