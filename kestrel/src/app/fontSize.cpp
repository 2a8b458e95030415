/*
 * Answers the host's requests to measure a text in a given font. startFontMeasureBridge()
 * registers a handler for one id; for each request answer() checks the fields, builds a text
 * style, measures through measureText() and returns width and height, which the handler sends on
 * the response channel. No state is kept between requests, and wrong field kinds surface as
 * tk::FormatError.
 */
#include "kestrel/src/app/fontSize.h"

#include <algorithm>

#include "kestrel/src/app/bridge_support.h"
#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/comm/comm_ws.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/text/text_painter.h"

namespace kestrel {

namespace fontSize {

namespace {

constexpr std::string_view kName = "FontMeasureBridge";
constexpr std::string_view kRequestName = "fontSizeRequest";

// The weight comes in two forms: true means bold and false normal, while an integer is taken as a
// CSS weight. A missing or null weight is normal.
tk::FontWeight weightOf(const TaggedValue& request) {
  const TaggedValue* weight = optionalField(request, kRequestName, "weight");
  if (weight == nullptr) return tk::FontWeight::normal;
  if (weight->isBool()) return weight->asBool() ? tk::FontWeight::bold : tk::FontWeight::normal;
  if (weight->isInt()) return fontWeightFromCss(weight->asInt());
  throw tk::FormatError(std::string(kRequestName) + ": \"weight\" is neither a boolean nor an integer");
}

// The request as logged: the text itself may be private to the user, so
// only its length is shown.
std::string loggable(const TaggedValue& request) {
  TaggedMap shown;
  for (const auto& [key, value] : request.asMap()) {
    if (key == "text" && value.isText()) {
      // Appended, not u"<" + ...: GCC 12 at -O3 reports a false -Wrestrict there.
      shown.set(
          key,
          TaggedValue(
              std::u16string(u"<").append(tk::utf8ToUtf16(std::to_string(value.asText().size()))).append(u" units>")));
    } else {
      shown.set(key, value);
    }
  }
  return describeValue(TaggedValue(std::move(shown)));
}

TaggedValue answer(int64_t id, const TaggedValue& request) {
  const std::string where = std::string(kName) + "/" + std::to_string(id) + "/";
  // Checks the kinds before anything is logged, so a bad request logs only
  // its handler error.
  const std::u16string& text = textField(request, kRequestName, "text");
  tk::logLine("on " + where + std::string(kRequestName) + " " + loggable(request));
  const TaggedValue* font = optionalField(request, kRequestName, "font");
  if (font != nullptr && !font->isText()) throw tk::FormatError(std::string(kRequestName) + ": \"font\" is not a text");
  // The size is required and must arrive as an integer; a real such as 12.5 is refused by
  // intField().
  const double size = static_cast<double>(intField(request, kRequestName, "size"));
  const TaggedValue* italic = optionalField(request, kRequestName, "style");
  if (italic != nullptr && !italic->isBool()) {
    throw tk::FormatError(std::string(kRequestName) + ": \"style\" is not a boolean");
  }

  tk::TextStyle style;
  // Without a font the family stays unset, which the log shows as "(default)".
  if (font != nullptr) style.fontFamily = BundledAssets::family(tk::utf16ToUtf8(font->asText()));
  style.fontSize = size;
  style.fontWeight = weightOf(request);
  style.italic = italic != nullptr && italic->asBool();

  const tk::Size measured = measureText(text, style);
  const TaggedValue response = sizeList(measured.width, measured.height);
  tk::logLine("font " + style.fontFamily.value_or("(default)") + " size " + describeValue(size) + " -> " +
              describeValue(measured.width) + " x " + describeValue(measured.height));
  tk::logLine("send " + where + "fontSizeResponse " + describeValue(response));
  return response;
}

}  // namespace

tk::Size measureText(const std::u16string& text, const tk::TextStyle& style) {
  tk::TextPainter painter(tk::InlineSpan::textSpan(text, style), tk::TextDirection::ltr);
  // The painter has a size only after layout. No width limit is passed, so the text isn't wrapped
  // to a width chosen here.
  painter.layout();
  return painter.size();
}

// Maps a CSS weight to the nearest hundred from 100 to 900: 449 gives index 399 / 100 = 3 and so
// 400, 550 gives index 5 and so 600, and 1000 is first clamped to 900. The cast relies on
// FontWeight values being these same numbers.
tk::FontWeight fontWeightFromCss(int64_t weight) {
  const int64_t clamped = std::clamp<int64_t>(weight, 100, 900);
  // (clamped - 100) / 100 rounded, halves away from zero; never negative here.
  const int64_t index = (clamped - 100 + 50) / 100;
  return static_cast<tk::FontWeight>(100 + index * 100);
}

}  // namespace fontSize

void startFontMeasureBridge(int64_t id) {
  using namespace fontSize;
  tk::logLine("Listen on " + std::string(kName) + "/" + std::to_string(id) + "/" + std::string(kRequestName));
  // The id is captured by value because the handler runs long after this function returns. If
  // answer() throws, the send below is skipped and the request gets no response from here.
  VintraCommService::on(kType, id, kRequestChannel, [id](const TaggedValue& request) {
    const TaggedValue response = answer(id, request);
    VintraCommService::sendTo(kType, id, kResponseChannel, response);
  });
}

}  // namespace kestrel
