/*
 * Draws one side rail as a column of view buttons and turns taps, context presses and in-app drags
 * on it into ViewRails messages. ViewRailState rebuilds from the current ViewRails record, the
 * active folder, the pending drop and the watched folder records, and groups the buttons by the
 * bits of each folder's place. A drag starts in RailDraggableState, which hit-tests the view for
 * RenderRailDropTarget boxes and calls enter, move, and then leave or drop on the states behind
 * them. Drop handlers do not reorder anything here: they send a move, and the rail shows a new
 * order when the shared records change.
 */
#include "kestrel/src/workbench/view_rail.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/dialogs/hover_tip.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/models/ctabfolder.h"
#include "kestrel/src/models/ctabitem.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/registry/watched_keys.h"
#include "kestrel/src/test_channels/test_registries.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/settings/view_rails_theme_settings.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/rendering/pointer_boxes.h"
#include "toolkit/text/text_segments.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

using Record = std::shared_ptr<const ViewRailsThemeExtension>;
using Highlight = tk::ValueNotifier<bool>;

// Compared for equality in ViewRailState::build(), so a rail with another side value is laid out
// as a left rail.
constexpr int64_t kRightSide = 131072;

// What a view drag carries: the view's folder and its index there.
struct RailDrag {
  // Must be set before the drag reaches a button or a drop handler, since both dereference it.
  // Shared ownership keeps the record usable for the whole drag, even if the button that started
  // it is rebuilt or removed.
  std::shared_ptr<const VCTabFolder> folder;
  int64_t index = 0;
};

// Sizes 0, 1 and 2 pass through and others fall back to 1, so -1 and 5 both give 1. The range is
// tested before the cast because a negative number would turn into a huge index.
std::size_t sizeIndexOf(int64_t size) { return size < 0 || size > 2 ? 1 : static_cast<std::size_t>(size); }
// A theme table with too few entries yields 0.0 instead of a read past its end.
double sizeAt(const std::vector<double>& table, std::size_t i) { return i < table.size() ? table[i] : 0.0; }

// Null for a state that is unmounted, detached or not yet laid out, so callers can read size() and
// the transform whenever they get a box. mounted() is tested before context() is touched.
tk::RenderBox* boxOf(const tk::State& state) {
  if (!state.mounted()) return nullptr;
  auto* box = dynamic_cast<tk::RenderBox*>(state.context().renderObject());
  return box != nullptr && box->attached() && box->hasSize() ? box : nullptr;
}

// A global point in the box's coordinates, none without a laid-out box.
std::optional<tk::Offset> localIn(const tk::RenderBox* box, tk::Offset global) {
  if (box == nullptr) return std::nullopt;
  // The transform to nullptr leads from the box to global coordinates, hence the inversion. A
  // matrix that cannot be inverted, such as a scale to zero, gives no point.
  const std::optional<tk::Matrix> toLocal = box->getTransformTo(nullptr).invert();
  if (!toLocal) return std::nullopt;
  return toLocal->mapPoint(global);
}

// Exactly on the middle counts as the upper half, and so does a missing box. In a box 48 high, dy
// 24 gives false and dy 25 gives true.
bool belowMiddle(const tk::State& state, tk::Offset global) {
  const tk::RenderBox* box = boxOf(state);
  const std::optional<tk::Offset> local = localIn(box, global);
  return local && local->dy > box->size().height / 2;
}

// ---------------------------------------------------------------- in-app drag

// A rail element that takes view drags. Hover goes to every target under
// the pointer (a group end lights up while its buttons are hovered), the
// drop only to the innermost one, so that one drop makes one move.
class RailDropTarget final : public tk::StatefulWidget {
 public:
  // Any of these may be empty. The target that receives the drop gets no onLeave, so an onDrop
  // handler must itself clear whatever onMove set up.
  struct Callbacks {
    std::function<void(const RailDrag&, tk::Offset global)> onMove;
    std::function<void(const RailDrag&)> onLeave;
    std::function<void(const RailDrag&, tk::Offset global)> onDrop;
  };
  using Build = std::function<tk::WidgetPtr(bool hovered)>;
  RailDropTarget(Callbacks callbacks, Build builder) : callbacks(std::move(callbacks)), builder(std::move(builder)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Callbacks callbacks;
  const Build builder;
};

// Driven from outside by RailDraggableState: one enter() when a drag arrives, move() for each
// position, then one leave() or drop(). The first and last of these must stay paired, or the hover
// count drifts.
class RailDropTargetState final : public tk::StateOf<RailDropTarget> {
 public:
  void enter() {
    setState([this] { ++hovering_; });
  }
  void move(const RailDrag& drag, tk::Offset global) {
    if (widget().callbacks.onMove) widget().callbacks.onMove(drag, global);
  }
  void leave(const RailDrag& drag) {
    // The floor of 0 keeps an unmatched leave from making the count negative, which would swallow
    // the next enter().
    setState([this] { hovering_ = std::max(0, hovering_ - 1); });
    if (widget().callbacks.onLeave) widget().callbacks.onLeave(drag);
  }
  void drop(const RailDrag& drag, tk::Offset global) {
    // Takes back the enter() here as well, because finish() sends the receiving target a drop in
    // place of a leave.
    setState([this] { hovering_ = std::max(0, hovering_ - 1); });
    if (widget().callbacks.onDrop) widget().callbacks.onDrop(drag, global);
  }
  tk::WidgetPtr build(tk::BuildContext&) override;

