/*
 * Keeps a list of entries and shows them above a child. OverlayState turns the list into one
 * widget per entry, and RenderOverlayTheater lays these out over the child, which is always at
 * index 0. An entry points back to its overlay while inserted and to the state that builds it
 * while mounted; both pointers are bare, so each side clears them when it leaves.
 * OverlayPortalState drives the same insert and remove calls from a controller and from its own
 * place in the tree.
 */
#include "toolkit/widgets/overlay.h"

#include <algorithm>

#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/widgets/basic.h"

namespace tk {

namespace {

// The overlay's child gives the size; the entries lie over it.
class RenderOverlayTheater final : public RenderBox {
 public:
  // StackParentData carries the edges and sizes that performLayout() reads for positioned entries,
  // and the offset it writes for each entry.
  void setupParentData(RenderObject& child) override { ensureParentData<StackParentData>(child); }
  void paint(PaintingContext& context, Offset offset) override { defaultPaint(context, offset); }
  std::string typeName() const override { return "RenderOverlayTheater"; }

 protected:
  void performLayout() override {
    RenderBox* base = child(0);
    if (base != nullptr) {
      base->layout(constraints(), true);
      setSize(constraints().constrain(base->size()));
    } else {
      setSize(constraints().smallest());
    }
    // The entries are measured against the final size, so the base must be laid out and the size
    // set before this loop. Entries never change the overlay's size.
    const Size s = size();
    for (std::size_t i = 1; i < childCount(); ++i) {
      RenderBox* entry = child(i);
      auto& d = entry->parentDataAs<StackParentData>();
      if (!d.isPositioned()) {
        entry->layout(BoxConstraints::loose(s), true);
        // Reset on each layout, since an entry that was positioned before may still hold its old
        // offset.
        d.offset = Offset();
        continue;
      }
      entry->layout(positionedConstraints(d, s), true);
      // Left wins over right, and top over bottom. With a width of 400, right 20 and an entry 100
      // wide, x is 400 - 20 - 100 = 280. With neither edge set, the entry sits at 0 on that axis.
      // The entry's own size is needed here, so it is laid out first.
      const double x = d.left ? *d.left : d.right ? s.width - *d.right - entry->size().width : 0;
      const double y = d.top ? *d.top : d.bottom ? s.height - *d.bottom - entry->size().height : 0;
      d.offset = {x, y};
    }
  }
  Size computeDryLayout(const BoxConstraints& constraints) override {
    RenderBox* base = child(0);
    return base == nullptr ? constraints.smallest() : constraints.constrain(base->getDryLayout(constraints));
  }
  double computeMinIntrinsicWidth(double height) override { return base(&RenderBox::getMinIntrinsicWidth, height); }
  double computeMaxIntrinsicWidth(double height) override { return base(&RenderBox::getMaxIntrinsicWidth, height); }
  double computeMinIntrinsicHeight(double width) override { return base(&RenderBox::getMinIntrinsicHeight, width); }
  double computeMaxIntrinsicHeight(double width) override { return base(&RenderBox::getMaxIntrinsicHeight, width); }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) override {
    RenderBox* b = child(0);
    if (b == nullptr) return std::nullopt;
    const auto distance = b->getDistanceToBaseline(baseline);
    // The base reports the distance from its own top, so its offset is added to measure from the
    // overlay's top. No base, or a base without a baseline, gives none.
    return distance ? std::optional<double>(*distance + b->offset().dy) : std::nullopt;
  }

 private:
  // Asks the base alone for an intrinsic extent, 0 without one; the four overrides above pass in
  // the getter to call.
  double base(double (RenderBox::*extent)(double), double argument) {
    RenderBox* b = child(0);
    return b == nullptr ? 0 : (b->*extent)(argument);
  }
  // Two opposite edges fix the extent and take precedence over an explicit width or height. In a
  // width of 400, left 30 and right 50 give 320; left 300 and right 200 would give -100, which is
  // raised to 0. An axis with neither stays loose, from 0 up to the overlay's extent.
  static BoxConstraints positionedConstraints(const StackParentData& d, Size size) {
    BoxConstraints c = BoxConstraints::loose(size);
    if (d.left && d.right) {
      c = c.tighten(std::max(0.0, size.width - *d.right - *d.left), std::nullopt);
    } else if (d.width) {
      c = c.tighten(*d.width, std::nullopt);
    }
    if (d.top && d.bottom) {
      c = c.tighten(std::nullopt, std::max(0.0, size.height - *d.bottom - *d.top));
    } else if (d.height) {
      c = c.tighten(std::nullopt, *d.height);
    }
    return c;
  }
};

class OverlayTheater final : public MultiChildRenderObjectWidget {
 public:
  using MultiChildRenderObjectWidget::MultiChildRenderObjectWidget;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderOverlayTheater>();
  }
};

}  // namespace

