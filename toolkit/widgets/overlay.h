// Overlay: entries stacked above a child, each built by its own builder.
//
//   auto entry = std::make_shared<OverlayEntry>([](BuildContext&) { return copy; });
//   if (OverlayState* overlay = Overlay::of(context)) overlay->insert(entry);
//   entry->markNeedsBuild();   // builds the entry again in the next frame
//   entry->remove();           // leaves the overlay (safe at any time, also mid-frame)
//
// The child is laid out with the overlay's own constraints and gives the
// overlay its size; it paints first and is hit last. Entries come above it
// in insertion order: each is laid out loosely within the overlay's size at
// its top left unless it is a Positioned, and the newest is hit first. With
// no entries the overlay paints and hits exactly as its child does. Every
// window's root holds one, so Overlay::of finds an overlay from any control.
//
// OverlayPortal builds its child in place and, while mounted and its
// controller shows, `overlayChild` in an entry of the nearest overlay:
//
//   auto portal = std::make_shared<OverlayPortalController>();
//   make<OverlayPortal>(portal, [](BuildContext&) { return popup; }, anchor);
//   portal->show();
#pragma once

#include <memory>
#include <vector>

#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"

namespace tk {

class OverlayState;

class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
 public:
  explicit OverlayEntry(WidgetBuilder builder) : builder_(std::move(builder)) {}
  OverlayEntry(const OverlayEntry&) = delete;
  OverlayEntry& operator=(const OverlayEntry&) = delete;

  // Leaves its overlay (nothing when in none).
  void remove();
  // Builds the entry again in the next frame.
  void markNeedsBuild();
  // Whether the entry is in an overlay.
  bool inserted() const { return overlay_ != nullptr; }
  // Whether its widget is now built in the overlay.
  bool mounted() const { return mounted_; }
  const WidgetBuilder& builder() const { return builder_; }

 private:
  friend class OverlayState;
  friend class OverlayEntryState;
  WidgetBuilder builder_;
  OverlayState* overlay_ = nullptr;
  State* state_ = nullptr;  // the state that builds it, while mounted
  bool mounted_ = false;
};
using OverlayEntryPtr = std::shared_ptr<OverlayEntry>;

class Overlay final : public StatefulWidget {
 public:
  explicit Overlay(WidgetPtr child, KeyPtr key = nullptr) : StatefulWidget(std::move(key)), child_(std::move(child)) {}
  const WidgetPtr& child() const { return child_; }
  std::unique_ptr<State> createState() const override;
  // The nearest overlay above `context`, or null.
  static OverlayState* of(const BuildContext& context);

 private:
  WidgetPtr child_;
};

class OverlayState final : public StateOf<Overlay> {
 public:
  ~OverlayState() override;
  // Adds `entry` on top (or just above `below` when that is one of its
  // entries). An entry in another overlay leaves that one first; one already
  // here stays where it is.
  void insert(const OverlayEntryPtr& entry, const OverlayEntry* below = nullptr);
  // Entries, bottom to top.
  const std::vector<OverlayEntryPtr>& entries() const { return entries_; }
  void dispose() override;
  WidgetPtr build(BuildContext& context) override;

 private:
  friend class OverlayEntry;
  void remove(OverlayEntry& entry);
  std::vector<OverlayEntryPtr> entries_;
};

// Says whether the portals it is given show their overlay child; they
// follow it as it changes.
class OverlayPortalController final : public ChangeNotifier {
 public:
  void show() { set(true); }
  void hide() { set(false); }
  bool isShowing() const { return showing_; }

 private:
  void set(bool showing) {
    if (showing == showing_) return;
    showing_ = showing;
    notifyListeners();
  }
  bool showing_ = false;
};

class OverlayPortal final : public StatefulWidget {
 public:
  OverlayPortal(std::shared_ptr<OverlayPortalController> controller, WidgetBuilder overlayChild, WidgetPtr child,
                KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        controller_(std::move(controller)),
        overlayChild_(std::move(overlayChild)),
        child_(std::move(child)) {}
  const std::shared_ptr<OverlayPortalController>& controller() const { return controller_; }
  const WidgetBuilder& overlayChild() const { return overlayChild_; }
  const WidgetPtr& child() const { return child_; }
  std::unique_ptr<State> createState() const override;

 private:
  std::shared_ptr<OverlayPortalController> controller_;
  WidgetBuilder overlayChild_;
  WidgetPtr child_;
};

}  // namespace tk
