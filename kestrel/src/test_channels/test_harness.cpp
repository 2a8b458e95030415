/*
 * Answers the requests of the test channels: registerTestQueryChannel binds one handler to a
 * channel, and a handler reads its request map, gathers the facts and sends them through reply
 * with the request's correlation key. A state query joins two sources, the registry's model as
 * Describer writes it out and the live element tree, which tells whether the widget takes input
 * and where it lies. Frame syncs and drags answer later from callbacks, so what they need is
 * copied out of the request first. Counters, hooks and one-time flags live in HarnessState, one
 * per engine context. The frame and timings watches are installed on first use, so nothing drawn
 * before then is counted.
 */
#include "kestrel/src/test_channels/test_harness.h"

#include <array>
#include <cmath>
#include <exception>
#include <string>
#include <unordered_set>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/diagnostics/boot_trace.h"
#include "kestrel/src/diagnostics/frame_stats.h"
#include "kestrel/src/diagnostics/gc_stats.h"
#include "kestrel/src/diagnostics/standard_values.h"
#include "kestrel/src/diagnostics/wire_stats.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/test_channels/element_walk.h"
#include "kestrel/src/test_channels/pointer_ops.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel::test_harness {

namespace {

// Upper bound of the timings kept between two frame-cost requests; beyond it the oldest are
// dropped.
constexpr std::size_t kMaxFrameTimings = 240;

// What the test channels keep per engine; never reset.
struct HarnessState {
  // Filled by the timings callback and emptied by frameCost, so a timing is reported once.
  std::vector<tk::FrameTiming> frameTimings;
  std::int64_t lastFrameAt = -1;
  std::int64_t frames = 0;
  // Shared with whoever asked for the recording; null while nothing is recorded.
  std::shared_ptr<std::vector<std::int64_t>> recording;
  // Set once a sync that waited for fonts has seen its frame; later font syncs then take the short
  // way.
  bool fontsSynced = false;
  // These two flags keep the frame and timings callbacks from being added twice, which would count
  // frames double.
  bool frameWatch = false;
  bool timingsWatch = false;
  // Asked in the order of registration; the first family that knows an id answers for it.
  std::vector<FamilyFacts> familyFacts;
  PerfSnapshot styledTextPerf;
};

// Callbacks that run later call this again instead of keeping the reference of the function that
// installed them.
HarnessState& harness() { return tk::EngineContext::current().get<HarnessState>(); }

std::u16string text(const std::string& s) { return tk::utf8ToUtf16(s); }

// ---- describing models ----

std::u16string base64(const std::vector<std::uint8_t>& bytes) {
  // Packs up to three bytes into 24 bits and cuts them into four 6-bit symbols. The single byte
  // 0x4D gives the group 0x4D0000, so the indexes 19 and 16, then two pads: "TQ==".
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::u16string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The last group may hold one or two bytes; n bytes fill n + 1 symbols, hence the k <= n test
    // below, and the rest is '='.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    for (std::size_t k = 0; k < 4; ++k) {
      out.push_back(k <= n ? static_cast<char16_t>(kAlphabet[(group >> (18 - 6 * k)) & 0x3F]) : u'=');
    }
  }
  return out;
}

// Writes one model and all it nests as plain tagged values. An instance serves one description: it
// remembers the widgets already written, so that a parent and child pointing at each other don't
// recurse without end.
class Describer {
 public:
  // Keeps a reference to the function, which must outlive the describer.
  explicit Describer(const ByReference& byReference) : byReference_(byReference) {}

  TaggedMap full(const WireReadable& model) {
    TaggedMap out;
    // Unset fields are left out altogether; false, zero and empty texts are kept, since they are
    // set values.
    const auto field = [&](std::int64_t tag, const WireValue& value) {
      if (std::holds_alternative<std::monostate>(value)) return;
      out.set(std::to_string(tag), plain(value));
    };
    if (const auto* widget = dynamic_cast<const VWidget*>(&model)) {
      // Must come before the fields are visited: a child that points back to this widget then
      // finds it here and becomes a bare "swt" and "id".
      described_.insert(widget);
      out.set("swt", text(widget->widgetName));
      out.set("id", widget->id);
      widget->visitWire(field);
    } else if (const auto* visitable = dynamic_cast<const WireVisitable*>(&model)) {
      visitable->visitWire(field);
    }
    return out;
  }

