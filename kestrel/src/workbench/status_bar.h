// The status bar: the host's "StatusBar" composite. Its visible controls
// stand at their host positions, in order of x, on the tool bar theme's
// status-bar ground under a thin top border; the controls that the view
// rails show as trims are left out. While the shell puts its menu bar in
// the status bar, the menu button stands at the left end and the optional
// tool bar controls at the right end.
//
// The bar is at least as high as its controls reach. It follows the rails'
// arrangement and its controls' bounds and visibility while mounted, so a
// control that becomes a trim leaves it at the next frame, and one that
// moves, shows or hides is placed again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/registry/watched_keys.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class StatusBarCompositeImpl final : public CompositeImpl {
 public:
  static constexpr double kDefaultHeight = 30;
  static constexpr double kMenuButtonSize = 28;

  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;

  void initState() override;
  void dispose() override;

 private:
  void railsChanged();

  // The children the last build left out as trims.
  std::set<std::int64_t> trimmed_;
  std::optional<tk::ListenerId> railsListener_;
  WatchedKeys children_;
  tk::Lifetime statusLife_;
};

}  // namespace kestrel
