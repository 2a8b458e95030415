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

#include "toolkit/foundation/listenable.h"

namespace tk {

class ScrollPosition final : public ChangeNotifier {
 public:
  double pixels() const { return pixels_; }
  double minScrollExtent() const { return 0; }
  double maxScrollExtent() const { return maxExtent_; }
  double viewportDimension() const { return viewport_; }
  bool hasContentDimensions() const { return laidOut_; }
  // Moves to the offset clamped to the extents; answers whether it moved.
  bool jumpTo(double pixels);
  // From the view's layout: the extents, with the offset clamped into them.
  void applyMetrics(double viewportDimension, double maxScrollExtent);

 private:
  double pixels_ = 0;
  double maxExtent_ = 0;
  double viewport_ = 0;
  bool laidOut_ = false;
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