 private:
  // Chooses between a bare reference and a full description. Models that are not widgets have no
  // id to refer to, so they are written in full wherever they occur.
  TaggedValue nested(const std::shared_ptr<const WireReadable>& model) {
    if (!model) return nullptr;
    if (const auto* widget = dynamic_cast<const VWidget*>(model.get())) {
      if (described_.count(widget) != 0 || (byReference_ && byReference_(*widget))) {
        return TaggedMap{{"swt", text(widget->widgetName)}, {"id", widget->id}};
      }
    }
    return full(*model);
  }

  TaggedValue plain(const WireValue& value) {
    return std::visit(
        [&](const auto& v) -> TaggedValue {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            return nullptr;
          } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                               std::is_same_v<T, double> || std::is_same_v<T, std::u16string>) {
            return v;
          } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
            return base64(v);
          } else if constexpr (std::is_same_v<T, std::shared_ptr<const WireReadable>>) {
            return nested(v);
          } else if constexpr (std::is_same_v<T, std::vector<std::optional<std::u16string>>>) {
            TaggedValue::List list;
            // A missing text becomes a null entry, which keeps the others at their index.
            for (const auto& e : v) list.push_back(e ? TaggedValue(*e) : TaggedValue());
            return list;
          } else if constexpr (std::is_same_v<T, std::vector<std::shared_ptr<const WireReadable>>>) {
            TaggedValue::List list;
            for (const auto& e : v) list.push_back(nested(e));
            return list;
          } else {
            // What is left are the lists whose elements convert to a TaggedValue directly.
            TaggedValue::List list(v.begin(), v.end());
            return list;
          }
        },
        value);
  }

  const ByReference& byReference_;
  std::unordered_set<const VWidget*> described_;
};

// ---- which registry nodes a query reports ----

// The nodes a query may report: mounted ones and the unmounted ones that
// mounted ones reach through references (computed once per request).
class Reported {
 public:
  explicit Reported(const VRegistry& registry) : registry_(registry) {}

  // The low 16 bits of a key hold the type, and nodes of kGcType are refused even when mounted.
  // The walk behind held() is run only when an unmounted node is asked about.
  bool includes(const VNode& node) {
    if ((node.key & 0xFFFF) == VRegistry::kGcType) return false;
    if (node.mounts > 0) return true;
    return held().count(node.key) != 0;
  }

  // A nested widget that is mounted on its own.
  bool byReference(const VWidget& model) const {
    // Compares the object and not just the key: another model under the same key is no reference
    // and gets described in full.
    const NodePtr node = registry_.nodeAt(VRegistry::keyOf(model));
    return node && node->model.get() == &model && node->mounts >= 1;
  }

 private:
  const std::unordered_set<std::int64_t>& held() {
    // Walks the references outward from the mounted nodes. If mounted A refers to unmounted B and
    // B to unmounted C, both B and C are held.
    if (held_) return *held_;
    held_.emplace();
    std::vector<NodePtr> work;
    for (const NodePtr& node : registry_.nodes()) {
      if (node && !node->awaiting && node->mounts > 0) work.push_back(node);
    }
    while (!work.empty()) {
      const NodePtr node = work.back();
      work.pop_back();
      if (!node->references) continue;
      for (const std::int64_t key : node->references->keys()) {
        const NodePtr target = registry_.nodeAt(key);
        // Mounted targets need no entry, being starting points themselves; awaiting ones are
        // neither reported nor followed.
        if (!target || target->awaiting || target->mounts > 0) continue;
        // Queues a key only at its first insertion, which ends the walk on reference cycles.
        if (held_->insert(key).second) work.push_back(target);
      }
    }
    return *held_;
  }

  const VRegistry& registry_;
  // Unset means not computed yet, as opposed to an empty result.
  std::optional<std::unordered_set<std::int64_t>> held_;
};

// ---- render facts ----

