/*
 * Runs a test request by the name of its op and answers with a map of results or an error text.
 * The synthetic mouse keeps its position, view and held button in a per-engine PointerState, from
 * which each of its events is filled, so a new position must be stored before the event is built.
 * Beside it, a global route records where the real mouse was last seen, and real presses are sent
 * from that place. The drag between two widgets stands apart: it sends events of its own and
 * shares only the counter for pointer ids. Waiting returns to the event loop, so layout and
 * pointer state can change between two steps.
 */
#include "kestrel/src/test_channels/pointer_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/test_channels/element_walk.h"
#include "kestrel/src/test_channels/injected_keys.h"
#include "kestrel/src/test_channels/test_harness.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_dispatcher.h"

namespace kestrel::test_harness {

namespace {

using tk::Offset;
using tk::PointerEventData;
using tk::PointerEventType;

// Far above the ids the engine's own pointer input hands out.
constexpr std::int64_t kFirstPointerId = 1'000'000'000;
constexpr double kWheelNotch = 53;
// The largest distance from the aimed point, in global coordinates, at which awaitReal counts the
// mouse as arrived.
constexpr double kRealMouseSlop = 1.0;
// Microseconds between two looks at the recorded position, so 2 ms.
constexpr tk::Micros kRealMousePoll = 2'000;

struct PointerState {
  // The synthetic mouse.
  Offset at;
  std::int64_t view = 0;
  bool added = false;
  // The pointer id of the press in progress, empty while no button is held. The move and up events
  // must repeat it so that they belong to the same press as the down.
  std::optional<std::int64_t> pressed;
  std::int64_t buttons = 0;
  // The real mouse as the engine last reported it.
  std::optional<std::int64_t> realDevice;
  Offset realAt;
  std::int64_t realView = 0;
  // Like pressed, but for a press sent through the real mouse's device; the two can be in progress
  // independently.
  std::optional<std::int64_t> realPressed;
  bool realWatch = false;
  // Shared by synthetic presses, real presses and drags, so that no two of them get the same id
  // within an engine.
  std::int64_t nextPointer = kFirstPointerId;
};

PointerState& pointers() { return tk::EngineContext::current().get<PointerState>(); }

std::u16string text(const std::string& s) { return tk::utf8ToUtf16(s); }

// Button 2 is the middle one and 3 the secondary; any other number, 1 included, counts as the
// primary button.
std::int64_t buttonBits(std::int64_t button) {
  switch (button) {
    case 2: return tk::kMiddleButton;
    case 3: return tk::kSecondaryButton;
    default: return tk::kPrimaryButton;
  }
}

// Marks the event as a mouse event whatever the caller set, and sends it through the same
// dispatcher that pointerRouter's routes hang on.
void dispatch(PointerEventData data) {
  data.kind = tk::PointerDeviceKind::mouse;
  tk::PointerDispatcher::instance().handlePointerEvent(tk::PointerEvent::make(data));
}

// A synthetic mouse event at the current position, stamped now.
PointerEventData synthetic(PointerEventType type) {
  const PointerState& s = pointers();
  PointerEventData data;
  data.type = type;
  data.timeStamp = commClockMicros();
  data.device = kSyntheticMouseDevice;
  data.viewId = s.view;
  data.position = s.at;
  return data;
}

// Does nothing when the mouse was not added, so it may be called twice. It does not release a held
// button, which is why the "leave" op calls release first.
void removeMouse() {
  PointerState& s = pointers();
  if (!s.added) return;
  dispatch(synthetic(PointerEventType::removed));
  s.added = false;
}

// While a button is held the view stays fixed, so a drag that aims into another view still reports
// to the one it began in. Without a press, a change of view first removes the mouse from the old
// view and then adds it to the new one.
void moveTo(Offset point, std::optional<std::int64_t> view) {
  PointerState& s = pointers();
  if (view && *view != s.view && s.added && !s.pressed) removeMouse();
  if (view && !s.pressed) s.view = *view;
  if (!s.added) {
    // On the first move the position is set before the added event is built, so the mouse appears
    // at the target, and the hover that follows has a delta of zero.
    s.at = point;
    dispatch(synthetic(PointerEventType::added));
    s.added = true;
  }
  // Must be computed before the position is overwritten: from (10, 10) to (25, 12) the delta is
  // (15, 2).
  const Offset delta{point.dx - s.at.dx, point.dy - s.at.dy};
  s.at = point;
  PointerEventData data = synthetic(s.pressed ? PointerEventType::move : PointerEventType::hover);
  data.delta = delta;
  if (s.pressed) {
    data.pointer = *s.pressed;
    data.buttons = s.buttons;
    data.down = true;
    data.pressure = 1;
  }
  dispatch(data);
}

// One press at a time: a second call is ignored while a button is held, even for another button.
void press(std::int64_t button) {
  PointerState& s = pointers();
  if (s.pressed) return;
  s.pressed = s.nextPointer++;
  s.buttons = buttonBits(button);
  PointerEventData data = synthetic(PointerEventType::down);
  data.pointer = *s.pressed;
  data.buttons = s.buttons;
  data.down = true;
  data.pressure = 1;
  dispatch(data);
}

// The event takes the pointer id before it is cleared, and the state is cleared before the
// dispatch, so that a handler which sends further pointer events finds the button already up.
void release() {
  PointerState& s = pointers();
  if (!s.pressed) return;
  PointerEventData data = synthetic(PointerEventType::up);
  data.pointer = *s.pressed;
  s.pressed.reset();
  s.buttons = 0;
  dispatch(data);
}

// Sends one scroll event per notch, since a handler may treat each event as a step: -3 gives three
// events of -53 each, and 0 gives none.
void wheel(std::int64_t notches) {
  const double dy = notches > 0 ? kWheelNotch : -kWheelNotch;
  for (std::int64_t i = 0; i < std::abs(notches); ++i) {
    PointerEventData data = synthetic(PointerEventType::scroll);
    data.scrollDelta = {0, dy};
    data.pressure = 1;
    dispatch(data);
  }
}

// The flag keeps the route from being added again, because this is called for every request.
void watchReal() {
  PointerState& s = pointers();
  if (s.realWatch) return;
  s.realWatch = true;
  tk::PointerDispatcher::instance().pointerRouter().addGlobalRoute([](const tk::PointerEvent& event) {
    // The synthetic mouse must not overwrite the recorded position, or awaitReal could be
    // satisfied by the harness's own moves.
    if (event.device == kSyntheticMouseDevice || event.kind != tk::PointerDeviceKind::mouse) return;
    if (event.type != PointerEventType::hover && event.type != PointerEventType::move &&
        event.type != PointerEventType::added) {
      return;
    }
    PointerState& state = pointers();
    state.realDevice = event.device;
    state.realAt = event.position;
    state.realView = event.viewId;
  });
}

// Presses or releases at the last recorded position of the real mouse and under its device id.
// Until a position has been recorded there is nowhere to press, and the call does nothing.
void realButton(bool down, std::int64_t button) {
  PointerState& s = pointers();
  if (!s.realDevice) return;
  // Ignores a down while already pressed and an up while not pressed: in both cases the flag and
  // the state agree.
  if (down == s.realPressed.has_value()) return;
  PointerEventData data;
  data.type = down ? PointerEventType::down : PointerEventType::up;
  data.timeStamp = commClockMicros();
  data.device = *s.realDevice;
  data.viewId = s.realView;
  data.position = s.realAt;
  if (down) {
    s.realPressed = s.nextPointer++;
    data.pointer = *s.realPressed;
    data.buttons = buttonBits(button);
    data.down = true;
    data.pressure = 1;
  } else {
    data.pointer = *s.realPressed;
    s.realPressed.reset();
  }
  dispatch(data);
}

tk::Future<void> wait(tk::Micros micros) {
  tk::Completer<void> done;
  tk::Loop::current().startTimer(std::max<tk::Micros>(0, micros), [done]() mutable { done.complete(); });
  return done.future();
}

// Polls until the recorded mouse is close enough to the point in the given view. The position is
// tested before the deadline, so a timeout of zero still gets one look.
tk::Future<bool> awaitReal(Offset point, std::int64_t view, tk::Micros timeout) {
  const tk::Micros deadline = tk::Loop::wallClockMicros() + timeout;
  while (true) {
    const PointerState& s = pointers();
    if (s.realDevice && s.realView == view &&
        std::hypot(s.realAt.dx - point.dx, s.realAt.dy - point.dy) <= kRealMouseSlop) {
      co_return true;
    }
    if (tk::Loop::wallClockMicros() > deadline) co_return false;
    co_await wait(kRealMousePoll);
  }
}

// ---- reading the request ----

const TaggedValue* entry(const TaggedValue& request, std::string_view key) { return request.find(key); }

// Accepts integers and doubles alike. A missing or non-numeric entry throws, and pointerOp turns
// that into the error text of the answer.
double number(const TaggedValue& request, std::string_view key) {
  const TaggedValue* v = entry(request, key);
  if (v != nullptr && v->isInt()) return static_cast<double>(v->asInt());
  if (v != nullptr && v->isDouble()) return v->asDouble();
  throw tk::ArgumentError("the request's \"" + std::string(key) + "\" is not a number");
}

// The fallback stands in for an absent entry only; one that is present but not a number still
// throws.
double numberOr(const TaggedValue& request, std::string_view key, double fallback) {
  return entry(request, key) == nullptr ? fallback : number(request, key);
}

// The text form of a request value for error texts.
std::string shown(const TaggedValue& value) {
  if (value.isText()) return tk::utf16ToUtf8(value.asText());
  if (value.isInt()) return std::to_string(value.asInt());
  if (value.isDouble()) {
    std::ostringstream out;
    out << value.asDouble();
    return out.str();
  }
  if (value.isBool()) return value.asBool() ? "true" : "false";
  return "null";
}

// A laid-out box: attached, with a size.
tk::RenderBox* laidOutBox(const tk::Element* element) {
  if (element == nullptr) return nullptr;
  tk::RenderBox* box = renderBoxOf(*element);
  if (box == nullptr || !box->attached() || !box->hasSize()) return nullptr;
  return box;
}

// A point in global coordinates together with the id of the view it lies in.
struct Aim {
  Offset point;
  std::int64_t view = 0;
};

// The aimed point; absent when the target is not laid out.
std::optional<Aim> aim(const TaggedValue& request) {
  const PointerState& s = pointers();
  const TaggedValue* target = entry(request, "target");
  const TaggedValue* targetId = entry(request, "targetId");
  // With no target named, dx and dy count from the synthetic mouse's position, and each defaults
  // to 0: at (100, 50), a dx of 5 aims at (105, 50).
  if (target == nullptr && targetId == nullptr) {
    return Aim{{s.at.dx + numberOr(request, "dx", 0), s.at.dy + numberOr(request, "dy", 0)}, s.view};
  }
  // If both are given, "target" wins over "targetId"; x and y are then required and are relative
  // to the box's own origin.
  const tk::Element* element = target != nullptr ? elementByIdentifier(requestText(request, "target"))
                                                 : elementById(static_cast<std::int64_t>(number(request, "targetId")));
  tk::RenderBox* box = laidOutBox(element);
  if (box == nullptr) return std::nullopt;
  const tk::View* view = viewOf(*element);
  const Offset local{number(request, "x"), number(request, "y")};
  return Aim{toGlobal(*box, local), view != nullptr ? view->viewId() : s.view};
}

// Call it only after aim has returned nothing: that implies one of the two entries exists, and the
// second is dereferenced without a check.
std::string notLaidOut(const TaggedValue& request) {
  const TaggedValue* target = entry(request, "target");
  return "not laid out: " + shown(target != nullptr ? *target : *entry(request, "targetId"));
}

// The keys that make a request move the mouse. x and y alone do not count, so a "down" carrying
// only those presses where the mouse already is.
bool hasAimKey(const TaggedValue& request) {
  for (const char* key : {"target", "targetId", "dx", "dy"}) {
    if (entry(request, key) != nullptr) return true;
  }
  return false;
}

// Sorts the differences between successive times and picks percentiles by the nearest index. Times
// 0, 10, 30, 60, 100 give gaps 10, 20, 30, 40; the median index 1.5 rounds to 2 and gives 30, and
// the 90th percentile index 2.7 rounds to 3 and gives 40. Fewer than two times give no entries.
TaggedMap gaps(std::vector<std::int64_t> times) {
  if (times.size() < 2) return {};
  std::vector<std::int64_t> diffs;
  for (std::size_t i = 1; i < times.size(); ++i) diffs.push_back(times[i] - times[i - 1]);
  std::sort(diffs.begin(), diffs.end());
  const auto at = [&](double q) {
    const auto index = static_cast<std::size_t>(std::llround(q * static_cast<double>(diffs.size() - 1)));
    return diffs[std::min(index, diffs.size() - 1)];
  };
  return TaggedMap{{"gapP50Micros", at(0.5)}, {"gapP90Micros", at(0.9)}, {"gapMaxMicros", diffs.back()}};
}

tk::Future<TaggedMap> path(TaggedValue request) {
  const std::string target = requestText(request, "target");
  const tk::Element* element = elementByIdentifier(target);
  tk::RenderBox* box = laidOutBox(element);
  if (box == nullptr) co_return TaggedMap{{"error", text("not laid out: " + target)}};
  const TaggedValue* list = entry(request, "points");
  if (list == nullptr || !list->isList()) throw tk::ArgumentError("the request's \"points\" is not a list");
  std::vector<Offset> points;
  const auto& values = list->asList();
  const auto numberAt = [](const TaggedValue& v) {
    if (v.isInt()) return static_cast<double>(v.asInt());
    if (v.isDouble()) return v.asDouble();
    throw tk::ArgumentError("the request's \"points\" holds a value that is not a number");
  };
  // Values are read in pairs, x then y, and an unpaired last one is left out. The points are
  // converted to global coordinates up front, so a box that moves during the path does not shift
  // them.
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    points.push_back(toGlobal(*box, {numberAt(values[i]), numberAt(values[i + 1])}));
  }
  if (points.empty()) throw tk::ArgumentError("the request's \"points\" holds no point");
  const tk::Micros interval = static_cast<tk::Micros>(number(request, "intervalMs") * 1000);
  const TaggedValue* pressFlag = entry(request, "press");
  const bool pressing = pressFlag != nullptr && pressFlag->isBool() && pressFlag->asBool();

