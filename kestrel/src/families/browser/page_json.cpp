/*
 * Turns JSON text that comes from a page into a TaggedValue tree, and turns UTF-8 text into a
 * quoted literal that can go into JSON or script. Parsing is one forward pass: parsePageJson
 * checks the size, then a Reader descends from document through valueAt into object and array,
 * which call valueAt again for their members. The methods share one read position, and each leaves
 * it just past what it consumed. Malformed input ends the whole parse with tk::FormatError, so a
 * caller gets a complete value or none.
 */
#include "kestrel/src/families/browser/page_json.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {

// Holds a view, not a copy, so the text must outlive the Reader. pos_ moves past a byte only once
// that byte is known to exist, so it never exceeds text_.size(); the substr calls and the
// subtraction in hex4 depend on that. One Reader serves one document, since nothing resets pos_.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Whitespace may follow the value but nothing else may: "1 2" fails at offset 2.
  TaggedValue document() {
    TaggedValue value = valueAt(0);
    skipSpace();
    if (pos_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  // The offset is a byte position where reading stopped, which can lie just past the offending
  // byte. Being noreturn, it lets callers end a branch here without returning a value.
  [[noreturn]] void fail(const char* what) const {
    throw tk::FormatError(std::string("page JSON: ") + what + " at " + std::to_string(pos_));
  }
  bool atEnd() const { return pos_ >= text_.size(); }
  // The end of input reads as '\0', which matches no token, so callers can compare without a
  // separate end check.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  void skipSpace() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  // Matches a prefix only. "truex" passes here and fails in the caller, which finds 'x' where a
  // separator or the end must be.
  void expectWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) fail("unknown word");
    pos_ += word.size();
  }

  // The depth check bounds the recursion, so deeply nested input raises an error instead of
  // exhausting the stack.
  TaggedValue valueAt(int depth) {
    if (depth > page_json::kMaxDepth) fail("nesting too deep");
    skipSpace();
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      // String values are stored as UTF-16, whereas object keys stay UTF-8 as string() returns
      // them.
      case '"': return TaggedValue(tk::utf8ToUtf16(string()));
      case 't': expectWord("true"); return TaggedValue(true);
      case 'f': expectWord("false"); return TaggedValue(false);
      case 'n': expectWord("null"); return TaggedValue();
      // Everything unrecognised lands here too, including empty input, and number() rejects it
      // with "expected a value".
      default: return number();
    }
  }

  TaggedValue object(int depth) {
    ++pos_;
    TaggedMap map;
    skipSpace();
    if (peek() == '}') {
      ++pos_;
      return TaggedValue(std::move(map));
    }
    while (true) {
      skipSpace();
      // This also rejects a trailing comma: in {"a":1,} the loop comes back and meets '}' instead
      // of a key.
      if (peek() != '"') fail("expected a key");
      std::string key = string();
      skipSpace();
      if (peek() != ':') fail("expected ':'");
      ++pos_;
      map.set(std::move(key), valueAt(depth + 1));
      skipSpace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return TaggedValue(std::move(map));
      }
      fail("expected ',' or '}'");
    }
  }

  TaggedValue array(int depth) {
    ++pos_;
    TaggedValue::List list;
    skipSpace();
    if (peek() == ']') {
      ++pos_;
      return TaggedValue(std::move(list));
    }
    while (true) {
      // After a comma a value must follow, so [1,] fails in number() on the ']'.
      list.push_back(valueAt(depth + 1));
      skipSpace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return TaggedValue(std::move(list));
      }
      fail("expected ',' or ']'");
    }
  }

  std::uint32_t hex4() {
    if (text_.size() - pos_ < 4) fail("short \\u escape");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        fail("bad \\u escape");
      }
    }
    return value;
  }

  // Expects a code point that is no surrogate and at most 0x10FFFF; string() ensures both. U+00E9,
  // for example, takes the two-byte branch and gives C3 A9.
  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string string() {
    ++pos_;
    std::string out;
    while (true) {
      if (atEnd()) fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and all
      // non-ASCII text would be refused.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (atEnd()) fail("unterminated escape");
      switch (text_[pos_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            const std::size_t back = pos_;
            pos_ += 2;
            const std::uint32_t low = hex4();
            if (low >= 0xDC00 && low < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = back;
            }
          }
          // A lone surrogate cannot be UTF-8; it stands as U+FFFD.
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
          appendUtf8(out, cp);
          break;
        }
        default: fail("unknown escape");
      }
    }
  }

  // Walks the JSON grammar by hand before converting, because from_chars alone would also take
  // forms such as "inf" or "1.". A leading zero ends the integer part, so "01" stops after the 0
  // and the caller fails on the 1.
  TaggedValue number() {
    const std::size_t start = pos_;
    bool integral = true;
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      fail("expected a value");
    }
    if (peek() == '.') {
      integral = false;
      ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) fail("expected a digit");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) fail("expected a digit");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integral) {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(first, last, value);
      // An integer too large for 64 bits falls through and is read as a double:
      // 9223372036854775807 stays an integer, 9223372036854775808 does not. A fraction or exponent
      // makes a double even when the value is whole, as in 1.0.
      if (error == std::errc() && end == last) return TaggedValue(value);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
      // Beyond double's range: JSON writers never produce these; keep the sign.
      return TaggedValue(*first == '-' ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity());
    }
    if (error != std::errc() || end != last) fail("bad number");
    return TaggedValue(value);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

TaggedValue parsePageJson(std::string_view json) {
  // Checked before any parsing, so oversized input costs no work.
  if (json.size() > page_json::kMaxBytes) throw tk::FormatError("page JSON: more than 16 MB");
  return Reader(json).document();
}

std::string jsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      // Keeps "</script>" in the text from closing a script element that holds the literal; a JSON
      // or script parser reads the escape back as '<'.
      case '<': out += "\\u003c"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 || static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line in older script parsers.
      out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes all three bytes of the sequence.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace kestrel
