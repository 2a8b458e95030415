/*
 * Turns a small HTML subset into styled runs and shows them in a hover panel beside a child
 * widget. Converter scans the text once, gathering characters in a buffer and cutting a run where
 * the style may change; HtmlRunsText paints the runs as one paragraph and maps a press back to the
 * run under it. HtmlTooltipState puts the panel in the nearest ControlOverlay on pointer enter and
 * takes it out after a delay, once the pointer is over neither child nor panel.
 */
#include "kestrel/src/tooltips/tooltip_html.h"

#include <algorithm>
#include <regex>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "kestrel/src/tooltips/u16_text.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr std::size_t kEntityReach = 8;  // the ";" at most this far after the "&"

using u16_text::isSpace;
using u16_text::lowerAscii;
using u16_text::trimmed;

// Searches the tag as written, since an address may depend on case; only the tag name is lowered,
// in tag(). An href without quotes gives none, so its text shows as plain. Matched on UTF-8
// because std::regex has no ready traits for char16_t.
std::optional<std::u16string> hrefOf(const std::u16string& tag) {
  const std::string text = tk::utf16ToUtf8(tag);
  static const std::regex doubleQuoted(R"re(href\s*=\s*"([^"]*)")re");
  static const std::regex singleQuoted(R"re(href\s*=\s*'([^']*)')re");
  std::smatch m;
  if (std::regex_search(text, m, doubleQuoted) || std::regex_search(text, m, singleQuoted))
    return tk::utf8ToUtf16(m[1].str());
  return std::nullopt;
}

// Serves one run() only: runs_ is moved out at the end, while the style flags and atLineStart_
// keep their last values. buffer_ holds text not yet cut into a run, all of it in the current
// style.
class Converter {
 public:
  std::vector<HtmlRun> run(const std::u16string& html) {
    std::size_t i = 0;
    while (i < html.size()) {
      const char16_t c = html[i];
      if (c == u'&') {
        // A bare "&" stays text and the scan goes on right after it, so "a & b" comes through
        // whole. In "&#128512;" the ";" stands exactly 8 after the "&" and still counts.
        const std::size_t semi = html.find(u';', i);
        if (semi == std::u16string::npos || semi - i > kEntityReach) {
          appendText(u"&");
          ++i;
        } else {
          appendText(decodeHtmlEntity(html.substr(i + 1, semi - i - 1)));
          i = semi + 1;
        }
      } else if (c != u'<') {
        // npos is the largest size_t, so min() gives the nearer of the two marks, or npos when
        // neither follows.
        const std::size_t end = std::min(html.find(u'<', i), html.find(u'&', i));
        appendText(html.substr(i, end == std::u16string::npos ? std::u16string::npos : end - i));
        i = end == std::u16string::npos ? html.size() : end;
      } else {
        const std::size_t close = html.find(u'>', i);
        if (close == std::u16string::npos) break;
        tag(trimmed(html.substr(i + 1, close - i - 1)));
        i = close + 1;
      }
    }
    flush();
    return std::move(runs_);
  }

 private:
  // Every branch that changes a style or breaks the line flushes first: flush() stamps the buffer
  // with the style in force, and lineBreak() writes to runs_ directly, so its break would
  // otherwise land before text still buffered. Styles are switches, not depths: one closing tag
  // turns bold off however often it was opened.
  void tag(std::u16string text) {
    const bool closing = !text.empty() && text.front() == u'/';
    if (closing) text.erase(0, 1);
    std::size_t end = 0;
    while (end < text.size() && !isSpace(text[end]) && text[end] != u'>') ++end;
    const std::u16string name = lowerAscii(text.substr(0, end));
    const auto is = [&](std::initializer_list<const char16_t*> names) {
      return std::any_of(names.begin(), names.end(), [&](const char16_t* n) { return name == n; });
    };
    if (is({u"b", u"strong"})) {
      flush();
      bold_ = !closing;
    } else if (is({u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"dt"})) {
      flush();
      if (closing) {
        bold_ = false;
        lineBreak();
      } else {
        lineBreak();
        bold_ = true;
      }
    } else if (is({u"i", u"em"})) {
      flush();
      italic_ = !closing;
    } else if (is({u"code", u"tt"})) {
      flush();
      monospace_ = !closing;
    } else if (name == u"a") {
      flush();
      link_ = closing ? std::nullopt : hrefOf(text);
    } else if (is({u"br", u"p", u"dd", u"div", u"tr"})) {
      flush();
      lineBreak();
    } else if (name == u"li" && !closing) {
      flush();
      lineBreak();
      buffer_ += u"\u2022 ";
      atLineStart_ = false;
    }
  }

  // Breaks never double: "a<br><br>b" gives "a", "\n", "b", and a break before any text gives
  // nothing.
  void lineBreak() {
    if (atLineStart_) return;
    runs_.push_back(HtmlRun{u"\n"});
    atLineStart_ = true;
  }

  // Whitespace shrinks to one space within each piece passed in, not across pieces, so
  // "&nbsp;&nbsp;" after a word keeps two spaces. A piece of nothing but whitespace is dropped at
  // a line start, which swallows the indentation between block tags.
  void appendText(const std::u16string& text) {
    std::u16string collapsed;
    for (const char16_t c : text) {
      if (isSpace(c)) {
        if (collapsed.empty() || collapsed.back() != u' ') collapsed += u' ';
      } else {
        collapsed += c;
      }
    }
    if (collapsed.empty() || (collapsed == u" " && atLineStart_)) return;
    buffer_ += collapsed;
    atLineStart_ = false;
  }

  void flush() {
    if (buffer_.empty()) return;
    runs_.push_back(HtmlRun{std::exchange(buffer_, {}), bold_, italic_, monospace_, link_});
  }

  std::vector<HtmlRun> runs_;
  std::u16string buffer_;
  bool bold_ = false, italic_ = false, monospace_ = false, atLineStart_ = true;
  std::optional<std::u16string> link_;
};

tk::TextStyle runStyle(const HtmlRun& run) {
  tk::TextStyle style;
  style.color = run.link ? 0xFF1565C0 : 0xFF222222;
  style.fontSize = 12;
  style.height = 1.4;
  if (run.bold) style.fontWeight = tk::FontWeight::w600;
  if (run.italic) style.italic = true;
  if (run.monospace) style.fontFamily = "monospace";
  return style;
}

// The runs as one text; a press on a link run opens its address.
class HtmlRunsText final : public tk::StatelessWidget {
 public:
  explicit HtmlRunsText(std::shared_ptr<const std::vector<HtmlRun>> runs) : runs_(std::move(runs)) {}
  tk::WidgetPtr build(tk::BuildContext&) const override {
    std::vector<tk::InlineSpan> spans;
    for (const HtmlRun& run : *runs_) spans.push_back(tk::InlineSpan::textSpan(run.text, runStyle(run)));
    auto key = std::make_shared<const tk::GlobalKey>();
    tk::Listener::Callbacks callbacks;
    callbacks.onPointerDown = [runs = runs_, key](const tk::PointerEvent& e) {
      tk::BuildContext* text = key->currentContext();
      auto* paragraph = text != nullptr ? dynamic_cast<tk::RenderParagraph*>(text->renderObject()) : nullptr;
      if (paragraph == nullptr) return;
      // Offsets run over the joined runs, so each run's length is taken off until the offset falls
      // inside one. With runs "See " and "docs", offset 5 passes the first (4 units) and lands at
      // 1 in the second.
      int64_t at = paragraph->textPainter().getPositionForOffset(e.localPosition()).offset;
      for (const HtmlRun& run : *runs) {
        const auto length = static_cast<int64_t>(run.text.size());
        if (at < length) {
          if (run.link) openTooltipLink(*run.link);
          return;
        }
        at -= length;
      }
    };
    return tk::make<tk::Listener>(
        callbacks, tk::make<tk::Text>(tk::InlineSpan::textSpan(u"", {}, std::move(spans)), tk::TextOptions{}, key),
        tk::HitTestBehavior::opaque);
  }

 private:
  std::shared_ptr<const std::vector<HtmlRun>> runs_;
};

class HtmlTooltipState final : public tk::StateOf<HtmlTooltip> {
 public:
  // Ends life_ first so that a pending hide timer and the panel's hover callbacks no longer reach
  // this state, then takes the panel out: it lives in the overlay's tree and would not go with
  // this widget.
  void dispose() override {
    life_.end();
    removePanel();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    if (!hasHtml()) return widget().child;
    tk::MouseRegion::Callbacks hover;
    hover.onEnter = [this](const tk::PointerEvent&) {
      overChild_ = true;
      showPanel();
    };
    hover.onExit = [this](const tk::PointerEvent&) {
      overChild_ = false;
      scheduleMaybeHide();
    };
    return tk::make<tk::MouseRegion>(hover, tk::make<tk::KeyedSubtree>(widget().child, anchor_), std::nullopt, true);
  }

 private:
  bool hasHtml() const { return widget().html && !trimmed(*widget().html).empty(); }

  void showPanel() {
    if (entry_ || !hasHtml() || !mounted()) return;
    ControlOverlayState* overlay = ControlOverlayState::of(context());
    tk::BuildContext* child = anchor_->currentContext();
    const auto* box = child != nullptr ? dynamic_cast<const tk::RenderBox*>(child->renderObject()) : nullptr;
    if (overlay == nullptr || box == nullptr || !box->hasSize()) return;
    if (!runs_) runs_ = std::make_shared<const std::vector<HtmlRun>>(htmlToRuns(*widget().html));
    // The point 4 to the right of the child's top right corner, first in global coordinates, then
    // in the overlay's. A child 100 wide at (50, 20) gives (154, 20); with the overlay at (10, 10)
    // the panel goes to (144, 10).
    tk::Offset at = box->getTransformTo(nullptr).mapPoint({box->size().width + 4, 0});
    if (const auto* ground = overlay->context().renderObject()) {
      if (const auto inverse = ground->getTransformTo(nullptr).invert()) at = inverse->mapPoint(at);
    }
    tk::MouseRegion::Callbacks hover;
    hover.onEnter = life_.guard([this](const tk::PointerEvent&) { overPanel_ = true; });
    hover.onExit = life_.guard([this](const tk::PointerEvent&) {
      overPanel_ = false;
      scheduleMaybeHide();
    });
    tk::BoxDecoration surface;
    surface.color = 0xFFFFFFF0;
    surface.borderRadius = tk::BorderRadius::circular(4);
    surface.boxShadow = {tk::BoxShadow{0x40000000, {0, 3}, 6, 0}};
    tk::WidgetPtr panel = tk::make<tk::MouseRegion>(
        hover,
        tk::make<tk::DecoratedBox>(
            surface, tk::make<tk::ClipRRect>(
                         tk::BorderRadius::circular(4),
                         tk::make<tk::ConstrainedBox>(
                             tk::BoxConstraints{0, tk::kInfinity, 0, HtmlTooltip::kMaxPanelHeight},
                             // Text past the height limit scrolls inside the panel.
                             tk::make<tk::ScrollView>(
                                 tk::Axis::vertical,
                                 tk::make<tk::Padding>(tk::EdgeInsets::all(8), tk::make<HtmlRunsText>(runs_)))))),
        std::nullopt, true);
    entry_ = overlay->insert(tk::make<tk::Stack>(
        std::vector<tk::WidgetPtr>{tk::make<tk::Positioned>(
            tk::Positioned::Edges{at.dx, at.dy, std::nullopt, std::nullopt, HtmlTooltip::kPanelWidth, std::nullopt},
            panel)},
        tk::Alignment::topLeft(), tk::StackFit::expand));
    // Held weakly, since the overlay may go before this state; removePanel() then only forgets the
    // entry.
    overlay_ = overlay->weak_from_this();
  }

  // Timers are not cancelled; each looks at the flags when it fires. On the way from child to
  // panel the child's exit starts a timer, the panel's enter sets overPanel_, and the timer then
  // leaves the panel up.
  void scheduleMaybeHide() {
    tk::Loop::current().startTimer(HtmlTooltip::kHideDelay, life_.guard([this] {
      if (mounted() && !overChild_ && !overPanel_) removePanel();
    }));
  }

  void removePanel() {
    if (!entry_) return;
    if (const auto overlay = overlay_.lock(); overlay && overlay->mounted())
      static_cast<ControlOverlayState&>(*overlay).remove(*entry_);
    entry_.reset();
    // No exit event can be counted on once the panel is gone, and a stale true would keep the next
    // panel from hiding.
    overPanel_ = false;
  }

  tk::GlobalKeyPtr anchor_ = std::make_shared<const tk::GlobalKey>();
  std::shared_ptr<const std::vector<HtmlRun>> runs_;
  std::optional<int64_t> entry_;
  std::weak_ptr<tk::State> overlay_;
  bool overChild_ = false, overPanel_ = false;
  tk::Lifetime life_;
};

}  // namespace

// Unknown names give an empty text, and so do a lone "#" and hexadecimal forms such as "#x41",
// since only decimal digits are read.
std::u16string decodeHtmlEntity(const std::u16string& name) {
  if (name == u"nbsp") return u" ";
  if (name == u"lt") return u"<";
  if (name == u"gt") return u">";
  if (name == u"amp") return u"&";
  if (name == u"quot") return u"\"";
  if (name == u"apos") return u"'";
  if (name.size() < 2 || name.front() != u'#') return u"";
  uint32_t code = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return u"";
    code = code * 10 + static_cast<uint32_t>(name[i] - u'0');
    if (code > 0x10FFFF) return u"";  // no character; also keeps the sum in range
  }
  if (code >= 0xD800 && code <= 0xDFFF) return u"";  // a lone surrogate is no character
  if (code < 0x10000) return std::u16string(1, static_cast<char16_t>(code));
  // Splits into a surrogate pair: 128512 is 0x1F600, less 0x10000 leaves 0xF600, whose upper bits
  // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
  code -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (code >> 10)), static_cast<char16_t>(0xDC00 + (code & 0x3FF))};
}

std::vector<HtmlRun> htmlToRuns(const std::u16string& html) { return Converter().run(html); }

// The prefix must stand at the very start and in lower case; anything else sends nothing and
// answers false.
bool openTooltipLink(const std::u16string& address) {
  if (address.rfind(u"http://", 0) != 0 && address.rfind(u"https://", 0) != 0) return false;
  VintraCommService::sendOn(channel::kSwtTesselUrlOpen, address);
  return true;
}

std::unique_ptr<tk::State> HtmlTooltip::createState() const { return std::make_unique<HtmlTooltipState>(); }

}  // namespace kestrel