// Whether an element's widget takes its subtree out of pointer or focus input.
bool shutsInput(const tk::Element& element) {
  const tk::Widget* widget = element.widgetPtr().get();
  if (const auto* ignore = dynamic_cast<const tk::IgnorePointer*>(widget)) return ignore->ignoring();
  // A Focus that bars its descendants counts as shutting input, although it says nothing about
  // pointers.
  if (const auto* focus = dynamic_cast<const tk::Focus*>(widget)) return !focus->options().descendantsAreFocusable;
  return false;
}

std::vector<tk::Element*> childrenOf(const tk::Element& element) {
  std::vector<tk::Element*> children;
  element.visitChildren([&](tk::Element& child) { children.push_back(&child); });
  return children;
}

// Whether the single-child chain below a live widget reaches a wrapper that
// shuts input before it reaches another live widget.
bool ownWrapperRefuses(const tk::Element& decided) {
  // Follows the chain down while there is exactly one child. A fork or a leaf ends it with false,
  // because a wrapper around one of several children does not speak for the whole widget.
  const tk::Element* at = &decided;
  while (true) {
    const std::vector<tk::Element*> children = childrenOf(*at);
    if (children.size() != 1) return false;
    at = children.front();
    // Tested before the wrapper check: from the next live widget on, a wrapper belongs to that
    // widget.
    if (liveModelOf(*at) != nullptr) return false;
    if (shutsInput(*at)) return true;
  }
}

// Depth-first search for the first live widget that passes the test. No value means none was
// found; false means it was found but lies under, or directly wraps, something that shuts input.
// The blocked flag gathers what the ancestors said on the way down.
std::optional<bool> takesInputBelow(tk::Element& element, bool blocked,
                                    const std::function<bool(const VWidget&)>& test) {
  blocked = blocked || shutsInput(element);
  if (const VWidget* model = liveModelOf(element); model != nullptr && test(*model)) {
    return blocked ? false : !ownWrapperRefuses(element);
  }
  std::optional<bool> answer;
  element.visitChildren([&](tk::Element& child) {
    // The visit goes on over the remaining children, so this guard keeps the first answer and
    // spares the other subtrees.
    if (!answer) answer = takesInputBelow(child, blocked, test);
  });
  return answer;
}

std::optional<bool> takesInputWhere(const std::function<bool(const VWidget&)>& test) {
  for (tk::View* view : tk::WidgetsBinding::instance().views()) {
    if (auto answer = takesInputBelow(view->rootElement(), false, test)) return answer;
  }
  return std::nullopt;
}

// The shape Describer gives to widget models; nested models that are not widgets lack these two
// keys.
bool isItem(const TaggedValue& value) {
  return value.isMap() && value.find("swt") != nullptr && value.find("id") != nullptr;
}

// Declared ahead because it and anyItemHolds call each other.
bool holdsItem(const TaggedValue& value, std::int64_t id);

// The items among a value: item maps as they are, lists flattened.
bool anyItemHolds(const TaggedValue& value, std::int64_t id) {
  // Lists are searched at any depth, but a map without "swt" and "id" is not entered, so items
  // below such a map are not found.
  if (value.isList()) {
    for (const TaggedValue& element : value.asList()) {
      if (anyItemHolds(element, id)) return true;
    }
    return false;
  }
  return isItem(value) && holdsItem(value, id);
}

// Whether an item is the one with the id or has it among its own items.
bool holdsItem(const TaggedValue& item, std::int64_t id) {
  // Relies on the item having an "id"; anyItemHolds checks that before it calls.
  if (*item.find("id") == TaggedValue(id)) return true;
  for (const auto& [key, value] : item.asMap()) {
    if (key != "swt" && key != "id" && anyItemHolds(value, id)) return true;
  }
  return false;
}

// Looks below the described widget and leaves out its own id, which takesInput has already tried.
bool describesItem(const TaggedMap& description, std::int64_t id) {
  for (const auto& [key, value] : description) {
    if (key != "swt" && key != "id" && anyItemHolds(value, id)) return true;
  }
  return false;
}

