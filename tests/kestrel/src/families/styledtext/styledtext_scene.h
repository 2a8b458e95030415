// StyledText models as the host writes them: the text, the palette of
// style ranges, the packed style index, the renderer record and the host
// colours, in the widget wire's own encoding.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing::styled {

// Colour bytes as the wire holds them: blue, green, red, alpha.
inline RecordBytes& color(RecordBytes& r, int64_t tag, uint32_t argb) {
  return r.field(tag).byte(1).bytes({uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
}

inline RecordBytes& ints(RecordBytes& r, int64_t tag, const std::vector<int64_t>& values) {
  r.field(tag).varint(values.size() + 1);
  for (const int64_t v : values) r.zigzag(v);
  return r;
}

// One palette entry: its SWT style fields in ascending tags, no offsets
// (the style index places it).
struct Range {
  int64_t fontStyle = 0;  // 1 bold, 2 italic
  std::optional<uint32_t> foreground;
  bool underline = false;
  int64_t underlineStyle = 0;  // 1 double, 2 or 3 wavy, 4 link
  std::optional<uint32_t> underlineColor;
  bool strikeout = false;
  std::optional<uint32_t> strikeoutColor;
  std::optional<uint32_t> background, borderColor;
  int64_t borderStyle = 0, rise = 0;
  std::optional<int64_t> fontHeight;  // points, in Liberation Sans
};

inline void rangeFields(RecordBytes& r, const Range& s) {
  if (s.fontStyle != 0) r.field(4800).zigzag(s.fontStyle);
  if (s.background) color(r, 5504, *s.background);
  if (s.borderColor) color(r, 5505, *s.borderColor);
  if (s.borderStyle != 0) r.field(5506).zigzag(s.borderStyle);
  if (s.fontHeight) {
    // A font of one font data record.
    RecordBytes data;
    data.field(2176).zigzag(*s.fontHeight).field(2177).string("Liberation Sans").endNested();
    r.field(5507).byte(1);
    RecordBytes font;
    font.field(2112).varint(2).byte(1);
    font.out.insert(font.out.end(), data.out.begin(), data.out.end());
    font.endNested();
    r.out.insert(r.out.end(), font.out.begin(), font.out.end());
  }
  if (s.foreground) color(r, 5508, *s.foreground);
  if (s.rise != 0) r.field(5510).zigzag(s.rise);
  if (s.strikeout) r.boolean(5511, true);
  if (s.strikeoutColor) color(r, 5512, *s.strikeoutColor);
  if (s.underline) r.boolean(5513, true);
  if (s.underlineColor) color(r, 5514, *s.underlineColor);
  if (s.underlineStyle != 0) r.field(5515).zigzag(s.underlineStyle);
}

inline RecordBytes& palette(RecordBytes& r, const std::vector<Range>& entries) {
  r.field(4887).varint(entries.size() + 1);
  for (const Range& e : entries) {
    r.byte(1);
    RecordBytes fields;
    rangeFields(fields, e);
    fields.endNested();
    r.out.insert(r.out.end(), fields.out.begin(), fields.out.end());
  }
  return r;
}

// The style index: a head, then (palette index, start, length) per run, in
// the packed form the host sends (a gap before a run when it does not
// start where the last one ended).
struct Run {
  int64_t entry, start, length;
};
// The runs after the head: no divisor, then per run its entry (flagged
// when a gap precedes it), the gap and the length.
inline RecordBytes& packedRuns(RecordBytes& r, const std::vector<Run>& runs) {
  r.varint(0);
  int64_t end = 0;
  for (const Run& run : runs) {
    const int64_t gap = run.start - end;
    r.varint((((uint64_t(run.entry) << 1) ^ uint64_t(run.entry >> 63)) << 1) | (gap != 0 ? 1 : 0));
    if (gap != 0) r.zigzag(gap);
    r.zigzag(run.length);
    end = run.start + run.length;
  }
  return r;
}

inline RecordBytes& styleIndex(RecordBytes& r, const std::vector<Run>& runs, int64_t head = 0) {
  r.field(4886).varint(2 + 3 * runs.size()).zigzag(head);
  return packedRuns(r, runs);
}

// A style-index delta: the marker, the checksum of the list it makes, the
// new head, where it replaces how many elements, and the runs it inserts
// there (packed as in a whole index).
inline RecordBytes& styleDelta(RecordBytes& r, int64_t checksum, int64_t head, int64_t at, int64_t replaced,
                               const std::vector<Run>& runs) {
  r.field(4886).varint(7 + 3 * runs.size());
  for (const int64_t v : {int64_t{-2147483648LL}, checksum, int64_t{0}, head, at, replaced}) r.zigzag(v);
  return packedRuns(r, runs);
}

// The renderer record: the host's ascent and descent, per-line records
// (alignment 0x2, indent 0x4, background, bullets) and the style count.
struct LineInfo {
  int64_t line;
  std::optional<uint32_t> background;
  std::optional<int64_t> indent, wrapIndent;
};
inline RecordBytes& renderer(RecordBytes& r, int64_t ascent, int64_t descent, const std::vector<LineInfo>& lines = {},
                             const std::vector<std::u16string>& bullets = {}) {
  r.field(4880).byte(1);
  RecordBytes f;
  f.field(4992).zigzag(ascent);
  if (!bullets.empty()) {
    f.field(4997).varint(bullets.size() + 1);
    for (const std::u16string& b : bullets) f.utf16(b);
  }
  f.field(4999).zigzag(descent);
  if (!lines.empty()) {
    int64_t count = 0;
    for (const LineInfo& l : lines) count = std::max(count, l.line + 1);
    f.field(5008).varint(uint64_t(count) + 1);
    for (int64_t i = 0; i < count; ++i) {
      const LineInfo* info = nullptr;
      for (const LineInfo& l : lines)
        if (l.line == i) info = &l;
      if (info == nullptr) {
        f.byte(0);
        continue;
      }
      f.byte(1);
      RecordBytes line;
      if (info->background) color(line, 3009, *info->background);
      const int64_t flags = (info->indent ? 0x4 : 0) | (info->wrapIndent ? 0x80 : 0);
      if (flags != 0) line.field(3010).zigzag(flags);
      if (info->indent) line.field(3011).zigzag(*info->indent);
      if (info->wrapIndent) line.field(3017).zigzag(*info->wrapIndent);
      line.endNested();
      f.out.insert(f.out.end(), line.out.begin(), line.out.end());
    }
  }
  f.endNested();
  r.out.insert(r.out.end(), f.out.begin(), f.out.end());
  return r;
}

}  // namespace kestrel::testing::styled