 private:
  // Drags now over this target. As a count it survives two drags at once: when one of them leaves,
  // 2 becomes 1 and the target stays lit.
  int hovering_ = 0;
};

// The box a drag finds on the hit path; it lets what lies below be hit too.
class RenderRailDropTarget final : public tk::RenderProxyBoxWithHitTestBehavior {
 public:
  explicit RenderRailDropTarget(std::weak_ptr<tk::State> target)
      : RenderProxyBoxWithHitTestBehavior(tk::HitTestBehavior::translucent), target_(std::move(target)) {}
  void setTarget(std::weak_ptr<tk::State> target) { target_ = std::move(target); }
  std::shared_ptr<RailDropTargetState> target() const {
    // The cast is unchecked and relies on RailDropTargetState::build() being the one place that
    // hands in a state. The result is null once that state is gone.
    return std::static_pointer_cast<RailDropTargetState>(target_.lock());
  }

 private:
  std::weak_ptr<tk::State> target_;
};

class RailDropTargetBox final : public tk::SingleChildRenderObjectWidget {
 public:
  RailDropTargetBox(std::weak_ptr<tk::State> target, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), target_(std::move(target)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderRailDropTarget>(target_);
  }
  // The render object stays while its widget is replaced, so the reference to the state has to be
  // passed on at each update.
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderRailDropTarget&>(renderObject).setTarget(target_);
  }

 private:
  std::weak_ptr<tk::State> target_;
};

tk::WidgetPtr RailDropTargetState::build(tk::BuildContext&) {
  // The render box gets a weak reference, so it does not keep the state alive; targetsAt() skips
  // boxes whose state has gone.
  return tk::make<RailDropTargetBox>(weak_from_this(), widget().builder(hovering_ > 0));
}

std::unique_ptr<tk::State> RailDropTarget::createState() const { return std::make_unique<RailDropTargetState>(); }

// A rail element that can be dragged: a primary press moved past the slop
// starts a drag of `data`; a ghost follows the pointer in the control
// overlay while the element in place fades.
class RailDraggable final : public tk::StatefulWidget {
 public:
  RailDraggable(RailDrag data, tk::WidgetPtr child, tk::WidgetPtr ghost, tk::Size ghostSize, double draggingOpacity)
      : data(std::move(data)),
        child(std::move(child)),
        ghost(std::move(ghost)),
        ghostSize(ghostSize),
        draggingOpacity(draggingOpacity) {}
  std::unique_ptr<tk::State> createState() const override;
  const RailDrag data;
  const tk::WidgetPtr child;
  const tk::WidgetPtr ghost;
  // The ghost is laid out at exactly this size and centred on the pointer, whatever size the
  // dragged element has.
  const tk::Size ghostSize;
  const double draggingOpacity;
};