  const std::int64_t first = commClockMicros();
  std::int64_t last = first;
  const std::int64_t framesBefore = frameCounter();
  // Shared with the frame recorder, which fills it during the waits below; passing null after the
  // last step ends the recording before the gaps are computed.
  auto recording = std::make_shared<std::vector<std::int64_t>>();
  recordFrameTimes(recording);
  moveTo(points.front(), std::nullopt);
  if (pressing) press(1);
  // The first point was reached before the loop, so 5 points make 4 moves, each after one
  // interval.
  for (std::size_t i = 1; i < points.size(); ++i) {
    co_await wait(interval);
    last = commClockMicros();
    moveTo(points[i], std::nullopt);
  }
  // The release waits one more interval, so the last point is held as long as the others, and
  // lastAtMicros then marks the release instead of the last move.
  if (pressing) {
    co_await wait(interval);
    last = commClockMicros();
    release();
  }
  recordFrameTimes(nullptr);
  TaggedMap result{{"firstAtMicros", first},
                   {"lastAtMicros", last},
                   {"moves", static_cast<std::int64_t>(points.size() - 1)},
                   {"frames", frameCounter() - framesBefore}};
  for (const auto& [key, value] : gaps(*recording)) result.set(key, value);
  co_return result;
}

tk::Future<TaggedMap> run(TaggedValue request) {
  const std::string op = requestText(request, "op");
  const TaggedValue* realFlag = entry(request, "real");
  const bool real = realFlag != nullptr && realFlag->isBool() && realFlag->asBool();
  const auto button = [&] { return static_cast<std::int64_t>(numberOr(request, "button", 1)); };

  if (op == "watch") {
    InjectedKeys::watch();
    co_return TaggedMap{{"atMicros", commClockMicros()}};
  }
  if (op == "awaitReal") {
    std::optional<Aim> aimed = aim(request);
    if (!aimed) co_return TaggedMap{{"error", text(notLaidOut(request))}};
    const auto timeout = static_cast<tk::Micros>(numberOr(request, "timeoutMs", 500) * 1000);
    const bool arrived = co_await awaitReal(aimed->point, aimed->view, timeout);
    co_return TaggedMap{{"atMicros", commClockMicros()}, {"arrived", arrived}};
  }
  // Must come before the general "down" branch, which would press the synthetic mouse. "real" has
  // no effect on the other ops, and the button matters for a press only.
  if (real && (op == "down" || op == "up")) {
    realButton(op == "down", op == "down" ? button() : 1);
    co_return TaggedMap{{"atMicros", commClockMicros()}};
  }
  if (op == "hover" || op == "move" || op == "down") {
    std::optional<Aim> aimed;
    if (hasAimKey(request)) {
      aimed = aim(request);
      // An aim that fails ends the request before any event is sent, so a "down" cannot press at
      // the old position.
      if (!aimed) co_return TaggedMap{{"error", text(notLaidOut(request))}};
    }
    // Taken before the events go out, so that the caller's measured time includes the handlers
    // that run during the dispatch.
    const std::int64_t at = commClockMicros();
    if (aimed) moveTo(aimed->point, aimed->view);
    if (op == "down") press(button());
    const Offset now = pointers().at;
    co_return TaggedMap{{"atMicros", at}, {"x", now.dx}, {"y", now.dy}};
  }
  if (op == "up" || op == "leave") {
    const std::int64_t at = commClockMicros();
    release();
    if (op == "leave") removeMouse();
    co_return TaggedMap{{"atMicros", at}};
  }
  if (op == "wheel") {
    const std::int64_t at = commClockMicros();
    wheel(static_cast<std::int64_t>(number(request, "notches")));
    co_return TaggedMap{{"atMicros", at}};
  }
  if (op == "keyDown" || op == "keyUp") {
    const std::int64_t at = commClockMicros();
    const auto vk = static_cast<std::int64_t>(number(request, "vk"));
    TaggedMap result{{"atMicros", at}};
    // The entries of the key result, "handled" or "error", are added beside the time.
    for (const auto& [key, value] : InjectedKeys::key(vk, op == "keyDown", commClockMicros())) result.set(key, value);
    co_return result;
  }
  if (op == "path") co_return co_await path(request);
  co_return TaggedMap{{"error", text("unknown op " + op)}};
}

}  // namespace

