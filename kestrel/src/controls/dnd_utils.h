// Drag and drop inside a window, and its report to the host.
//
// wrapDraggable makes a widget draggable: past 4 logical pixels of travel
// the drag starts at the press position; with a DragSource in the model the
// host hears "DragDetect/DragDetect" (26), may refuse the start (27), and
// hears "Drag/dragFinished" (23) when it ends. A drag shown (the host let it,
// or 400 ms of silence) dims its source, draws its feedback at the pointer,
// owns the Escape key and reports itself to the host for other windows.
//
// wrapDropTarget wraps a control in a negotiator that reports a drag over
// it to the host's DropTarget (28 enter, 31 over, 29 leave) and takes the
// host's answer (34): the drop cursor, a 50 ms repeat of "over" while the
// answer asks to scroll or expand, and the owner's onAnswer. The drop goes
// to the owner's handler. A drag enters every target under the pointer,
// nested ones too; the innermost that accepts takes the drop. A target
// that asks for a drop border is framed by a layer over the window, not
// inside itself, so that entering it repaints only that layer.
//
// One drag per engine: DragSession holds it, the drag shown and the targets
// it entered; RemoteDragReporter sends its pointer across windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/controls/control_dnd.h"
#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/models/control.h"
#include "kestrel/src/models/event.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/hit_test.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// A drag's data and where it is (window coordinates of its view).
struct DragDetails {
  DndDragPayload data;
  tk::Offset position;
};

// ---- drop targets ----

struct DropTargetOptions {
  using Builder = std::function<tk::WidgetPtr(tk::BuildContext&, tk::WidgetPtr child, bool highlighted)>;
  bool alwaysAccepts = false;
  bool alwaysResolves = false;
  // Framed while highlighted: the frame is drawn by the drag's overlay
  // (dropBorderLayer), so that highlighting a target repaints nothing of it.
  bool dropBorder = false;
  Builder builder;
  std::function<void(const DndNegotiationState&)> onAnswer;
  std::function<void()> onLeave;
  std::function<std::int64_t(const DragDetails&)> resolveIndex;
  std::function<std::int64_t(const DragDetails&)> resolveItemId;
  std::function<std::optional<tk::Offset>(const DragDetails&)> resolvePosition;
};

using DropHandler = std::function<void(const DndDragPayload&, std::optional<std::int64_t> index,
                                       std::optional<std::int64_t> itemId, tk::Offset local)>;

tk::WidgetPtr wrapDropTarget(tk::WidgetPtr child, DropHandler onDrop, const VControl& model,
                             DropTargetOptions options = {});

class DropTargetNegotiator final : public tk::StatefulWidget {
 public:
  DropTargetNegotiator(std::optional<std::int64_t> targetId, DropHandler onDrop, DropTargetOptions options,
                       tk::WidgetPtr child)
      : targetId(targetId), onDrop(std::move(onDrop)), options(std::move(options)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::optional<std::int64_t> targetId;
  const DropHandler onDrop;
  const DropTargetOptions options;
  const tk::WidgetPtr child;
};

class DropTargetNegotiatorState final : public tk::StateOf<DropTargetNegotiator> {
 public:
  // A local drag: reaching, moving over, leaving and dropping on the target.
  bool willAccept(const DragDetails& details);
  void onMove(const DragDetails& details);
  void onLeave();
  void onDrop(const DragDetails& details);

  // A drag of another window, relayed by the host (window positions).
  void remoteEnter(tk::Offset position);
  void remoteOver(tk::Offset position);
  void remoteLeave();
  void remoteDrop(tk::Offset position);

