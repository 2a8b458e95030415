// The HTML tooltip of list entries: a forgiving scanner turns a small
// subset of HTML into styled runs (b, strong, i, em, code, tt, headings,
// dt, a with href, br, p, dd, div, tr, li; the entities nbsp, lt, gt, amp,
// quot, apos and decimal "&#n;"), and HtmlTooltip shows them in a panel to
// the right of its child while the pointer is over either. Nothing is
// rejected: unknown tags and entities vanish, an unclosed "<" ends the text.
//
// "&#n;" gives nothing for a surrogate or a value above 0x10FFFF: those
// are no characters. A link asks the host to open its address
// ("swt.tessel.url.open") only when it is an http or https address.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

struct HtmlRun {
  std::u16string text;
  bool bold = false, italic = false, monospace = false;
  std::optional<std::u16string> link;
  bool operator==(const HtmlRun&) const = default;
};

std::vector<HtmlRun> htmlToRuns(const std::u16string& html);
// The text of an entity name (what stands between "&" and ";").
std::u16string decodeHtmlEntity(const std::u16string& name);
// Sends the address to the host when it is a web address; answers whether it did.
bool openTooltipLink(const std::u16string& address);

class HtmlTooltip final : public tk::StatefulWidget {
 public:
  static constexpr double kPanelWidth = 520, kMaxPanelHeight = 320;
  static constexpr tk::Micros kHideDelay = 120'000;
  HtmlTooltip(tk::WidgetPtr child, std::optional<std::u16string> html)
      : child(std::move(child)), html(std::move(html)) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::WidgetPtr child;
  const std::optional<std::u16string> html;
};

}  // namespace kestrel
