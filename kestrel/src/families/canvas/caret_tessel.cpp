#include "kestrel/src/families/canvas/caret_tessel.h"

#include "kestrel/src/images/image_utils.h"
#include "toolkit/painting/paint.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

class RenderInvertingCaret final : public tk::RenderProxyBox {
 public:
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    const tk::Rect box = tk::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height);
    tk::RenderBox* image = child();
    if (image == nullptr) {
      tk::Paint white;
      white.color = tk::colors::white;
      white.blendMode = tk::BlendMode::difference;
      context.canvas().drawRect(box, white);
      return;
    }
    if (image->needsCompositing()) {
      context.paintChild(*image, offset);
      return;
    }
    tk::Paint difference;
    difference.blendMode = tk::BlendMode::difference;
    tk::Canvas& canvas = context.canvas();
    canvas.saveLayer(box, difference);
    context.paintChild(*image, offset);
    canvas.restore();
  }
};

}  // namespace

std::unique_ptr<tk::RenderObject> InvertingCaret::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderInvertingCaret>();
}

void CaretImpl::initState() {
  WidgetSwtStateOf::initState();
  restartBlink();
}

void CaretImpl::dispose() {
  if (blinkTimer_) blinkTimer_->cancel();
  blinkTimer_.reset();
  WidgetSwtStateOf::dispose();
}

void CaretImpl::extraSetState() { restartBlink(); }

bool CaretImpl::shown() {
  const VCaret& caret = state();
  if (caret.visible == false) return false;
  return caret.focused.value_or(false);
}

void CaretImpl::restartBlink() {
  const VCaret& caret = state();
  const VRectangle* b = caret.bounds.get();
  using Part = std::optional<std::int64_t>;
  const BlinkKey key{b ? Part(b->x) : std::nullopt,
                     b ? Part(b->y) : std::nullopt,
                     b ? Part(b->width) : std::nullopt,
                     b ? Part(b->height) : std::nullopt,
                     shown(),
                     caret.blinkRate};
  if (blinkKey_ == key) return;
  blinkKey_ = key;
  if (blinkTimer_) blinkTimer_->cancel();
  blinkTimer_.reset();
  blinkOn_ = true;
  const std::int64_t rate = caret.blinkRate.value_or(0);
  if (!shown() || rate <= 0) return;
  blinkTimer_ = tk::Loop::current().startPeriodic(rate * 1000, [this] {
    if (!mounted()) return;
    setState([this] { blinkOn_ = !blinkOn_; });
  });
}

tk::WidgetPtr CaretImpl::build(tk::BuildContext&) {
  const VCaret& caret = state();
  const VRectangle* b = caret.bounds.get();
  const double width = b ? static_cast<double>(b->width) : 0;
  const double height = b ? static_cast<double>(b->height) : 0;
  if (!shown() || !blinkOn_ || b == nullptr || width <= 0 || height <= 0) {
    return tk::make<tk::SizedBox>(0, 0);
  }
  tk::WidgetPtr image;
  if (caret.image) {
    image = ImageUtils::buildVImage(caret.image, ImageRequest{.width = width, .height = height, .renderAsIcon = false});
    if (!image) image = tk::make<tk::SizedBox>(0, 0);
  }
  const tk::Positioned::Edges at{
      .left = static_cast<double>(b->x), .top = static_cast<double>(b->y), .width = width, .height = height};
  return tk::make<tk::Positioned>(at, tk::make<tk::IgnorePointer>(tk::make<InvertingCaret>(std::move(image))));
}

}  // namespace kestrel