// Runs at most one drag at a time. session_ is set by start(), updated by moveTo() and taken away
// by finish() or cancel(); without it those last three do nothing.
class RailDraggableState final : public tk::StateOf<RailDraggable> {
 public:
  // An element removed in mid-drag would otherwise leave its ghost in the overlay and the targets
  // under the pointer lit.
  void dispose() override { cancel(); }

  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::GestureDetector::Callbacks gestures;
    gestures.pan.onStart = [this](const tk::DragStartDetails& d) { start(d.globalPosition); };
    gestures.pan.onUpdate = [this](const tk::DragUpdateDetails& d) { moveTo(d.globalPosition); };
    gestures.pan.onEnd = [this](const tk::DragEndDetails&) { finish(); };
    gestures.pan.onCancel = [this] { cancel(); };
    tk::Listener::Callbacks presses;
    // The pan handlers pass on just a global position, so the view is noted at the press;
    // targetsAt() needs it to choose what to hit-test.
    presses.onPointerDown = [this](const tk::PointerEvent& e) { viewId_ = e.viewId; };
    // The Opacity stays in the tree at 1.0 when no drag runs, so the child keeps the same place in
    // the tree when a drag starts or ends.
    return tk::make<tk::Listener>(
        std::move(presses),
        tk::make<tk::GestureDetector>(
            std::move(gestures), tk::make<tk::Opacity>(session_ ? widget().draggingOpacity : 1.0, widget().child)));
  }

 private:
  struct Session {
    RailDrag data;
    int64_t viewId = 0;
    // The last position reported, which finish() uses for the drop because it is given none of its
    // own.
    tk::Offset position;
    // The targets under the pointer, innermost first.
    std::vector<std::weak_ptr<RailDropTargetState>> entered;
    // Shared with the ghost's builder in the overlay, so moving the ghost takes a new value here
    // and no rebuild of the dragged element.
    std::shared_ptr<tk::ValueNotifier<tk::Offset>> ghostAt;
    std::optional<int64_t> ghostEntry;
    std::weak_ptr<tk::State> overlay;
  };

  void start(tk::Offset global) {
    // Winds up a session still open, so that its ghost and hover counts are not lost when session_
    // is overwritten.
    cancel();
    Session s;
    s.data = widget().data;
    s.viewId = viewId_;
    s.position = global;
    s.ghostAt = std::make_shared<tk::ValueNotifier<tk::Offset>>(global);
    // Without a control overlay the drag still works; it merely shows no ghost, and ghostEntry
    // stays empty.
    if (ControlOverlayState* overlay = ControlOverlayState::of(context())) {
      const tk::RenderBox* box = boxOf(*overlay);
      // The overlay may not begin at the global origin. Its own origin is subtracted later,
      // because the ghost is positioned in overlay coordinates while the pointer is reported in
      // global ones.
      const tk::Offset origin = box != nullptr ? box->getTransformTo(nullptr).mapPoint({0, 0}) : tk::Offset{};
      s.ghostEntry = overlay->insert(ghostWidget(s.ghostAt, origin));
      s.overlay = overlay->weak_from_this();
    }
    setState([&] { session_ = std::move(s); });
    // Runs the first hit test at once, so the targets under the starting point light up without
    // waiting for the next pointer move.
    moveTo(global);
  }

  tk::WidgetPtr ghostWidget(const std::shared_ptr<tk::ValueNotifier<tk::Offset>>& at, tk::Offset origin) const {
    // Size and ghost are copied out because the builder below runs later, from the overlay, and
    // must not reach back into this state.
    const tk::Size size = widget().ghostSize;
    const tk::WidgetPtr ghost = widget().ghost;
    // The ghost sits right under the pointer; ignoring pointers keeps it from covering the drop
    // targets in the hit test of targetsAt().
    return tk::make<tk::IgnorePointer>(
        tk::make<tk::ListenableBuilder>(at, [at, origin, size, ghost](tk::BuildContext&) -> tk::WidgetPtr {
          // With the overlay at (0, 30), a 40 by 40 ghost and the pointer at (100, 200), the left
          // edge is 100 - 0 - 20 = 80 and the top 200 - 30 - 20 = 150.
          const tk::Offset p = at->value();
          return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::Positioned>(
              tk::Positioned::Edges{p.dx - origin.dx - size.width / 2, p.dy - origin.dy - size.height / 2, std::nullopt,
                                    std::nullopt, size.width, size.height},
              ghost)});
        }));
  }

  // The drop targets under a global point, innermost first.
  std::vector<std::shared_ptr<RailDropTargetState>> targetsAt(int64_t viewId, tk::Offset global) const {
    std::vector<std::shared_ptr<RailDropTargetState>> out;
    tk::View* view = tk::WidgetsBinding::instance().viewById(viewId);
    // With the view gone the list is empty, which moveTo() takes as having left every target.
    if (view == nullptr) return out;
    const tk::HitTestResult hits = view->hitTest(global);
    for (const tk::HitTestEntry& entry : hits.path()) {
      // The hit path holds every kind of render object; the cast picks out the rail's targets and
      // keeps their order, on which the choice of receiver in finish() depends.
      const auto* box = dynamic_cast<const RenderRailDropTarget*>(entry.target());
      if (box == nullptr) continue;
      if (auto target = box->target(); target && target->mounted()) out.push_back(std::move(target));
    }
    return out;
  }

  // Compares the targets now under the pointer with those entered before. Going from one button to
  // another in the same group, the first button gets leave(), the second enter(), and the group
  // end, present in both lists, just another move().
  void moveTo(tk::Offset global) {
    if (!session_) return;
    Session& s = *session_;
    s.position = global;
    s.ghostAt->setValue(global);
    const auto now = targetsAt(s.viewId, global);
    const auto isNow = [&now](const RailDropTargetState* t) {
      return std::any_of(now.begin(), now.end(), [t](const auto& e) { return e.get() == t; });
    };
    const auto wasIn = [&s](const RailDropTargetState* t) {
      return std::any_of(s.entered.begin(), s.entered.end(), [t](const auto& e) { return e.lock().get() == t; });
    };
    // Copied, like the list in the loop below, so the callbacks work on values that do not belong
    // to the session.
    const RailDrag data = s.data;
    for (const auto& was : std::vector(s.entered)) {
      const auto target = was.lock();
      if (target && target->mounted() && !isNow(target.get())) target->leave(data);
    }
    // Entering comes before move(), so a target already counts as hovered when its onMove handler
    // runs.
    for (const auto& target : now) {
      if (!wasIn(target.get())) target->enter();
    }
    // Recorded before the move callbacks run, so the list matches the enter() calls made so far.
    // finish() and cancel() rely on it to balance them.
    s.entered.assign(now.begin(), now.end());
    for (const auto& target : now) target->move(data, global);
  }

  // Uses the targets of the last moveTo() without a new hit test. With a button inside a group end
  // entered, the button gets the drop and the group end a leave; if the button has been unmounted
  // meanwhile, the group end gets the drop.
  void finish() {
    if (!session_) return;
    Session s = std::move(*session_);
    // The session ends before any target is called, so a drop handler runs with no drag in
    // progress and the ghost already removed.
    endSession(s);
    bool dropped = false;
    for (const auto& weak : s.entered) {
      const auto target = weak.lock();
      if (!target || !target->mounted()) continue;
      if (!dropped) {
        target->drop(s.data, s.position);
        dropped = true;
      } else {
        target->leave(s.data);
      }
    }
  }

  // Every target still mounted gets a leave and none a drop. Without a session this does nothing,
  // which lets start() and dispose() call it unconditionally.
  void cancel() {
    if (!session_) return;
    Session s = std::move(*session_);
    endSession(s);
    for (const auto& weak : s.entered) {
      if (const auto target = weak.lock(); target && target->mounted()) target->leave(s.data);
    }
  }

  // Expects the session already moved out into the caller's local, since session_ is cleared here
  // while the caller goes on using s.
  void endSession(const Session& s) {
    const auto overlay = std::static_pointer_cast<ControlOverlayState>(s.overlay.lock());
    // The overlay is held weakly and may have gone during the drag, in which case there is no
    // entry left to take out.
    if (s.ghostEntry && overlay && overlay->mounted()) overlay->remove(*s.ghostEntry);
    // Moving the value out of an optional leaves it engaged, so without the reset the drag would
    // still seem to be running.
    session_.reset();
    if (mounted()) setState();
  }

  std::optional<Session> session_;
  int64_t viewId_ = 0;
};