// Both watchers start with the first request of any op, so the real mouse is already tracked when
// a later one awaits it. The request is taken by value because the coroutine outlives the caller's
// expression across its waits.
tk::Future<TaggedMap> pointerOp(TaggedValue request) {
  watchFrames();
  watchReal();
  try {
    co_return co_await run(std::move(request));
  } catch (const std::exception& e) {
    co_return TaggedMap{{"error", text(e.what())}};
  }
}

// Drags from the centre of one widget to the centre of another in evenly spaced moves. It leaves
// the synthetic mouse's position and press untouched. A negative step count throws, while a widget
// that is not found gives an error entry.
tk::Future<TaggedMap> dragByIds(std::string from, std::string to, std::int64_t steps, std::int64_t intervalMs) {
  const tk::Element* source = elementByIdentifier(from);
  const tk::Element* target = elementByIdentifier(to);
  tk::RenderBox* sourceBox = source != nullptr ? renderBoxOf(*source) : nullptr;
  tk::RenderBox* targetBox = target != nullptr ? renderBoxOf(*target) : nullptr;
  if (steps < 0) throw tk::ArgumentError("the request's \"steps\" is negative");
  if (sourceBox == nullptr) co_return TaggedMap{{"error", text("not mounted: " + from)}};
  if (targetBox == nullptr) co_return TaggedMap{{"error", text("not mounted: " + to)}};
  const auto centre = [](const tk::RenderBox& box) {
    return toGlobal(box, {box.size().width / 2, box.size().height / 2});
  };
  const Offset start = centre(*sourceBox);
  const Offset end = centre(*targetBox);
  const std::int64_t pointer = pointers().nextPointer++;
  const tk::Micros interval = intervalMs * 1000;
  const auto event = [pointer](PointerEventType type, Offset at, Offset delta, bool down) {
    PointerEventData data;
    data.type = type;
    data.pointer = pointer;
    data.position = at;
    data.delta = delta;
    data.buttons = down ? tk::kPrimaryButton : 0;
    data.down = down;
    data.pressure = down ? 1 : 0;
    return data;
  };

  const std::int64_t began = commClockMicros();
  std::int64_t dispatching = 0;
  dispatch(event(PointerEventType::down, start, {}, true));
  Offset previous = start;
  // Steps count from 1, as the down event already stands at the start. With 0 steps the loop is
  // skipped, and the up follows at the end point after one interval.
  for (std::int64_t i = 1; i <= steps; ++i) {
    co_await wait(interval);
    const double f = static_cast<double>(i) / static_cast<double>(steps);
    // From x 100 to 200 in 4 steps the moves go to 125, 150, 175 and 200. The last one uses the
    // end point itself, so that rounding cannot leave the pointer beside it.
    const Offset p = i == steps ? end : Offset{start.dx + (end.dx - start.dx) * f, start.dy + (end.dy - start.dy) * f};
    const std::int64_t before = commClockMicros();
    dispatch(event(PointerEventType::move, p, {p.dx - previous.dx, p.dy - previous.dy}, true));
    // Sums only the time spent inside the move dispatches; elapsedMicros also covers the waits,
    // the down and the up.
    dispatching += commClockMicros() - before;
    previous = p;
  }
  co_await wait(interval);
  dispatch(event(PointerEventType::up, end, {}, false));
  co_return TaggedMap{{"moves", steps}, {"elapsedMicros", commClockMicros() - began}, {"dispatchMicros", dispatching}};
}

}  // namespace kestrel::test_harness