// Searches twice. First comes a live widget with the id itself; failing that, a live widget whose
// description contains it, as with items drawn by their parent. If no live widget has id 9 but
// widget 5 lists {"swt", "id": 9} among its fields, widget 5 answers for it.
std::optional<bool> takesInput(std::int64_t id, Reported& reported) {
  if (tk::WidgetsBinding::instance().views().empty()) return std::nullopt;
  if (auto own = takesInputWhere([id](const VWidget& m) { return m.id == id; })) return own;
  // Cuts the description off at nested widgets mounted on their own. Without it an outer
  // container, met first in the walk, would answer for items that belong to a widget inside it.
  const ByReference byReference = [&reported](const VWidget& m) { return reported.byReference(m); };
  return takesInputWhere([&](const VWidget& m) { return describesItem(Describer(byReference).full(m), id); });
}

// Null when no live widget shows the id. "facts" and "rect" are optional entries, present only
// when a family knows the id or its element has a laid-out box.
TaggedValue renderFacts(std::int64_t id, Reported& reported) {
  const std::optional<bool> takes = takesInput(id, reported);
  if (!takes) return nullptr;
  TaggedMap facts{{"takesInput", *takes}};
  for (const FamilyFacts& family : harness().familyFacts) {
    if (std::optional<TaggedMap> own = family(id)) {
      facts.set("facts", TaggedValue(std::move(*own)));
      break;
    }
  }
  if (const tk::Element* host = elementById(id)) {
    // The size may be read only after layout, hence hasSize first. An item drawn by its parent may
    // have no element of its own and then gets no "rect".
    if (const tk::RenderBox* box = renderBoxOf(*host); box != nullptr && box->hasSize()) {
      const tk::Offset corner = toGlobal(*box, {0, 0});
      // A corner that is infinite or not a number drops the whole rectangle. "x" and "y" are
      // global, while width and height are the box's own size, without any scaling by ancestors.
      if (std::isfinite(corner.dx) && std::isfinite(corner.dy)) {
        facts.set(
            "rect",
            TaggedMap{
                {"x", corner.dx}, {"y", corner.dy}, {"width", box->size().width}, {"height", box->size().height}});
      }
    }
  }
  return facts;
}

// The host's last answer for a DropTarget id, while a target listens.
TaggedValue dropAnswerOf(std::int64_t id) {
  const DndSession& session = DndSession::instance();
  if (!session.answered(id)) return nullptr;
  const DndNegotiationState answer = session.stateFor(id);
  return TaggedMap{
      {"detail", answer.detail}, {"feedback", answer.feedback}, {"currentDataTypeId", answer.currentDataTypeId}};
}

// ---- handlers ----

void query(const TaggedValue& request) {
  // Both ids are required; requestInt throws when one is missing, and then no answer is sent from
  // here.
  const std::int64_t queryId = requestInt(request, "queryId");
  const std::int64_t targetId = requestInt(request, "targetId");
  VRegistry& registry = VRegistry::instance();
  // One instance for the whole request, so the state and render parts share the set of held nodes.
  Reported reported(registry);
  TaggedValue state;
  if (const NodePtr node = registry.nodeById(targetId);
      node && !node->awaiting && node->model && reported.includes(*node)) {
    // Given no by-reference test, so nested widgets are written in full even when they are mounted
    // themselves.
    state = describeState(node->model);
  }
  // Has to be read before state is moved into the reply. The render facts are gathered either way,
  // so an answer may have "found" false and still carry "render".
  const bool found = !state.isNull();
  TaggedValue render = renderFacts(targetId, reported);
  reply(kQueryResponse, TaggedMap{{"queryId", queryId},
                                  {"found", found},
                                  {"state", std::move(state)},
                                  {"render", std::move(render)},
                                  {"dropAnswer", dropAnswerOf(targetId)}});
}

// Splits the time since arrival into three adjoining spans. With arrival 1000, received 1400,
// vsync 9000 and done at 12000 they are 400, 7600 and 3000, which add up to the 11000 between
// arrival and answer.
void answerFrameSync(std::int64_t syncId, std::int64_t arrival, std::int64_t received, std::int64_t vsync) {
  const std::int64_t done = commClockMicros();
  BootTrace::markOnce("frameSync.answered");
  reply(kFrameSynced, TaggedMap{{"syncId", syncId},
                                {"queuedMicros", received - arrival},
                                {"toVsyncMicros", vsync - received},
                                {"vsyncToPaintedMicros", done - vsync},
                                {"lastFrameAtMicros", lastFrameAtMicros()}});
}

