/*
 * Each widget hands its link to the render object it creates. A later update writes the link, and
 * for a follower the config, into that same object, so a changed link moves the existing render
 * object to the new one.
 */
#include "toolkit/widgets/layer_link.h"

namespace tk {

std::unique_ptr<RenderObject> CompositedTransformTarget::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLeaderLayer>(link_);
}

void CompositedTransformTarget::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  static_cast<RenderLeaderLayer&>(renderObject).setLink(link_);
}

std::unique_ptr<RenderObject> CompositedTransformFollower::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderFollowerLayer>(link_, config_);
}

void CompositedTransformFollower::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  auto& follower = static_cast<RenderFollowerLayer&>(renderObject);
  follower.setLink(link_);
  follower.setConfig(config_);
}

}  // namespace tk