  std::optional<std::int64_t> targetId() const { return widget().targetId; }
  bool highlighted() const { return candidate_ || remoteHover_; }
  bool repeating() const { return repeat_ != nullptr; }

  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void deactivate() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  void send(std::int64_t channel, const DragDetails* details);
  tk::Offset localPosition(const DragDetails& details) const;
  void enterStep(const DragDetails& details);
  void stopRepeat();
  void answered(const DndNegotiationState& state);
  void repeatCheck();
  void subscribe();
  void unsubscribe();
  void cancelled();
  void setCandidate(bool on);
  void setRemoteHover(bool on);
  void highlightChanged();
  static DragDetails remoteDetails(tk::Offset position) { return DragDetails{DndDragPayload{0}, position}; }

  bool candidate_ = false;
  bool remoteHover_ = false;
  bool entered_ = false;
  std::optional<DragDetails> last_;
  tk::TimerHandle repeat_;
  std::optional<std::int64_t> subscribedId_;
  DndSession::ListenerId answerToken_ = 0;
  tk::ListenerId cancelsListener_ = 0;
  tk::Lifetime life_;
};

// The targets framed now: those highlighted that asked for a drop border,
// by a drag of this window (local) or of another (remote).
class DropBorders {
 public:
  static constexpr tk::Color kColor = 0xFF2196F3;
  static constexpr double kWidth = 2;
  static DropBorders& instance();

  // Both false forgets the target.
  void set(const std::shared_ptr<DropTargetNegotiatorState>& target, bool local, bool remote);
  void forget(const DropTargetNegotiatorState* target);
  std::vector<std::shared_ptr<DropTargetNegotiatorState>> framed(bool remote) const;
  tk::ChangeNotifier& changes() { return changes_; }

 private:
  struct Entry {
    const DropTargetNegotiatorState* key = nullptr;
    std::weak_ptr<DropTargetNegotiatorState> target;
    bool local = false;
    bool remote = false;
  };
  std::vector<Entry> entries_;
  tk::ChangeNotifier changes_;
};

// Fills its place with the frames of the given targets that lie in its
// view, in a layer of its own that the pointer ignores; repaints when the
// framed targets change and, with `follows`, on its every notice (the
// drag's moves: a target the host moved is framed where it is now).
using FramedTargets = std::function<std::vector<std::shared_ptr<DropTargetNegotiatorState>>()>;
tk::WidgetPtr dropBorderLayer(FramedTargets targets, tk::Listenable* follows = nullptr);

// The innermost mounted negotiator on a hit path (with needsTargetId, the
// innermost that has a DropTarget id), or null.
std::shared_ptr<DropTargetNegotiatorState> negotiatorOnPath(const tk::HitTestResult& hits, bool needsTargetId);

// ---- drag sources ----

struct DraggableOptions {
  bool alwaysDraggable = false;
  std::function<void()> beforeDragDetect;
  // Owned by the caller for the wrapped widget's whole life.
  DragDetectGate* dragDetectGate = nullptr;
  std::function<void(bool doit)> onDragStartVerdict;
  std::function<void()> onDragStarted;
};

using DragDetectPayload = std::function<VEvent()>;
using FeedbackBuilder = std::function<tk::WidgetPtr(const tk::WidgetPtr& child)>;

// The model is the control whose DragSource applies; its events go to it.
tk::WidgetPtr wrapDraggable(tk::WidgetPtr child, DndDragPayload data, DragDetectPayload dragDetectPayload,
                            FeedbackBuilder feedback, std::shared_ptr<const VControl> model,
                            DraggableOptions options = {});

// The feedback of a plain control: nothing to draw.
tk::WidgetPtr emptyFeedback(const tk::WidgetPtr& child);

class DraggableState;

// The engine's one drag: the avatar under the pointer, the drag shown and
// the targets entered.
class DragSession {
 public:
  static DragSession& instance();

  // The payload of the drag shown, none while none is.
  std::optional<DndDragPayload> shown() const;
  std::uint64_t shownDrag() const { return shownDrag_.value(); }
  std::int64_t showCount() const { return showCount_; }
  tk::ValueNotifier<std::uint64_t>& shownDragChanges() { return shownDrag_; }
  // Where the drag is (window coordinates); follows every move.
  tk::ValueNotifier<tk::Offset>& position() { return position_; }
  bool dragging() const { return avatar_.has_value(); }

