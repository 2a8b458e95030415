/*
 * Splits link markup into parts in one pass, a character at a time. Parser::step moves between
 * numbered states and records where text, tag and anchor begin; a closed anchor makes emitAnchor
 * write the plain text before it and then the anchor, and finish writes what is left. The states
 * test lower-cased characters, but text and targets are cut from the original markup, so their
 * case survives.
 */
#include "kestrel/src/families/labels/link_markup.h"

#include <algorithm>

#include "kestrel/src/images/text_utils.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {
namespace {

// No-break spaces such as U+00A0 and U+2007 do not count, so after the tag name they read as part
// of an attribute's name.
bool isMarkupSpace(char16_t c) {
  return (c >= 9 && c <= 13) || (c >= 28 && c <= 32) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) ||
         c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

class Parser {
 public:
  explicit Parser(const std::u16string& markup) : s_(markup) {}

  std::vector<LinkPart> run() {
    for (size_t i = 0; i < s_.size(); ++i) step(i, lower(s_[i]));
    finish();
    return std::move(parts_);
  }

 private:
  // Appends the range as plain text; answers its index, or -1 when empty.
  int64_t addText(size_t from, size_t to) {
    if (to <= from) return -1;
    Mnemonic m = parseMnemonic(s_.substr(from, to - from));
    if (m.text.empty()) return -1;
    parts_.push_back(LinkPart{std::move(m.text), std::nullopt, m.index});
    return static_cast<int64_t>(parts_.size()) - 1;
  }

  void emitAnchor(size_t i) {
    addText(textStart_, tagStart_);
    Mnemonic m = parseMnemonic(s_.substr(anchorStart_, endTagStart_ - anchorStart_));
    // The copy must come before m.text is moved from below. Without a target the shown text
    // serves: an anchor that reads Help gets the target Help.
    std::u16string href = href_ ? *href_ : m.text;
    parts_.push_back(LinkPart{std::move(m.text), std::move(href), m.index});
    href_.reset();
    textStart_ = tagStart_ = anchorStart_ = endTagStart_ = hrefStart_ = i + 1;
    state_ = 0;
  }

  void step(size_t i, char16_t c) {
    // States 0 to 2 find the tag, 3 to 6 the anchor's text and end tag, 7 to 12 href and its
    // value, 13 to 15 another attribute. A broken end tag goes back to 3 and stays part of the
    // anchor's text; a broken attribute goes back to 0, and the tag stays in the pending plain
    // text.
    switch (state_) {
      case 0:
        if (c == u'<') tagStart_ = i, state_ = 1;
        break;
      case 1:
        // Another tag is plain text: it stays in the pending text, and a
        // "<" starts a tag of its own.
        if (c == u'a')
          state_ = 2;
        else if (c == u'<')
          tagStart_ = i;
        else
          state_ = 0;
        break;
      case 2:
        if (c == u'h')
          state_ = 7;
        else if (c == u'>')
          anchorStart_ = i + 1, state_ = 3;
        else if (!isMarkupSpace(c))
          state_ = 13;
        break;
      case 3:
        if (c == u'<') endTagStart_ = i, state_ = 4;
        break;
      case 4: state_ = c == u'/' ? 5 : 3; break;
      case 5: state_ = c == u'a' ? 6 : 3; break;
      case 6:
        if (c == u'>')
          emitAnchor(i);
        else
          state_ = 3;
        break;
      case 7: state_ = c == u'r' ? 8 : 0; break;
      case 8: state_ = c == u'e' ? 9 : 0; break;
      case 9: state_ = c == u'f' ? 10 : 0; break;
      case 10: state_ = c == u'=' ? 11 : 0; break;
      case 11:
        if (c == u'"')
          hrefStart_ = i + 1, state_ = 12;
        else
          state_ = 0;
        break;
      case 12:
        if (c == u'"') href_ = s_.substr(hrefStart_, i - hrefStart_), state_ = 2;
        break;
      case 13:
        if (isMarkupSpace(c))
          state_ = 0;
        else if (c == u'=')
          state_ = 14;
        break;
      case 14: state_ = c == u'"' ? 15 : 0; break;
      case 15:
        if (c == u'"') state_ = 2;
        break;
      default: state_ = 0;
    }
  }

  void finish() {
    if (textStart_ >= s_.size()) return;
    const int64_t first = addText(textStart_, std::min(tagStart_, s_.size()));
    // The tail is cut at the last tag start, so "a < b" gives two plain parts, "a " and "< b". For
    // an anchor never closed this begins after its tag, so only its text is kept. When both parts
    // have a mnemonic, the later one counts.
    const int64_t second = addText(std::max({tagStart_, anchorStart_, textStart_}), s_.size());
    if (first >= 0 && second >= 0 && parts_[static_cast<size_t>(second)].mnemonic >= 0)
      parts_[static_cast<size_t>(first)].mnemonic = -1;
  }

  const std::u16string& s_;
  std::vector<LinkPart> parts_;
  int state_ = 0;
  size_t textStart_ = 0, tagStart_ = 0, anchorStart_ = 0, endTagStart_ = 0, hrefStart_ = 0;
  std::optional<std::u16string> href_;
};

}  // namespace

std::string LinkPart::toString() const {
  std::string out = "LinkPart(" + tk::utf16ToUtf8(text);
  if (href) out += " -> " + tk::utf16ToUtf8(*href);
  return out + ")";
}

std::vector<LinkPart> parseLinkMarkup(const std::u16string& markup) { return Parser(markup).run(); }

}  // namespace kestrel

// Covers the same three fields as operator==, so equal parts hash alike; a missing href adds 0.
std::size_t std::hash<kestrel::LinkPart>::operator()(const kestrel::LinkPart& p) const noexcept {
  std::size_t h = std::hash<std::u16string>()(p.text);
  h = h * 31 + (p.href ? std::hash<std::u16string>()(*p.href) : 0);
  return h * 31 + std::hash<int64_t>()(p.mnemonic);
}
