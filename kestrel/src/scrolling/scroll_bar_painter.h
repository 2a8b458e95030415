// The scroll bars the renderer draws: ScrollBarPainter paints a track and a
// thumb from SWT values; SwtScrollBar is the raw bar of a host ScrollBar
// model, which moves its thumb under drags and track presses and reports
// each new value to the host as the ScrollBar's Selection; SteadyScrollbar
// is the bar over views the toolkit scrolls itself, 8 thick in every state,
// whose colour alone warms on hover.
//
//   tk::make<SwtScrollBar>(barModel, /*vertical=*/true)
//   tk::make<SteadyScrollbar>(tk::make<tk::ScrollView>(tk::Axis::vertical, rows))
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kestrel/src/input/swt_keys.h"
#include "kestrel/src/models/models.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/scrolling/scrollbar.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

namespace swt {
inline constexpr std::int64_t kDetailNone = 0;
inline constexpr std::int64_t kDetailDrag = 1;
}  // namespace swt

class ScrollBarPainter final : public tk::CustomPainter {
 public:
  struct Look {
    tk::Color trackColor = tk::colors::transparent;
    tk::Color thumbColor = 0x4d000000;
    tk::Color hoverColor = 0x80000000;
    double thickness = 8;
    double radius = 4;
    bool operator==(const Look&) const = default;
  };
  ScrollBarPainter(bool vertical, double thumbLength, double thumbOffset, Look look,
                   std::shared_ptr<tk::ValueNotifier<bool>> hovered = nullptr);
  ~ScrollBarPainter() override;
  void paint(tk::Canvas& canvas, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
  tk::Rect thumbRect(tk::Size size) const;

 private:
  bool vertical_;
  double thumbLength_, thumbOffset_;
  Look look_;
  std::shared_ptr<tk::ValueNotifier<bool>> hovered_;
};

// Reports a ScrollBar's new value (index) and how it came (detail) to the
// ScrollBar itself, not to the control it scrolls.
void sendScrollBarSelectionEvent(const VScrollBar& bar, std::int64_t value, std::int64_t detail = swt::kDetailNone);

// The SWT values of a bar with SWT's defaults for absent ones.
struct ScrollBarValues {
  std::int64_t minimum = 0, maximum = 100, thumb = 10, selection = 0, pageIncrement = 10;
  static ScrollBarValues of(const VScrollBar& bar);
  // The largest value the thumb can stand for.
  std::int64_t lastValue() const { return std::max(minimum, maximum - thumb); }
};

class SwtScrollBar final : public tk::StatefulWidget {
 public:
  SwtScrollBar(std::shared_ptr<const VScrollBar> model, bool vertical, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), model(std::move(model)), vertical(vertical) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::shared_ptr<const VScrollBar> model;
  const bool vertical;
};

// The steady thumb: the scheme's on-surface colour at an alpha of 255 x f,
// halves away from zero, with f by state and brightness.
struct SteadyThumbColors {
  tk::Color idle = 0, hovered = 0, dragged = 0;
  static SteadyThumbColors of(tk::Color onSurface, bool dark);
};

class SteadyScrollbar final : public tk::StatelessWidget {
 public:
  // Without a controller the bar follows the scroll view nearest below it.
  explicit SteadyScrollbar(tk::WidgetPtr child, std::shared_ptr<tk::ScrollController> controller = nullptr,
                           std::optional<bool> thumbVisibility = std::nullopt, tk::Axis axis = tk::Axis::vertical,
                           tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)),
        child(std::move(child)),
        controller(std::move(controller)),
        thumbVisibility(thumbVisibility),
        axis(axis) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  const tk::WidgetPtr child;
  const std::shared_ptr<tk::ScrollController> controller;
  const std::optional<bool> thumbVisibility;
  const tk::Axis axis;
};

}  // namespace kestrel
