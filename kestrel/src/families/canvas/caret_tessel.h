// The SWT Caret of a Canvas: the host places it (bounds), may give it an
// image and a blink rate, and says whether it is visible and focused. The
// canvas stacks the caret over its content, so the bounds are in canvas
// coordinates. The plain caret inverts what lies beneath it; an image is
// blended by difference, stretched over the bounds. A blink rate under
// 100 ms blinks at 100 ms. It takes no pointer input and sends nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/image.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// Paints its box inverted (white under the difference blend), or its child
// blended onto the content beneath by difference.
class InvertingCaret final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit InvertingCaret(tk::WidgetPtr child = nullptr) : SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
};

class CaretImpl : public WidgetSwtStateOf<CaretSwt, VCaret> {
 public:
  // The fastest blink: a phase never lasts less.
  static constexpr std::int64_t kMinBlinkRate = 100;

  void initState() override;
  void dispose() override;
  void extraSetState() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

  bool blinkOn() const { return blinkOn_; }

 private:
  // What a running blink depends on; absent parts stay absent.
  using BlinkKey = std::tuple<std::optional<std::int64_t>, std::optional<std::int64_t>, std::optional<std::int64_t>,
                              std::optional<std::int64_t>, bool, std::optional<std::int64_t>>;
  bool shown();
  void restartBlink();
  tk::WidgetPtr imageOf(const std::shared_ptr<const VImage>& image, double width, double height);

  tk::TimerHandle blinkTimer_;
  bool blinkOn_ = true;
  std::optional<BlinkKey> blinkKey_;
  // The image model last decoded and its raster (none when the service
  // refused its bytes), so a blink does not decode again.
  std::shared_ptr<const VImage> decodedModel_;
  std::optional<tk::Image> decoded_;
};

}  // namespace kestrel
