#include "toolkit/text/paragraph.h"

#include <pango/pangocairo.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "toolkit/foundation/errors.h"
#include "toolkit/painting/cairo_util.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/text/text_index.h"

namespace tk {

namespace {

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using ContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;
struct AttrListUnref {
  void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
};
struct FontDescFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct IterFree {
  void operator()(PangoLayoutIter* i) const { pango_layout_iter_free(i); }
};
using FontDescPtr = std::unique_ptr<PangoFontDescription, FontDescFree>;

constexpr double pangoScale = PANGO_SCALE;
double fromPango(int v) { return v / pangoScale; }
int toPango(double v) { return static_cast<int>(std::lround(v * pangoScale)); }

struct Run {
  int64_t start, end;
  TextStyle style;
};

struct Placeholder {
  int64_t offset;
  PlaceholderDimensions dims;
  TextStyle style;
  PangoRectangle logical{};  // relative to the baseline, Pango units
};

void flatten(const InlineSpan& span, const TextStyle& parent, std::u16string& text, std::vector<Run>& runs,
             std::vector<Placeholder>& placeholders) {
  const TextStyle style = parent.merge(span.style);
  const auto at = static_cast<int64_t>(text.size());
  if (span.placeholder) {
    placeholders.push_back({at, *span.placeholder, style});
    runs.push_back({at, at + 1, style});
    text += u'\uFFFC';
  } else if (!span.text.empty()) {
    runs.push_back({at, at + static_cast<int64_t>(span.text.size()), style});
    text += span.text;
  }
  for (const InlineSpan& child : span.children) flatten(child, style, text, runs, placeholders);
}

TextStyle baseStyle() {
  TextStyle s;
  s.fontFamily = FontCollection::defaultFamily;
  s.fontSize = 14;
  s.fontWeight = FontWeight::normal;
  s.italic = false;
  return s;
}

FontDescPtr fontFor(const TextStyle& s, double scale) {
  FontDescPtr d(pango_font_description_new());
  pango_font_description_set_family(d.get(), s.fontFamily->c_str());
  pango_font_description_set_absolute_size(d.get(), *s.fontSize * scale * pangoScale);
  pango_font_description_set_weight(d.get(), static_cast<PangoWeight>(static_cast<int>(*s.fontWeight)));
  pango_font_description_set_style(d.get(), *s.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

void insert(PangoAttrList* list, PangoAttribute* a, int start, int end) {
  a->start_index = static_cast<guint>(start);
  a->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, a);
}

uint16_t channel16(uint32_t v) { return static_cast<uint16_t>(v * 257); }

void insertColor(PangoAttrList* list, Color c, bool background, int start, int end) {
  const uint16_t r = channel16(colorRed(c)), g = channel16(colorGreen(c)), b = channel16(colorBlue(c));
  insert(list, background ? pango_attr_background_new(r, g, b) : pango_attr_foreground_new(r, g, b), start, end);
  const uint16_t a = std::max<uint16_t>(1, channel16(colorAlpha(c)));  // 0 means "unset" to Pango
  insert(list, background ? pango_attr_background_alpha_new(a) : pango_attr_foreground_alpha_new(a), start, end);
}

// Without the font and ink, for a layout that has its own font and a
// painter that sets the ink (see uniformStyle).
void insertStyle(PangoAttrList* list, const TextStyle& s, double scale, int start, int end, bool fontAndInk = true) {
  if (start >= end) return;
  if (fontAndInk) {
    insert(list, pango_attr_font_desc_new(fontFor(s, scale).get()), start, end);
    // Without a colour the run is painted in the colour given to paint().
    if (s.color) insertColor(list, *s.color, false, start, end);
  }
  if (s.backgroundColor) insertColor(list, *s.backgroundColor, true, start, end);
  if (s.letterSpacing) insert(list, pango_attr_letter_spacing_new(toPango(*s.letterSpacing * scale)), start, end);
  if (s.tabularFigures.value_or(false)) insert(list, pango_attr_font_features_new("tnum"), start, end);
  if (s.height) insert(list, pango_attr_line_height_new_absolute(toPango(*s.height * *s.fontSize * scale)), start, end);
  if (s.decoration && s.decoration->lines) {
    const uint8_t lines = s.decoration->lines;
    // Lines without a colour of their own take the text's.
    const std::optional<Color> dc = s.decorationColor ? s.decorationColor : s.color;
    const uint16_t r = dc ? channel16(colorRed(*dc)) : 0, g = dc ? channel16(colorGreen(*dc)) : 0,
                   b = dc ? channel16(colorBlue(*dc)) : 0;
    if (lines & TextDecoration::underline) {
      const TextDecorationStyle style = s.decorationStyle.value_or(TextDecorationStyle::solid);
      const PangoUnderline underline = style == TextDecorationStyle::doubleLine ? PANGO_UNDERLINE_DOUBLE
                                       : style == TextDecorationStyle::wavy     ? PANGO_UNDERLINE_ERROR
                                                                                : PANGO_UNDERLINE_SINGLE;
      insert(list, pango_attr_underline_new(underline), start, end);
      if (dc) insert(list, pango_attr_underline_color_new(r, g, b), start, end);
    }
    if (lines & TextDecoration::overline) {
      insert(list, pango_attr_overline_new(PANGO_OVERLINE_SINGLE), start, end);
      if (dc) insert(list, pango_attr_overline_color_new(r, g, b), start, end);
    }
    if (lines & TextDecoration::lineThrough) {
      insert(list, pango_attr_strikethrough_new(TRUE), start, end);
      if (dc) insert(list, pango_attr_strikethrough_color_new(r, g, b), start, end);
    }
  }
}

// Where a placeholder's box sits relative to the baseline (y grows down).
PangoRectangle placeholderRect(PangoContext* ctx, const Placeholder& p, double scale) {
  const int w = toPango(p.dims.width * scale), h = toPango(p.dims.height * scale);
  int y = -h;
  switch (p.dims.alignment) {
    case PlaceholderAlignment::baseline: y = -toPango(p.dims.baselineOffset * scale); break;
    case PlaceholderAlignment::aboveBaseline: y = -h; break;
    case PlaceholderAlignment::belowBaseline: y = 0; break;
    case PlaceholderAlignment::top:
    case PlaceholderAlignment::bottom:
    case PlaceholderAlignment::middle: {
      PangoFontMetrics* m = pango_context_get_metrics(ctx, fontFor(p.style, scale).get(), nullptr);
      const int ascent = pango_font_metrics_get_ascent(m), descent = pango_font_metrics_get_descent(m);
      pango_font_metrics_unref(m);
      if (p.dims.alignment == PlaceholderAlignment::top) y = -ascent;
      if (p.dims.alignment == PlaceholderAlignment::bottom) y = descent - h;
      if (p.dims.alignment == PlaceholderAlignment::middle) y = -(ascent - descent) / 2 - h / 2;
      break;
    }
  }
  return {0, y, w, h};
}

// The one style of a paragraph whose single run covers all of its text.
// Such a paragraph gives Pango the font as the layout's own and paints in
// the style's colour, so that Pango has fewer attributes (none for a plain
// style) to copy, split and apply to every line. A text ending in a line
// break is left out: its empty last line takes the layout's font where an
// attribute list leaves it to the context's.
std::optional<TextStyle> uniformStyle(const std::u16string& text, const std::vector<Run>& runs,
                                      const std::vector<Placeholder>& placeholders, const TextStyle& base) {
  if (!placeholders.empty() || runs.size() != 1 || text.empty()) return std::nullopt;
  const Run& run = runs.front();
  if (run.start != 0 || run.end != static_cast<int64_t>(text.size())) return std::nullopt;
  switch (text.back()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029': return std::nullopt;
    default: break;
  }
  return base.merge(run.style);
}

// Whether a style needs attributes besides its font and colour.
bool hasExtraAttributes(const TextStyle& s) {
  return s.backgroundColor || s.letterSpacing || s.tabularFigures.value_or(false) || s.height ||
         (s.decoration && s.decoration->lines);
}

// The source colour Pango's renderer sets for a foreground colour attribute
// (16-bit channels, an alpha of 0 raised to 1 as insertColor does).
void setInk(cairo_t* cr, Color c) {
  const auto unit = [](uint32_t v) { return channel16(v) / 65535.0; };
  cairo_set_source_rgba(cr, unit(colorRed(c)), unit(colorGreen(c)), unit(colorBlue(c)),
                        std::max<uint16_t>(1, channel16(colorAlpha(c))) / 65535.0);
}

struct LineInfo {
  PangoLayoutLine* line;
  PangoRectangle logical;
  int baseline;
  int startByte;
  int contentEnd;  // before the line's paragraph separator, if any
  int nextStart;   // where the following line starts (the displayed text's end for the last)
};

}  // namespace

struct Paragraph::Impl {
  ParagraphStyle style;
  std::u16string text;
  detail::TextIndex index;
  std::vector<Run> runs;
  std::vector<Placeholder> placeholders;
  ContextPtr context;  // shared with the font collection
  LayoutPtr spare;     // a former paragraph's layout, of this context, for the next one made
  LayoutPtr layout;
  LayoutPtr unwrapped;               // the text on unbounded lines, made on demand
  std::optional<TextStyle> uniform;  // see uniformStyle
  FontDescPtr uniformFont;
  icu::UnicodeString icuText;  // aliases text
  mutable std::unique_ptr<icu::BreakIterator> wordIterator, graphemeIterator;