void frameSync(const TaggedValue& request) {
  const std::int64_t syncId = requestInt(request, "syncId");
  const TaggedValue* fonts = request.find("fonts");
  const bool waitForFonts = fonts != nullptr && fonts->isBool() && fonts->asBool();
  // Read here and captured by value: the callbacks below run later, when another message may have
  // arrived.
  const std::int64_t arrival = VintraCommBase::lastArrivalMicros();
  const std::int64_t received = commClockMicros();
  BootTrace::markOnce("frameSync.received");
  // Shared because the frame callback writes it and the answer reads it, both after this function
  // has returned. Starting at received makes "toVsyncMicros" 0 if the answer comes before that
  // callback has run.
  auto vsync = std::make_shared<std::int64_t>(received);
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  const auto markVsync = [vsync] {
    tk::WidgetsBinding::instance().scheduleFrameCallback([vsync](tk::Micros) { *vsync = commClockMicros(); });
  };
  if (!waitForFonts || harness().fontsSynced) {
    // The decision is put off to a zero timer, so that work still running in this turn of the loop
    // can schedule its frame first.
    tk::Loop::current().startTimer(0, [=, &binding] {
      // With a frame pending or running, the answer waits until it is done. Otherwise there is
      // nothing to wait for, and the answer goes out without forcing a frame.
      if (binding.hasScheduledFrame() || binding.inFrame()) {
        markVsync();
        scheduleFrameSync([=] { answerFrameSync(syncId, arrival, received, *vsync); });
      } else {
        *vsync = commClockMicros();
        answerFrameSync(syncId, arrival, received, *vsync);
      }
    });
    return;
  }
  // No fonts load later than the start here: waiting for them is waiting for the next frame.
  markVsync();
  scheduleFrameSync([=] {
    // Set when the frame is done and not when the request comes, so another font sync arriving in
    // between waits for a frame too.
    harness().fontsSynced = true;
    answerFrameSync(syncId, arrival, received, *vsync);
  });
}

// The first request installs the watch, so its answer lists no frames; later answers list those
// since the previous request.
void frameCost(const TaggedValue& request) {
  HarnessState& state = harness();
  if (!state.timingsWatch) {
    state.timingsWatch = true;
    tk::WidgetsBinding::instance().addTimingsCallback([](const std::vector<tk::FrameTiming>& batch) {
      auto& buffer = harness().frameTimings;
      buffer.insert(buffer.end(), batch.begin(), batch.end());
      // Drops from the front: 230 kept plus a batch of 20 makes 250, so the 10 oldest go and 240
      // stay.
      if (buffer.size() > kMaxFrameTimings) {
        buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(kMaxFrameTimings));
      }
    });
  }
  TaggedValue::List frames;
  for (const tk::FrameTiming& t : state.frameTimings) {
    // Divided as doubles to keep the fraction: a duration of 4500 is sent as 4.5.
    frames.push_back(TaggedMap{{"build", static_cast<double>(t.buildDuration) / 1000.0},
                               {"raster", static_cast<double>(t.rasterDuration) / 1000.0}});
  }
  state.frameTimings.clear();
  // The key is repeated as it came, whatever its type, and is null when the request had none.
  const TaggedValue* costId = request.find("costId");
  reply(kFrameCostResponse, TaggedMap{{"costId", costId ? *costId : TaggedValue()}, {"frames", std::move(frames)}});
}

// Also the way to reset the counters, since taking a snapshot clears them; wireStats calls it for
// that effect alone.
TaggedMap styledTextPerfSnapshot() {
  const PerfSnapshot& snapshot = harness().styledTextPerf;
  return snapshot ? snapshot() : TaggedMap{};
}

void styledTextPerf(const TaggedValue& request) {
  const TaggedValue* perfId = request.find("perfId");
  reply(kStyledTextPerfResponse,
        TaggedMap{{"perfId", perfId ? *perfId : TaggedValue()}, {"perf", styledTextPerfSnapshot()}});
}

