#include "kestrel/src/theme/core/theme_core.h"

#include <algorithm>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/core/theme.h"
#include "kestrel/src/theme/core/theme_catalogue.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

ThemeInputs recordInputs(bool dark) {
  ThemeInputs in = ThemeInputs::baseline(dark);
  const std::shared_ptr<const ConfigFlags> flags = getConfigFlags();
  in.focusIndicators = focusIndicators();
  in.hoverZoom = hoverZoom();
  in.pillTabs = !flags->disable_pill_tabs.value_or(false);
  return in;
}

namespace {

ThemeData compose(std::optional<tk::Color> background, bool dark, const ThemeOverrides& overrides) {
  ThemeData data;
  data.dark = dark;
  // The engine's flag, not the brightness composed, picks the default ground,
  // so both themes of one build share it.
  data.background = calculateBackgroundColor(background ? std::optional<std::int64_t>(*background) : std::nullopt,
                                             ThemeCore::instance().darkModeActive);
  data.scheme = overrides.colorScheme ? *overrides.colorScheme
                : dark                ? createDarkColorScheme()
                                      : createLightColorScheme();
  ThemeInputs in = recordInputs(dark);
  if (overrides.colorSchemeExtension) {
    in.extension = *overrides.colorSchemeExtension;
  } else {
    in.extension = dark ? ColorSchemeExtension::derive(data.scheme) : ColorSchemeExtension{};
  }
  data.textTheme = createMaterialTextTheme(data.scheme);
  if (overrides.typeSizes) {
    if (std::optional<TextTheme> sized = overrides.typeSizes(data.textTheme)) data.textTheme = std::move(*sized);
  }
  in.scheme = data.scheme;
  in.text = data.textTheme;
  data.extensions = buildThemeRecords(in, dark);
  return data;
}

TextTheme compactSizes(const TextTheme& base) {
  TextTheme t = base;
  t.displayLarge.fontSize = 34;
  t.headlineLarge.fontSize = 23;
  t.titleLarge.fontSize = 17;
  t.titleMedium.fontSize = 12;
  t.titleSmall.fontSize = 10;
  t.bodyLarge.fontSize = 10;
  t.bodyMedium.fontSize = 10;
  t.bodySmall.fontSize = 9;
  t.labelMedium.fontSize = 10;
  t.labelSmall.fontSize = 9;
  return t;
}

// The standard secondary face is filled nearly in the page's colour, and its
// border is that fill: its edge becomes the outline, held this far off the
// page, so that push and toggle buttons read as buttons.
constexpr double kFaceEdgeContrast = 1.5;
// Its text fields are filled so too; a bordered field's edge is all that
// shows where it is, so it is held as far off the page as any control's
// boundary (3:1), and a disabled one's as far as a button's face.
constexpr double kFieldEdgeContrast = 3.0;

std::optional<ThemeData> edgedFaces(const ThemeData& theme) {
  const auto* button = theme.extensions.get<ButtonThemeExtension>();
  const auto* text = theme.extensions.get<TextThemeExtension>();
  if (button == nullptr || text == nullptr) return std::nullopt;
  const tk::Color page = theme.pageBackground();
  ButtonThemeExtension::Changes buttonEdge;
  buttonEdge.secondaryButtonBorderColor = theme_record::standingOff(theme.scheme.outline(), page, kFaceEdgeContrast);
  TextThemeExtension::Changes fieldEdge;
  fieldEdge.borderColor = theme_record::standingOff(theme.scheme.outline(), page, kFieldEdgeContrast);
  fieldEdge.disabledBorderColor = theme_record::standingOff(theme.scheme.outlineVariant(), page, kFaceEdgeContrast);
  return withExtensions(theme, {button->copyWith(buttonEdge), text->copyWith(fieldEdge)});
}

NamedTheme makeStandardTheme() {
  NamedTheme theme;
  theme.lightWidgets = edgedFaces;
  theme.darkWidgets = edgedFaces;
  theme.lightScheme = fixedPalette("standard", false).value_or(createLightColorScheme());
  theme.darkScheme = fixedPalette("standard", true).value_or(createDarkColorScheme());
  theme.lightExtension = withCatalogueReplacements(ColorSchemeExtension::derive(theme.lightScheme), "standard", false);
  theme.darkExtension = withCatalogueReplacements(ColorSchemeExtension::derive(theme.darkScheme), "standard", true);
  return theme;
}

}  // namespace

