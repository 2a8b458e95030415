// Pill tabs: the rounded tabs, inset from their strip, that CTabFolders and
// the dialog frame's page strip draw unless the host turns them off; their
// decoration by state and their inset in a strip cut lower than usual; the
// glow that follows the pointer over the hovered pill; the page strip's pill
// tab; and the close glyph that shows a ground while hovered.
//
//   if (pillTabs()) tab = make<PillTab>(28, selected, u"Alpha", icon, close);
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/theme/records/color_scheme.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// A pointer position in global coordinates, none while the pointer is elsewhere.
using GlobalPointNotifier = tk::ValueNotifier<std::optional<tk::Offset>>;

// On unless the host configuration sets disable_pill_tabs; read at each
// build, so a configuration change shows at the next rebuild.
bool pillTabs();

// The pill's box decoration: fill and border colour by state, corner radius
// 6, a border of 1 on every side; the image only on a selected enabled tab.
tk::BoxDecoration pillTabDecoration(const ColorScheme& scheme, bool hovered, bool selected, bool accented,
                                    bool enabled = true, std::optional<tk::Color> selectionFill = std::nullopt,
                                    std::optional<tk::DecorationImage> selectionImage = std::nullopt);

// The pill's insets inside a tab of a strip cut lower by `cut` pixels: 1 on
// the sides, max(1, floor(4 - cut / 2)) above and below.
tk::EdgeInsets pillTabInsetInCutStrip(double cut);

// The glow over a pill's whole area: a soft primary light centred where
// `position` says, fading in and out over 160 ms; it takes no pointer input.
// When the position goes none it fades out where it last was.
class PillGlow final : public tk::StatefulWidget {
 public:
  explicit PillGlow(std::shared_ptr<GlobalPointNotifier> position, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), position(std::move(position)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::shared_ptr<GlobalPointNotifier> position;
};

// The dialog frame's page tab as a pill of exactly `height`: icon, label and
// the optional close control, tinted by its hover and selection, glowing
// under the pointer. Taps are the caller's, around it and in closeButton.
class PillTab final : public tk::StatefulWidget {
 public:
  PillTab(double height, bool selected, std::u16string label, tk::WidgetPtr icon, tk::WidgetPtr closeButton,
          tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        height(height),
        selected(selected),
        label(std::move(label)),
        icon(std::move(icon)),
        closeButton(std::move(closeButton)) {}
  std::unique_ptr<tk::State> createState() const override;

  const double height;
  const bool selected;
  const std::u16string label;
  const tk::WidgetPtr icon;
  const tk::WidgetPtr closeButton;  // may be null
};

// A close glyph of `size` in `color` that shows `idle` instead, when given,
// until hovered; hovered, the glyph is on-surface on a rounded (radius 4)
// ground of on-surface at 16 %. The cursor is left to the regions around it.
class TabCloseIcon final : public tk::StatefulWidget {
 public:
  TabCloseIcon(double size, tk::Color color, tk::WidgetPtr idle, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), size(size), color(color), idle(std::move(idle)) {}
  std::unique_ptr<tk::State> createState() const override;

  const double size;
  const tk::Color color;
  const tk::WidgetPtr idle;  // may be null
};

// The standard close glyph: a cross of `size` in `color`.
tk::WidgetPtr closeGlyph(double size, tk::Color color);

}  // namespace kestrel
