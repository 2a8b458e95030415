// Field values of theme records as short texts, in the notation of the
// schema's fixed values (150 ms is "Millis(150)", insets are
// "insets(8.0, 3.0, 8.0, 5.0)"), so that a record can be checked against
// schema/themes/records.json and printed in a log.
#pragma once

#include <string>

#include "kestrel/src/theme/records/theme_record.h"

namespace kestrel::theme_record {

std::string toText(double v);
std::string toText(int64_t v);
std::string toText(bool v);
std::string toText(tk::Color v);
std::string toText(const std::optional<tk::Color>& v);
std::string toText(const tk::TextStyle& v);
std::string toText(const tk::EdgeInsets& v);
std::string toText(Millis v);
std::string toText(ThemeCurve v);
std::string toText(tk::TextAlign v);
std::string toText(tk::MainAxisAlignment v);
std::string toText(tk::CrossAxisAlignment v);
std::string toText(tk::TextDecoration v);
std::string toText(tk::FontWeight v);
std::string toText(const std::string& v);
std::string toText(const std::optional<std::string>& v);
std::string toText(const tk::Offset& v);
std::string toText(const std::vector<double>& v);

}  // namespace kestrel::theme_record