ThemeData createLightNonDefaultTheme(std::optional<tk::Color> background, const ThemeOverrides& overrides) {
  return compose(background, false, overrides);
}

ThemeData createDarkNonDefaultTheme(std::optional<tk::Color> background, const ThemeOverrides& overrides) {
  return compose(background, true, overrides);
}

ThemeData NamedTheme::build(std::optional<tk::Color> background, bool dark) const {
  const ColorScheme& scheme = dark ? darkScheme : lightScheme;
  const std::optional<ColorSchemeExtension>& stored = dark ? darkExtension : lightExtension;
  ThemeOverrides overrides;
  overrides.colorScheme = scheme;
  overrides.colorSchemeExtension = stored ? *stored : ColorSchemeExtension::derive(scheme);
  if (typeScale && typeScale->transform) {
    overrides.typeSizes = [transform = typeScale->transform](const TextTheme& t) {
      return std::optional<TextTheme>(transform(t));
    };
  }
  return applyWidgetOverrides(compose(background, dark, overrides), dark);
}

ThemeData NamedTheme::applyWidgetOverrides(const ThemeData& theme, bool dark) const {
  const WidgetOverrides& overrides = dark ? darkWidgets : lightWidgets;
  if (!overrides) return theme;
  std::optional<ThemeData> changed = overrides(theme);
  return changed ? std::move(*changed) : theme;
}

ThemeData withExtensions(const ThemeData& theme, const std::vector<tk::ThemeExtensionPtr>& records) {
  ThemeData out = theme;
  for (const tk::ThemeExtensionPtr& record : records) {
    if (record) out.extensions.put(record);
  }
  return out;
}

const NamedTheme& standardTheme() {
  static const NamedTheme theme = makeStandardTheme();
  return theme;
}

const TypeScale& standardTypeScale() {
  static const TypeScale scale{"NonDefault", [](const TextTheme& t) { return t; }};
  return scale;
}

const TypeScale& compactTypeScale() {
  static const TypeScale scale{"Compact", compactSizes};
  return scale;
}

const NamedTheme& namedThemeFor(const std::optional<std::u16string>& name) {
  const NamedThemes& themes = ThemeCore::instance().namedThemes;
  const auto find = [&](std::u16string_view key) -> const NamedTheme* {
    for (const auto& [entry, theme] : themes) {
      if (std::u16string_view(tk::utf8ToUtf16(entry)) == key) return &theme;
    }
    return nullptr;
  };
  if (name) {
    if (const NamedTheme* found = find(trimmedText(*name))) return *found;
  }
  if (const NamedTheme* fallback = find(u"standard")) return *fallback;
  return standardTheme();
}

std::optional<tk::Color> namedThemeBarColor(const ConfigFlags& config, bool dark) {
  if (!dark || parseThemeColor(config.theme_color)) return std::nullopt;
  if (!config.theme_name || trimmedText(*config.theme_name).empty()) return std::nullopt;
  return namedThemeFor(config.theme_name).darkBarColor;
}

namespace {

class AnimatedThemeState final : public tk::StateOf<AnimatedTheme> {
 public:
  void initState() override { shown_ = widget().data(); }

  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override {
    const ThemeData& target = widget().data();
    if (static_cast<const AnimatedTheme&>(oldWidget).data() == target) return;
    // A change during a change starts from what is on screen now; a change
    // that leaves the records alone shows at once.
    from_ = shown_.extensions;
    start_.reset();
    shown_ = target;
    if (from_ == target.extensions) {
      cancelTick();
      return;
    }
    shown_.extensions = from_;
    scheduleTick();
  }