  // Takes a new text and style, keeping what the former ones leave of use.
  void reset(const InlineSpan& span, ParagraphStyle newStyle);

  icu::BreakIterator& words() const {
    if (!wordIterator) wordIterator = makeIterator(true);
    return *wordIterator;
  }
  icu::BreakIterator& graphemes() const {
    if (!graphemeIterator) graphemeIterator = makeIterator(false);
    return *graphemeIterator;
  }
  std::unique_ptr<icu::BreakIterator> makeIterator(bool wordsNotGraphemes) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        wordsNotGraphemes ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                          : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) throw StateError("ICU break iterators are unavailable");
    it->setText(icuText);
    return it;
  }

  PangoLayout* unwrappedLayout() {
    if (!unwrapped) {
      unwrapped = newLayout(std::numeric_limits<double>::infinity(), std::move(spare));
      setText(unwrapped.get(), std::nullopt);
    }
    return unwrapped.get();
  }

  // Whether lines laid out without a width look the same at this width;
  // the unwrapped extents, when read for that, are left in `logical`.
  bool unwrappedServes(double w, std::optional<PangoRectangle>& logical) {
    const bool rtl = style.textDirection == TextDirection::rtl;
    const TextAlign a = style.textAlign;
    const bool leftAligned = a == TextAlign::left || a == TextAlign::justify || (a == TextAlign::start && !rtl) ||
                             (a == TextAlign::end && rtl);
    if (!leftAligned) return std::isinf(w);
    logical.emplace();
    pango_layout_get_extents(unwrappedLayout(), nullptr, &*logical);
    return fromPango(logical->width) <= w;
  }