void drag(const TaggedValue& request) {
  const TaggedValue* found = request.find("dragId");
  // Copied, because the answer is sent after the request may be gone.
  const TaggedValue dragId = found ? *found : TaggedValue();
  tk::Future<TaggedMap> operation;
  try {
    // Without an "op" the request is a whole drag from one widget to another; with one it is a
    // single pointer operation.
    if (request.find("op") == nullptr) {
      std::string from = requestText(request, "from");
      std::string to = requestText(request, "to");
      const std::int64_t steps = requestInt(request, "steps");
      const std::int64_t intervalMs = requestInt(request, "intervalMs");
      operation = dragByIds(std::move(from), std::move(to), steps, intervalMs);
    } else {
      operation = pointerOp(request);
    }
  } catch (...) {
    // A bad request becomes a failed operation, so that it too is answered through the completion
    // below.
    operation = tk::Future<TaggedMap>::failed(std::current_exception());
  }
  operation.onComplete([operation, dragId] {
    TaggedMap out{{"dragId", dragId}};
    try {
      // get() throws the operation's error if it failed; the catch turns that into the "error"
      // entry.
      for (const auto& [key, value] : operation.get()) out.set(key, value);
    } catch (...) {
      // A failed drag still answers, with its error.
      out.set("error", text(tk::errorText(std::current_exception())));
    }
    reply(kDragDone, out);
  });
}

// The request's "action": absent gives the fallback.
std::string actionOf(const TaggedValue& request, const char* fallback) {
  // Only an absent key falls back; an "action" that is not a text throws in requestText.
  return request.find("action") == nullptr ? std::string(fallback) : requestText(request, "action");
}

// A coroutine that takes the request by value, since a reference might not last across the wait.
tk::Future<TaggedMap> frameStatsFor(TaggedValue request) {
  try {
    const std::string action = actionOf(request, "snapshot");
    if (action == "start") FrameStats::start();
    // Waits for the stop to finish, so the snapshot below is taken afterwards.
    if (action == "stop") co_await FrameStats::stop();
    // "ping" gives an empty map and leaves the statistics alone; any other action, known or not,
    // ends in a snapshot.
    co_return action == "ping" ? TaggedMap{} : FrameStats::snapshot();
  } catch (const std::exception& e) {
    co_return TaggedMap{{"error", text(e.what())}};
  }
}

tk::Future<void> answerFrameStats(std::int64_t statsId, TaggedValue request) {
  TaggedMap stats = co_await frameStatsFor(std::move(request));
  reply(kFrameStatsResponse, TaggedMap{{"statsId", statsId}, {"stats", std::move(stats)}});
}

// Waits for the answer, so that later messages apply after a stop.
tk::Future<void> frameStats(const TaggedValue& request) {
  // Read outside the coroutine, so a missing id throws straight from the handler and not through
  // the returned future.
  const std::int64_t statsId = requestInt(request, "statsId");
  return answerFrameStats(statsId, request);
}

void wireStats(const TaggedValue& request) {
  const std::int64_t statsId = requestInt(request, "statsId");
  const std::string action = actionOf(request, "stop");
  TaggedMap stats;
  // Any action other than "start" stops the measurement, and so does a request without one. A
  // start is answered with an empty map.
  if (action == "start") {
    WireStats::start();
    GcStats::start();
    // The result is dropped on purpose: the call clears the counters, so the snapshot at the stop
    // covers just the measured span.
    styledTextPerfSnapshot();
  } else {
    stats = WireStats::stop();
    stats.set("styledText", styledTextPerfSnapshot());
    stats.set("gc", GcStats::stop());
  }
  reply(kWireStatsResponse, TaggedMap{{"statsId", statsId}, {"stats", std::move(stats)}});
}

tk::Future<void> bootTrace(TaggedValue request) {
  // The id is taken before the wait and repeated as it came, null if absent.
  const TaggedValue* found = request.find("traceId");
  const TaggedValue traceId = found ? *found : TaggedValue();
  const tk::StandardList steps = co_await BootTrace::snapshot();
  reply(kBootTraceResponse, TaggedMap{{"traceId", traceId}, {"steps", toTaggedValue(tk::StandardValue(steps))}});
}

}  // namespace

