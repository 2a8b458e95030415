/*
 * Writes field values as text, largely in the form of the C++ expressions that would build them.
 * The overloads build on each other: optionals, insets, offsets, styles and lists pass their parts
 * to the scalar versions, so a change to how a number or colour prints shows up in those too.
 */
#include "kestrel/src/theme/records/theme_record_text.h"

#include <cstdio>

namespace kestrel::theme_record {

std::string toText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  std::string text = buffer;
  // Keeps a whole number readable as a double: 16 becomes 16.0. Exponents, nan and inf contain an
  // e or n and are left alone. Ten significant digits mean that doubles differing beyond them
  // print alike.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}
std::string toText(int64_t v) { return std::to_string(v); }
std::string toText(bool v) { return v ? "true" : "false"; }
std::string toText(tk::Color v) {
  char buffer[16];
  // Eight padded digits keep a zero alpha visible, and the ten characters fit the buffer.
  std::snprintf(buffer, sizeof buffer, "0x%08X", v);
  return buffer;
}
std::string toText(const std::optional<tk::Color>& v) { return v ? toText(*v) : "std::nullopt"; }
std::string toText(const tk::TextStyle& v) {
  std::string text = "style(";
  // Unset attributes are left out. Each part ends in a space, so the last one is trimmed below;
  // with nothing set the result is style().
  if (v.fontSize) text += "size " + toText(*v.fontSize) + " ";
  if (v.fontWeight) text += "weight " + std::to_string(static_cast<int>(*v.fontWeight)) + " ";
  if (v.color) text += "colour " + toText(*v.color) + " ";
  if (v.letterSpacing) text += "spacing " + toText(*v.letterSpacing) + " ";
  if (v.height) text += "height " + toText(*v.height) + " ";
  if (text.back() == ' ') text.pop_back();
  return text + ")";
}
std::string toText(const tk::EdgeInsets& v) {
  return "insets(" + toText(v.left) + ", " + toText(v.top) + ", " + toText(v.right) + ", " + toText(v.bottom) + ")";
}
std::string toText(Millis v) { return "Millis(" + std::to_string(v.count()) + ")"; }
std::string toText(ThemeCurve v) { return v == ThemeCurve::linear ? "ThemeCurve::linear" : "ThemeCurve::easeInOut"; }
std::string toText(tk::TextAlign v) {
  // Indexed by the enum's numeric value, here and in the two alignment overloads below, so the
  // names must keep the order of the enum's declaration and the value must lie within the table.
  static const char* const names[] = {"left", "right", "center", "justify", "start", "end"};
  return std::string("tk::TextAlign::") + names[static_cast<int>(v)];
}
std::string toText(tk::MainAxisAlignment v) {
  static const char* const names[] = {"start", "end", "center", "spaceBetween", "spaceAround", "spaceEvenly"};
  return std::string("tk::MainAxisAlignment::") + names[static_cast<int>(v)];
}
std::string toText(tk::CrossAxisAlignment v) {
  static const char* const names[] = {"start", "end", "center", "stretch", "baseline"};
  return std::string("tk::CrossAxisAlignment::") + names[static_cast<int>(v)];
}
std::string toText(tk::TextDecoration v) {
  // A line value other than these two prints as its number.
  return v.lines == tk::TextDecoration::none        ? "decoration(tk::TextDecoration::none)"
         : v.lines == tk::TextDecoration::underline ? "decoration(tk::TextDecoration::underline)"
                                                    : "decoration(" + std::to_string(v.lines) + ")";
}
std::string toText(tk::FontWeight v) { return "tk::FontWeight::w" + std::to_string(static_cast<int>(v)); }
std::string toText(const std::string& v) { return "\"" + v + "\""; }
// A present string comes out in quotes, so one that reads std::nullopt still differs from an
// absent one.
std::string toText(const std::optional<std::string>& v) { return v ? toText(*v) : "std::nullopt"; }
std::string toText(const tk::Offset& v) { return "tk::Offset(" + toText(v.dx) + ", " + toText(v.dy) + ")"; }
std::string toText(const std::vector<double>& v) {
  std::string text = "{";
  // The separator goes before each element but the first, and an empty list gives {}.
  for (std::size_t i = 0; i < v.size(); ++i) text += (i ? ", " : "") + toText(v[i]);
  return text + "}";
}

}  // namespace kestrel::theme_record