  double width = 0;
  bool laidOut = false;
  bool exceeded = false;
  std::optional<int64_t> cut;  // the shown text ends here, then the ellipsis
  int cutByte = 0;
  int shownBytes = 0;
  std::vector<LineInfo> lines;  // visible lines only
  int totalLines = 0;
  double height = 0;
  std::optional<double> minIntrinsic, maxIntrinsic;
  guint serial = 0;  // the context's at layout; a new one means the fonts changed

  double scale() const { return style.textScaleFactor; }

  // An ellipsis alone (a cut at 0) wears the base style, not the run's.
  bool inksUniformly(std::optional<int64_t> cutAt) const { return uniform && !(cutAt && *cutAt == 0); }

  void setText(PangoLayout* l, std::optional<int64_t> cutAt) {
    std::string cutText;
    int end16Byte = static_cast<int>(index.utf8().size());
    if (cutAt) {
      end16Byte = index.toByte(*cutAt);
      cutText = index.utf8().substr(0, static_cast<std::size_t>(end16Byte)) + utf16ToUtf8(*style.ellipsis);
    }
    const std::string& shown = cutAt ? cutText : index.utf8();
    pango_layout_set_text(l, shown.data(), static_cast<int>(shown.size()));
    if (inksUniformly(cutAt)) {
      pango_layout_set_font_description(l, uniformFont.get());
      if (!hasExtraAttributes(*uniform)) {
        pango_layout_set_attributes(l, nullptr);
        return;
      }
      std::unique_ptr<PangoAttrList, AttrListUnref> extra(pango_attr_list_new());
      insertStyle(extra.get(), *uniform, scale(), 0, static_cast<int>(shown.size()), false);
      pango_layout_set_attributes(l, extra.get());
      return;
    }
    pango_layout_set_font_description(l, nullptr);
    std::unique_ptr<PangoAttrList, AttrListUnref> list(pango_attr_list_new());
    const TextStyle base = baseStyle().merge(style.defaultStyle);
    if (cutAt && *cutAt == 0) insertStyle(list.get(), base, scale(), 0, static_cast<int>(shown.size()));
    for (const Run& r : runs) {
      int s = index.toByte(r.start), e = index.toByte(r.end);
      if (s >= end16Byte) continue;
      // The run before the cut also styles the ellipsis.
      e = (cutAt && e >= end16Byte) ? static_cast<int>(shown.size()) : e;
      insertStyle(list.get(), base.merge(r.style), scale(), s, e);
    }
    for (const Placeholder& p : placeholders) {
      const int s = index.toByte(p.offset);
      if (s >= end16Byte) continue;
      insert(list.get(), pango_attr_shape_new(&p.logical, &p.logical), s, s + 3);  // U+FFFC is 3 bytes
    }
    pango_layout_set_attributes(l, list.get());
  }

