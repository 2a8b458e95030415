/*
 * Shows a caret over a canvas and blinks it. Each restart compares a key made of bounds,
 * visibility and rate, and touches the timer only when that key changed; a timer tick flips
 * blinkOn_ and rebuilds. The build gives an empty box in the dark phase, otherwise a positioned
 * InvertingCaret, whose render object opens a difference layer and paints the image child or a
 * white rectangle into it. Decoded image bytes are held in the state, so they outlast the dark
 * phases.
 */
#include "kestrel/src/families/canvas/caret_tessel.h"

#include <algorithm>

#include "kestrel/src/images/image_utils.h"
#include "toolkit/painting/paint.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

// Its own blend layer, so the difference acts on everything composited
// beneath it (the canvas's drawing lies in a layer of its own). Parents
// therefore clip it by layer too.
class RenderInvertingCaret final : public tk::RenderProxyBox {
 public:
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    const tk::Rect box = tk::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height);
    context.pushBlendMode(offset, tk::BlendMode::difference, box, [&](tk::PaintingContext& inner, tk::Offset at) {
      if (tk::RenderBox* image = child()) {
        inner.paintChild(*image, at);
        return;
      }
      // White under the difference blend gives 255 minus the ground in each channel, so a channel
      // of 30 beneath the caret shows as 225.
      tk::Paint white;
      white.color = tk::colors::white;
      inner.canvas().drawRect(tk::Rect::fromLTWH(at.dx, at.dy, size().width, size().height), white);
    });
  }
};

// A raster drawn over the whole box, stretched to it.
class RenderStretchedImage final : public tk::RenderBox {
 public:
  explicit RenderStretchedImage(tk::Image image) : image_(std::move(image)) {}
  void setImage(tk::Image image) {
    // The rasters are compared by handle, not by pixels, so a rebuild with the same picture asks
    // for no repaint.
    if (image.raw() == image_.raw()) return;
    image_ = std::move(image);
    markNeedsPaint();
  }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    if (!image_ || size().width <= 0 || size().height <= 0) return;
    tk::Paint paint;
    paint.filterQuality = tk::FilterQuality::medium;
    context.canvas().drawImageRect(image_, tk::Rect::fromLTWH(0, 0, image_.width(), image_.height()),
                                   tk::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height), paint);
  }
  std::size_t maxChildren() const override { return 0; }

 protected:
  // Takes the largest size allowed, so the constraints must be bounded; imageOf sees to that with
  // a SizedBox of the caret's width and height.
  void performLayout() override { setSize(constraints().biggest()); }
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override { return constraints.biggest(); }

 private:
  tk::Image image_;
};

class StretchedImage final : public tk::LeafRenderObjectWidget {
 public:
  explicit StretchedImage(tk::Image image) : image_(std::move(image)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderStretchedImage>(image_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderStretchedImage&>(renderObject).setImage(image_);
  }

 private:
  tk::Image image_;
};

}  // namespace

std::unique_ptr<tk::RenderObject> InvertingCaret::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderInvertingCaret>();
}

// Data bytes go through the image service's decoder, with its checks and
// size caps; bytes it refuses (it logs why) draw nothing. Other images are
// the service's own widget.
tk::WidgetPtr CaretImpl::imageOf(const std::shared_ptr<const VImage>& image, double width, double height) {
  const bool hasBytes = image->imageData && image->imageData->data && !image->imageData->data->empty();
  if (hasBytes) {
    // A model is known by its pointer: as long as the same object comes in, the raster of the
    // first decoding is used.
    if (image != decodedModel_) {
      decodedModel_ = image;
      const tk::Future<std::optional<tk::Image>> raster = ImageUtils::decodeVImageToUIImage(*image);
      // The service answers data bytes at once; a later answer keeps the
      // previous picture meanwhile.
      if (raster.isComplete()) decoded_ = raster.hasError() ? std::nullopt : raster.get();
    }
    // An empty box and not null, because a null child would make RenderInvertingCaret paint its
    // plain white rectangle.
    if (!decoded_) return tk::make<tk::SizedBox>(0, 0);
    return tk::make<tk::SizedBox>(width, height, tk::make<StretchedImage>(*decoded_));
  }
  // Forgetting the model together with its raster makes a later return to the same data bytes
  // decode them again.
  decodedModel_.reset();
  decoded_.reset();
  tk::WidgetPtr shown =
      ImageUtils::buildVImage(image, ImageRequest{.width = width, .height = height, .renderAsIcon = false});
  return shown ? shown : tk::make<tk::SizedBox>(0, 0);
}

void CaretImpl::initState() {
  WidgetSwtStateOf::initState();
  restartBlink();
}

void CaretImpl::dispose() {
  // The timer callback holds a bare this, so it must be stopped before the state goes away.
  if (blinkTimer_) blinkTimer_->cancel();
  blinkTimer_.reset();
  WidgetSwtStateOf::dispose();
}

void CaretImpl::extraSetState() { restartBlink(); }

// An unset visible counts as visible, while an unset focused counts as not focused.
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
  // The key is empty before the first call, so that call always goes through. Afterwards an update
  // that leaves the key alone does not disturb the running phase.
  if (blinkKey_ == key) return;
  blinkKey_ = key;
  if (blinkTimer_) blinkTimer_->cancel();
  blinkTimer_.reset();
  // Set before the early return below, so a caret without a positive rate stays lit. A caret moved
  // during its dark phase also shows at once and for a full period.
  blinkOn_ = true;
  const std::int64_t asked = caret.blinkRate.value_or(0);
  if (!shown() || asked <= 0) return;
  // A host rate of a few milliseconds would repaint nearly every frame.
  const std::int64_t rate = std::max(asked, kMinBlinkRate);
  // The rate is in milliseconds and the timer counts microseconds: a host rate of 20 is raised to
  // 100 and passed on as 100000.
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
  // Without an image the child stays null, which selects the plain inverted box.
  if (caret.image) image = imageOf(caret.image, width, height);
  const tk::Positioned::Edges at{
      .left = static_cast<double>(b->x), .top = static_cast<double>(b->y), .width = width, .height = height};
  return tk::make<tk::Positioned>(at, tk::make<tk::IgnorePointer>(tk::make<InvertingCaret>(std::move(image))));
}

}  // namespace kestrel
