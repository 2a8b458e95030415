/*
 * Shows a colour picker card and answers the chosen colour as a packed number, or -1 when
 * cancelled. The first half converts between RGB fractions, HSV, packed integers and hex text; the
 * second half is the widget that uses these conversions. The card's state holds the choice as HSV
 * plus the text of the hex field, and each build derives the area, slider, swatches and preview
 * from them. Drags go in through setHsv, swatches and typed hex through setColor, and both rebuild
 * the card. Closing sends the answer through the route that showColorDialog stored after pushing
 * the card.
 */
#include "kestrel/src/dialogs/colordialog_tessel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "kestrel/src/dialogs/dialog_button.h"
#include "kestrel/src/dialogs/dialog_tessel.h"
#include "kestrel/src/dialogs/dialog_text_field.h"
#include "kestrel/src/theme/records/colordialog_theme_extension.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layout_builder.h"

namespace kestrel {

// Hue is in degrees from 0 up to 360, saturation and value are fractions from 0 to 1. The largest
// channel picks the sector of the colour circle and the other two give the offset in it. Greys
// have no spread between channels, so they get hue 0 and saturation 0.
Hsv hsvOf(const Rgb& c) {
  const double max = std::max({c.red, c.green, c.blue});
  const double min = std::min({c.red, c.green, c.blue});
  const double delta = max - min;
  double hue = 0;
  if (delta > 0) {
    if (max == c.red) {
      hue = 60 * std::fmod((c.green - c.blue) / delta, 6.0);
    } else if (max == c.green) {
      hue = 60 * ((c.blue - c.red) / delta + 2);
    } else {
      hue = 60 * ((c.red - c.green) / delta + 4);
    }
    // The red sector reaches below zero when blue exceeds green: red 1, green 0, blue 0.5 gives
    // -30, which becomes 330.
    if (hue < 0) hue += 360;
  }
  // Black has a largest channel of 0, so the division is skipped and its saturation is 0.
  return {hue, max == 0 ? 0.0 : delta / max, max};
}

// The inverse of hsvOf. Hue 330 with full saturation and value gives h = 5.5 and x = 0.5, so the
// last case yields red 1, green 0, blue 0.5.
Rgb rgbOf(const Hsv& c) {
  const double chroma = c.value * c.saturation;
  // The remainder lets a hue of exactly 360, which the slider can produce, count as 0 and give
  // red.
  const double h = std::fmod(c.hue, 360.0) / 60.0;
  const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  // The part shared by all three channels, added back at the end so that the largest one equals
  // the value.
  const double m = c.value - chroma;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  return {r + m, g + m, b + m};
}

Rgb fromVRgb(const VRGB& rgb) {
  // Only the low eight bits of a channel count: 300 would be read as 44.
  return {(rgb.red & 0xFF) / 255.0, (rgb.green & 0xFF) / 255.0, (rgb.blue & 0xFF) / 255.0};
}

Rgb rgbOfPacked(int64_t packed) {
  return {((packed >> 16) & 0xFF) / 255.0, ((packed >> 8) & 0xFF) / 255.0, (packed & 0xFF) / 255.0};
}

// Expects fractions from 0 to 1, since a larger channel would carry into its neighbour. Red 1,
// green 0.5, blue 0 becomes 255, 128, 0 and packs to 0xFF8000.
int64_t packRgb(const Rgb& c) {
  auto channel = [](double v) { return static_cast<int64_t>(std::round(v * 255)); };  // halves away from zero
  return channel(c.red) * 65536 + channel(c.green) * 256 + channel(c.blue);
}

std::u16string hexOf(const Rgb& color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int64_t packed = packRgb(color);
  std::u16string out(6, u'0');
  // Digits are filled from the right, lowest four bits first, so leading zeros stay: pure blue
  // gives "0000FF".
  for (int i = 0; i < 6; ++i) out[5 - i] = static_cast<char16_t>(kDigits[(packed >> (4 * i)) & 0xF]);
  return out;
}

// Reads six characters as a colour, or answers nullopt for text that names none. Every '#' is
// dropped first, so a pasted "#FF8000" counts as six characters.
std::optional<Rgb> parseHex(std::u16string_view text) {
  std::u16string kept;
  for (const char16_t c : text) {
    if (c != u'#') kept.push_back(c);
  }
  kept = trimmedDialogText(kept);
  if (kept.size() != 6) return std::nullopt;
  std::string ascii;
  for (const char16_t c : kept) {
    // Checked before narrowing to char: U+0141 would otherwise lose its high byte and pass as the
    // digit 'A'.
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  bool negative = false;
  std::string_view digits = ascii;
  // from_chars accepts no plus sign, so the sign is taken off by hand. It still counts among the
  // six characters: "+0FF80" leaves five digits and gives red 0, green 0xFF, blue 0x80.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // from_chars stops quietly at the first character that is no hex digit, so the end must be
  // compared as well: "12345G" parses five digits and is refused here.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return rgbOfPacked(negative ? -value : value);
}

// Black carries no hue of its own, so the current one is kept and the hue marker does not jump:
// with hue 200, picking black leaves 200. White and greys do take the hue 0 that hsvOf gives them.
Hsv pickedHsv(const Hsv& current, const Rgb& picked) {
  Hsv hsv = hsvOf(picked);
  if (hsv.saturation == 0 && hsv.value == 0) hsv.hue = current.hue;
  return hsv;
}

namespace {

// A swatch nearly of the card's colour (white on a light card, black on a
// dark one) would vanish: its edge is then held this far off the card.
constexpr double kSwatchEdgeContrast = 1.5;

tk::Color swatchEdge(const ColorDialogThemeExtension& theme, tk::Color face) {
  const tk::Color card = theme_record::over(theme.backgroundColor, 0xFFFFFFFFu);
  // Faces with enough contrast keep the theme's border colour; only those close to the card get an
  // adjusted edge.
  if (theme_record::contrastRatio(face, card) >= kSwatchEdgeContrast) return theme.swatchBorderColor;
  return theme_record::standingOff(theme.swatchBorderColor, card, kSwatchEdgeContrast);
}

constexpr std::array<int64_t, 16> kStandardSwatches{0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x800000, 0xFF0000,
                                                    0x808000, 0xFFFF00, 0x008000, 0x00FF00, 0x008080, 0x00FFFF,
                                                    0x000080, 0x0000FF, 0x800080, 0xFF00FF};

// packRgb fills the low 24 bits, which leaves the top byte free for full alpha.
tk::Color opaque(const Rgb& c) { return 0xFF000000u | static_cast<tk::Color>(packRgb(c)); }

struct ColorDialogContent {
  std::u16string title;
  Rgb initial;
  std::vector<Rgb> custom;
  int64_t dialogId = 0;
  // Shared because the route's id is known only once the card has been pushed; the card holds the
  // pointer and reads the id when it closes.
  std::shared_ptr<int64_t> route;
};

class ColorDialogCard final : public tk::StatefulWidget {
 public:
  explicit ColorDialogCard(ColorDialogContent content) : content_(std::move(content)) {}
  const ColorDialogContent& content() const { return content_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  ColorDialogContent content_;
};

// The open dialog's changing state; the input in ColorDialogContent stays as it was given.
class ColorDialogState final : public tk::StateOf<ColorDialogCard> {
 public:
  void initState() override {
    hsv_ = hsvOf(widget().content().initial);
    hex_ = hexOf(widget().content().initial);
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto theme = dialogTheme<ColorDialogThemeExtension>(context, &buildColorDialogTheme);
    // Derived once per build, so the swatches and the preview show the same colour.
    const Rgb color = rgbOf(hsv_);
    std::vector<tk::WidgetPtr> column;
    column.push_back(tk::make<tk::Text>(widget().content().title, theme->titleStyle));
    column.push_back(gap(theme->titleGap));
    column.push_back(saturationValueArea(*theme));
    column.push_back(gap(theme->sectionGap));
    column.push_back(hueSlider(*theme));
    column.push_back(gap(theme->sectionGap));
    column.push_back(swatches(*theme, color));
    column.push_back(gap(theme->sectionGap));
    column.push_back(preview(*theme, color));
    column.push_back(gap(theme->buttonsGap));
    tk::RenderFlex::Config right;
    right.mainAxisAlignment = tk::MainAxisAlignment::end;
    // OK packs hsv_ at the moment of the press, so an unfinished hex entry such as "FF80" is
    // passed over and the last complete colour is answered.
    column.push_back(tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{
            tk::make<DialogButton>(
                u"Cancel", false, [this] { close(-1); }, tk::make<tk::ValueKey<std::string>>("color-cancel")),
            tk::make<tk::SizedBox>(theme->buttonSpacing, std::nullopt),
            tk::make<DialogButton>(
                u"OK", true, [this] { close(packRgb(rgbOf(hsv_))); }, tk::make<tk::ValueKey<std::string>>("color-ok"))},
        right));

    auto onKey = [this](tk::FocusNode&, const tk::KeyEvent& event) {
      // Escape answers like Cancel. Key-up events are ignored, so letting go of an Escape pressed
      // before the dialog opened does not close it.
      if (event.type == tk::KeyEventType::up || event.logicalKey != tk::LogicalKeyboardKey::escape) {
        return tk::KeyEventResult::ignored;
      }
      close(-1);
      return tk::KeyEventResult::handled;
    };
    return tk::make<DialogFocus>("ColorDialog", onKey,
                                 tk::make<tk::ConstrainedBox>(tk::BoxConstraints{0, theme->maxWidth, 0, tk::kInfinity},
                                                              dialogCard(theme->backgroundColor, theme->cornerRadius,
                                                                         theme->padding, std::move(column)),
                                                              tk::make<tk::ValueKey<std::string>>("color.card")));
  }

 private:
  static tk::WidgetPtr gap(double height) { return tk::make<tk::SizedBox>(std::nullopt, height); }

  // For the area and the slider. The HSV values are stored as picked, without a trip through RGB,
  // so dragging down to black and up again keeps hue and saturation.
  void setHsv(const Hsv& hsv) {
    setState([&] {
      hsv_ = hsv;
      hex_ = hexOf(rgbOf(hsv));
    });
  }
  // For swatches and hex text, which come as RGB. hex_ is rewritten in the form of hexOf, so a
  // typed "ff8000" becomes "FF8000".
  void setColor(const Rgb& color) {
    setState([&] {
      hsv_ = pickedHsv(hsv_, color);
      hex_ = hexOf(color);
    });
  }
  // The value travels as decimal text: red is sent as "16711680". Packed colours are not negative,
  // so -1 cannot be mistaken for one.
  void close(int64_t value) {
    const auto& content = widget().content();
    answerDialog(*content.route, kColorDialogType, content.dialogId, tk::utf8ToUtf16(std::to_string(value)));
  }

  tk::WidgetPtr saturationValueArea(const ColorDialogThemeExtension& theme) {
    // The builder runs at layout, after this build: it keeps its own copy of the record.
    auto shared = std::make_shared<const ColorDialogThemeExtension>(theme);
    return tk::make<tk::LayoutBuilder>([this, shared](tk::BuildContext&, const tk::BoxConstraints& c) {
      const ColorDialogThemeExtension& theme = *shared;
      const double height = theme.areaHeight;
      // With no bounded width the area falls back to 320, because both the picking and the marker
      // need a finite number.
      const double width = std::isfinite(c.maxWidth) ? c.maxWidth : 320.0;
      auto pick = [this, width, height](tk::Offset at) {
        // Left to right is saturation, top to bottom is falling value. At width 320, x = 80 gives
        // saturation 0.25; a drag beyond the area is held at its edge.
        setHsv({hsv_.hue, std::clamp(at.dx / width, 0.0, 1.0), 1 - std::clamp(at.dy / height, 0.0, 1.0)});
      };
      tk::BoxDecoration hue;
      hue.gradient = tk::BoxGradient{};
      // Full saturation and value show the bare hue at this end; the choice's own saturation and
      // value appear only in the marker's position.
      hue.gradient->colors = {tk::colors::white, opaque(rgbOf({hsv_.hue, 1, 1}))};
      tk::BoxDecoration shade;
      shade.gradient = tk::BoxGradient{};
      shade.gradient->begin = {0, -1};
      shade.gradient->end = {0, 1};
      // Laid over the hue gradient, this darkens towards the bottom, in step with pick, where the
      // value falls to 0.
      shade.gradient->colors = {tk::colors::transparent, tk::colors::black};
      tk::BoxDecoration ring;
      ring.shape = tk::BoxShape::circle;
      ring.border = tk::Border::all(theme.handleColor, theme.handleStrokeWidth);
      const double r = theme.handleOuterRadius;
      // Reverses the mapping in pick and takes off the radius to centre the ring: saturation 0.5
      // at width 320 with radius 8 puts its left edge at 152.
      tk::Positioned::Edges marker{
          hsv_.saturation * width - r, (1 - hsv_.value) * height - r, std::nullopt, std::nullopt, 2 * r, 2 * r};
      tk::GestureDetector::Callbacks drag;
      // Picking on the press as well as on movement lets a plain click choose a colour.
      drag.pan.onDown = [pick](const tk::DragDownDetails& d) { pick(d.localPosition); };
      drag.pan.onUpdate = [pick](const tk::DragUpdateDetails& d) { pick(d.localPosition); };
      return tk::make<tk::GestureDetector>(
          drag, tk::make<tk::SizedBox>(width, height,
                                       tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
                                           tk::Positioned::fill(tk::make<tk::DecoratedBox>(hue)),
                                           tk::Positioned::fill(tk::make<tk::DecoratedBox>(shade)),
                                           tk::make<tk::Positioned>(marker, tk::make<tk::DecoratedBox>(ring))})));
    });
  }

  tk::WidgetPtr hueSlider(const ColorDialogThemeExtension& theme) {
    auto shared = std::make_shared<const ColorDialogThemeExtension>(theme);
    return tk::make<tk::LayoutBuilder>([this, shared](tk::BuildContext&, const tk::BoxConstraints& c) {
      const ColorDialogThemeExtension& theme = *shared;
      const double width = std::isfinite(c.maxWidth) ? c.maxWidth : 320.0;
      auto pick = [this, width](tk::Offset at) {
        // The right end stores 360 rather than 0, so the marker stays there although both stand
        // for red.
        setHsv({std::clamp(at.dx / width, 0.0, 1.0) * 360, hsv_.saturation, hsv_.value});
      };
      tk::BoxDecoration strip;
      strip.gradient = tk::BoxGradient{};
      // Seven stops, 60 degrees apart; the remainder turns the last one back into hue 0, so the
      // strip ends in the red it starts with.
      for (int i = 0; i <= 6; ++i) strip.gradient->colors.push_back(opaque(rgbOf({60.0 * (i % 6), 1, 1})));
      tk::BoxDecoration marker;
      marker.border = tk::Border::all(theme.hueMarkerColor, theme.hueMarkerStrokeWidth);
      // Centred on the hue: 180 at width 320 with a marker 6 wide starts at 157. Top and bottom
      // are both 0, so the marker takes the strip's height and needs none of its own.
      tk::Positioned::Edges at{hsv_.hue / 360 * width - theme.hueMarkerWidth / 2,
                               0.0,
                               std::nullopt,
                               0.0,
                               theme.hueMarkerWidth,
                               std::nullopt};
      tk::GestureDetector::Callbacks drag;
      drag.pan.onDown = [pick](const tk::DragDownDetails& d) { pick(d.localPosition); };
      drag.pan.onUpdate = [pick](const tk::DragUpdateDetails& d) { pick(d.localPosition); };
      return tk::make<tk::GestureDetector>(
          drag, tk::make<tk::SizedBox>(width, theme.hueHeight,
                                       tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
                                           tk::Positioned::fill(tk::make<tk::DecoratedBox>(strip)),
                                           tk::make<tk::Positioned>(at, tk::make<tk::DecoratedBox>(marker))})));
    });
  }

  tk::WidgetPtr swatches(const ColorDialogThemeExtension& theme, const Rgb& current) {
    std::vector<Rgb> all;
    for (const int64_t packed : kStandardSwatches) all.push_back(rgbOfPacked(packed));
    all.insert(all.end(), widget().content().custom.begin(), widget().content().custom.end());
    // Rows of as many swatches as fit the card's content.
    const double step = theme.swatchSize + theme.swatchSpacing;
    // A row of n swatches has n - 1 gaps, so one spacing is added before dividing. With 300 of
    // content width, size 24 and spacing 8, 308 / 32 gives 9 swatches, which take 280. The minimum
    // of 1 keeps the loop below advancing.
    const std::size_t perRow = std::max<std::size_t>(
        1, static_cast<std::size_t>((theme.maxWidth - theme.padding.left - theme.padding.right + theme.swatchSpacing) /
                                    step));
    std::vector<tk::WidgetPtr> rows;
    // Spans all rows, since a custom colour may repeat a standard one; the standard swatches come
    // first and so hold the key.
    std::vector<int64_t> keyed;
    for (std::size_t start = 0; start < all.size(); start += perRow) {
      std::vector<tk::WidgetPtr> row;
      for (std::size_t i = start; i < std::min(all.size(), start + perRow); ++i) {
        const Rgb swatch = all[i];
        const int64_t packed = packRgb(swatch);
        // Compared as packed numbers because the current colour has been through HSV, where tiny
        // rounding differences would make equal fractions unlikely to match. Repeated swatches are
        // all marked.
        const bool selected = packed == packRgb(current);
        tk::BoxDecoration face;
        face.color = opaque(swatch);
        face.borderRadius = tk::BorderRadius::circular(theme.swatchRadius);
        face.border = selected ? tk::Border::all(theme.selectedSwatchBorderColor, theme.selectedSwatchBorderWidth)
                               : tk::Border::all(swatchEdge(theme, *face.color), theme.swatchBorderWidth);
        // Only the first swatch of a colour carries its key, so keys stay unique.
        tk::KeyPtr key;
        if (std::find(keyed.begin(), keyed.end(), packed) == keyed.end()) {
          keyed.push_back(packed);
          key = tk::make<tk::ValueKey<std::string>>("color-swatch-" + std::to_string(packed));
        }
        tk::GestureDetector::Callbacks tap;
        // Captures the colour by value, as the list it comes from is gone by the time of the tap.
        tap.onTap = [this, swatch] { setColor(swatch); };
        if (!row.empty()) row.push_back(tk::make<tk::SizedBox>(theme.swatchSpacing, std::nullopt));
        row.push_back(tk::make<tk::GestureDetector>(
            tap, tk::make<tk::SizedBox>(theme.swatchSize, theme.swatchSize, tk::make<tk::DecoratedBox>(face)),
            std::nullopt, tk::DragStartBehavior::start, key));
      }
      if (!rows.empty()) rows.push_back(gap(theme.swatchSpacing));
      tk::RenderFlex::Config left;
      left.mainAxisSize = tk::MainAxisSize::min;
      rows.push_back(tk::make<tk::Row>(std::move(row), left));
    }
    tk::RenderFlex::Config stacked;
    stacked.mainAxisSize = tk::MainAxisSize::min;
    stacked.crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::make<tk::Column>(std::move(rows), stacked);
  }

  tk::WidgetPtr hexField(const ColorDialogThemeExtension& theme) {
    DialogTextField::Options field;
    field.text = hex_;
    field.style = theme.textStyle;
    // Six digits only: the '#' is a separate label that preview() puts before the field.
    field.maxLength = 6;
    // The field keeps what the user typed until it names a colour.
    field.onChanged = [this](const std::u16string& text) {
      // Stored before applyHex, which may replace it with the uppercase form; the other way round,
      // the raw text would overwrite that form.
      hex_ = text;
      applyHex(text);
    };
    field.onSubmitted = [this](const std::u16string& text) { applyHex(text); };
    return tk::make<DialogTextField>(field, tk::make<tk::ValueKey<std::string>>("color-hex"));
  }
  // Text that does not parse leaves the chosen colour as it was.
  void applyHex(const std::u16string& text) {
    if (const auto color = parseHex(text)) setColor(*color);
  }

  tk::WidgetPtr preview(const ColorDialogThemeExtension& theme, const Rgb& color) {
    tk::BoxDecoration box;
    box.color = opaque(color);
    box.borderRadius = tk::BorderRadius::circular(theme.previewRadius);
    box.border = tk::Border::all(theme.previewBorderColor, 1);
    // The numbers are read from the packed colour, so they follow the same rounding as the answer
    // sent by OK.
    const int64_t packed = packRgb(color);
    const std::string values = "R " + std::to_string((packed >> 16) & 0xFF) + "  G " +
                               std::to_string((packed >> 8) & 0xFF) + "  B " + std::to_string(packed & 0xFF);
    tk::TextOptions oneLine;
    oneLine.maxLines = 1;
    oneLine.textAlign = tk::TextAlign::right;
    oneLine.ellipsis = u"\u2026";
    return tk::make<tk::Row>(std::vector<tk::WidgetPtr>{
        tk::make<tk::SizedBox>(theme.previewWidth, theme.previewHeight, tk::make<tk::DecoratedBox>(box)),
        tk::make<tk::SizedBox>(10.0, std::nullopt), tk::make<tk::Text>(u"#", theme.textStyle),
        tk::make<tk::SizedBox>(90.0, std::nullopt, hexField(theme)),
        tk::make<tk::Expanded>(tk::make<tk::Text>(tk::utf8ToUtf16(values), theme.textStyle, oneLine))});
  }

  // HSV rather than RGB, because a black or grey in RGB could not say where the hue marker
  // belongs.
  Hsv hsv_;
  // May differ from hsv_ while a hex entry is incomplete; the next picked colour brings them
  // together again.
  std::u16string hex_;
};

std::unique_ptr<tk::State> ColorDialogCard::createState() const { return std::make_unique<ColorDialogState>(); }

}  // namespace

// Pushes the dialog and returns without waiting; the answer goes out later, from close(), under
// the given dialogId. A missing or empty title becomes "Color".
void showColorDialog(const VColorDialog& model, int64_t dialogId) {
  ColorDialogContent content;
  content.title = model.text && !model.text->empty() ? *model.text : u"Color";
  content.initial = model.RGB ? fromVRgb(*model.RGB) : Rgb{};
  if (model.RGBs) {
    for (const auto& rgb : *model.RGBs) {
      // Null entries in the custom list are skipped, so they leave no empty swatch.
      if (rgb) content.custom.push_back(fromVRgb(*rgb));
    }
  }
  content.dialogId = dialogId;
  content.route = std::make_shared<int64_t>(0);
  // Copied before content is moved into the card, as content.route is empty after the move and the
  // id from push could not be stored through it.
  auto route = content.route;
  *route = DialogRoutes::instance().push(tk::make<ColorDialogCard>(std::move(content)));
}

}  // namespace kestrel