  // A layout set up for width w; a spare one is set up as anew (these
  // setters and setText are all that any layout here is given).
  LayoutPtr newLayout(double w, LayoutPtr reuse = {}) const {
    LayoutPtr l = reuse ? std::move(reuse) : LayoutPtr(pango_layout_new(context.get()));
    pango_layout_set_auto_dir(l.get(), FALSE);
    pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
    // Line breaking counts the letter spacing after a line's last letter,
    // which its extents leave out: allow for it, or text exactly as wide as
    // its intrinsic width would wrap.
    double spacing = std::max(0.0, style.defaultStyle.letterSpacing.value_or(0) * scale());
    for (const Run& r : runs) spacing = std::max(spacing, r.style.letterSpacing.value_or(0) * scale());
    pango_layout_set_width(l.get(), std::isfinite(w) ? std::max(0, toPango(w + spacing)) : -1);
    const bool rtl = style.textDirection == TextDirection::rtl;
    PangoAlignment a = rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    switch (style.textAlign) {
      case TextAlign::left: a = PANGO_ALIGN_LEFT; break;
      case TextAlign::right: a = PANGO_ALIGN_RIGHT; break;
      case TextAlign::center: a = PANGO_ALIGN_CENTER; break;
      case TextAlign::end: a = rtl ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT; break;
      case TextAlign::start:
      case TextAlign::justify: break;
    }
    pango_layout_set_alignment(l.get(), a);
    pango_layout_set_justify(l.get(), style.textAlign == TextAlign::justify);
    return l;
  }

  int lineCountWith(std::optional<int64_t> cutAt) {
    setText(layout.get(), cutAt);
    return pango_layout_get_line_count(layout.get());
  }