// Builds one entry; the entry asks it to build again.
class OverlayEntryState;

class OverlayEntryWidget final : public StatefulWidget {
 public:
  // Keyed by the entry, so an entry keeps its state when others are added or removed around it.
  // The base is initialized before entry_, so the key copies the pointer before it is moved from.
  explicit OverlayEntryWidget(OverlayEntryPtr entry)
      : StatefulWidget(std::make_shared<ObjectKey>(entry)), entry_(std::move(entry)) {}
  const OverlayEntryPtr& entry() const { return entry_; }
  std::unique_ptr<State> createState() const override;

 private:
  OverlayEntryPtr entry_;
};

// Registers itself with the entry it builds, so that OverlayEntry::markNeedsBuild() can reach it.
// A missing builder or a null result shows as an empty box.
class OverlayEntryState final : public StateOf<OverlayEntryWidget> {
 public:
  void initState() override { claim(); }
  void didUpdateWidget(const StatefulWidget& oldWidget) override {
    release(*static_cast<const OverlayEntryWidget&>(oldWidget).entry());
    claim();
  }
  void dispose() override { release(*widget().entry()); }
  WidgetPtr build(BuildContext& context) override {
    const OverlayEntry& entry = *widget().entry();
    WidgetPtr built = entry.builder_ ? entry.builder_(context) : nullptr;
    return built ? built : SizedBox::shrink();
  }

 private:
  void claim() {
    OverlayEntry& entry = *widget().entry();
    entry.state_ = this;
    entry.mounted_ = true;
  }
  void release(OverlayEntry& entry) {
    // An entry that moved to another overlay may already be claimed by a new state there. The old
    // state, released later, must not wipe that claim.
    if (entry.state_ != this) return;
    entry.state_ = nullptr;
    entry.mounted_ = false;
  }
};

std::unique_ptr<State> OverlayEntryWidget::createState() const { return std::make_unique<OverlayEntryState>(); }

// ---------------------------------------------------------------- entry

void OverlayEntry::remove() {
  if (overlay_ != nullptr) overlay_->remove(*this);
}

// Does nothing while no state builds the entry; its builder runs anyway once it is mounted.
void OverlayEntry::markNeedsBuild() {
  if (state_ != nullptr && state_->mounted()) state_->setState();
}

// ---------------------------------------------------------------- overlay

std::unique_ptr<State> Overlay::createState() const { return std::make_unique<OverlayState>(); }

OverlayState* Overlay::of(const BuildContext& context) { return context.findAncestorStateOfType<OverlayState>(); }

// Entries are shared and may outlive the overlay, so their back pointers are cleared. After
// dispose() the list is empty and nothing is left to do here.
OverlayState::~OverlayState() {
  for (const OverlayEntryPtr& entry : entries_) {
    if (entry->overlay_ == this) entry->overlay_ = nullptr;
  }
}

void OverlayState::insert(const OverlayEntryPtr& entry, const OverlayEntry* below) {
  if (!entry || entry->overlay_ == this) return;
  // An entry is in at most one overlay, because overlay_ holds a single pointer and remove()
  // relies on it.
  if (entry->overlay_ != nullptr) entry->overlay_->remove(*entry);
  const auto at = std::find_if(entries_.begin(), entries_.end(),
                               [below](const OverlayEntryPtr& e) { return below != nullptr && e.get() == below; });
  // With entries A, B, C and below = A, the order becomes A, new, B, C. A null below, or one that
  // is not in this overlay, puts the entry last, which is on top.
  entries_.insert(at == entries_.end() ? at : at + 1, entry);
  entry->overlay_ = this;
  if (mounted()) setState();
}

