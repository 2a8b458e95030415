/*
 * Covers the live UI with a picture while a new configuration is on its way, then fades the
 * picture out. begin() finds the engine's mounted state through LiveTransition, and start()
 * captures the UI, puts the picture on top and arms a timer. A flag change that passes the
 * caller's test, or the timer, leads to reveal(), which waits two frames and runs the opacity
 * down. At zero the picture is dropped and a new cover can start. snapshot_ is set throughout the
 * covering period, and the steps use it as their guard.
 */
#include "kestrel/src/app/theme_transition.h"

#include <memory>
#include <optional>

#include "kestrel/src/config/config_flags.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {

namespace {

class ThemeTransitionState;

// The engine's mounted transition.
struct LiveTransition {
  ThemeTransitionState* state = nullptr;
};

LiveTransition& live() { return tk::EngineContext::current().get<LiveTransition>(); }

class SnapshotPainter final : public tk::CustomPainter {
 public:
  SnapshotPainter(tk::Image image, double opacity) : image_(std::move(image)), opacity_(opacity) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    tk::Paint paint;
    paint.color = tk::colorWithOpacity(tk::colors::black, opacity_);
    paint.filterQuality = tk::FilterQuality::medium;
    // The picture is in device pixels and the target in layout units: at a ratio of 2 an 800 by
    // 600 UI gives a 1600 by 1200 image, drawn back into 800 by 600.
    canvas.drawImageRect(image_, tk::Rect::fromLTWH(0, 0, image_.width(), image_.height()),
                         tk::Rect::fromLTWH(0, 0, size.width, size.height), paint);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const SnapshotPainter&>(old);
    return o.opacity_ != opacity_ || o.image_.raw() != image_.raw();
  }
  bool hitTest(tk::Offset) const override { return false; }

 private:
  tk::Image image_;
  double opacity_;
};

class ThemeTransitionState final : public tk::StateOf<ThemeTransition> {
 public:
  void initState() override {
    live().state = this;
    versionListener_ = configFlagsVersion().addListener([this] { flagsChanged(); });
  }

  void dispose() override {
    // A newer state may have registered itself before this one goes; its entry must stay.
    if (live().state == this) live().state = nullptr;
    configFlagsVersion().removeListener(versionListener_);
    if (fallback_) fallback_->cancel();
    if (opacity_) opacity_->removeListener(opacityListener_);
    opacity_.reset();
    snapshot_.reset();
  }

  tk::Future<void> start(ThemeTransition::PendingTest pending) {
    if (snapshot_) return tk::Future<void>::ready();
    auto* boundary = dynamic_cast<tk::RenderRepaintBoundary*>(boundaryKey_->currentRenderObject());
    if (boundary == nullptr) return tk::Future<void>::ready();
    const std::optional<tk::MediaQueryData> media = tk::MediaQuery::maybeOf(context());
    tk::Image image;
    try {
      image = tk::captureImage(*boundary, media ? media->devicePixelRatio : 1.0);
    } catch (const std::exception&) {
      return tk::Future<void>::ready();
    }
    if (!image) return tk::Future<void>::ready();
    setState([&] {
      snapshot_ = std::move(image);
      opacity().setValue(1.0);
    });
    // Changes are counted from here: with 7 stored, a notification still at 7 is ignored and one
    // at 8 is tested.
    startVersion_ = configFlagsVersion().value();
    pending_ = std::move(pending);
    if (fallback_) fallback_->cancel();
    // The timer reveals without asking pending_, so a host that does not deliver the change cannot
    // leave the picture up.
    fallback_ = tk::Loop::current().startTimer(ThemeTransition::kFallback, [this, self = alive()] {
      if (!self.expired()) reveal();
    });
    return tk::Future<void>::ready();
  }

  bool covering() const { return snapshot_.has_value(); }

  tk::WidgetPtr build(tk::BuildContext&) override {
    // The boundary wraps the child alone, so a capture does not contain the cover. It is the first
    // layer with or without a picture, so the child keeps its place in the tree.
    std::vector<tk::WidgetPtr> layers{tk::make<tk::RepaintBoundary>(widget().child(), boundaryKey_)};
    if (snapshot_) {
      layers.push_back(tk::Positioned::fill(tk::make<tk::IgnorePointer>(
          tk::make<tk::CustomPaint>(std::make_shared<SnapshotPainter>(*snapshot_, opacity().value())))));
    }
    return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::passthrough,
                               tk::Clip::hardEdge);
  }

 private:
  std::weak_ptr<tk::State> alive() { return weak_from_this(); }

  tk::AnimationController& opacity() {
    if (!opacity_) {
      opacity_ = std::make_shared<tk::AnimationController>(ThemeTransition::kFade);
      opacity_->setValue(1.0);
      opacityListener_ = opacity_->addListener([this] { opacityChanged(); });
    }
    return *opacity_;
  }

  void flagsChanged() {
    if (!snapshot_ || configFlagsVersion().value() == startVersion_) return;
    // Unrelated flag changes arrive here too. While the test fails the cover stays, and the next
    // change is tested anew; without a test the first new version is enough.
    if (pending_ && !pending_()) return;
    reveal();
  }

  void reveal() {
    if (fallback_) fallback_->cancel();
    fallback_.reset();
    // During the two-frame wait nothing is animating yet, so revealing_ keeps a second flag change
    // from queuing another fade.
    if (!snapshot_ || opacity().isAnimating() || revealing_) return;
    revealing_ = true;
    // Two frames: the UI under the picture rebuilt and painted anew first.
    std::weak_ptr<tk::State> self = alive();
    afterFrame([this, self] {
      // Frame callbacks are not withdrawn on dispose, so each step checks that the state still
      // exists.
      if (self.expired()) return;
      afterFrame([this, self] {
        if (self.expired()) return;
        revealing_ = false;
        if (mounted() && snapshot_) opacity().reverse();
      });
    });
  }

  static void afterFrame(std::function<void()> then) {
    tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    binding.addPostFrameCallback([then = std::move(then)](tk::Micros) { then(); });
    // An idle UI may draw no frame by itself, and the callback would then be left waiting.
    binding.scheduleFrame();
  }

  void opacityChanged() {
    if (!mounted() || !snapshot_) return;
    // Resting at zero means that the fade is over. Other changes of the value just rebuild, so
    // that the painter gets the new opacity.
    if (!opacity_->isAnimating() && opacity_->rawValue() == 0) {
      setState([&] { snapshot_.reset(); });
      return;
    }
    setState([] {});
  }

  std::shared_ptr<const tk::GlobalKey> boundaryKey_ = std::make_shared<tk::GlobalKey>();
  std::optional<tk::Image> snapshot_;
  std::shared_ptr<tk::AnimationController> opacity_;
  tk::ListenerId opacityListener_ = 0;
  tk::ListenerId versionListener_ = 0;
  std::int64_t startVersion_ = -1;
  ThemeTransition::PendingTest pending_;
  tk::TimerHandle fallback_;
  bool revealing_ = false;
};

}  // namespace

std::unique_ptr<tk::State> ThemeTransition::createState() const { return std::make_unique<ThemeTransitionState>(); }

tk::Future<void> ThemeTransition::begin(PendingTest pending) {
  ThemeTransitionState* state = live().state;
  if (state == nullptr) return tk::Future<void>::ready();
  return state->start(std::move(pending));
}

bool ThemeTransition::covering() {
  const ThemeTransitionState* state = live().state;
  return state != nullptr && state->covering();
}

}  // namespace kestrel