  // The longest prefix of the last allowed line that still fits, with the
  // ellipsis, in maxLines lines. Cuts fall on grapheme boundaries.
  int64_t findCut(int64_t lineStart, int64_t lineEnd, int maxLines) {
    std::vector<int64_t> candidates{lineStart};
    icu::BreakIterator& g = graphemes();
    for (int32_t b = g.following(static_cast<int32_t>(lineStart)); b != icu::BreakIterator::DONE && b <= lineEnd;
         b = g.next())
      candidates.push_back(b);
    std::size_t lo = 0, hi = candidates.size() - 1;  // candidates[lo] is taken to fit
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (lineCountWith(candidates[mid]) <= maxLines)
        lo = mid;
      else
        hi = mid - 1;
    }
    return candidates[lo];
  }

  // A line count (-1: unknown) and extents of the laid-out layout, when
  // known, spare asking Pango again.
  void collectLines(int maxVisible, int knownCount = -1,
                    const std::optional<PangoRectangle>& knownLogical = std::nullopt) {
    lines.clear();
    if (collectOnlyLine(knownCount, knownLogical)) {
      height = fromPango(lines.back().logical.y + lines.back().logical.height);
      return;
    }
    std::unique_ptr<PangoLayoutIter, IterFree> it(pango_layout_get_iter(layout.get()));
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it.get());
      LineInfo info{};
      info.line = line;
      pango_layout_iter_get_line_extents(it.get(), nullptr, &info.logical);
      info.baseline = pango_layout_iter_get_baseline(it.get());
      info.startByte = line->start_index;
      info.contentEnd = line->start_index + line->length;
      lines.push_back(info);
    } while (pango_layout_iter_next_line(it.get()));
    for (std::size_t i = 0; i < lines.size(); ++i)
      lines[i].nextStart = i + 1 < lines.size() ? lines[i + 1].startByte : shownBytes;
    totalLines = static_cast<int>(lines.size());
    if (static_cast<int>(lines.size()) > maxVisible) lines.resize(static_cast<std::size_t>(maxVisible));
    height = lines.empty() ? 0 : fromPango(lines.back().logical.y + lines.back().logical.height);
  }

  // A single line of one plain style is the layout's extents, its baseline
  // the line's ascent: read without the iterator, which measures every line
  // anew.
  bool collectOnlyLine(int knownCount, const std::optional<PangoRectangle>& knownLogical) {
    if (!uniform || hasExtraAttributes(*uniform) || cut) return false;
    if ((knownCount < 0 ? pango_layout_get_line_count(layout.get()) : knownCount) != 1) return false;
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
    LineInfo info{};
    info.line = line;
    if (knownLogical)
      info.logical = *knownLogical;
    else
      pango_layout_get_extents(layout.get(), nullptr, &info.logical);
    PangoRectangle own;
    pango_layout_line_get_extents(line, nullptr, &own);
    info.baseline = -own.y;
    info.startByte = line->start_index;
    info.contentEnd = line->start_index + line->length;
    info.nextStart = shownBytes;
    lines.push_back(info);
    totalLines = 1;
    return true;
  }

  int64_t toU16(int byte) const {
    if (cut && byte >= cutByte) return *cut;
    return index.toUtf16(byte);
  }

  int shownByte(int64_t offset) const {
    if (cut && offset >= *cut) return cutByte;
    return index.toByte(offset);
  }

  // The visible line holding a position; upstream at a soft wrap means the
  // end of the line before.
  std::size_t lineFor(const TextPosition& pos, int byte) const {
    std::size_t i = 0;
    while (i + 1 < lines.size() && byte >= lines[i].nextStart) ++i;
    if (pos.affinity == TextAffinity::upstream && i > 0 && byte == lines[i].startByte &&
        lines[i - 1].contentEnd == lines[i - 1].nextStart)
      --i;
    return i;
  }

  void computeMaxIntrinsic() {
    PangoRectangle logical;
    pango_layout_get_extents(unwrappedLayout(), nullptr, &logical);
    maxIntrinsic = fromPango(logical.width);
  }

  void computeMinIntrinsic() {
    if (!maxIntrinsic) computeMaxIntrinsic();
    PangoLayout* l = unwrappedLayout();
    // The widest run between line-break opportunities, trailing spaces aside.
    int n = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(l, &n);
    const char* utf8 = pango_layout_get_text(l);
    auto byteOf = [utf8](int ch) { return static_cast<int>(g_utf8_offset_to_pointer(utf8, ch) - utf8); };
    double widest = 0;
    int segStart = 0;
    const int chars = n - 1;
    for (int i = 1; i <= chars; ++i) {
      if (i < chars && !attrs[i].is_line_break) continue;
      int last = i;  // exclusive
      while (last > segStart && attrs[last - 1].is_white) --last;
      if (last > segStart) {
        PangoRectangle a, b;
        pango_layout_index_to_pos(l, byteOf(segStart), &a);
        pango_layout_index_to_pos(l, byteOf(last - 1), &b);
        const double left = std::min(a.x, a.x + a.width), right = std::max(b.x, b.x + b.width);
        if (a.y == b.y) widest = std::max(widest, fromPango(right - left));
      }
      segStart = i;
    }
    minIntrinsic = std::min(widest, *maxIntrinsic);
  }
};

namespace {

void checkStyle(const ParagraphStyle& style) {
  if (style.textScaleFactor <= 0 || !std::isfinite(style.textScaleFactor))
    throw ArgumentError("text scale factor must be positive");
  if (style.maxLines && *style.maxLines < 1) throw ArgumentError("maxLines must be at least 1");
}

}  // namespace