std::unique_ptr<tk::State> RailDraggable::createState() const { return std::make_unique<RailDraggableState>(); }

// ---------------------------------------------------------------- elements

// An element with m free on the rail's outer side and b on its inner side.
// Its own layer keeps a hovered button's repaint to itself, and holds the
// active indicator, which lies in the outer margin; the element's key moves
// out with it.
tk::WidgetPtr fitted(tk::WidgetPtr element, bool right, double margin, double border) {
  // Copied first, because the element is moved into the padding below and its pointer is empty
  // afterwards.
  tk::KeyPtr key = element->key();
  return tk::make<tk::RepaintBoundary>(
      tk::make<tk::Padding>(right ? tk::EdgeInsets{border, 0, margin, 0} : tk::EdgeInsets{margin, 0, border, 0},
                            std::move(element)),
      std::move(key));
}

// Has the side length and vertical margin of a RailButton, so showing it shifts the following
// buttons by exactly one button place.
tk::WidgetPtr dropSlot(const ViewRailsThemeExtension& r, std::size_t size) {
  const double side = sizeAt(r.buttonSizes, size);
  tk::BoxDecoration slot;
  slot.color = r.dropFillColor;
  slot.border = tk::Border::all(r.accentColor, r.dropBorderWidth);
  slot.borderRadius = tk::BorderRadius::circular(r.buttonCornerRadius);
  return tk::make<tk::Padding>(tk::EdgeInsets{0, r.buttonMargin, 0, r.buttonMargin},
                               tk::make<tk::SizedBox>(side, side, tk::make<tk::DecoratedBox>(slot)));
}

tk::WidgetPtr separator(const ViewRailsThemeExtension& r) {
  return tk::make<tk::Padding>(
      tk::EdgeInsets{0, r.separatorMargin, 0, r.separatorMargin},
      tk::make<tk::SizedBox>(r.separatorWidth, r.separatorThickness, tk::make<tk::ColoredBox>(r.separatorColor)));
}

// The first user-perceived character of a label, upper-cased; "?" for none.
std::u16string fallbackLetter(const std::u16string& label) {
  // Takes a whole grapheme, so a letter with combining marks or an emoji built of several code
  // points is not cut apart.
  const std::u16string_view first = tk::firstGraphemes(label, 1);
  if (first.empty()) return u"?";
  // The false says that the text is not NUL-terminated. ICU only borrows the buffer here and makes
  // its own copy once toUpper() changes it, so the label is not written to.
  icu::UnicodeString letter(false, first.data(), static_cast<int32_t>(first.size()));
  // Follows ICU's default locale and can change the length: "ß" becomes "SS". The result is
  // therefore built from letter.length(), not from the old size.
  letter.toUpper();
  return std::u16string(letter.getBuffer(), static_cast<std::size_t>(letter.length()));
}

