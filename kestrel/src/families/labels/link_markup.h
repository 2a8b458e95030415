// SWT link markup: anchors written as <a>text</a> or <a href="target">text</a>
// (tag and attribute names in any case, values in double quotes only) in a
// line of plain text with ampersand mnemonics. Anything else is plain text.
//
//   parseLinkMarkup(u"see <a href=\"u\">&docs</a>")
//     -> {LinkPart{"see ", none, -1}, LinkPart{"docs", "u", 0}}
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

struct LinkPart {
  std::u16string text;                 // shown text, mnemonic marks removed
  std::optional<std::u16string> href;  // none for plain text
  int64_t mnemonic = -1;               // index in text, or -1
  bool operator==(const LinkPart&) const = default;
  // "LinkPart(text)" or "LinkPart(text -> href)".
  std::string toString() const;
};

std::vector<LinkPart> parseLinkMarkup(const std::u16string& markup);

}  // namespace kestrel

template <>
struct std::hash<kestrel::LinkPart> {
  std::size_t operator()(const kestrel::LinkPart& p) const noexcept;
};