void OverlayState::remove(OverlayEntry& entry) {
  const auto at =
      std::find_if(entries_.begin(), entries_.end(), [&entry](const OverlayEntryPtr& e) { return e.get() == &entry; });
  if (at == entries_.end()) return;
  // Held until the end of this call: the caller may be the entry's last owner.
  const OverlayEntryPtr keep = *at;
  entries_.erase(at);
  // inserted() is false from here on, while mounted() stays true until the entry's state is
  // released.
  entry.overlay_ = nullptr;
  // Before mounting there is nothing to rebuild: the first build reads the whole list.
  if (mounted()) setState();
}

void OverlayState::dispose() {
  for (const OverlayEntryPtr& entry : entries_) {
    if (entry->overlay_ == this) entry->overlay_ = nullptr;
  }
  entries_.clear();
}

WidgetPtr OverlayState::build(BuildContext&) {
  std::vector<WidgetPtr> children;
  children.reserve(entries_.size() + 1);
  // The placeholder keeps index 0 taken when there is no child; otherwise the render object would
  // treat the first entry as its base.
  children.push_back(widget().child() ? widget().child() : SizedBox::shrink());
  for (const OverlayEntryPtr& entry : entries_) children.push_back(make<OverlayEntryWidget>(entry));
  return make<OverlayTheater>(std::move(children));
}

// ---------------------------------------------------------------- portal

namespace {

// Keeps an overlay entry in step with the controller. Every trigger, whether a notification, an
// update, a dependency change or a return to the tree, goes through sync(), which may run
// repeatedly because inserting an entry already in place does nothing.
class OverlayPortalState final : public StateOf<OverlayPortal> {
 public:
  void initState() override { listen(); }
  void didChangeDependencies() override { sync(); }
  void didUpdateWidget(const StatefulWidget& oldWidget) override {
    if (static_cast<const OverlayPortal&>(oldWidget).controller() != widget().controller()) {
      unlisten();
      listen();
    }
    sync();
    // The entry is a separate subtree and its builder reads overlayChild() from the current
    // widget, so it has to be told to build again.
    if (entry_) entry_->markNeedsBuild();
  }
  // Out of the tree the entry leaves at once, in the same frame.
  void deactivate() override {
    // entry_ is kept, so activate() can insert the same entry again, in whichever overlay is
    // nearest by then.
    if (entry_) entry_->remove();
  }
  void activate() override { sync(); }
  void dispose() override {
    unlisten();
    if (entry_) entry_->remove();
    entry_.reset();
  }
  WidgetPtr build(BuildContext&) override { return widget().child() ? widget().child() : SizedBox::shrink(); }

 private:
  void listen() {
    controller_ = widget().controller();
    if (controller_) listener_ = controller_->addListener([this] { sync(); });
  }
  // Uses the stored controller, since widget() may already hold a different one.
  void unlisten() {
    if (controller_) controller_->removeListener(listener_);
    controller_.reset();
  }
  // Puts the entry in the nearest overlay or takes it out, as the
  // controller says.
  void sync() {
    if (!mounted()) return;
    const bool showing = controller_ && controller_->isShowing();
    if (!showing) {
      if (entry_) entry_->remove();
      // Dropping the entry means the next show makes a new one with a new key, so the popup starts
      // with fresh state.
      entry_.reset();
      return;
    }
    OverlayState* overlay = Overlay::of(context());
    // Without an overlay above, nothing is shown until a later sync() finds one.
    if (overlay == nullptr) return;
    if (!entry_) {
      // The entry can be held by the overlay after this state is gone, so its builder keeps only a
      // weak pointer and yields null once the state is dead or unmounted. A strong one would form
      // a cycle, as the state owns the entry.
      std::weak_ptr<State> self = weak_from_this();
      entry_ = std::make_shared<OverlayEntry>([self](BuildContext& context) -> WidgetPtr {
        const auto state = std::static_pointer_cast<OverlayPortalState>(self.lock());
        if (!state || !state->mounted() || !state->widget().overlayChild()) return nullptr;
        return state->widget().overlayChild()(context);
      });
    }
    overlay->insert(entry_);
  }
  std::shared_ptr<OverlayPortalController> controller_;
  ListenerId listener_ = 0;
  OverlayEntryPtr entry_;
};

}  // namespace

std::unique_ptr<State> OverlayPortal::createState() const { return std::make_unique<OverlayPortalState>(); }

}  // namespace tk