class RailButton final : public tk::StatefulWidget {
 public:
  // item and drag.folder must not be null, as build() dereferences both. The callbacks may be
  // empty. icons() sets active just for a selected button, so the two flags are not independent.
  struct Config {
    std::shared_ptr<const VCTabItem> item;
    bool selected = false;
    bool active = false;
    bool right = false;
    int64_t size = 1;
    std::function<void()> onTap;
    RailDrag drag;
    std::function<void(const RailDrag&, bool lowerHalf)> onDrop;
    std::function<void(const tk::PointerEvent&)> onMenu;
  };
  RailButton(Config config, tk::KeyPtr key) : StatefulWidget(std::move(key)), config(std::move(config)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Config config;
};

// Wraps the face from the inside out: input handling, the active marker, tooltip and margin, then
// the draggable, and the drop target outermost. With that order the insertion line is not faded
// along with the dragged button.
class RailButtonState final : public tk::StateOf<RailButton> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    // Keeps the theme record alive while r refers into it. The drop target's builder runs later
    // and so receives copies of the colour and thickness instead of r.
    const Record record = viewRailsThemeOf(Theme::maybeOf(context));
    const ViewRailsThemeExtension& r = *record;
    const RailButton::Config& c = widget().config;
    const std::size_t size = sizeIndexOf(c.size);
    const double side = sizeAt(r.buttonSizes, size);

    // The first match wins: active, then selected, then hovered. Hovering a selected button thus
    // leaves its ground unchanged, and a button in none of these states has no ground colour.
    std::optional<tk::Color> ground;
    if (c.active) {
      ground = r.openColor;
    } else if (c.selected) {
      ground = r.selectedColor;
    } else if (hovered_) {
      ground = r.hoverColor;
    }
    const std::u16string label = c.item->text.value_or(u"");
    const std::u16string tip = c.item->toolTipText && !c.item->toolTipText->empty() ? *c.item->toolTipText : label;
    const tk::WidgetPtr icon = iconOf(r, label, sizeAt(r.iconSizes, size));

    tk::BoxDecoration groundBox;
    groundBox.color = ground;
    groundBox.borderRadius = tk::BorderRadius::circular(r.buttonCornerRadius);
    tk::WidgetPtr face = tk::make<tk::SizedBox>(
        side, side,
        tk::make<tk::DecoratedBox>(groundBox, tk::make<tk::Center>(tk::make<tk::Opacity>(
                                                  c.selected || hovered_ ? 1.0 : r.idleIconOpacity, icon))));
    tk::Listener::Callbacks presses;
    presses.onPointerDown = [this](const tk::PointerEvent& e) {
      // An exact comparison: a secondary press with another button held as well opens no menu.
      if (e.buttons == tk::kSecondaryButton && widget().config.onMenu) widget().config.onMenu(e);
    };
    // Opaque, so the whole square takes presses and not just the icon drawn in its middle.
    face = tk::make<tk::Listener>(std::move(presses), std::move(face), tk::HitTestBehavior::opaque);
    tk::GestureDetector::Callbacks taps;
    taps.onTap = [this] {
      // Reads the configuration at the time of the tap, so the handler of the latest widget runs.
      if (widget().config.onTap) widget().config.onTap();
    };
    face = tk::make<tk::GestureDetector>(std::move(taps), std::move(face));
    tk::MouseRegion::Callbacks region;
    region.onEnter = [this](const tk::PointerEvent&) { setState([this] { hovered_ = true; }); };
    region.onExit = [this](const tk::PointerEvent&) { setState([this] { hovered_ = false; }); };
    face = tk::make<tk::MouseRegion>(std::move(region), std::move(face), tk::SystemMouseCursor::hand);
    face = tagSemantics(*c.drag.folder, std::move(face), u"rail:CTabItem/" + toU16(c.item->id));

