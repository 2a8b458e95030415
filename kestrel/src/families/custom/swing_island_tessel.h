// The Swing island: a composite named "SwingIsland" that marks a region of
// the window where the host put a window of its own. The region tells the
// host it exists ("swingIsland", 207, no body), records the window the host
// reports there (207 with "windowId" and "port"), reports its focus as
// FocusIn and FocusOut and takes focus when the host asks. While it holds
// focus the Display root forwards no keys (SwingIslandFocus). It shows none
// of its SWT children and no control chrome, only a drop target without a
// border.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "kestrel/src/controls/composite_tessel.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class SwingIslandImpl final : public CompositeImpl {
 public:
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
};

class SwingIslandRegionState;

class SwingIslandRegion final : public tk::StatefulWidget {
 public:
  using Send = std::function<void(std::int64_t channel)>;
  SwingIslandRegion(std::int64_t id, Send send);
  std::unique_ptr<tk::State> createState() const override;

  // Registers "swingIsland" on the SwingIsland type; once per comm.
  static void registerOps();

  const std::int64_t id;
  const Send send;
};

class SwingIslandRegionState final : public tk::StateOf<SwingIslandRegion> {
 public:
  SwingIslandRegionState();
  ~SwingIslandRegionState() override;

  // The region of an island id that is shown now, or null.
  static SwingIslandRegionState* live(std::int64_t id);

  std::optional<std::int64_t> windowId() const { return windowId_; }
  std::optional<std::int64_t> port() const { return port_; }
  bool surface() const { return surface_; }
  double hostScale() const { return hostScale_; }
  tk::FocusNode& focusNode() { return *focusNode_; }

  void applyOp(const class TaggedValue& body);

  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  void applyFocusRequest();
  void onNodeFocus();
  void enter(std::int64_t id);
  void leave();

  std::unique_ptr<tk::FocusNode> focusNode_;
  tk::ValueNotifier<bool> hasFocus_{false};
  std::optional<std::int64_t> windowId_, port_;
  bool surface_ = false;
  double hostScale_ = 0;
  std::int64_t watchedId_ = 0;
  std::uint64_t watchToken_ = 0;
  tk::FocusNode::ListenerId focusListener_ = 0;
  tk::Lifetime life_;
};

}  // namespace kestrel
