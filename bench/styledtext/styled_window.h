// The window of the StyledText benchmarks: a 1280 x 720 StyledText of
// `lines` printable ASCII lines of 20 to 60 units in uniform rows of the
// host's line height, with two palette entries (bold, italic) and a style
// run of the first on the first half of every line, applied to the registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/headless_window.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/styledtext/text_shape_caches.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/widgets/basic.h"

namespace bench {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

inline constexpr int64_t kStyled = kestrel::type::kStyledText, kStyledId = 2;
inline constexpr double kStyledWidth = 1280, kStyledHeight = 720;

// Line i: 20 to 60 printable units, the same for every run.
inline std::string lineOf(int i) {
  std::string line = "Line " + std::to_string(i) + ":";
  const std::size_t length = 20 + static_cast<std::size_t>((i * 7919) % 41);
  for (std::size_t k = line.size(); k < length; ++k) line += static_cast<char>('a' + (k * 31 + i) % 26);
  return line;
}

class StyledWindow : public bench::HeadlessWindow {
 public:
  explicit StyledWindow(int lines) : HeadlessWindow({kStyledWidth, kStyledHeight}, {kStyledWidth - 5, 5}) {
    kestrel::registerWidgetOps();
    std::string text;
    index_ = {0};
    for (int i = 0; i < lines; ++i) {
      if (i > 0) text += '\n';
      const std::string line = lineOf(i);
      lineStarts_.push_back(static_cast<int64_t>(text.size()));
      index_.insert(index_.end(), {0, static_cast<int64_t>(text.size()), static_cast<int64_t>(line.size()) / 2});
      text += line;
    }
    length_ = static_cast<int64_t>(text.size());
    RecordBytes r = bench::placed(0, 0, kStyledWidth, kStyledHeight);
    r.boolean(4873, true);  // fixedLineHeight
    RecordBytes metrics;    // the renderer record's fields start afresh
    metrics.field(4992).zigzag(13).field(4999).zigzag(4).endNested();
    r.field(4880).byte(1);
    r.out.insert(r.out.end(), metrics.out.begin(), metrics.out.end());
    // The style index, packed: every run on entry 0.
    r.field(4886).varint(index_.size() + 1).zigzag(0).varint(0);
    int64_t end = 0;
    for (std::size_t i = 1; i < index_.size(); i += 3) {
      const int64_t start = index_[i + 1], length = index_[i + 2];
      r.varint(start != end ? 1 : 0);
      if (start != end) r.zigzag(start - end);
      r.zigzag(length);
      end = start + length;
    }
    // The palette: bold, italic.
    r.field(4887).varint(3);
    for (const int64_t fontStyle : {1, 2}) {
      RecordBytes entry;
      entry.field(4800).zigzag(fontStyle).endNested();
      r.byte(1);
      r.out.insert(r.out.end(), entry.out.begin(), entry.out.end());
    }
    r.field(4890).string(text);
    WireMessage message;
    message.whole(kStyled, kStyledId, 1, r);
    kestrel::VRegistry::instance().applyWire(message.bytes());
    theme_ = kestrel::namedThemeFor(std::nullopt).build(std::nullopt, false);
  }

  bool applied() const { return model() != nullptr; }
  std::shared_ptr<kestrel::VWidget> model() const {
    return kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kStyled, kStyledId));
  }

  void unmount() {
    view_->setContent(tk::make<tk::SizedBox>(0.0, 0.0));
    pump();
    kestrel::dropLineCaches();
  }

  // A new StyledText of the applied model, to its first painted frame (not
  // inlined, so that a profile can collect exactly it).
  [[gnu::noinline]] void show() {
    view_->setContent(tk::make<kestrel::Theme>(
        theme_, tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(model()))));
    pump();
  }

  int64_t paints() const { return kestrel::StyledTextCounters::current().paints; }
  int64_t length() const { return length_; }
  int64_t lineStart(std::size_t line) const { return lineStarts_[line]; }
  std::size_t lineCount() const { return lineStarts_.size(); }
  const std::vector<int64_t>& styleIndex() const { return index_; }

 protected:
  kestrel::ThemeData theme_;
  std::vector<int64_t> index_;
  std::vector<int64_t> lineStarts_;
  int64_t length_ = 0;
};

}  // namespace bench
