#include "kestrel/src/controls/family_look.h"

#include <algorithm>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

constexpr int64_t kSwtBold = 1, kSwtItalic = 2;

bool hostColorsPainted() {
  const auto flags = getConfigFlags();
  return flags && flags->use_swt_colors.value_or(false);
}

struct BaselineRecords {
  std::optional<bool> dark;
  tk::ThemeExtensions records;
};

tk::Color defaultGround() { return ThemeCore::instance().darkModeActive ? 0xFF1E1E1E : 0xFFFFFFFF; }

}  // namespace

const tk::ThemeExtensions& baselineRecords() {
  auto& held = tk::EngineContext::current().get<BaselineRecords>();
  const bool dark = ThemeCore::instance().darkModeActive;
  if (held.dark != dark) {
    held.records = buildThemeRecords(ThemeInputs::baseline(dark), dark);
    held.dark = dark;
  }
  return held.records;
}

std::optional<tk::Size> positiveSize(const VControl& model) {
  const auto& b = model.bounds;
  if (!b || b->width < 1 || b->height <= 0) return std::nullopt;
  return tk::Size{static_cast<double>(b->width), static_cast<double>(b->height)};
}

std::optional<tk::Size> boundsSize(const VControl& model) {
  if (!model.bounds) return std::nullopt;
  return tk::Size{static_cast<double>(model.bounds->width), static_cast<double>(model.bounds->height)};
}

tk::Color colorOf(const VColor& color) {
  const auto channel = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); };
  return channel(color.alpha) << 24 | channel(color.red) << 16 | channel(color.green) << 8 | channel(color.blue);
}

tk::Color foregroundColor(tk::Color themeColor, const std::shared_ptr<VColor>& model, double minContrast,
                          std::optional<tk::Color> ground) {
  if (!model || !useSwtFontColors()) return themeColor;
  const tk::Color own = colorOf(*model);
  if (hostColorsPainted()) return own;
  return theme_record::legibleOn(own, ground.value_or(defaultGround()), minContrast);
}

std::optional<tk::Color> backgroundColor(const std::shared_ptr<VColor>& model, std::optional<tk::Color> fallback) {
  if (model && hostColorsPainted()) return colorOf(*model);
  return fallback;
}

tk::TextStyle hostTextStyle(tk::TextStyle style, const std::shared_ptr<VFont>& font, tk::Color color) {
  style.color = color;
  if (font && font->fontData && !font->fontData->empty() && font->fontData->front()) {
    const int64_t bits = font->fontData->front()->style;
    style.fontWeight = (bits & kSwtBold) != 0 ? tk::FontWeight::w700 : tk::FontWeight::w400;
    style.italic = (bits & kSwtItalic) != 0;
  }
  return style;
}

tk::WidgetPtr familyImage(const std::shared_ptr<VImage>& image, bool enabled, double fallbackSize) {
  if (!image) return nullptr;
  const std::optional<tk::Size> size = ImageUtils::logicalSize(image.get());
  ImageRequest request;
  request.enabled = enabled;
  request.width = size && size->width > 0 ? size->width : fallbackSize;
  request.height = size && size->height > 0 ? size->height : fallbackSize;
  return tk::make<tk::SizedBox>(*request.width, *request.height, ImageUtils::buildVImage(image, request));
}

tk::RenderParagraph* laidOutParagraph(const tk::GlobalKey& key) {
  tk::Element* e = key.currentElement();
  auto* paragraph = e == nullptr ? nullptr : dynamic_cast<tk::RenderParagraph*>(e->renderObject());
  return paragraph != nullptr && paragraph->attached() && paragraph->hasSize() ? paragraph : nullptr;
}

tk::WidgetPtr hoverRegion(std::function<void(bool hovered)> hovered, tk::WidgetPtr child,
                          std::optional<tk::SystemMouseCursor> cursor) {
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(hovered));
  return tk::make<tk::MouseRegion>(
      tk::MouseRegion::Callbacks{.onEnter = [shared](const tk::PointerEvent&) { (*shared)(true); },
                                 .onExit = [shared](const tk::PointerEvent&) { (*shared)(false); }},
      std::move(child), cursor, false);
}

void FocusReport::report(const VWidget& model, bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  WidgetSwt::sendEvent(model, focused ? channel::kFocusFocusIn : channel::kFocusFocusOut);
}

tk::WidgetPtr reportingFocus(tk::FocusNode* node, std::function<void(bool)> changed, tk::WidgetPtr child) {
  tk::Focus::Options options;
  options.focusNode = node;
  options.skipTraversal = true;
  options.onFocusChange = std::move(changed);
  return tk::make<tk::Focus>(std::move(options), std::move(child));
}

}  // namespace kestrel