void Paragraph::Impl::reset(const InlineSpan& span, ParagraphStyle newStyle) {
  // Only a layout that nothing else holds can serve the next text (the
  // laid-out one may be the same object as the unwrapped one).
  LayoutPtr former = std::move(unwrapped ? unwrapped : layout);
  unwrapped.reset();
  layout.reset();
  lines.clear();
  const double formerScale = style.textScaleFactor;
  style = std::move(newStyle);
  text.clear();
  runs.clear();
  placeholders.clear();
  flatten(span, {}, text, runs, placeholders);
  // Pango takes no NULs; U+FFFD keeps the text's UTF-16 length and offsets.
  std::replace(text.begin(), text.end(), u'\0', u'\uFFFD');
  index = detail::TextIndex(text);
  icuText.setTo(false, text.data(), static_cast<int32_t>(text.size()));
  if (wordIterator) wordIterator->setText(icuText);
  if (graphemeIterator) graphemeIterator->setText(icuText);
  PangoContext* shared = FontCollection::current().sharedContext(style.textDirection == TextDirection::rtl);
  if (context.get() != shared) context.reset(PANGO_CONTEXT(g_object_ref(shared)));
  if (former && reinterpret_cast<GObject*>(former.get())->ref_count == 1 &&
      pango_layout_get_context(former.get()) == context.get())
    spare = std::move(former);
  if (spare && pango_layout_get_context(spare.get()) != context.get()) spare.reset();
  for (Placeholder& p : placeholders) p.logical = placeholderRect(context.get(), p, scale());
  std::optional<TextStyle> nextUniform = uniformStyle(text, runs, placeholders, baseStyle().merge(style.defaultStyle));
  // Texts of one style in turn keep their font description.
  if (!nextUniform)
    uniformFont.reset();
  else if (!uniformFont || !uniform || *uniform != *nextUniform || formerScale != scale())
    uniformFont = fontFor(*nextUniform, scale());
  uniform = std::move(nextUniform);
  width = 0;
  laidOut = false;
  exceeded = false;
  cut.reset();
  cutByte = 0;
  shownBytes = 0;
  totalLines = 0;
  height = 0;
  minIntrinsic.reset();
  maxIntrinsic.reset();
  serial = 0;
}

Paragraph::Paragraph(const InlineSpan& text, ParagraphStyle style) : impl_(std::make_unique<Impl>()) {
  checkStyle(style);
  impl_->reset(text, std::move(style));
}

Paragraph::Paragraph(const InlineSpan& text, ParagraphStyle style, Paragraph&& previous) {
  checkStyle(style);
  // The former paragraph's state is set anew in place: its buffers, font
  // description and Pango layout serve this text.
  impl_ = previous.impl_ ? std::move(previous.impl_) : std::make_unique<Impl>();
  impl_->reset(text, std::move(style));
}

Paragraph::~Paragraph() = default;
Paragraph::Paragraph(Paragraph&&) noexcept = default;
Paragraph& Paragraph::operator=(Paragraph&&) noexcept = default;

const std::u16string& Paragraph::plainText() const { return impl_->text; }

void Paragraph::layout(double width) {
  Impl& m = *impl_;
  if (std::isnan(width)) throw ArgumentError("layout width is not a number");
  m.width = width;
  m.cut.reset();
  m.exceeded = false;
  m.shownBytes = static_cast<int>(m.index.utf8().size());
  const int maxLines = m.style.maxLines.value_or(std::numeric_limits<int>::max());
  // What is read of the unwrapped layout serves it as the shown one too.
  std::optional<PangoRectangle> logical;
  const bool serves = m.unwrappedServes(width, logical);
  int count = serves ? pango_layout_get_line_count(m.unwrappedLayout()) : 0;
  if (serves && count <= maxLines) {
    m.layout.reset(static_cast<PangoLayout*>(g_object_ref(m.unwrappedLayout())));
  } else {
    logical.reset();
    m.layout = m.newLayout(width);
    count = m.lineCountWith(std::nullopt);
  }
  int knownCount = count;
  if (count > maxLines) {
    m.exceeded = true;
    if (m.style.ellipsis) {
      knownCount = -1;
      m.collectLines(count);
      const LineInfo& last = m.lines[static_cast<std::size_t>(maxLines - 1)];
      const int64_t cut = m.findCut(m.index.toUtf16(last.startByte), m.index.toUtf16(last.contentEnd), maxLines);
      m.cut = cut;
      m.cutByte = m.index.toByte(cut);
      m.setText(m.layout.get(), cut);
      m.shownBytes = static_cast<int>(std::strlen(pango_layout_get_text(m.layout.get())));
    }
  }
  m.collectLines(maxLines, knownCount, logical);
  m.laidOut = true;
  m.serial = pango_context_get_serial(m.context.get());
}

