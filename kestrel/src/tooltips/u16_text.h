// Small helpers over UTF-16 text that the tooltip parsers share.
#pragma once

#include <string>

namespace kestrel::u16_text {

// The ASCII white space: space, tab, line feed, vertical tab, form feed and
// carriage return.
inline bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

inline std::u16string trimmed(const std::u16string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

inline std::u16string lowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

}  // namespace kestrel::u16_text