  void dispose() override { cancelTick(); }

  tk::WidgetPtr build(tk::BuildContext&) override { return tk::make<Theme>(shown_, widget().child()); }

 private:
  void scheduleTick() {
    cancelTick();
    std::weak_ptr<tk::State> self = weak_from_this();
    tick_ = tk::WidgetsBinding::instance().scheduleFrameCallback([this, self](tk::Micros now) {
      if (self.expired() || !mounted()) return;
      tick_.reset();
      advance(now);
    });
  }

  void cancelTick() {
    if (tick_) tk::WidgetsBinding::instance().cancelFrameCallback(*tick_);
    tick_.reset();
  }

  void advance(tk::Micros now) {
    if (!start_) start_ = now;
    const double t = std::min(1.0, static_cast<double>(now - *start_) / AnimatedTheme::kDuration);
    setState([&] {
      shown_ = widget().data();
      if (t < 1) shown_.extensions = from_.lerp(widget().data().extensions, t);
    });
    if (t < 1) scheduleTick();
  }

  ThemeData shown_;
  tk::ThemeExtensions from_;
  std::optional<tk::Micros> start_;
  std::optional<std::int64_t> tick_;
};

}  // namespace

std::unique_ptr<tk::State> AnimatedTheme::createState() const { return std::make_unique<AnimatedThemeState>(); }

const ColorSchemeExtension& ThemeData::colorScheme() const {
  static const ColorSchemeExtension fixed;
  const ColorSchemeExtension* held = extensions.get<ColorSchemeExtension>();
  return held != nullptr ? *held : fixed;
}

ThemeCore& ThemeCore::instance() { return tk::EngineContext::current().get<ThemeCore>(); }

void ThemeCore::addNamedTheme(const std::string& name, NamedTheme theme) {
  for (auto& entry : namedThemes) {
    if (entry.first == name) {
      entry.second = std::move(theme);
      return;
    }
  }
  namedThemes.emplace_back(name, std::move(theme));
}

void ThemeCore::addTypeScale(const TypeScale& scale) {
  for (auto& entry : typeScales) {
    if (entry.first == scale.name) {
      entry.second = scale;
      return;
    }
  }
  typeScales.emplace_back(scale.name, scale);
}

AnchorPair AnchorPair::of(const ColorScheme& scheme) {
  const auto lightness = [](tk::Color c) {
    const double r = (c >> 16 & 0xFF) / 255.0, g = (c >> 8 & 0xFF) / 255.0, b = (c & 0xFF) / 255.0;
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2.0;
  };
  return {lightness(scheme.surface()), lightness(scheme.onSurface())};
}

void ThemeCore::setAppColorRemap(const std::optional<ThemeData>& app, const ThemeData& shown) {
  colorRemap_ = app ? std::optional<ColorRemap>(ColorRemap{*app, shown}) : std::nullopt;
  if (!app) {
    colorFrom_.reset();
    colorTo_.reset();
    return;
  }
  colorFrom_ = lastColorFrom_ = AnchorPair::of(app->scheme);
  colorTo_ = lastColorTo_ = AnchorPair::of(shown.scheme);
}

void ThemeCore::setAppGroundRemap(const std::optional<ThemeData>& ground, const ThemeData& shown) {
  groundRemap_ = ground ? std::optional<ColorRemap>(ColorRemap{*ground, shown}) : std::nullopt;
  textPainted_.clear();
  if (!ground) {
    groundFrom_.reset();
    groundTo_.reset();
    return;
  }
  groundFrom_ = AnchorPair::of(ground->scheme);
  groundTo_ = AnchorPair::of(shown.scheme);
  textPainted_ = {tk::colorWithAlpha(shown.scheme.onSurface(), 0xFF), shown.scheme.dark ? 0xFFE6E8EBu : 0xFF000000u};
}

}  // namespace kestrel