  // The state side of a drag; used by the draggable.
  std::uint64_t begin(std::weak_ptr<DraggableState> source, DndDragPayload data, std::int64_t viewId,
                      tk::Offset position);
  void moveTo(std::uint64_t serial, tk::Offset position);
  // Ends the avatar: true when a target accepted the drop.
  bool end(std::uint64_t serial, bool dropped);
  void setShown(std::uint64_t serial);
  void clearShown(std::uint64_t serial);

 private:
  struct Entered {
    std::weak_ptr<DropTargetNegotiatorState> target;
    bool accepted = false;
  };
  struct Avatar {
    std::uint64_t serial = 0;
    std::weak_ptr<DraggableState> source;
    DndDragPayload data;
    std::int64_t viewId = 0;
    tk::Offset position;
    std::vector<Entered> entered;
    std::weak_ptr<DropTargetNegotiatorState> active;
  };
  std::vector<std::shared_ptr<DropTargetNegotiatorState>> targetsAt(std::int64_t viewId, tk::Offset position) const;
  void retarget();
  void leaveAll();

  std::optional<Avatar> avatar_;
  tk::ValueNotifier<std::uint64_t> shownDrag_{0};
  tk::ValueNotifier<tk::Offset> position_{tk::Offset{}};
  std::uint64_t nextSerial_ = 1;
  std::int64_t showCount_ = 0;
};

// One Escape handler per engine: while armed, Escape goes nowhere else and
// its key-down runs the action.
class EscapeCancelsDrag {
 public:
  static EscapeCancelsDrag& instance();
  void arm(std::function<void()> action);
  void disarm();
  bool armed() const { return handler_.has_value(); }

 private:
  std::optional<tk::HardwareKeyboard::HandlerId> handler_;
  std::function<void()> action_;
};

// ---- across windows ----

// From a window position to display coordinates (the Shell's conversion).
using DisplayConversion = std::function<tk::Offset(tk::Offset)>;
// The conversion of the Shell an element lies in; none outside any Shell.
using ShellConversionLookup = std::function<std::optional<DisplayConversion>(tk::BuildContext&)>;
// Installed by the shells; drags are reported across windows only with it.
void setShellConversionLookup(ShellConversionLookup lookup);

class RemoteDragReporter {
 public:
  static constexpr tk::Micros kInterval = 16'000;
  static RemoteDragReporter& instance();

  void start(std::shared_ptr<const VWidget> source, DisplayConversion toDisplay, std::int64_t viewId);
  void move(tk::Offset position);
  void release(tk::Offset position);
  void cancel();
  void stop();
  void image(std::int64_t run, std::vector<std::uint8_t> png, tk::Size size);

  bool active() const { return source_ != nullptr; }
  std::int64_t run() const { return run_; }
  std::int64_t answer() const { return answer_; }
  // The cursor last asked of the platform for a pointer outside the window.
  std::optional<tk::SystemMouseCursor> cursorShown() const { return cursorShown_; }

 private:
  void report(std::int64_t channel, tk::Offset position);
  void tick();
  void updateCursor();

  std::shared_ptr<const VWidget> source_;
  DisplayConversion toDisplay_;
  std::int64_t viewId_ = 0;
  std::optional<tk::Offset> latest_, lastSent_;
  tk::TimerHandle timer_;
  std::int64_t run_ = 0;
  std::int64_t answer_ = 0;
  bool outside_ = false;
  std::optional<tk::SystemMouseCursor> cursorShown_;
  ListenToken answerToken_;
};

// ---- row feedback ----

// The decoration of a row for the host's feedback bits: a line at the top
// (insert before) or the bottom (insert after), or the row tinted at the
// alpha and framed (select); none for anything else.
std::optional<tk::BoxDecoration> dropFeedbackDecoration(tk::Color color, std::int64_t bits, int alpha,
                                                        double lineWidth);

}  // namespace kestrel
