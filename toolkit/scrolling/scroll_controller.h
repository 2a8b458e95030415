// Scroll positions and their controller. A ScrollPosition is the offset of
// one scroll view with the extents its last layout found; a
// ScrollController reaches the positions of the views it is attached to and
// tells of every change of any of them.
//
//   auto controller = std::make_shared<ScrollController>();
//   make<ScrollView>(Axis::vertical, content, controller);
//   controller->jumpTo(120);
#pragma once

#include <memory>
#include <vector>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/listenable.h"

namespace tk {

// A view whose content is measured as it is laid out (estimates replaced
// by measurements) corrects the offset during its layout and then offers
// its dimensions; the position accepts them only when nothing moved since,
// so the view lays out again until they settle:
//
//   position.correctBy(grown);                       // no notification
//   bool done = position.applyViewportDimension(h);  // & each call runs
//   done = position.applyContentDimensions(0, max) && done;
class ScrollPosition final : public ChangeNotifier {
 public:
  ScrollPosition();
  ~ScrollPosition() override;
  double pixels() const { return pixels_; }
  double minScrollExtent() const { return minExtent_; }
  double maxScrollExtent() const { return maxExtent_; }
  double viewportDimension() const { return viewport_; }
  bool hasViewportDimension() const { return hasViewport_; }
  bool hasContentDimensions() const { return laidOut_; }
  // Moves to the offset clamped to the extents, stopping an animation;
  // answers whether it moved.
  bool jumpTo(double pixels);
  // From the view's layout: the extents, with the offset clamped into them.
  void applyMetrics(double viewportDimension, double maxScrollExtent);

  // Moves the offset during a layout without telling anyone (the view that
  // corrects is laying out already); the next dimensions are not accepted.
  void correctBy(double delta);
  // The view's size along the axis; true when it is the one held and no
  // correction is pending.
  bool applyViewportDimension(double dimension);
  // The content's extents; true when they are the ones held, the offset
  // lies within them and no correction is pending. Otherwise they are
  // taken, the offset is clamped into them and the view should lay out
  // again with it.
  bool applyContentDimensions(double minScrollExtent, double maxScrollExtent);

  // Runs the offset to `to` (clamped to the extents when it ends) over the
  // duration along the curve; a jump or another animation stops it.
  void animateTo(double to, Micros duration, Curve curve = curves::linear);
  bool isAnimating() const { return animation_ && animation_->isAnimating(); }

 private:
  void stopAnimation();

  double pixels_ = 0;
  double minExtent_ = 0;
  double maxExtent_ = 0;
  double viewport_ = 0;
  bool hasViewport_ = false;
  bool laidOut_ = false;
  bool corrected_ = false;
  std::unique_ptr<AnimationController> animation_;
  ListenerId animationListener_ = 0;
  double animateFrom_ = 0;
  double animateTo_ = 0;
};

class ScrollController final : public ChangeNotifier {
 public:
  ScrollController() = default;
  ~ScrollController() override;
  bool hasClients() const { return !positions_.empty(); }
  const std::vector<std::shared_ptr<ScrollPosition>>& positions() const { return positions_; }
  // The one attached position; null when none is.
  ScrollPosition* position() const { return positions_.empty() ? nullptr : positions_.front().get(); }
  // The offset of the attached position, 0 without one.
  double offset() const { return positions_.empty() ? 0 : positions_.front()->pixels(); }
  void jumpTo(double pixels);

  void attach(std::shared_ptr<ScrollPosition> position);
  void detach(const std::shared_ptr<ScrollPosition>& position);

 private:
  std::vector<std::shared_ptr<ScrollPosition>> positions_;
  std::vector<ListenerId> listeners_;
};

}  // namespace tk