    std::vector<tk::WidgetPtr> layers{std::move(face)};
    if (c.active) {
      tk::BoxDecoration bar;
      bar.color = r.accentColor;
      bar.borderRadius = tk::BorderRadius::circular(r.markerRadius);
      // Top and bottom are pinned and the width is fixed, so the bar's height follows from the
      // button. The negative edge pushes it outside: an offset of 4 on a left rail gives left =
      // -4, in the margin that fitted() leaves free.
      tk::Positioned::Edges at{std::nullopt, r.markerInset, std::nullopt, r.markerInset, r.markerWidth, std::nullopt};
      (c.right ? at.right : at.left) = -r.markerOffset;
      layers.push_back(tk::make<tk::Positioned>(at, tk::make<tk::DecoratedBox>(bar)));
    }
    // Clipping must stay off, or the marker with its negative edge would be cut away.
    tk::WidgetPtr shown =
        tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::none);
    shown =
        tk::make<HoverTip>(tip, std::move(shown), nullptr,
                           std::chrono::duration_cast<std::chrono::microseconds>(r.tooltipWaitDuration).count(), true);
    // The margin lies inside the drop target, so a drag between two buttons still meets one of
    // them. Being equal above and below, it leaves the middle used by lowerHalf() at the button's
    // own middle.
    shown = tk::make<tk::Padding>(tk::EdgeInsets{0, r.buttonMargin, 0, r.buttonMargin}, std::move(shown));

    tk::BoxDecoration ghostBox;
    ghostBox.color = r.dropFillColor;
    ghostBox.borderRadius = tk::BorderRadius::circular(r.buttonCornerRadius);
    const tk::WidgetPtr ghost = tk::make<tk::DecoratedBox>(ghostBox, tk::make<tk::Center>(icon));
    shown = tk::make<RailDraggable>(c.drag, std::move(shown), ghost, tk::Size{side, side}, r.dragSourceOpacity);

    RailDropTarget::Callbacks drops;
    drops.onMove = [this](const RailDrag&, tk::Offset global) {
      const bool lower = lowerHalf(global);
      // Rebuilds when the half changes, not on every pointer move. An empty dropHalf_ differs from
      // both values, so the first move sets it in any case.
      if (dropHalf_ != lower) setState([&] { dropHalf_ = lower; });
    };
    drops.onLeave = [this](const RailDrag&) { setState([this] { dropHalf_.reset(); }); };
    drops.onDrop = [this](const RailDrag& drag, tk::Offset global) {
      // Prefers the half last shown, so the view lands where the insertion line was; the position
      // is measured anew just when no move came before.
      const bool lower = dropHalf_.value_or(lowerHalf(global));
      setState([this] { dropHalf_.reset(); });
      if (widget().config.onDrop) widget().config.onDrop(drag, lower);
    };
    const std::optional<bool> half = dropHalf_;
    const tk::Color accent = r.accentColor;
    const double thickness = r.dropBorderWidth;
    return tk::make<RailDropTarget>(std::move(drops), [shown, half, accent, thickness](bool hovered) -> tk::WidgetPtr {
      std::vector<tk::WidgetPtr> layers{shown};
      // Both are needed: hovered comes from the target's count, half from the last move. The line
      // lies at the top edge for false and at the bottom edge for true.
      if (hovered && half) {
        tk::Positioned::Edges at{0.0, std::nullopt, 0.0, std::nullopt, std::nullopt, thickness};
        (*half ? at.bottom : at.top) = 0.0;
        layers.push_back(tk::make<tk::Positioned>(at, tk::make<tk::IgnorePointer>(tk::make<tk::ColoredBox>(accent))));
      }
      return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::none);
    });
  }

 private:
  static std::u16string toU16(int64_t n) {
    // Decimal digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }

  tk::WidgetPtr iconOf(const ViewRailsThemeExtension& r, const std::u16string& label, double iconSize) const {
    const auto& item = widget().config.item;
    if (item->image) {
      // Building the image may yield null, and then the letter is shown just as for an item
      // without an image.
      if (tk::WidgetPtr image = ImageUtils::buildVImage(item->image, {.size = iconSize})) return image;
    }
    return tk::make<tk::Text>(fallbackLetter(label), r.letterStyle);
  }

  bool lowerHalf(tk::Offset global) const { return belowMiddle(*this, global); }

  bool hovered_ = false;
  // Empty without a drag over the button, false for its upper half and true for its lower half.
  std::optional<bool> dropHalf_;
};

std::unique_ptr<tk::State> RailButton::createState() const { return std::make_unique<RailButtonState>(); }

// The drop target around one group, with its open end. The open end spans
// the rail, so that the end of an empty group still shows when the free
// middle points a drag to it.
tk::WidgetPtr endDrop(const ViewRailsThemeExtension& r, int64_t place, bool atBottom,
                      const std::shared_ptr<Highlight>& highlight, std::vector<tk::WidgetPtr> elements,
                      double railWidth) {
  const tk::WidgetPtr open = tk::make<tk::SizedBox>(railWidth, r.endDropHeight);
  // The open end faces the free middle in both cases: above the buttons in the bottom group, below
  // them in the top group.
  if (atBottom) {
    elements.insert(elements.begin(), open);
  } else {
    elements.push_back(open);
  }
  const tk::WidgetPtr column =
      tk::make<tk::Column>(std::move(elements), tk::RenderFlex::Config{.mainAxisSize = tk::MainAxisSize::min});
  const tk::Color fill = r.dropFillColor;
  RailDropTarget::Callbacks drops;
  // Names a place but no target folder, unlike a drop on a button. It runs when the pointer is
  // over the open end or between elements, because a button under the pointer is the inner target
  // and takes the drop.
  drops.onDrop = [place](const RailDrag& drag, tk::Offset) { ViewRails::sendMove(drag.folder->id, drag.index, place); };
  return tk::make<RailDropTarget>(std::move(drops), [highlight, column, fill](bool hovered) -> tk::WidgetPtr {
    // Two sources light the end: its own hover, which reruns the outer builder, and the notifier
    // set by the free middle, which reruns just this one. The column is built once and reused by
    // both.
    return tk::make<tk::ListenableBuilder>(highlight, [highlight, column, fill, hovered](tk::BuildContext&) {
      tk::BoxDecoration box;
      if (hovered || highlight->value()) box.color = fill;
      return tk::make<tk::DecoratedBox>(box, column);
    });
  });
}

// Holds no layout of its own: build() reads the shared records afresh, and the listeners set up in
// initState() merely ask for a rebuild.
class ViewRailState final : public tk::StateOf<ViewRail> {
 public:
  void initState() override {
    folders_.setListener(makeListener([this](const VChange&) { changed(); }));
    currentId_ = ViewRails::current().addListener([this] { railsChanged(); });
    activeId_ = ViewRails::activeFolder().addListener([this] { changed(); });
    dropId_ = ViewRails::drop().addListener([this] { changed(); });
    watch();
  }