Paragraph::Impl& Paragraph::fresh() const {
  Impl& m = *impl_;
  if (m.laidOut && pango_context_get_serial(m.context.get()) != m.serial) {
    // Pango would redo its lines behind the ones kept here.
    m.unwrapped.reset();
    m.minIntrinsic.reset();
    m.maxIntrinsic.reset();
    const_cast<Paragraph*>(this)->layout(m.width);
  }
  return m;
}

double Paragraph::width() const { return impl_->width; }
double Paragraph::height() const { return fresh().height; }

double Paragraph::longestLine() const {
  double w = 0;
  for (const LineInfo& l : fresh().lines) w = std::max(w, fromPango(l.logical.width));
  return w;
}

double Paragraph::minIntrinsicWidth() const {
  Impl& m = fresh();
  if (!m.minIntrinsic) m.computeMinIntrinsic();
  return *m.minIntrinsic;
}

double Paragraph::maxIntrinsicWidth() const {
  Impl& m = fresh();
  if (!m.maxIntrinsic) m.computeMaxIntrinsic();
  return *m.maxIntrinsic;
}

double Paragraph::alphabeticBaseline() const {
  const Impl& m = fresh();
  return m.lines.empty() ? 0 : fromPango(m.lines.front().baseline);
}

double Paragraph::ideographicBaseline() const {
  const Impl& m = fresh();
  if (m.lines.empty()) return 0;
  const LineInfo& l = m.lines.front();
  return fromPango(l.logical.y + l.logical.height);
}

bool Paragraph::didExceedMaxLines() const { return fresh().exceeded; }

std::vector<LineMetrics> Paragraph::computeLineMetrics() const {
  const Impl& m = fresh();
  std::vector<LineMetrics> out;
  for (std::size_t i = 0; i < m.lines.size(); ++i) {
    const LineInfo& l = m.lines[i];
    LineMetrics lm;
    lm.hardBreak = l.contentEnd < l.nextStart || l.nextStart >= m.shownBytes;
    lm.ascent = fromPango(l.baseline - l.logical.y);
    lm.descent = fromPango(l.logical.y + l.logical.height - l.baseline);
    lm.height = fromPango(l.logical.height);
    lm.width = fromPango(l.logical.width);
    lm.left = fromPango(l.logical.x);
    lm.baseline = fromPango(l.baseline);
    lm.lineNumber = static_cast<int64_t>(i);
    lm.startOffset = m.toU16(l.startByte);
    lm.endOffset = m.cut && i + 1 == m.lines.size() ? static_cast<int64_t>(m.text.size()) : m.toU16(l.nextStart);
    out.push_back(lm);
  }
  return out;
}

std::vector<TextBox> Paragraph::getBoxesForRange(int64_t start, int64_t end) const {
  const Impl& m = fresh();
  std::vector<TextBox> out;
  if (start >= end) return out;
  const int s = m.shownByte(start);
  const int e = (m.cut && end > *m.cut) ? m.shownBytes : m.shownByte(end);
  for (const LineInfo& l : m.lines) {
    const int ls = std::max(s, l.startByte), le = std::min(e, l.contentEnd);
    if (ls >= le) continue;
    int* ranges = nullptr;
    int n = 0;
    pango_layout_line_get_x_ranges(l.line, ls, le, &ranges, &n);
    const TextDirection dir = pango_layout_line_get_resolved_direction(l.line) == PANGO_DIRECTION_RTL
                                  ? TextDirection::rtl
                                  : TextDirection::ltr;
    for (int i = 0; i < n; ++i)
      out.push_back({fromPango(ranges[2 * i]), fromPango(l.logical.y), fromPango(ranges[2 * i + 1]),
                     fromPango(l.logical.y + l.logical.height), dir});
    g_free(ranges);
  }
  return out;
}

std::vector<TextBox> Paragraph::getBoxesForPlaceholders() const {
  const Impl& m = fresh();
  std::vector<TextBox> out;
  for (const Placeholder& p : m.placeholders) {
    if (m.cut && p.offset >= *m.cut) break;
    const int byte = m.index.toByte(p.offset);
    for (const LineInfo& l : m.lines) {
      if (byte < l.startByte || byte >= l.contentEnd) continue;
      int* ranges = nullptr;
      int n = 0;
      pango_layout_line_get_x_ranges(l.line, byte, byte + 3, &ranges, &n);
      if (n > 0) {
        const double top = fromPango(l.baseline + p.logical.y);
        out.push_back({fromPango(ranges[0]), top, fromPango(ranges[1]), top + fromPango(p.logical.height)});
      }
      g_free(ranges);
    }
  }
  return out;
}