void addRenderFacts(FamilyFacts facts) { harness().familyFacts.push_back(std::move(facts)); }

void setStyledTextPerf(PerfSnapshot snapshot) { harness().styledTextPerf = std::move(snapshot); }

// Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3.
std::int64_t requestInt(const TaggedValue& request, std::string_view key) {
  const TaggedValue* v = request.find(key);
  if (v != nullptr && v->isInt()) return v->asInt();
  if (v != nullptr && v->isDouble()) {
    const double d = v->asDouble();
    // The bounds lie just inside the 64-bit range, beyond which the cast would be undefined. NaN
    // fails both comparisons, so it throws like a missing number.
    if (d >= -9.2e18 && d <= 9.2e18) return static_cast<std::int64_t>(d);
  }
  throw tk::ArgumentError("the request's \"" + std::string(key) + "\" is not a number");
}

std::string requestText(const TaggedValue& request, std::string_view key) {
  const TaggedValue* v = request.find(key);
  if (v == nullptr || !v->isText()) throw tk::ArgumentError("the request's \"" + std::string(key) + "\" is not a text");
  return tk::utf16ToUtf8(v->asText());
}

// Sends twice at most: if the second, reduced map fails as well, the exception reaches the caller.
void reply(std::int64_t channel, const TaggedMap& map) {
  try {
    VintraCommService::sendOn(channel, map);
  } catch (...) {
    TaggedMap reduced;
    for (const auto& [key, value] : map) {
      // Looks at the top-level keys alone: "queryId" stays so the sender can match the answer,
      // while "state" and "render" go, as one of them may be what could not be encoded.
      if (key.size() >= 2 && key.compare(key.size() - 2, 2, "Id") == 0) reduced.set(key, value);
    }
    reduced.set("error", text(tk::errorText(std::current_exception())));
    VintraCommService::sendOn(channel, reduced);
  }
}

TaggedMap describeState(const std::shared_ptr<const WireReadable>& model, const ByReference& byReference) {
  if (!model) return {};
  return Describer(byReference).full(*model);
}

TaggedMap describeState(const TaggedValue&) { return {}; }

void scheduleFrameSync(std::function<void()> callback) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback([callback = std::move(callback)](tk::Micros) { callback(); });
  // Without this the callback would wait for a frame that something else asks for, which on an
  // idle screen may not come.
  binding.scheduleFrame();
}

void watchFrames() {
  HarnessState& state = harness();
  if (state.frameWatch) return;
  state.frameWatch = true;
  // Stays installed for good; a recording is switched on and off through the shared list, not by
  // adding or removing callbacks.
  tk::WidgetsBinding::instance().addPersistentFrameCallback([](tk::Micros) {
    HarnessState& s = harness();
    s.lastFrameAt = commClockMicros();
    ++s.frames;
    if (s.recording) s.recording->push_back(s.lastFrameAt);
  });
}

// Installs the watch as a side effect, so the first call may return -1 although frames have been
// drawn.
std::int64_t lastFrameAtMicros() {
  watchFrames();
  return harness().lastFrameAt;
}

// Does not install the watch: the count stays 0 until watchFrames or lastFrameAtMicros has run.
std::int64_t frameCounter() { return harness().frames; }

// Passing null ends the recording; the caller keeps its list with the times gathered so far.
void recordFrameTimes(std::shared_ptr<std::vector<std::int64_t>> list) { harness().recording = std::move(list); }

void registerTestQueryChannel() {
  VintraCommService::on(0, 0, kStyledTextPerf, styledTextPerf);
  VintraCommService::on(0, 0, kFrameCost, frameCost);
  VintraCommService::on(0, 0, kDrag, drag);
  VintraCommService::on(0, 0, kQuery, query);
  VintraCommService::on(0, 0, kFrameSync, frameSync);
  VintraCommService::on(0, 0, kFrameStats, frameStats);
  VintraCommService::on(0, 0, kWireStats, wireStats);
  VintraCommService::on(0, 0, kBootTrace, bootTrace);
  // An empty handler: messages on this channel are accepted and dropped.
  VintraCommService::on(0, 0, kRunUiResponse, [](const TaggedValue&) {});
}

}  // namespace kestrel::test_harness