  void dispose() override {
    // These listeners capture this, so they must be gone before the state is destroyed.
    ViewRails::current().removeListener(currentId_);
    ViewRails::activeFolder().removeListener(activeId_);
    ViewRails::drop().removeListener(dropId_);
    folders_.clear();
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const ViewRails& rails = ViewRails::current().value();
    const Record record = viewRailsThemeOf(Theme::maybeOf(context));
    const ViewRailsThemeExtension& r = *record;
    const bool right = widget().side == kRightSide;
    const std::size_t size = sizeIndexOf(rails.size);
    const double m = sizeAt(r.railOuterInsets, size), b = sizeAt(r.railInnerInsets, size);
    // Applied to separators and drop slots too, so they line up with the buttons.
    const auto fit = [&](std::vector<tk::WidgetPtr> group) {
      for (auto& element : group) element = fitted(std::move(element), right, m, b);
      return group;
    };
    // In a place, bit 1 means the right rail and bit 0 the bottom group: 0 is left top, 1 left
    // bottom, 2 right top and 3 right bottom. Adding 1 to this value therefore gives the bottom
    // group of the same rail.
    const int64_t topPlace = right ? 2 : 0;

    tk::RenderFlex::Config start;
    start.mainAxisSize = tk::MainAxisSize::min;
    start.crossAxisAlignment = tk::CrossAxisAlignment::start;
    const tk::WidgetPtr children = tk::make<tk::ClipRect>(
        tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Column>(widget().children, start)));
    // The free-middle target fills the area beneath the side bar's own controls. Being expanded,
    // this part takes the height left over and pushes the bottom group to the end of the rail.
    const tk::WidgetPtr middle = tk::make<tk::Expanded>(
        tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::Positioned::fill(gapDrop(right)), children},
                            tk::Alignment::topLeft(), tk::StackFit::expand));

    const double width = rails.railWidth(context);
    std::vector<tk::WidgetPtr> column{
        tk::make<tk::SizedBox>(std::nullopt, r.railEndPadding),
        endDrop(r, topPlace, false, highlights_[0], fit(group(rails, r, right, false)), width),
        middle,
        endDrop(r, topPlace + 1, true, highlights_[1], fit(group(rails, r, right, true)), width),
        tk::make<tk::SizedBox>(std::nullopt, r.railEndPadding),
    };
    tk::Listener::Callbacks presses;
    presses.onPointerDown = [this](const tk::PointerEvent& e) {
      // A press on a button reaches the button's listener first, which stores the pointer in
      // menuPointer_. Skipping that pointer here keeps one press from opening both the view menu
      // and the rail menu.
      if (e.buttons != tk::kSecondaryButton || e.pointer == menuPointer_) return;
      ViewRails::sendRailMenu(widget().model->id, belowMiddle(*this, e.position), onRail(e.position));
    };
    return tk::make<tk::Listener>(std::move(presses),
                                  tk::make<tk::SizedBox>(width, std::nullopt, tk::make<tk::Column>(std::move(column))),
                                  tk::HitTestBehavior::translucent);
  }

 private:
  void changed() {
    if (mounted()) setState();
  }
  void railsChanged() {
    // The folder order may have changed, so the watched keys are renewed before the rebuild reads
    // the folders.
    watch();
    changed();
  }

  static int64_t folderKey(int64_t id) { return WidgetKey::of(type::kCTabFolder, id); }

  void watch() {
    std::vector<int64_t> wanted;
    // Covers the folders of both rails, as folderOrder is not split by side; group() does the
    // splitting.
    for (const int64_t id : ViewRails::current().value().folderOrder) wanted.push_back(folderKey(id));
    folders_.watch(std::move(wanted));
  }

  // Falls back to the global point when the rail has no laid-out box, so a menu request still
  // carries a position.
  tk::Offset onRail(tk::Offset global) const { return localIn(boxOf(*this), global).value_or(global); }

  // Draws nothing itself and shows its choice by lighting a group end. The half is measured on the
  // whole rail, not on the gap: in a right rail 600 high, a drop at 350 goes to place 2 + 1 = 3.
  tk::WidgetPtr gapDrop(bool right) {
    RailDropTarget::Callbacks drops;
    drops.onMove = [this](const RailDrag&, tk::Offset global) { over(belowMiddle(*this, global)); };
    drops.onLeave = [this](const RailDrag&) { over(std::nullopt); };
    drops.onDrop = [this, right](const RailDrag& drag, tk::Offset global) {
      // No leave follows a drop, so the highlight has to be cleared here.
      over(std::nullopt);
      const bool nearerBottom = belowMiddle(*this, global);
      ViewRails::sendMove(drag.folder->id, drag.index, (right ? 2 : 0) + (nearerBottom ? 1 : 0));
    };
    return tk::make<RailDropTarget>(std::move(drops), [](bool) { return tk::SizedBox::expand(); });
  }

  void over(std::optional<bool> nearerBottom) {
    // An empty optional equals neither false nor true, so passing nullopt turns both ends off.
    highlights_[0]->setValue(nearerBottom == false);
    highlights_[1]->setValue(nearerBottom == true);
  }

  std::vector<tk::WidgetPtr> group(const ViewRails& rails, const ViewRailsThemeExtension& r, bool right, bool bottom) {
    std::vector<tk::WidgetPtr> out;
    for (const int64_t id : rails.folderOrder) {
      const auto place = rails.places.find(id);
      // A folder without an entry counts as place 0, the top group of the left rail.
      const int64_t p = place == rails.places.end() ? 0 : place->second;
      if (((p & 2) != 0) != right || ((p & 1) != 0) != bottom) continue;
      const auto folder = std::dynamic_pointer_cast<const VCTabFolder>(VRegistry::instance().valueAt(folderKey(id)));
      if (!folder) continue;
      std::vector<tk::WidgetPtr> buttons = icons(folder, p, rails.size, r, right);
      // Skipped before the separator is added, so a folder without buttons leaves no stray or
      // doubled line.
      if (buttons.empty()) continue;
      if (!out.empty()) out.push_back(separator(r));
      for (auto& button : buttons) out.push_back(std::move(button));
    }
    return out;
  }

  std::vector<tk::WidgetPtr> icons(const std::shared_ptr<const VCTabFolder>& folder, int64_t place, int64_t size,
                                   const ViewRailsThemeExtension& r, bool right) {
    std::vector<std::shared_ptr<const VCTabItem>> items;
    if (folder->items) {
      for (const auto& item : *folder->items)
        if (item) items.push_back(item);
    }
    if (items.empty()) return {};
    const auto count = static_cast<int64_t>(items.size());
    // Bit 2 of the place marks a folder with no view shown as selected. Place 6 is 4 + 2: the top
    // group of the right rail, with no button selected or active.
    const bool noneSelected = (place & 4) != 0;
    const int64_t selection = folder->selection.value_or(0);
    const bool folderActive = ViewRails::activeFolder().value() == folder->id;
    int64_t slot = -1;
    if (const auto& drop = ViewRails::drop().value(); drop && drop->folder == folder->id) {
      // Clamped to 0..count, where count means after the last button: index 9 over three views
      // gives slot 3. The initial -1 matches no position and shows no slot.
      slot = std::clamp<int64_t>(drop->index, 0, count);
    }
    const std::size_t sizeIndex = sizeIndexOf(size);
    // Drops the no-selection bit, so that place 6 is sent as 2 in a move.
    const int64_t side = place & 3;
    const int64_t folderId = folder->id;

    std::vector<tk::WidgetPtr> out;
    for (int64_t i = 0; i < count; ++i) {
      if (i == slot) out.push_back(dropSlot(r, sizeIndex));
      RailButton::Config c;
      c.item = items[i];
      c.selected = !noneSelected && i == selection;
      c.active = c.selected && folderActive;
      c.right = right;
      c.size = size;
      c.onTap = [folderId, i] { ViewRails::send(folderId, i); };
      c.drag = RailDrag{folder, i};
      c.onMenu = [this, folderId, i](const tk::PointerEvent& e) {
        // Stored before the rail's own listener sees the same press, which then ignores it.
        menuPointer_ = e.pointer;
        ViewRails::sendViewMenu(folderId, i, onRail(e.position));
      };
      c.onDrop = [folderId, i, count, side](const RailDrag& drag, bool lowerHalf) {
        // The upper half inserts before this view, the lower half before the next one, and -1
        // stands for the end. With three views, the lower half of view 1 gives 2 and the lower
        // half of view 2 gives -1.
        const int64_t at = !lowerHalf ? i : (i + 1 < count ? i + 1 : -1);
        ViewRails::sendMove(drag.folder->id, drag.index, side, folderId, at);
      };
      // Made of ids, not positions, so hover state and a running drag stay with their view when
      // the order changes.
      const std::string key = std::to_string(folderId) + "/" + std::to_string(items[i]->id);
      out.push_back(tk::make<RailButton>(std::move(c), tk::make<tk::ValueKey<std::string>>(key)));
    }
    // The loop stops before count, so a slot behind the last button is added here.
    if (slot == count) out.push_back(dropSlot(r, sizeIndex));
    return out;
  }

  tk::ListenerId currentId_{}, activeId_{}, dropId_{};
  WatchedKeys folders_;
  // The pointer of the last press that opened a view menu; empty until there has been one.
  std::optional<int64_t> menuPointer_;
  // [top end, bottom end]: the end the free middle points a drag to.
  std::shared_ptr<Highlight> highlights_[2] = {std::make_shared<Highlight>(false), std::make_shared<Highlight>(false)};
};

}  // namespace

std::unique_ptr<tk::State> ViewRail::createState() const { return std::make_unique<ViewRailState>(); }

}  // namespace kestrel