TextPosition Paragraph::getPositionForOffset(Offset offset) const {
  const Impl& m = fresh();
  if (m.lines.empty()) return {0, TextAffinity::downstream};
  const double y = std::clamp(offset.dy, 0.0, std::max(0.0, m.height - 1.0 / pangoScale));
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(m.layout.get(), toPango(offset.dx), toPango(y), &index, &trailing);
  const char* utf8 = pango_layout_get_text(m.layout.get());
  const int byte = static_cast<int>(g_utf8_offset_to_pointer(utf8 + index, trailing) - utf8);
  return {m.toU16(std::min(byte, m.shownBytes)), trailing > 0 ? TextAffinity::upstream : TextAffinity::downstream};
}

TextRange Paragraph::getWordBoundary(TextPosition position) const {
  const Impl& m = fresh();
  const auto len = static_cast<int32_t>(m.text.size());
  const auto at = static_cast<int32_t>(std::clamp<int64_t>(position.offset, 0, len));
  if (len == 0) return {0, 0};
  if (at >= len) return {m.words().preceding(len), len};
  const int32_t end = m.words().following(at);
  const int32_t start = m.words().preceding(end);
  return {start, end};
}

TextRange Paragraph::getLineBoundary(TextPosition position) const {
  const Impl& m = fresh();
  if (m.lines.empty()) return {0, 0};
  const int byte = m.shownByte(position.offset);
  const LineInfo& l = m.lines[m.lineFor(position, byte)];
  return {m.toU16(l.startByte), m.toU16(l.contentEnd)};
}

Offset Paragraph::getCaretOffset(TextPosition position) const {
  const Impl& m = fresh();
  if (m.lines.empty()) return {};
  int byte = m.shownByte(position.offset);
  const std::size_t li = m.lineFor(position, byte);
  const LineInfo& l = m.lines[li];
  byte = std::min(byte, l.nextStart);
  int x = 0;
  if (byte > l.contentEnd || (li + 1 < m.lines.size() && byte >= l.nextStart)) {
    // Past the visible text of its line (upstream at a wrap): after the line's last character.
    pango_layout_line_index_to_x(l.line, l.contentEnd, FALSE, &x);
  } else {
    pango_layout_line_index_to_x(l.line, std::min(byte, l.contentEnd), FALSE, &x);
  }
  return {fromPango(x), fromPango(l.logical.y)};
}

double Paragraph::getCaretHeight(TextPosition position) const {
  const Impl& m = fresh();
  if (m.lines.empty()) return 0;
  const int byte = m.shownByte(position.offset);
  return fromPango(m.lines[m.lineFor(position, byte)].logical.height);
}

std::optional<int64_t> Paragraph::getOffsetAfter(int64_t offset) const {
  const Impl& m = fresh();
  if (offset < 0 || offset >= static_cast<int64_t>(m.text.size())) return std::nullopt;
  return m.graphemes().following(static_cast<int32_t>(offset));
}

std::optional<int64_t> Paragraph::getOffsetBefore(int64_t offset) const {
  const Impl& m = fresh();
  if (offset <= 0 || offset > static_cast<int64_t>(m.text.size())) return std::nullopt;
  return m.graphemes().preceding(static_cast<int32_t>(offset));
}

void Paragraph::paint(Canvas& canvas, Offset offset, Color textColor) const {
  const Impl& m = fresh();
  if (canvas.drawsNothing()) return;
  cairo_t* cr = canvas.raw();
  // The source is the colour of runs whose style sets none.
  const auto ink = [&] {
    if (m.inksUniformly(m.cut) && m.uniform->color)
      setInk(cr, *m.uniform->color);
    else
      setSourceColor(cr, textColor);
  };
  if (static_cast<int>(m.lines.size()) >= m.totalLines) {
    // The canvas sets its source for every drawing, so only the clip below
    // needs the Cairo state saved.
    ink();
    cairo_move_to(cr, offset.dx, offset.dy);
    pango_cairo_show_layout(cr, m.layout.get());
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, offset.dx, offset.dy);
  // Lines past maxLines (without an ellipsis) are laid out but not shown.
  cairo_rectangle(cr, -1e5, 0, 2e5, m.height);
  cairo_clip(cr);
  ink();
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, m.layout.get());
  cairo_restore(cr);
}

}  // namespace tk
