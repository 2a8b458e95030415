/*
 * Turns binary frames of drawing operations into lists of shape objects and hands them, one paint
 * cycle at a time, to a scene. frameOp finds the live drawer, applyFrame walks the tags of the
 * frame, decodeOp reads an op's arguments by its signature, and the handlers build shapes from the
 * current GC state. addShape and stageAsync wrap shapes in hints, transform and clips and append
 * them to the running cycle, which commit passes on when the dispose op arrives. Work that waits
 * for an image holds its place with a placeholder, and later commits queue behind it. State and
 * ops must be applied in wire order, because a shape takes its colours, clip and line settings
 * while its op is decoded.
 */
#include "kestrel/src/gc/gcdrawer_tessel.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/diagnostics/gc_stats.h"
#include "kestrel/src/gc/gc_copy_area.h"
#include "kestrel/src/gc/gc_image_drawer.h"
#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/images/glyph_tone.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/models/image.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/color_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/core/theme_mode_override.h"
#include "kestrel/src/theme/records/canvas_theme_extension.h"
#include "kestrel/src/theme/records/widget_utils.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/painting/path_measure.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

constexpr int64_t kGcType = type::kGC;
constexpr int64_t kFrameChannel = channel::kB;
constexpr int64_t kGcDisposeOp = channel::kGcDispose, kImageInitOp = channel::kImageInit,
                  kNextFrameOp = channel::kNextFrame, kRenderSnapshotOp = channel::kRenderSnapshot;
constexpr double kPi = 3.141592653589793;
// The memo tables are cleared whole when they reach their limit instead of dropping single
// entries. That bounds memory; the cost is recomputing whatever is still in use after a clear.
constexpr std::size_t kColorMemoLimit = 256;
constexpr std::size_t kDashCacheLimit = 256;
constexpr std::size_t kTextStyleLimit = 255;

// The signature drives the decoding and the name appears in log lines, so a new op needs both
// before it can be read or reported.
struct OpInfo {
  int64_t number;
  const char* name;
  const char* signature;
};

constexpr OpInfo kOps[] = {
    {136, "copyAreaImageintint", "wii"},
    {138, "copyAreaintintintintintintboolean", "iiiiiib"},
    {139, "drawArcintintintintintint", "iiiiii"},
    {140, "drawFocusintintintint", "iiii"},
    {141, "drawImageImageintint", "wii"},
    {142, "drawImageImageintintintint", "wiiii"},
    {143, "drawImageImageintintintintintintintint", "wiiiiiiii"},
    {144, "drawLineintintintint", "iiii"},
    {145, "drawOvalintintintint", "iiii"},
    {146, "drawPathPath", "w"},
    {147, "drawPointintint", "ii"},
    {148, "drawPolygonint", "I"},
    {149, "drawPolylineint", "I"},
    {150, "drawRectangleintintintint", "iiii"},
    {151, "drawRoundRectangleintintintintintint", "iiiiii"},
    {152, "drawTextStringintintint", "siii"},
    {171, "fillArcintintintintintint", "iiiiii"},
    {172, "fillGradientRectangleintintintintboolean", "iiiib"},
    {173, "fillOvalintintintint", "iiii"},
    {174, "fillPathPath", "w"},
    {175, "fillPolygonint", "I"},
    {176, "fillRectangleintintintint", "iiii"},
    {177, "fillRoundRectangleintintintintintint", "iiiiii"},
};

// A null result means the op has no known signature. applyFrame uses that to end the frame, as the
// start of the next op cannot be found.
const OpInfo* opInfo(int64_t op) {
  for (const auto& info : kOps)
    if (info.number == op) return &info;
  return nullptr;
}

// Dashed lines cut once per (from, to, pattern, offset).
struct DashKey {
  double x1, y1, x2, y2, offset;
  std::vector<double> pattern;
  bool operator==(const DashKey&) const = default;
};
// Offset and pattern are mixed in with the end points, in step with the defaulted equality: keys
// that compare equal must hash alike.
struct DashKeyHash {
  std::size_t operator()(const DashKey& k) const {
    std::size_t h = 0;
    for (const double v : {k.x1, k.y1, k.x2, k.y2, k.offset}) h = h * 1000003 ^ std::hash<double>()(v);
    for (const double v : k.pattern) h = h * 31 ^ std::hash<double>()(v);
    return h;
  }
};

// The point scale is part of the key, so a change of scale leads to new styles instead of
// returning ones laid out for the old size. The tie comparison gives the strict ordering that
// std::map needs.
struct FontKey {
  std::u16string name;
  int64_t height, style;
  tk::Color color;
  double scale;
  bool operator<(const FontKey& o) const {
    return std::tie(name, height, style, color, scale) < std::tie(o.name, o.height, o.style, o.color, o.scale);
  }
};

// The drawing module's per-engine state: the live drawers, the shared
// reader with its op record, and the process-wide caches of the Parts.
struct GcModule {
  // Weak entries: the map finds drawers by id but does not keep them alive. live() drops an entry
  // whose drawer has gone.
  std::unordered_map<int64_t, std::weak_ptr<GCDrawer>> live;
  GcWireReader reader;
  // One record reused from op to op. Values from an earlier op stay in the slots that the current
  // signature does not write, so a handler may read just the slots its signature fills.
  GcOpArgs args;
  // True while the shared reader is walking a frame. A frame that arrives inside another one must
  // then bring its own reader, or it would overwrite the outer position.
  bool busy = false;
  std::unordered_map<DashKey, std::shared_ptr<const std::vector<float>>, DashKeyHash> lineDashes;
  // The value is optional so that a style without a usable pattern is remembered as well and is
  // not worked out again.
  std::map<std::pair<int64_t, int64_t>, std::optional<std::vector<double>>> dashes;
  std::map<FontKey, tk::TextStyle> fontStyles;
  std::map<tk::Color, tk::TextStyle> plainStyles;
  static GcModule& current() { return tk::EngineContext::current().get<GcModule>(); }
};

// An image argument: a reference to the host's image model of that id.
std::shared_ptr<VImage> imageReference(WidgetWireReader& r) {
  const uint64_t ref = r.varint();
  // Zero is the null image, so real ids are sent zigzag-encoded plus one: 1 gives id 0, 2 gives id
  // -1 and 3 gives id 1.
  if (ref == 0) return nullptr;
  auto pending = std::make_shared<VImage>();
  pending->id = zigzagDecode(ref - 1);
  pending->isReference = true;
  auto held = rememberOrResolveImage(pending);
  // When no image is held under the id, the caller gets the bare reference object instead of null.
  return held ? held : pending;
}

// Channels outside 0 to 255 are clamped before the cast to unsigned: 300 becomes 255 and -5
// becomes 0, where a plain cast would turn -5 into a huge number.
tk::Color argbOf(const VColor& c) {
  return tk::colorFromARGB(static_cast<uint32_t>(std::clamp<int64_t>(c.alpha, 0, 255)),
                           static_cast<uint32_t>(std::clamp<int64_t>(c.red, 0, 255)),
                           static_cast<uint32_t>(std::clamp<int64_t>(c.green, 0, 255)),
                           static_cast<uint32_t>(std::clamp<int64_t>(c.blue, 0, 255)));
}

// The spread between the strongest and weakest channel, from 0 for greys to 1 for pure hues. For
// (200, 100, 50) it is 150 / 255, about 0.59, which the 0.26 limits below count as coloured.
double chromaOf(tk::Color c) {
  const double r = tk::colorRed(c) / 255.0, g = tk::colorGreen(c) / 255.0, b = tk::colorBlue(c) / 255.0;
  return std::max({r, g, b}) - std::min({r, g, b});
}

widget_utils::RealColor real(tk::Color c) { return widget_utils::fromColor(c); }

// Source-over of one colour on another.
tk::Color blendOver(tk::Color top, tk::Color under) {
  // The lower colour counts just as far as the upper one lets it through. Red at opacity 0.5 over
  // opaque white has a = 0.5, b = 0.5 and out = 1, so the result is opaque with green and blue at
  // 127.5, rounded to 128.
  const double a = tk::colorOpacity(top), b = tk::colorOpacity(under) * (1 - a);
  const double out = a + b;
  // Two fully transparent colours would lead to a division by zero in the channel mix.
  if (out <= 0) return tk::colors::transparent;
  const auto channel = [&](uint32_t x, uint32_t y) {
    return static_cast<uint32_t>(std::lround((x * a + y * b) / out));
  };
  return tk::colorFromARGB(
      static_cast<uint32_t>(std::lround(out * 255)), channel(tk::colorRed(top), tk::colorRed(under)),
      channel(tk::colorGreen(top), tk::colorGreen(under)), channel(tk::colorBlue(top), tk::colorBlue(under)));
}
tk::Color plain(const widget_utils::RealColor& c) { return widget_utils::toColor(c); }

// Host coordinates and sizes beyond the drawable range are an op error.
int64_t checked(int64_t v) {
  // The limit itself is still accepted on both sides. The exception is caught in decodeOp, which
  // logs it and goes on with the next op, so one bad coordinate costs a single shape.
  if (v > GCDrawer::kMaxCoordinate || v < -GCDrawer::kMaxCoordinate)
    throw tk::ArgumentError("coordinate " + std::to_string(v) + " lies beyond the drawable range");
  return v;
}

// Width and height are checked on their own, not the sum, so an edge can reach twice the limit.
// Negative sizes are kept and give right < left; a caller that needs an ordered rectangle must
// normalise it, as addArcShape does.
tk::Rect rectOf(int64_t x, int64_t y, int64_t w, int64_t h) {
  const double l = static_cast<double>(checked(x)), t = static_cast<double>(checked(y));
  return tk::Rect::fromLTRB(l, t, l + static_cast<double>(checked(w)), t + static_cast<double>(checked(h)));
}

tk::Path polygonPath(const std::vector<int64_t>& ints, tk::PathFillType type) {
  tk::Path path;
  path.setFillType(type);
  // Coordinates come in x, y pairs; the bound i + 1 leaves out a single trailing value.
  for (std::size_t i = 0; i + 1 < ints.size(); i += 2) {
    const double x = static_cast<double>(ints[i]), y = static_cast<double>(ints[i + 1]);
    if (i == 0)
      path.moveTo(x, y);
    else
      path.lineTo(x, y);
  }
  path.close();
  return path;
}

// The path of host path data, kept per distinct source.
std::shared_ptr<const tk::Path> buildPathData(const VPathData* data, tk::PathFillType type) {
  // Null stands for "no geometry", and callers test for it. A path can still carry texts in that
  // case, which addPathShape draws separately.
  if (!data || !data->points || !data->types || data->types->empty()) return nullptr;
  return KeptPaths::ofSource(*data->types, *data->points, type);
}

ShapePtr wrapIn(ShapeList children, auto make) {
  auto outer = make();
  outer->children = std::move(children);
  return outer;
}

}  // namespace

// ---- lifetime ----------------------------------------------------------------

GCDrawer::GCDrawer(std::shared_ptr<VGC> model, std::function<void()> onDispose, bool live)
    : state_(std::move(model)), id_(state_ ? state_->id : 0), live_(live), onDispose_(std::move(onDispose)) {}

GCDrawer::~GCDrawer() = default;

// Builds a drawer that answers the dispose and next-frame ops itself and acknowledges its commits.
// It sets no handler for image init or render snapshot, so the router returns false for those.
std::shared_ptr<GCDrawer> GCDrawer::embedded(std::shared_ptr<VGC> model) {
  std::shared_ptr<GCDrawer> drawer(new GCDrawer(std::move(model), {}, true));
  drawer->acknowledges_ = true;
  // The handlers are stored inside the drawer, so a strong pointer captured here would form a
  // cycle and the drawer could not be destroyed.
  std::weak_ptr<GCDrawer> weak = drawer;
  drawer->handlers_.gcDispose = [weak](Bytes bytes, std::size_t start, std::size_t end) -> OpResult {
    const auto self = weak.lock();
    if (!self) return false;
    auto pending = self->commit(GcDispose::read(bytes, start, end));
    // No future means the commit ran synchronously and the op can be answered at once. Otherwise
    // the answer waits until the queued commit is through.
    if (!pending) return true;
    // The lambda has no captures on purpose: the closure object is gone after this statement,
    // while parameters are moved into the coroutine frame and live until it ends. The other
    // coroutine lambdas here follow the same rule.
    return [](tk::Future<void> f) -> tk::Future<bool> {
      co_await f;
      co_return true;
    }(std::move(*pending));
  };
  drawer->handlers_.nextFrame = [weak](Bytes, std::size_t, std::size_t) -> OpResult {
    const auto self = weak.lock();
    if (!self) return false;
    InFrameAcks::report(self->id_);
    return true;
  };
  // Must come before the replay, since replayed ops look the drawer up by id in this map.
  GcModule::current().live[drawer->id_] = drawer;
  VintraCommService::replayWidgetOps(drawer->id_);
  return drawer;
}

// Same registration order as for an embedded drawer, with the handlers put in place by
// installImageGc before held ops are replayed. A drawer made this way does not set acknowledges_.
std::shared_ptr<GCDrawer> GCDrawer::standalone(std::shared_ptr<VGC> model, std::function<void()> onDispose) {
  std::shared_ptr<GCDrawer> drawer(new GCDrawer(std::move(model), std::move(onDispose), true));
  installImageGc(*drawer);
  GcModule::current().live[drawer->id_] = drawer;
  VintraCommService::replayWidgetOps(drawer->id_);
  return drawer;
}

// Can be called repeatedly; the flag lets the first call through. It is set before the callback
// runs, so a callback that calls dispose again returns straight away.
void GCDrawer::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (live_) {
    // Disposal may happen when there is no current engine, and then there is no map left to clean.
    if (tk::EngineContext* context = tk::EngineContext::currentOrNull()) {
      auto& map = context->get<GcModule>().live;
      // Another drawer may have been registered under the same id in the meantime. Its entry must
      // stay, hence the comparison with this.
      if (const auto it = map.find(id_); it != map.end() && it->second.lock().get() == this) map.erase(it);
    }
  }
  // The callback is moved out first, so what it captured is released when this call returns.
  if (auto done = std::move(onDispose_)) done();
}

// Returns a plain pointer whose temporary owner ends with the call. A caller that runs code able
// to drop the drawer must take its own shared pointer first, as frameOp does.
GCDrawer* GCDrawer::live(int64_t id) {
  auto& map = GcModule::current().live;
  const auto it = map.find(id);
  if (it == map.end()) return nullptr;
  auto locked = it->second.lock();
  if (!locked) {
    map.erase(it);
    return nullptr;
  }
  return locked.get();
}

// ---- decoding ----------------------------------------------------------------

void GCDrawer::registerOps() {
  VintraCommService::onWidgetOp(kGcType, kFrameChannel, &GCDrawer::frameOp);
  // The four GC ops go to the drawer's own handler; without a drawer or a
  // handler the comm holds the op for the id.
  const auto route = [](OpHandler OpHandlers::*slot) {
    // The slot is a member pointer, so one lambda serves the four ops and the handler is looked up
    // when an op arrives, not at registration. Handlers set later are therefore found too.
    return [slot](int64_t id, Bytes bytes, std::size_t start, std::size_t end) -> OpResult {
      GCDrawer* drawer = live(id);
      if (!drawer || !(drawer->handlers_.*slot)) return false;
      const OpHandler handler = drawer->handlers_.*slot;  // may replace itself
      return handler(bytes, start, end);
    };
  };
  VintraCommService::onWidgetOp(kGcType, kGcDisposeOp, route(&OpHandlers::gcDispose));
  VintraCommService::onWidgetOp(kGcType, kImageInitOp, route(&OpHandlers::imageInit));
  VintraCommService::onWidgetOp(kGcType, kRenderSnapshotOp, route(&OpHandlers::renderSnapshot));
  VintraCommService::onWidgetOp(kGcType, kNextFrameOp, route(&OpHandlers::nextFrame));
}

void GCDrawer::failed(std::string_view op, std::string_view error) {
  tk::logLine("[GC DrawerBase] Error in " + std::string(op) + ": " + std::string(error));
}

// Falls back from the op table to the channel names and then to the bare number, so a log line
// gets some label even for an unknown op.
std::string GCDrawer::opName(int64_t op) {
  if (const OpInfo* info = opInfo(op)) return info->name;
  if (const std::string* name = WireNames::channelName(op)) return *name;
  return "op " + std::to_string(op);
}

std::string_view GCDrawer::signatureOf(int64_t op) {
  const OpInfo* info = opInfo(op);
  return info ? std::string_view(info->signature) : std::string_view();
}

// Applies one frame and returns false when no drawer is live for the id. The result is immediate
// if the frame ran through, or a future if an escaped op inside it has to be awaited.
OpResult GCDrawer::frameOp(int64_t id, Bytes bytes, std::size_t start, std::size_t end) {
  GCDrawer* found = live(id);
  if (!found) return false;
  // Holds the drawer for the whole frame, since an op delivered from within it may release the
  // last other owner.
  const std::shared_ptr<GCDrawer> drawer = found->shared_from_this();
  const bool counting = GcStats::isRunning();
  const int64_t started = counting ? GcStats::now() : 0;
  const auto length = static_cast<int64_t>(end - start);
  GcModule& module = GcModule::current();
  std::optional<tk::Future<void>> pending;
  // Reached when an escaped op of the outer frame leads to another frame. The nested one gets a
  // reader of its own and leaves the busy flag alone, which the outer call will clear.
  if (module.busy) {
    auto own = std::make_unique<GcWireReader>(bytes, start, end);
    pending = drawer->applyFrame(*own);
  } else {
    module.busy = true;
    // Clears the flag on every way out, including an exception from a malformed frame. Otherwise
    // later frames would go on allocating their own readers.
    struct Free {
      bool& busy;
      ~Free() { busy = false; }
    } free{module.busy};
    module.reader.reset(bytes, start, end);
    pending = drawer->applyFrame(module.reader);
  }
  if (!pending) {
    if (counting) GcStats::frame(length, started);
    return true;
  }
  // The time is recorded after the wait, so for such a frame the statistics include the time spent
  // waiting for the escaped op.
  return [](tk::Future<void> f, int64_t length, int64_t started, bool counting) -> tk::Future<bool> {
    co_await f;
    if (counting) GcStats::frame(length, started);
    co_return true;
  }(std::move(*pending), length, started, counting);
}

// Reads GC fields into the drawer's state. An update changes the fields on the current object,
// while a fresh state starts from defaults and carries over the id and style, so that nothing else
// of the previous GC shines through.
void GCDrawer::readState(GcWireReader& reader, bool fresh) {
  WidgetWireReader& fields = reader.wire();
  if (fresh) {
    auto next = std::make_shared<VGC>();
    next->id = state_->id;
    next->style = state_->style;
    fields.readFields(*next);
    // Assigned after reading: if the reader throws, the old state is still in place.
    state_ = std::move(next);
  } else {
    fields.readFields(*state_);
  }
}

// Walks the tags from the reader's current position to the end. Returning nothing means the walk
// is over, either at the end or because an op could not be decoded; a future means it stopped at
// an escaped op that has not finished.
std::optional<tk::Future<void>> GCDrawer::applyFrame(GcWireReader& reader) {
  GcOpArgs& args = GcModule::current().args;
  while (!reader.atEnd()) {
    const uint64_t tag = reader.varint();
    // State records sit between the ops in the frame, so an op sees the values set before it and
    // not those that follow.
    if (tag == GcWireReader::kTagState || tag == GcWireReader::kTagNewState) {
      readState(reader, tag == GcWireReader::kTagNewState);
      continue;
    }
    if (tag == GcWireReader::kTagEscape) {
      reader.readEscape();
      // An escape carries an op for another receiver. It is delivered at its place in the frame so
      // that it keeps its order relative to the drawing ops around it.
      auto delivered =
          VintraCommService::deliverEscape(reader.data(), reader.escapeStart(), reader.bodyStart(), reader.bodyEnd());
      if (delivered && !delivered->isComplete()) {
        // The rest of the frame waits on a copy of its bytes and reader.
        auto bytes = std::make_shared<std::vector<uint8_t>>(reader.data().begin(), reader.data().end());
        // The reader is copied with its position just past the escape and then pointed at the
        // copied bytes. The original buffer belongs to the caller and need not outlive this call.
        auto own = std::make_shared<GcWireReader>(reader);
        own->rebase(*bytes);
        return [](std::shared_ptr<GCDrawer> self, std::shared_ptr<std::vector<uint8_t>> keep,
                  std::shared_ptr<GcWireReader> r, tk::Future<void> first) -> tk::Future<void> {
          co_await first;
          auto more = self->applyFrame(*r);
          while (more) {
            co_await *more;
            more = self->applyFrame(*r);
          }
          (void)keep;
        }(shared_from_this(), std::move(bytes), std::move(own), std::move(*delivered));
      }
      // A delivery that has already failed is read here so that its error leaves the frame instead
      // of being lost.
      if (delivered && delivered->hasError()) delivered->get();
      continue;
    }
    if (tag == 0) reader.opNumber(tag);  // throws: the comm reports the frame
    int64_t op = 0;
    try {
      // A tag that does not resolve to an op leaves the reader at an unknown place, so the frame
      // is ended after logging and what was applied before it stays.
      op = reader.opNumber(tag);
    } catch (const tk::StateError& error) {
      failed("tag " + std::to_string(tag), error.what());
      return std::nullopt;
    }
    if (op < 0 || op >= kOpSlots || !opInfo(op)) {
      // Its arguments cannot be told from what follows: the frame ends.
      failed(opName(op), "no decoder for this op, the rest of the frame is not read");
      return std::nullopt;
    }
    decodeOp(op, reader, args);
  }
  return std::nullopt;
}

// Works in two stages: the signature loop reads the arguments into the record, then the switch
// calls the handler. An exception in the first leaves the frame, as the position is lost; one in
// the second is logged and the next op still starts at the right byte.
void GCDrawer::decodeOp(int64_t op, GcWireReader& reader, GcOpArgs& a) {
  const OpInfo& info = *opInfo(op);
  // Arguments in wire order; a reading error leaves the frame.
  std::size_t ints = 0;
  for (const char* s = info.signature; *s; ++s) {
    switch (*s) {
      // Integers fill the slots in order regardless of other letters between them. In "wiiii" the
      // image goes to its own field and x, y, width and height become i[0] to i[3].
      case 'i': a.i[ints++] = reader.i(); break;
      case 'b': a.flag = reader.b(); break;
      // A null string from the wire is drawn as an empty one, so handlers need no null check for
      // the text.
      case 's': a.text = reader.string().value_or(std::u16string()); break;
      case 'I': {
        auto list = reader.ints();
        a.points = list ? std::move(*list) : std::vector<int64_t>();
        break;
      }
      case 'w': {
        WidgetWireReader& nested = reader.wire();
        if (op == 146 || op == 174) {
          a.path = nested.object<VPath>([] { return std::make_shared<VPath>(); });
        } else {
          a.image = imageReference(nested);
        }
        break;
      }
      default: break;
    }
  }
  // The arguments have been consumed completely by now, which is what makes it possible to carry
  // on after a failed handler.
  try {
    switch (op) {
      case 136: onCopyAreaImage(a); break;
      case 138: onCopyArea(a); break;
      case 139: onDrawArc(a); break;
      case 140: onDrawFocus(a); break;
      case 141: onDrawImage(a, 1); break;
      case 142: onDrawImage(a, 2); break;
      case 143: onDrawImage(a, 3); break;
      case 144: onDrawLine(a); break;
      case 145: onDrawOval(a); break;
      case 146: onDrawPath(a); break;
      case 147: onDrawPoint(a); break;
      case 148: onDrawPolygon(a); break;
      case 149: onDrawPolyline(a); break;
      case 150: onDrawRectangle(a); break;
      case 151: onDrawRoundRectangle(a); break;
      case 152: onDrawText(a); break;
      case 171: onFillArc(a); break;
      case 172: onFillGradientRectangle(a); break;
      case 173: onFillOval(a); break;
      case 174: onFillPath(a); break;
      case 175: onFillPolygon(a); break;
      case 176: onFillRectangle(a); break;
      case 177: onFillRoundRectangle(a); break;
      default: break;
    }
  } catch (const std::exception& error) {
    failed(info.name, error.what());
  }
  // The record lives as long as the engine. Without these resets it would hold the last path or
  // image until another op replaced it.
  a.path.reset();
  a.image.reset();
}

// ---- paint cycles -------------------------------------------------------------

double GCDrawer::bufferScaleX() const { return state_->bufferScale.value_or(1.0); }
// A missing vertical scale follows the horizontal one, which itself defaults to 1.
double GCDrawer::bufferScaleY() const { return state_->bufferScaleY.value_or(bufferScaleX()); }

// Takes the shapes drawn so far without a commit. Unresolved placeholders are removed from the
// result, and their images go to late_ when they arrive because their list no longer exists.
ShapeList GCDrawer::takeCycle() {
  // The most frequent fill is frozen between cycles, so keepingContrast measures against the same
  // reference for the whole of the next one.
  settledFill_ = runningFill_;
  rowFills_.clear();
  ShapeList cycle = std::move(*cycle_);
  std::erase_if(cycle, &PlaceholderShape::holds);
  // The slots of images still resolving stay with the old list.
  cycle_ = std::make_shared<ShapeList>();
  lastTransform_.reset();
  return cycle;
}

// Returns the stages that still have to be awaited and forgets the finished ones, whose shapes are
// already in their slots.
std::vector<tk::Future<void>> GCDrawer::takeStaged() {
  std::vector<tk::Future<void>> waiting;
  for (auto& f : staged_)
    if (!f.isComplete()) waiting.push_back(f);
  staged_.clear();
  return waiting;
}

// Ends the running cycle. With no image outstanding and no earlier commit queued it is applied at
// once and nothing is returned; otherwise it is chained behind the previous commit and the caller
// gets the future.
std::optional<tk::Future<void>> GCDrawer::commit(const GcDispose& dispose) {
  // An image still resolving fills its slot in the taken list.
  auto cycle = cycle_;
  // Ops decoded from here on belong to the next cycle, even while this one is waiting for its
  // images.
  cycle_ = std::make_shared<ShapeList>();
  lastTransform_.reset();
  settledFill_ = runningFill_;
  rowFills_.clear();
  // The colours of a cycle are those of its first shape's moment.
  committingStates_.push_back(cycle->empty() ? appColorState() : cycleColorState_);
  std::vector<tk::Future<void>> waiting = takeStaged();
  // The second condition keeps the order: a cycle without images must not overtake an earlier one
  // that is still waiting.
  if (waiting.empty() && commitsInFlight_ == 0) {
    commitNow(std::move(*cycle), dispose);
    return std::nullopt;
  }
  // Raised before the coroutine starts and lowered by the guard at its end, so a commit arriving
  // in between sees that it has to queue.
  ++commitsInFlight_;
  lastCommit_ = [](std::shared_ptr<GCDrawer> self, std::shared_ptr<ShapeList> cycle, GcDispose dispose,
                   std::vector<tk::Future<void>> all, tk::Future<void> previous) -> tk::Future<void> {
    for (auto& f : all) {
      try {
        co_await f;
      } catch (const std::exception&) {
        // A failed stage leaves its placeholder, dropped below.
      }
    }
    try {
      co_await previous;
    } catch (const std::exception&) {
      // An earlier commit's failure was reported with its own op.
    }
    // A guard rather than a plain decrement, because commitNow may throw. A count left too high
    // would send later commits through the queue for good.
    struct InFlight {
      GCDrawer& drawer;
      ~InFlight() { --drawer.commitsInFlight_; }
    } inFlight{*self};
    self->commitNow(std::move(*cycle), dispose);
  }(shared_from_this(), std::move(cycle), dispose, std::move(waiting), lastCommit_);
  return lastCommit_;
}

// Applies a finished cycle to the scene, then tells the listeners and, where enabled, acknowledges
// the op. It runs either directly from commit or at the end of a queued commit.
void GCDrawer::commitNow(ShapeList cycle, const GcDispose& dispose) {
  AppColorState colorState = appColorState();
  // Taken from the queue before the disposed check, so the entry pushed for this commit is removed
  // in that case as well.
  if (!committingStates_.empty()) {
    colorState = std::move(committingStates_.front());
    committingStates_.pop_front();
  }
  if (disposed_) return;
  const bool counting = GcStats::isRunning();
  const int64_t started = counting ? GcStats::now() : 0;
  // A placeholder left at this point stands for an image whose stage failed or gave no shape, and
  // there is nothing to paint for it.
  std::erase_if(cycle, &PlaceholderShape::holds);
  settleScreenCopies(cycle, dispose.damage, dispose.full());
  GcModule::current().plainStyles.clear();
  // A full paint without a damage area replaces everything shown, so the theme and colour state of
  // this moment become the reference that syncTheme compares with.
  if (dispose.full() && !dispose.damage) {
    themeAtFull_ = theme_;
    colorStateAtFull_ = std::move(colorState);
  }
  // Shapes that arrived after their own cycle was taken are handed over with this commit. The
  // exchange empties the list, so they are not delivered twice.
  const bool wantsFull = scene_.commit(std::move(cycle), std::exchange(late_, {}), dispose);
  if (counting) {
    GcCounters& c = GcStats::counters();
    ++c.commits;
    c.commitMicros += GcStats::now() - started;
    c.shapesHeld += static_cast<int64_t>(scene_.shapes().size());
  }
  if (wantsFull && onFullRepaintWanted_) onFullRepaintWanted_();
  if (onCommit_) onCommit_();
  if (acknowledges_) InFrameAcks::report(id_);
}

ShapeList GCDrawer::releaseShapes() { return scene_.release(); }

// Stores the new theme and asks for a full repaint when the colours already on screen no longer
// fit it. Nothing is asked when a repaint is already wanted or the scene has no shapes.
void GCDrawer::syncTheme(std::shared_ptr<const CanvasThemeExtension> theme) {
  theme_ = std::move(theme);
  if (scene_.fullRepaintAsked() || scene_.shapes().empty()) return;
  // Host colours drawn under another remap, or theme colours of another
  // record, are repainted in full.
  if (appColorState() == colorStateAtFull_) {
    // The colour remap is unchanged, so a difference can come from the theme record alone. That
    // matters just for a GC that uses theme colours, and the records are compared by value, so an
    // equal new object causes no repaint.
    if (!useThemeColors() || !themeAtFull_ || !theme_ || *themeAtFull_ == *theme_) return;
  }
  scene_.askFullRepaint();
  std::weak_ptr<GCDrawer> weak = weak_from_this();
  // The request goes out after the current frame. The weak pointer lets the callback do nothing if
  // the drawer is gone by then.
  tk::WidgetsBinding::instance().addPostFrameCallback([weak](tk::Micros) {
    if (const auto self = weak.lock(); self && self->onFullRepaintWanted_) self->onFullRepaintWanted_();
  });
}

void GCDrawer::adoptShapes(ShapeList shapes) { scene_.adopt(std::move(shapes)); }

std::shared_ptr<const ShapeList> GCDrawer::committed() const {
  // Shared, not copied: the scene copies its list only when a commit
  // changes it while this is held.
  return scene_.shared();
}

// ---- GC state -------------------------------------------------------------------

std::optional<tk::Rect> GCDrawer::clipping() const {
  const auto& c = state_->clipping;
  if (!c) return std::nullopt;
  // An empty clip is returned as an empty rectangle and not as "no clip": nothing may be painted
  // through it, whereas a missing value would let everything through.
  if (c->width <= 0 || c->height <= 0) return tk::Rect();
  const double x = static_cast<double>(c->x), y = static_cast<double>(c->y);
  return tk::Rect::fromLTRB(x, y, x + static_cast<double>(c->width), y + static_cast<double>(c->height));
}

// The clip to put on a shape itself. Under a transform it is left out, because the clip is in
// untransformed coordinates; addShape or wrapImage then puts it on the wrapper or on the moved
// copy.
std::optional<tk::Rect> GCDrawer::childClip() {
  if (currentTransform()) return std::nullopt;
  return clipping();
}

// Returns the GC transform as a 4 x 4 matrix, or nothing for a missing, too short or identity
// transform. Callers rely on that to leave out the wrapper in the common case.
const std::optional<std::array<double, 16>>& GCDrawer::currentTransform() {
  const VTransform* t = state_->transform.get();
  if (transformKnown_ && transformSource_ == t) return transform_;
  transformKnown_ = true;
  transformSource_ = t;
  transform_.reset();
  if (!t || !t->elements || t->elements->size() < 6) return transform_;
  const auto& e = *t->elements;
  if (e[0] == 1 && e[1] == 0 && e[2] == 0 && e[3] == 1 && e[4] == 0 && e[5] == 0) return transform_;
  std::array<double, 16> m{};
  // The six values are spread over a column-major matrix: two for the x axis, two for the y axis,
  // two for the shift. {1, 0, 0, 1, 10, 20} puts 10 into m[12] and 20 into m[13], with ones on the
  // diagonal.
  m[0] = e[0], m[1] = e[1], m[4] = e[2], m[5] = e[3], m[12] = e[4], m[13] = e[5], m[10] = 1, m[15] = 1;
  transform_ = m;
  return transform_;
}

// Rule 2 selects non-zero; a missing rule counts as 1, and it and other values give even-odd.
tk::PathFillType GCDrawer::fillType() const {
  return state_->fillRule.value_or(1) == 2 ? tk::PathFillType::nonZero : tk::PathFillType::evenOdd;
}

// Builds the GC's clip as one path, or null when there is none. The fill rule takes part in the
// check because the same outline can cover different areas under another rule.
std::shared_ptr<const tk::Path> GCDrawer::clipShape() {
  const void* path = state_->clippingPath.get();
  const void* rects = state_->clippingRects ? &*state_->clippingRects : nullptr;
  const int64_t rule = state_->fillRule.value_or(1);
  if (clipKnown_ && clipSource_ == path && clipRectsSource_ == rects && clipFillRule_ == rule) return clipPath_;
  clipKnown_ = true, clipSource_ = path, clipRectsSource_ = rects, clipFillRule_ = rule;
  clipPath_.reset();
  // Rectangles take precedence over a clip path. They come as groups of x, y, width and height,
  // and an incomplete group at the end is ignored.
  if (state_->clippingRects && state_->clippingRects->size() >= 4) {
    tk::Path p;
    const auto& r = *state_->clippingRects;
    for (std::size_t i = 0; i + 3 < r.size(); i += 4) p.addRect(rectOf(r[i], r[i + 1], r[i + 2], r[i + 3]));
    clipPath_ = std::make_shared<const tk::Path>(std::move(p));
  } else {
    clipPath_ = buildPathData(state_->clippingPath.get(), fillType());
  }
  return clipPath_;
}

// The mask for clipping to text: the path's outline, if it has one, followed by its text runs. It
// is drawn in opaque black because a mask needs coverage, not a colour.
std::shared_ptr<const ShapeList> GCDrawer::textClipMask() {
  const VPath* text = state_->clippingText.get();
  if (textClipKnown_ && textClipSource_ == text) return textClipMask_;
  textClipKnown_ = true, textClipSource_ = text;
  textClipMask_.reset();
  if (!text) return textClipMask_;
  auto mask = std::make_shared<ShapeList>();
  if (auto built = buildPathData(text->pathData.get(), fillType())) {
    auto shape = std::make_shared<PathShape>();
    shape->path = std::move(built);
    shape->color = tk::colors::black;
    shape->fill = true;
    mask->push_back(std::move(shape));
  }
  for (auto& run : pathTexts(*text, tk::colors::black, true)) mask->push_back(std::move(run));
  textClipMask_ = std::move(mask);
  return textClipMask_;
}

// Zero alone switches smoothing off; a missing setting is read as -1 and leaves it on.
bool GCDrawer::antialias() const { return state_->antialias.value_or(-1) != 0; }

// No value means that the GC made no choice, in which case hinted and wrapImage add nothing for
// the filter.
std::optional<tk::FilterQuality> GCDrawer::filterQuality() const {
  switch (state_->interpolation.value_or(-1)) {
    case 0: return tk::FilterQuality::none;
    case 1: return tk::FilterQuality::low;
    case 2: return tk::FilterQuality::high;
    default: return std::nullopt;
  }
}

// ---- adding shapes -------------------------------------------------------------

namespace {

// Tells whether a shape is coloured by the foreground and so takes a foreground pattern. Text,
// points, lines and the focus rectangle count in any case, shapes that can be filled just as
// outlines, and images and wrappers not at all.
bool isStroke(const Shape& s) {
  if (dynamic_cast<const FocusRectShape*>(&s) || dynamic_cast<const PointShape*>(&s) ||
      dynamic_cast<const LineShape*>(&s) || dynamic_cast<const GcTextShape*>(&s) ||
      dynamic_cast<const PolylineShape*>(&s) || dynamic_cast<const SegmentsShape*>(&s))
    return true;
  if (auto* r = dynamic_cast<const RectShape*>(&s)) return !r->fill;
  if (auto* r = dynamic_cast<const RoundRectShape*>(&s)) return !r->fill;
  if (auto* r = dynamic_cast<const OvalShape*>(&s)) return !r->fill;
  if (auto* r = dynamic_cast<const ArcShape*>(&s)) return !r->fill;
  if (auto* r = dynamic_cast<const PolygonShape*>(&s)) return !r->fill;
  if (auto* r = dynamic_cast<const PathShape*>(&s)) return !r->fill;
  return false;
}

// A copy of a shape with a rectangle, moved.
template <class S>
ShapePtr movedCopy(const Shape& s, tk::Offset d, const std::optional<tk::Rect>& clip) {
  const auto* shape = dynamic_cast<const S*>(&s);
  if (!shape) return nullptr;
  auto copy = std::make_shared<S>(*shape);
  copy->rect = copy->rect.shift(d);
  copy->clip = clip;
  return copy;
}

// A copy moved by a whole-number translation, or null for shapes that
// cannot move themselves.
ShapePtr translatedCopy(const Shape& s, tk::Offset d, const std::optional<tk::Rect>& clip) {
  for (auto move : {&movedCopy<RectShape>, &movedCopy<RoundRectShape>, &movedCopy<OvalShape>, &movedCopy<ArcShape>})
    if (ShapePtr moved = move(s, d, clip)) return moved;
  // Paths are moved by their offset, so the shared geometry is neither copied nor changed.
  if (auto* r = dynamic_cast<const PathShape*>(&s)) {
    auto c = std::make_shared<PathShape>(*r);
    c->offset = c->offset + d;
    c->clip = clip;
    return c;
  }
  // The text run is built anew from its text, style and position and is not copy-constructed like
  // the other shapes.
  if (auto* r = dynamic_cast<const GcTextShape*>(&s)) {
    auto c = std::make_shared<GcTextShape>();
    c->text = r->text, c->style = r->style, c->position = r->position + d, c->clip = clip;
    return c;
  }
  return nullptr;
}

// True for a pure shift by whole units. A shift of (10, 20) qualifies, while (10.5, 20) or a
// scaled matrix needs a real transform wrapper.
bool wholeTranslation(const std::array<double, 16>& m) {
  for (const int i : {0, 5, 10, 15})
    if (m[static_cast<std::size_t>(i)] != 1) return false;
  for (const int i : {1, 2, 3, 4, 6, 7, 8, 9, 11, 14})
    if (m[static_cast<std::size_t>(i)] != 0) return false;
  return m[12] == std::floor(m[12]) && m[13] == std::floor(m[13]);
}

}  // namespace

// Default smoothing with no filter needs no wrapper, so an ordinary shape stays bare. That matters
// in addShape, since translatedCopy can move a bare rectangle but not a hint wrapper.
ShapePtr GCDrawer::hinted(ShapePtr shape) {
  const bool aa = antialias();
  const auto filter = filterQuality();
  if (aa && !filter) return shape;
  auto hints = std::make_shared<RenderHintsShape>();
  hints->aa = aa;
  hints->filter = filter;
  hints->children.push_back(std::move(shape));
  return hints;
}

// Wraps a shape according to the GC state and appends it to the cycle. From inside to outside the
// layers are pattern, hints, transform, XOR and then mask or clip path; the last lies outside the
// transform because its coordinates are not transformed.
void GCDrawer::addShape(ShapePtr shape) {
  if (cycle_->empty()) cycleColorState_ = appColorState();
  // A foreground pattern colours strokes through a layer.
  if (const auto& pattern = state_->foregroundPattern; pattern && isStroke(*shape)) {
    const int alpha = static_cast<int>(std::clamp<int64_t>(state_->alpha.value_or(255), 0, 255));
    if (pattern->image) {
      auto inner = hinted(std::move(shape));
      auto image = pattern->image;
      // The image has to be decoded first, so the finished stroke goes through stageAsync, which
      // keeps its place in the cycle. Alpha and the inner shape are passed as they are now, since
      // later ops may change the GC before decoding ends.
      stageAsync([](std::shared_ptr<VImage> image, ShapePtr inner, int alpha) -> tk::Future<ShapePtr> {
        auto decoded = co_await ImageUtils::decodeVImageToUIImage(*image);
        if (!decoded) co_return std::make_shared<PlaceholderShape>();
        auto stroke = std::make_shared<PatternStrokeShape>();
        tk::Matrix tile;
        // Scales the tile from decoded pixels to the image's logical size: 32 pixels for a logical
        // 16 gives a factor of 0.5. Without a size, or with an empty bitmap, the identity is kept,
        // which also avoids dividing by zero.
        if (const auto size = ImageUtils::logicalSize(image.get());
            size && decoded->width() > 0 && decoded->height() > 0)
          tile = tk::Matrix::scaling(size->width / decoded->width(), size->height / decoded->height());
        stroke->shader = tk::Shader::image({*decoded, tk::TileMode::repeated, tk::TileMode::repeated, tile});
        stroke->alpha = alpha;
        stroke->children.push_back(std::move(inner));
        stroke->image = *decoded;
        co_return stroke;
      }(std::move(image), std::move(inner), alpha));
      return;
    }
    if (auto shader = gradientShader(*pattern)) {
      auto stroke = std::make_shared<PatternStrokeShape>();
      stroke->shader = *shader;
      stroke->alpha = alpha;
      stroke->children.push_back(std::move(shape));
      shape = std::move(stroke);
    }
  }
  shape = hinted(std::move(shape));
  const auto& matrix = currentTransform();
  const auto clip = clipping();
  const bool xor_ = state_->XORMode.value_or(false);
  const auto mask = textClipMask();
  // A text mask replaces the ordinary clip path, so the path is not even built when a mask exists.
  const auto clipPath = mask ? nullptr : clipShape();
  bool wrapper = false;
  if (matrix) {
    // A whole-unit shift is applied to the shape itself and saves a layer. The clip is put on the
    // copy here, because childClip left it out while a transform is set.
    ShapePtr moved = wholeTranslation(*matrix) ? translatedCopy(*shape, {(*matrix)[12], (*matrix)[13]}, clip) : nullptr;
    if (moved) {
      shape = std::move(moved);
    } else {
      auto last = lastTransform_.lock();
      const bool ownsTransform = xor_ || mask || clipPath;
      // Neighbouring shapes under the same matrix and clip share one transform wrapper. It has to
      // be the last entry of the cycle, or the shape would be painted before something that was
      // drawn ahead of it. XOR, mask and clip path each need a wrapper of their own around the
      // transform, so they rule sharing out.
      if (last && !cycle_->empty() && cycle_->back() == last && last->clip == clip && last->matrix == *matrix &&
          !ownsTransform) {
        last->children.push_back(std::move(shape));
        return;
      }
      auto t = std::make_shared<TransformShape>();
      t->matrix = *matrix;
      t->clip = clip;
      t->children.push_back(std::move(shape));
      shape = t;
      wrapper = true;
    }
  }
  if (xor_) shape = wrapIn({std::move(shape)}, [] { return std::make_shared<XorShape>(); });
  if (mask) {
    auto m = std::make_shared<MaskShape>();
    m->mask = mask;
    m->children.push_back(std::move(shape));
    shape = std::move(m);
  } else if (clipPath) {
    auto c = std::make_shared<ClipPathShape>();
    c->path = clipPath;
    c->children.push_back(std::move(shape));
    shape = std::move(c);
  }
  // Remembered for sharing just when the transform is the outermost layer. The pointer is weak, so
  // it does not keep a wrapper alive once its cycle is gone.
  if (wrapper && !xor_ && !mask && !clipPath)
    lastTransform_ = std::static_pointer_cast<TransformShape>(shape);
  else
    lastTransform_.reset();
  cycle_->push_back(std::move(shape));
}

// Puts the layers of the GC state around a shape that does not go through addShape. The state
// comes in as arguments because a staged image is wrapped after decoding, when the GC may already
// hold other values.
ShapePtr GCDrawer::wrapImage(ShapePtr shape, const std::optional<std::array<double, 16>>& matrix,
                             const std::optional<tk::Rect>& clip, const std::shared_ptr<const tk::Path>& clipPath,
                             const std::shared_ptr<const ShapeList>& textMask, bool aa,
                             std::optional<tk::FilterQuality> filter) {
  if (!aa || filter) {
    auto hints = std::make_shared<RenderHintsShape>();
    hints->aa = aa;
    hints->filter = filter;
    hints->children.push_back(std::move(shape));
    shape = std::move(hints);
  }
  // The clip belongs on the transform wrapper. Without a matrix the shape already carries it from
  // childClip, and the argument is not used.
  if (matrix) {
    auto t = std::make_shared<TransformShape>();
    t->matrix = *matrix;
    t->clip = clip;
    t->children.push_back(std::move(shape));
    shape = std::move(t);
  }
  // As in addShape, a text mask wins over a clip path.
  if (textMask) {
    auto m = std::make_shared<MaskShape>();
    m->mask = textMask;
    m->children.push_back(std::move(shape));
    return m;
  }
  if (clipPath) {
    auto c = std::make_shared<ClipPathShape>();
    c->path = clipPath;
    c->children.push_back(std::move(shape));
    return c;
  }
  return shape;
}

// Reserves a slot in the cycle for a shape that is still being made and fills it on arrival. The
// paint order therefore follows the ops and not the speed of decoding.
void GCDrawer::stageAsync(tk::Future<ShapePtr> pending) {
  if (cycle_->empty()) cycleColorState_ = appColorState();
  const std::size_t index = cycle_->size();
  cycle_->push_back(std::make_shared<PlaceholderShape>());
  lastTransform_.reset();
  // Everything the wrapping needs is read now; by the time the shape is ready, following ops may
  // have changed the state.
  const auto matrix = currentTransform();
  const auto clip = matrix ? clipping() : std::nullopt;
  const auto mask = textClipMask();
  const auto clipPath = clipShape();
  const bool aa = antialias();
  const auto filter = filterQuality();
  std::weak_ptr<GCDrawer> weak = weak_from_this();
  // A weak pointer tells the two outcomes apart: while the list exists, running or waiting in a
  // commit, the slot is filled; once it has been taken, the shape becomes a late one.
  std::weak_ptr<ShapeList> list = cycle_;
  staged_.push_back([](std::weak_ptr<GCDrawer> weak, std::weak_ptr<ShapeList> list, std::size_t index,
                       tk::Future<ShapePtr> pending, std::optional<std::array<double, 16>> matrix,
                       std::optional<tk::Rect> clip, std::shared_ptr<const tk::Path> clipPath,
                       std::shared_ptr<const ShapeList> mask, bool aa,
                       std::optional<tk::FilterQuality> filter) -> tk::Future<void> {
    ShapePtr shape = co_await pending;
    auto self = weak.lock();
    // No shape leaves the placeholder where it is, and it is removed before painting.
    if (!self || !shape) co_return;
    shape = self->wrapImage(std::move(shape), matrix, clip, clipPath, mask, aa, filter);
    if (auto slots = list.lock(); slots && index < slots->size()) {
      (*slots)[index] = std::move(shape);
    } else {
      self->late_.push_back(std::move(shape));
    }
  }(std::move(weak), std::move(list), index, std::move(pending), matrix, clip, clipPath, mask, aa, filter));
}

// ---- colours ---------------------------------------------------------------------

bool GCDrawer::useThemeColors() const { return gcUsesThemeColors(state_->themedCanvas); }

tk::Color GCDrawer::defaultForeground() const { return dark_ ? 0xFFFFFFFF : 0xFF1F1F1F; }
tk::Color GCDrawer::defaultBackground() const { return dark_ ? 0xFF1E1E1E : 0xFFFFFFFF; }

// Passes a host colour through the app's colour remap and remembers the most recent results in a
// small ring, since drawing tends to repeat a few colours.
tk::Color GCDrawer::shownHost(const VColor& host) {
  const tk::Color argb = argbOf(host);
  const ThemeCore& core = ThemeCore::instance();
  // The ring holds colours of one remap; another one empties it.
  if (core.colorFrom() != hostColorsFrom_ || core.colorTo() != hostColorsTo_) {
    hostColorsFrom_ = core.colorFrom();
    hostColorsTo_ = core.colorTo();
    hostColorsHeld_ = 0;
    nextHostColor_ = 0;
  }
  for (std::size_t i = 0; i < hostColorsHeld_; ++i)
    if (hostColors_[i].host == argb) return hostColors_[i].shown;
  const tk::Color shown = remapAppColor(argb);
  // When the ring is full, this position holds the oldest entry. The count stops at the ring's
  // size while the write position wraps to 0, so the search above sees valid entries only.
  hostColors_[nextHostColor_] = {argb, shown};
  nextHostColor_ = (nextHostColor_ + 1) % hostColors_.size();
  hostColorsHeld_ = std::min(hostColorsHeld_ + 1, hostColors_.size());
  return shown;
}

// With theme colours the host colour is not looked at: the theme's value is used, or the fallback
// while no theme is set. Without them the host colour goes through the remap, and the fallback
// serves a GC that has no colour.
tk::Color GCDrawer::themed(const VColor* host, std::optional<tk::Color> themeColor, tk::Color fallback) {
  if (useThemeColors()) return themeColor.value_or(fallback);
  if (!host) return fallback;
  return shownHost(*host);
}

// Takes the control's own ground through the same remap as the GC colours, so that the two can be
// compared directly.
std::optional<tk::Color> GCDrawer::controlBackground() {
  if (!controlColors_.swtGround) return std::nullopt;
  const std::shared_ptr<VColor> ground = controlColors_.swtGround();
  if (!ground) return std::nullopt;
  return shownHost(*ground);
}

// Lets a coloured host foreground keep its hue on a themed GC instead of becoming the theme's role
// colour, and changes its lightness if it is hard to see on the ground. Greys and near-greys are
// left to the theme, so black text follows a dark theme.
tk::Color GCDrawer::keepingHue(tk::Color color) {
  if (!useThemeColors() || !state_->foreground || !gcKeepsDataColors(state_->keepDataColors)) return color;
  const tk::Color host = shownHost(*state_->foreground);
  // Measured on the spread of the channels: (100, 60, 60) has 40 / 255, about 0.16, and takes the
  // theme colour, while pure red has 1 and is kept.
  if (chromaOf(host) < 0.26) return color;
  const tk::Color ground = groundColor();
  const auto key = std::make_pair(host, ground);
  if (const auto it = hueMemo_.find(key); it != hueMemo_.end()) return it->second;
  if (hueMemo_.size() >= kColorMemoLimit) hueMemo_.clear();
  tk::Color shown = host;
  if (widget_utils::contrastRatio(real(host), real(ground)) < 4.5) {
    // The side is chosen by the ground's lightness. On white, with a lightness of 100, yellow is
    // darkened until it reaches a contrast of 4.5; on a ground below 50 the colour is lightened
    // instead.
    const bool darker = widget_utils::lstar(real(ground)) >= 50;
    shown = plain(widget_utils::withLstar(real(host), widget_utils::lstarAtContrast(real(ground), darker, 4.5)));
  }
  hueMemo_.emplace(key, shown);
  return shown;
}

// Maps a host fill onto a themed canvas. The theme's fill p is the starting point, and the result
// moves away from it as far as the host's fill differs from its normal one, so that highlighted
// areas remain visible. Listed hover and selection fills and the control's own ground are settled
// first.
tk::Color GCDrawer::keepingContrast(tk::Color p) {
  if (!useThemeColors() || !theme_ || !state_->background) return p;
  const tk::Color h = shownHost(*state_->background);
  // Compared without alpha, as the listed fills carry just red, green and blue.
  const uint32_t rgb = h & 0xFFFFFF;
  auto listed = [&](const OptionalList<std::shared_ptr<VRGB>>& fills) {
    if (!fills) return false;
    return std::any_of(fills->begin(), fills->end(), [&](const std::shared_ptr<VRGB>& c) {
      return c && static_cast<uint32_t>((c->red << 16) | (c->green << 8) | c->blue) == rgb;
    });
  };
  if (listed(state_->hoverFills)) return theme_->canvasRoleFillColor;
  if (listed(state_->selectionFills)) return theme_->canvasAccentFillColor;
  const bool keep = gcKeepsDataColors(state_->keepDataColors);
  const std::optional<tk::Color> own = controlBackground();
  // A fill in the control's own background is the control's ground.
  if (keep && own && (*own & 0xFFFFFF) == rgb) return p;
  // The normal fill: the control's own background, else the most frequent
  // host fill so far.
  tk::Color normal = h;
  if (own) {
    normal = *own;
  } else {
    if (fillCounts_.size() < 256 || fillCounts_.count(h)) {
      // Counts how often a fill is used. A colour takes over with a strictly higher count, so ties
      // keep the earlier one. After 256 different colours no new one is admitted, though known
      // ones go on counting.
      const int64_t n = ++fillCounts_[h];
      if (!runningFill_ || (*runningFill_ != h && n > fillCounts_[*runningFill_])) runningFill_ = h;
    }
    // The value frozen at the last cycle end is preferred, so counts that change while drawing do
    // not alter the reference halfway through. In the first cycle the running value has to do.
    normal = settledFill_.value_or(runningFill_.value_or(h));
  }
  // A clearly coloured fill is treated as data: it is measured against the text that will stand on
  // it, not against the normal fill.
  const bool saturated = keep && chromaOf(h) >= 0.26;
  if (saturated) normal = textColor();
  const tk::Color reference = theme_->canvasContrastColor;
  // The values that the result depends on, with the last entry separating the two formulas, which
  // could otherwise meet under the same colours.
  const std::array<tk::Color, 5> key{h, normal, p, reference, saturated ? 1u : 0u};
  if (const auto it = contrastMemo_.find(key); it != contrastMemo_.end()) return it->second;
  if (contrastMemo_.size() >= kColorMemoLimit) contrastMemo_.clear();
  tk::Color shown;
  const double lp = widget_utils::lstar(real(p));
  if (saturated) {
    const auto m = widget_utils::mixOklab(real(h), real(reference));
    const double hl = widget_utils::lstar(real(h));
    const bool darkGround = lp < 50;
    double a = widget_utils::lstarAtContrast(real(normal), darkGround, 3);
    // On a dark ground the lightness runs from lp + 20 for a black host colour to a for a white
    // one, along a curve that rises fast at first. With lp = 12 and a = 60, host lightness 0 gives
    // 32 and 100 gives 60. The max keeps a above the start, so the range cannot turn round.
    if (darkGround) {
      a = std::max(a, lp + 25);
      shown = plain(
          widget_utils::withLstar(m, (lp + 20) + (a - (lp + 20)) * (1 - std::exp(-hl / 40)) / (1 - std::exp(-2.5))));
    } else {
      // On a light ground the course is linear, from a for a black host colour to lp - 20 for a
      // white one. With lp = 100 and a = 60, a host lightness of 50 gives 60 + 20 * 0.5 = 70.
      a = std::min(a, lp - 25);
      shown = plain(widget_utils::withLstar(m, a + (lp - 20 - a) * hl / 100));
    }
  } else {
    // Two differences from the normal fill count: dl in lightness and f in colourfulness. If both
    // are negligible the fill is the normal one and gets the theme's fill unchanged.
    const double dl = std::fabs(widget_utils::lstar(real(h)) - widget_utils::lstar(real(normal)));
    const double f = 0.6 * std::clamp(chromaOf(h) - chromaOf(normal), 0.0, 1.0);
    if (dl < 1 && f < 0.01) {
      shown = p;
    } else {
      // Small differences show clearly and large ones level off at 40. A dl of 20 gives 40 * (1 -
      // 1/e), about 25.3, so a theme fill of lightness 95 is drawn at about 69.7.
      const double s = 40 * (1 - std::exp(-dl / 20));
      const double t = lp >= 50 ? lp - s : lp + s;
      const tk::Color mixed = tk::colorLerp(p, reference, f);
      // A more colourful host fill also pulls the result towards the theme's contrast colour, by a
      // share f of at most 0.6 in both hue and lightness.
      shown = plain(widget_utils::withLstar(real(mixed), t + (widget_utils::lstar(real(reference)) - t) * f));
    }
  }
  contrastMemo_.emplace(key, shown);
  return shown;
}

// The role is a member pointer, so one function serves the different foreground colours of the
// theme. Without a theme the value stays empty and themed falls back to the default.
tk::Color GCDrawer::foregroundRole(tk::Color CanvasThemeExtension::*role) {
  return themed(state_->foreground.get(), theme_ ? std::optional(theme_.get()->*role) : std::nullopt,
                defaultForeground());
}
tk::Color GCDrawer::backgroundRole(tk::Color CanvasThemeExtension::*role) {
  return themed(state_->background.get(), theme_ ? std::optional(theme_.get()->*role) : std::nullopt,
                defaultBackground());
}

// Strokes, text, lines and points may keep the host's hue; fills and text backgrounds go through
// the contrast mapping. groundColor has to stay a plain role: keepingHue measures against it, and
// keepingContrast can call textColor, so routing the ground through either would recurse.
tk::Color GCDrawer::strokeColor() { return keepingHue(foregroundRole(&CanvasThemeExtension::canvasStrokeColor)); }
tk::Color GCDrawer::textColor() { return keepingHue(foregroundRole(&CanvasThemeExtension::canvasTextColor)); }
tk::Color GCDrawer::fillColor() { return keepingContrast(backgroundRole(&CanvasThemeExtension::canvasFillColor)); }
tk::Color GCDrawer::groundColor() { return backgroundRole(&CanvasThemeExtension::canvasBackgroundColor); }
tk::Color GCDrawer::gradientStartColor() { return foregroundRole(&CanvasThemeExtension::canvasGradientStartColor); }
tk::Color GCDrawer::gradientEndColor() { return backgroundRole(&CanvasThemeExtension::canvasGradientEndColor); }
tk::Color GCDrawer::lineColor() { return keepingHue(foregroundRole(&CanvasThemeExtension::canvasLineColor)); }
tk::Color GCDrawer::pointColor() { return keepingHue(foregroundRole(&CanvasThemeExtension::canvasPointColor)); }
tk::Color GCDrawer::focusColor() { return foregroundRole(&CanvasThemeExtension::canvasFocusColor); }
tk::Color GCDrawer::textBackgroundColor() {
  if (const std::optional<tk::Color> ground = hostGround()) return *ground;
  return keepingContrast(backgroundRole(&CanvasThemeExtension::canvasTextBackgroundColor));
}

// Without theme colours, a GC background equal to the control's own ground is replaced by the
// colour that is really painted there. Text drawn with a background then leaves no visible box on
// it.
std::optional<tk::Color> GCDrawer::hostGround() {
  if (useThemeColors() || !state_->background || !controlColors_.paintedGround || !controlColors_.swtGround)
    return std::nullopt;
  const std::optional<tk::Color> painted = controlColors_.paintedGround();
  const std::shared_ptr<VColor> own = controlColors_.swtGround();
  if (!painted || !own) return std::nullopt;
  // Both sides are compared after the remap, so two host colours shown alike count as equal.
  if (shownHost(*state_->background) != shownHost(*own)) return std::nullopt;
  return painted;
}

// ---- owner-drawn rows --------------------------------------------------------------

tk::Rect GCDrawer::onRow(const tk::Rect& rect) {
  const auto& m = currentTransform();
  if (!m) return rect;
  double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
  for (const tk::Offset p : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
    const double x = (*m)[0] * p.dx + (*m)[4] * p.dy + (*m)[12];
    const double y = (*m)[1] * p.dx + (*m)[5] * p.dy + (*m)[13];
    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  }
  return tk::Rect::fromLTRB(l, t, r, b);
}

// The fill colour for rectangles, with the handling of owner-drawn rows included. Calling it also
// records the fill, so call it once for a fill that is really going to be painted.
tk::Color GCDrawer::filledOnRow(const tk::Rect& rect) {
  const tk::Color fill = fillColor();
  // Outside owner-drawn rows a fill is its colour.
  if (!rowColors_.textGround && !rowColors_.rowFill && !rowColors_.background) return applyAlpha(fill);
  const tk::Color shown = applyAlpha(asRowFill(rect, fill));
  // Stores the colour that will be shown next to the one the host believes it painted. Text drawn
  // later needs both to judge its contrast.
  recordRowFill(rect, shown, applyAlpha(fill));
  return shown;
}

// Finds what a host fill should look like on an owner-drawn row. A tracker, where there is one,
// decides first; if it returns the colour unchanged, the ground lookup still gets a chance.
tk::Color GCDrawer::asRowFill(const tk::Rect& rect, tk::Color color) {
  if (useThemeColors()) return color;
  const std::shared_ptr<OwnerDrawnRowFill> tracker = rowColors_.rowFill ? rowColors_.rowFill() : nullptr;
  if (!tracker) {
    // The row's themed background shows where the host fills its own.
    const std::optional<tk::Color> own = rowColors_.background ? rowColors_.background() : std::nullopt;
    // Transparent lets the row background below show through. Alpha is ignored in the comparison.
    if (own && (*own & 0xFFFFFF) == (color & 0xFFFFFF)) return tk::colors::transparent;
  } else {
    const bool selected = rowColors_.selected && rowColors_.selected();
    const tk::Color resolved = tracker->resolve(id_, color, onRow(rect), selected);
    if (resolved != color) return resolved;
  }
  return rowGroundOf(rect, state_->background.get(), color);
}

// Replaces a fill that means "the ground here" by the ground that is really shown. It needs a
// configured ground remap and a row that reports its ground; in other cases the colour is returned
// as it came.
tk::Color GCDrawer::rowGroundOf(const tk::Rect& rect, const VColor* host, tk::Color color) {
  if (!host || useThemeColors() || !ThemeCore::instance().groundFrom() || !ThemeCore::instance().groundTo())
    return color;
  const std::optional<RowTextGround> ground = rowColors_.textGround ? rowColors_.textGround() : std::nullopt;
  if (!ground) return color;
  const tk::Rect r = onRow(rect);
  const tk::Offset centre = r.center();
  // Searched from the newest fill backwards, since that one lies on top. The first one under the
  // centre decides: if the host used the same colour there, its shown colour is repeated, and
  // older ones below it are not consulted.
  for (auto it = rowFills_.rbegin(); it != rowFills_.rend(); ++it) {
    if (!it->rect.contains(centre)) continue;
    if ((it->host & 0xFFFFFF) == (color & 0xFFFFFF)) return it->shown;
    break;
  }
  // No earlier fill matched, so a fill that takes up the cell is regarded as its ground.
  if (coversCell(r, ground->overlayWidth)) return groundFromVColor(*host);
  return color;
}

// Judges by the clip, which stands for the cell, allowing 1 unit of play at the edges. Without a
// clip or a width the answer is no.
bool GCDrawer::coversCell(const tk::Rect& rect, std::optional<double> width) {
  const std::optional<tk::Rect> clip = clipping();
  if (!clip || !width) return false;
  // The right edge that has to be reached, limited to the clip. With a clip of 200 x 20 at the
  // origin and a width of 120, e is 120: a fill from x 2 to 120 over the full height passes, as it
  // ends beyond 119 and is wider than 60.
  const double e = std::min(clip->right, std::max(*width, clip->left));
  return rect.top <= clip->top + 1 && rect.bottom >= clip->bottom - 1 && rect.right >= e - 1 &&
         2 * rect.width() >= e - clip->left;
}

// Keeps fills of a row for later lookups, up to a fixed number per cycle; beyond that, further
// fills are not recorded. The list is emptied when a cycle is taken or committed.
void GCDrawer::recordRowFill(const tk::Rect& rect, tk::Color shown, tk::Color host) {
  if (rowFills_.size() >= kRowFillRecords || !rowColors_.textGround) return;
  const std::optional<RowTextGround> ground = rowColors_.textGround();
  if (!ground) return;
  const tk::Rect r = onRow(rect);
  const auto [gs, gh] = groundAt(r.center(), *ground);
  // Both colours are stored already blended with what lies below them, so a lookup needs the
  // topmost entry alone even for translucent fills.
  rowFills_.push_back({r, blendOver(shown, gs), blendOver(host, gh)});
}

// Returns a pair: the colour shown at the point and the colour the host assumes there. Without a
// recorded fill it is the ground of the row itself.
std::pair<tk::Color, tk::Color> GCDrawer::groundAt(tk::Offset point, const RowTextGround& ground) const {
  for (auto it = rowFills_.rbegin(); it != rowFills_.rend(); ++it)
    if (it->rect.contains(point)) return {it->shown, it->host};
  return {ground.rowColor, ground.hostGround};
}

// Adjusts a text colour to the ground found under the centre of its rectangle, passing on both the
// shown and the assumed ground. Outside owner-drawn rows the colour is returned unchanged.
tk::Color GCDrawer::legibleOnRow(tk::Color color, const tk::Rect& rect) {
  const std::optional<RowTextGround> ground = rowColors_.textGround ? rowColors_.textGround() : std::nullopt;
  if (!ground) return color;
  const auto [gs, gh] = groundAt(onRow(rect).center(), *ground);
  // The app chose its colours itself and the ground is the one it expected, so its choice stands.
  if (ground->appPaintsColors && gs == gh) return color;
  return plain(widget_utils::legibleOn(real(color), real(gs), ground->minContrast, real(gh)));
}

// The run has to be laid out to learn the rectangle it covers. If the colour is fine, the same
// object is returned and that layout remains in use.
std::shared_ptr<GcTextShape> GCDrawer::legiblePathText(std::shared_ptr<GcTextShape> text) {
  if (!text->style.color || !rowColors_.textGround) return text;
  const auto laid = text->painter();
  const tk::Rect rect =
      tk::Rect::fromLTWH(text->position.dx, text->position.dy, laid->painter->width(), laid->painter->height());
  const tk::Color legible = legibleOnRow(*text->style.color, rect);
  if (legible == *text->style.color) return text;
  // A copy: the shape's layout holds the colour it was laid out in.
  auto again = std::make_shared<GcTextShape>();
  again->text = text->text;
  again->position = text->position;
  again->style = text->style;
  again->style.color = legible;
  again->clip = text->clip;
  return again;
}

// True for the first mark of a cycle on a control that does not paint the app's background, with a
// ground remap active. Staged work is checked too, because an image on its way also counts as
// something drawn before.
bool GCDrawer::markOnGround() {
  const ThemeCore& core = ThemeCore::instance();
  return core.groundFrom() && core.groundTo() && !useThemeColors() && cycle_->empty() && staged_.empty() &&
         controlColors_.paintsAppBackground && !controlColors_.paintsAppBackground();
}

// Draws a mark in a colour that is legible on whatever surrounds the control, with a contrast of
// 3. The builder is called once the colour is known, which for a background image means after its
// ground colour has been found.
void GCDrawer::addMarkOnGround(tk::Color color, std::function<ShapePtr(tk::Color)> build) {
  if (controlColors_.parentBackgroundImage) {
    if (std::shared_ptr<VImage> image = controlColors_.parentBackgroundImage()) {
      stageAsync([](std::shared_ptr<VImage> image, tk::Color color,
                    std::function<ShapePtr(tk::Color)> build) -> tk::Future<ShapePtr> {
        const std::optional<tk::Color> ground = co_await ImageUtils::groundColorOf(*image);
        co_return build(ground ? plain(widget_utils::legibleOn(real(color), real(*ground), 3)) : color);
      }(std::move(image), color, std::move(build)));
      return;
    }
  }
  const std::optional<tk::Color> around =
      controlColors_.parentBackground ? controlColors_.parentBackground() : std::nullopt;
  // Without a known surrounding colour, the default background of the light or dark mode is
  // assumed.
  const tk::Color ground = around.value_or(defaultBackground());
  addShape(build(plain(widget_utils::legibleOn(real(color), real(ground), 3))));
}

// A GC alpha of 255, also assumed when it is missing, leaves the colour's own alpha alone; other
// values are clamped to 0 to 255 and set on the colour.
tk::Color GCDrawer::applyAlpha(tk::Color color) const {
  const int64_t alpha = state_->alpha.value_or(255);
  if (alpha == 255) return color;
  return tk::colorWithAlpha(color, static_cast<uint32_t>(std::clamp<int64_t>(alpha, 0, 255)));
}

// ---- dashes ------------------------------------------------------------------------

std::optional<std::vector<double>> GCDrawer::dashPattern() {
  const int64_t style = state_->lineStyle.value_or(1);
  // No pattern means a solid line, and the callers then take their undashed route.
  if (style == 1) return std::nullopt;
  const int64_t w = state_->lineWidth.value_or(0);
  auto compute = [&]() -> std::optional<std::vector<double>> {
    std::vector<double> p;
    const double k = static_cast<double>(w);
    switch (style) {
      // Lengths grow with the line width: style 2 at width 4 gives {12, 4}. Width 0 has fixed
      // lengths, since multiples of zero would add up to nothing.
      case 2: p = w == 0 ? std::vector<double>{18, 6} : std::vector<double>{3 * k, k}; break;
      case 3: p = w == 0 ? std::vector<double>{3, 3} : std::vector<double>{k, k}; break;
      case 4: p = w == 0 ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3 * k, k, k, k}; break;
      case 5: p = w == 0 ? std::vector<double>{9, 3, 3, 3, 3, 3} : std::vector<double>{3 * k, k, k, k, k, k}; break;
      case 6:
        if (!state_->lineDash) return std::nullopt;
        if (state_->lineDash->size() > kMaxDashEntries) {
          // Logged when the refused size changes, so a program that draws many lines with the same
          // oversized list does not flood the log.
          if (refusedDashEntries_ != state_->lineDash->size())
            tk::logLine("[GC] a line dash of " + std::to_string(state_->lineDash->size()) + " entries is more than " +
                        std::to_string(kMaxDashEntries) + "; lines are drawn solid");
          refusedDashEntries_ = state_->lineDash->size();
          return std::nullopt;
        }
        p.reserve(state_->lineDash->size());
        for (const int64_t v : *state_->lineDash) {
          // A negative length has no meaning: the line is drawn solid.
          if (v < 0) return std::nullopt;
          p.push_back(static_cast<double>(v));
        }
        break;
      default: return std::nullopt;
    }
    // The walks below advance by these lengths, so a pattern without a positive sum would leave
    // them going round for ever.
    double sum = 0;
    for (const double v : p) {
      if (!std::isfinite(v) || v < 0) return std::nullopt;
      sum += v;
    }
    if (p.empty() || !(sum > 0)) return std::nullopt;
    return p;
  };
  // The host's own list is not part of the cache key, so style 6 is computed afresh for each call.
  if (style == 6) return compute();
  auto& cache = GcModule::current().dashes;
  const auto key = std::make_pair(style, w);
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= kDashCacheLimit) cache.clear();
  return cache.emplace(key, compute()).first->second;
}

namespace {

// Brings an offset into the range from 0 up to the period. With a period of 10, an offset of 13
// becomes 3 and -3 becomes 7. A value that is not finite counts as no offset.
double phaseOf(double offset, double period) {
  if (!(period > 0) || !std::isfinite(offset)) return 0;
  const double r = std::fmod(offset, period);
  return r < 0 ? r + period : r;
}

// The dash count a walk over `length` makes, for the cap.
double dashCount(double length, const std::vector<double>& pattern) {
  // An estimate from above: one period is added for the partial ones at the ends. A length of 100
  // with {3, 1} gives (25 + 1) * 1 = 26, and for an odd number of entries the count of dashes in a
  // period is rounded up.
  double period = 0;
  for (const double v : pattern) period += v;
  return (length / period + 1) * static_cast<double>((pattern.size() + 1) / 2);
}

}  // namespace

std::shared_ptr<const std::vector<float>> GCDrawer::dashSegments(tk::Offset from, tk::Offset to,
                                                                 const std::vector<double>& pattern) {
  const double offset = state_->lineDashOffset.value_or(0);
  auto cut = [&] {
    const tk::Offset d = to - from;
    const double length = std::sqrt(d.dx * d.dx + d.dy * d.dy);
    auto out = std::make_shared<std::vector<float>>();
    // A line without length has no direction; the empty list also avoids the division below.
    if (length == 0) return out;
    double total = 0;
    for (const double v : pattern) total += v;
    const tk::Offset u = d / length;
    // Walks the dashes and hands start and end to the callback. The start lies before the line by
    // the phase: for length 10, pattern {3, 1} and offset 2 it begins at -2 and emits 0 to 1, 2 to
    // 5 and 6 to 9.
    auto walk = [&](auto&& emit) {
      double p = -phaseOf(offset, total);
      for (std::size_t k = 0; p < length; ++k) {
        const double dash = pattern[k % pattern.size()];
        const double e = std::min(p + dash, length);
        // Even steps are dashes and odd ones gaps. The step number runs on over the whole line, so
        // with an odd number of entries dashes and gaps change roles from one pass to the next:
        // {4, 2, 1} draws 4, skips 2, draws 1, skips 4.
        if (k % 2 == 0 && e > 0) emit(std::max(p, 0.0), e);
        p += dash;
      }
    };
    std::size_t n = 0;
    // A first walk counts the dashes so that the list is allocated once. A dash takes four floats,
    // x and y for both ends.
    walk([&](double, double) { ++n; });
    out->reserve(n * 4);
    walk([&](double s, double e) {
      for (const tk::Offset q : {from + u * s, from + u * e}) {
        out->push_back(static_cast<float>(q.dx));
        out->push_back(static_cast<float>(q.dy));
      }
    });
    return out;
  };
  if (state_->lineStyle.value_or(1) == 6) return cut();
  auto& cache = GcModule::current().lineDashes;
  DashKey key{from.dx, from.dy, to.dx, to.dy, offset, pattern};
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  // Shapes share ownership of their lists, so clearing the cache does not take the points away
  // from lines that are already drawn.
  if (cache.size() > kMaxLineDashes) cache.clear();
  auto cutted = cut();
  cache.emplace(std::move(key), cutted);
  return cutted;
}

std::size_t GCDrawer::lineDashCacheSize() { return GcModule::current().lineDashes.size(); }

// The dashes have been cut by now, so they are painted as one ordinary stroke without a pattern,
// with the cap applied to each piece.
void GCDrawer::addDashPath(tk::Path dashes, tk::Color color) {
  auto shape = std::make_shared<PathShape>();
  shape->path = std::make_shared<const tk::Path>(std::move(dashes));
  shape->color = color;
  shape->width = static_cast<double>(state_->lineWidth.value_or(1));
  shape->cap = state_->lineCap.value_or(1);
  shape->join = state_->lineJoin.value_or(1);
  shape->fill = false;
  shape->clip = childClip();
  addShape(std::move(shape));
}

// Cuts the outline of a curved shape into dashes. False means that nothing was added and the
// caller must draw the solid outline itself.
bool GCDrawer::addDashedStroke(const tk::Path& outline, tk::Color color) {
  const auto pattern = dashPattern();
  if (!pattern) return false;
  double period = 0;
  for (const double v : *pattern) period += v;
  const double phase = phaseOf(state_->lineDashOffset.value_or(0), period);
  const tk::PathMeasure measure(outline);
  double dashes = 0;
  for (const auto& c : measure.contours()) dashes += dashCount(c.length(), *pattern);
  // Too many dashes to be told apart from a solid line: drawn solid.
  if (dashes > static_cast<double>(kMaxDashesPerOp)) return false;
  // Curves are sampled every 2 units, more coarsely when that would exceed the cap.
  const double step = std::max(2.0, measure.length() / static_cast<double>(kMaxDashPointsPerOp));
  tk::Path path;
  for (const auto& contour : measure.contours()) {
    const double length = contour.length();
    // The pattern starts again with the same phase for each contour and is not carried over from
    // the one before.
    double d = -phase;
    for (std::size_t i = 0; d < length; ++i) {
      const double entry = (*pattern)[i % pattern->size()];
      if (i % 2 == 0 && d + entry > 0) {
        const double from = std::max(d, 0.0), to = std::min(d + entry, length);
        if (auto start = contour.getTangentForOffset(from)) {
          path.moveTo(start->position.dx, start->position.dy);
          // Points between the two ends follow the curve; the end is added separately, so a dash
          // shorter than one step becomes a straight line.
          for (double at = from + step; at < to; at += step)
            if (auto t = contour.getTangentForOffset(at)) path.lineTo(t->position.dx, t->position.dy);
          if (auto end = contour.getTangentForOffset(to)) path.lineTo(end->position.dx, end->position.dy);
        }
      }
      d += entry;
    }
  }
  addDashPath(std::move(path), color);
  return true;
}

// Dashes a chain of straight lines. The pattern runs on round the corners, as distance is measured
// along the whole chain. False again leaves the solid drawing to the caller.
bool GCDrawer::addDashedPolyline(std::vector<tk::Offset> points, tk::Color color, bool close) {
  const auto pattern = dashPattern();
  if (!pattern) return false;
  // The first point is repeated at the end, so the closing side is dashed like the others.
  if (close && !points.empty()) points.push_back(points.front());
  tk::Path path;
  if (points.size() >= 2) {
    // Distance from the start to each point. For (0, 0), (10, 0), (10, 10) it is 0, 10, 20, and a
    // dash from 8 to 12 becomes (8, 0), (10, 0), (10, 2).
    std::vector<double> cumulative{0};
    for (std::size_t i = 1; i < points.size(); ++i) {
      const tk::Offset d = points[i] - points[i - 1];
      cumulative.push_back(cumulative.back() + std::sqrt(d.dx * d.dx + d.dy * d.dy));
    }
    const double total = cumulative.back();
    if (dashCount(total, *pattern) > static_cast<double>(kMaxDashesPerOp)) return false;
    double period = 0;
    for (const double v : *pattern) period += v;
    std::size_t segment = 1;
    // Finds the point at a distance along the chain. The segment index just moves forward, so the
    // distances must not decrease from call to call; in return the whole walk passes over the
    // points once. Repeated points give a segment of length 0, which is not divided by.
    auto pointAt = [&](double at) {
      while (segment + 1 < points.size() && cumulative[segment] < at) ++segment;
      const double len = cumulative[segment] - cumulative[segment - 1];
      const double t = len > 0 ? (at - cumulative[segment - 1]) / len : 0;
      return points[segment - 1] + (points[segment] - points[segment - 1]) * t;
    };
    double d = -phaseOf(state_->lineDashOffset.value_or(0), period);
    for (std::size_t i = 0; d < total; ++i) {
      const double entry = (*pattern)[i % pattern->size()];
      if (i % 2 == 0 && d + entry > 0) {
        const double from = std::max(d, 0.0), to = std::min(d + entry, total);
        const tk::Offset a = pointAt(from);
        path.moveTo(a.dx, a.dy);
        // Adds the corners inside the dash so that it bends with the chain. It starts at the
        // segment that pointAt has just reached and has to run before the next call, which moves
        // the index on.
        for (std::size_t v = segment; v < points.size() && cumulative[v] < to; ++v)
          if (cumulative[v] >= from) path.lineTo(points[v].dx, points[v].dy);
        const tk::Offset b = pointAt(to);
        path.lineTo(b.dx, b.dy);
      }
      d += entry;
    }
  }
  addDashPath(std::move(path), color);
  return true;
}

// ---- patterns ------------------------------------------------------------------------

std::optional<tk::Shader> GCDrawer::gradientShader(const VPattern& pattern) {
  // With theme colours both ends come from the theme. The fallback still prefers the pattern's own
  // remapped colour over the default, which applies when no theme is set.
  const tk::Color first =
      themed(pattern.color1.get(), theme_ ? std::optional(theme_->canvasPatternColor) : std::nullopt,
             pattern.color1 ? remapAppColor(argbOf(*pattern.color1)) : defaultForeground());
  const tk::Color second =
      themed(pattern.color2.get(), theme_ ? std::optional(theme_->canvasPatternBackgroundColor) : std::nullopt,
             pattern.color2 ? remapAppColor(argbOf(*pattern.color2)) : defaultBackground());
  const tk::Offset from{pattern.startX.value_or(0), pattern.startY.value_or(0)};
  const tk::Offset to{pattern.endX.value_or(0), pattern.endY.value_or(0)};
  // Equal end points give no direction for a gradient, so a one-unit line with the same colour at
  // both ends stands in for a plain colour.
  if (from == to) return tk::Shader::linear({from, from + tk::Offset{1, 0}, {first, first}});
  return tk::Shader::linear({from, to, {first, second}, {}, tk::TileMode::repeated});
}

// Fills an outline with the background pattern. True means the fill has been taken care of,
// possibly by a staged image; false means there is no pattern and the caller fills with a colour.
bool GCDrawer::addPatternFill(const tk::Path& path) {
  const auto& pattern = state_->backgroundPattern;
  if (!pattern) return false;
  const int alpha = static_cast<int>(std::clamp<int64_t>(state_->alpha.value_or(255), 0, 255));
  const auto clip = childClip();
  // The fill may be finished long after this call, so it owns a copy of the outline and does not
  // refer to the caller's.
  auto shared = std::make_shared<const tk::Path>(path);
  if (pattern->image) {
    const bool ground = pattern->ground.value_or(false);
    stageAsync([](std::shared_ptr<VImage> image, bool ground, std::shared_ptr<const tk::Path> path, int alpha,
                  std::optional<tk::Rect> clip) -> tk::Future<ShapePtr> {
      auto decoded =
          co_await (ground ? ImageUtils::decodeGroundImage(*image) : ImageUtils::decodeVImageToUIImage(*image));
      if (!decoded) co_return std::make_shared<PlaceholderShape>();
      tk::Matrix tile;
      if (const auto size = ImageUtils::logicalSize(image.get()); size && decoded->width() > 0 && decoded->height() > 0)
        tile = tk::Matrix::scaling(size->width / decoded->width(), size->height / decoded->height());
      auto fill = std::make_shared<PatternFillShape>();
      fill->image = *decoded;
      fill->path = std::move(path);
      fill->shader = tk::Shader::image({*decoded, tk::TileMode::repeated, tk::TileMode::repeated, tile});
      fill->alpha = alpha;
      fill->clip = clip;
      co_return fill;
    }(pattern->image, ground, std::move(shared), alpha, clip));
    return true;
  }
  const tk::Offset from{pattern->startX.value_or(0), pattern->startY.value_or(0)};
  const tk::Offset to{pattern->endX.value_or(0), pattern->endY.value_or(0)};
  // A gradient without extent is a plain fill in the first colour and needs no shader.
  if (from == to) {
    auto shape = std::make_shared<PathShape>();
    shape->path = std::move(shared);
    const tk::Color first =
        themed(pattern->color1.get(), theme_ ? std::optional(theme_->canvasPatternColor) : std::nullopt,
               pattern->color1 ? remapAppColor(argbOf(*pattern->color1)) : defaultForeground());
    shape->color = applyAlpha(first);
    shape->fill = true;
    shape->clip = clip;
    addShape(std::move(shape));
    return true;
  }
  auto fill = std::make_shared<PatternFillShape>();
  fill->path = std::move(shared);
  // gradientShader returns a shader on both of its paths, so there is a value to take here.
  fill->shader = *gradientShader(*pattern);
  fill->alpha = alpha;
  fill->clip = clip;
  addShape(std::move(fill));
  return true;
}

// ---- fills and outlines -----------------------------------------------------------

namespace {

// The paint of a stroked or filled shape from the GC state: its colour, and
// for strokes the line width (with cap and join where the shape has them).
template <class S>
void setLinePaint(S& shape, const VGC& state, tk::Color color, bool fill) {
  shape.color = color;
  shape.width = fill ? 0 : static_cast<double>(state.lineWidth.value_or(1));
  if constexpr (requires {
                  shape.cap;
                  shape.join;
                }) {
    shape.cap = state.lineCap.value_or(1);
    shape.join = state.lineJoin.value_or(1);
  }
  shape.fill = fill;
}

}  // namespace

// Common route of filled and outlined rectangles: a pattern is tried first, then the dashed
// outline, and the plain shape is what remains.
void GCDrawer::addRectShape(int64_t x, int64_t y, int64_t w, int64_t h, bool fill) {
  const tk::Rect rect = rectOf(x, y, w, h);
  // The outline is made only for a pattern that takes it.
  if (fill && state_->backgroundPattern) {
    tk::Path outline;
    outline.addRect(rect);
    if (addPatternFill(outline)) return;
  }
  // Worked out after the pattern has had its turn, because filledOnRow records a row fill that a
  // pattern would not have painted.
  const tk::Color color = fill ? filledOnRow(rect) : applyAlpha(strokeColor());
  // The corners run clockwise from the top left, which is where the dashes begin. False from the
  // dashing falls through to the solid outline.
  if (!fill && state_->lineStyle.value_or(1) != 1 &&
      addDashedPolyline({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}, color, true))
    return;
  auto shape = std::make_shared<RectShape>();
  shape->rect = rect;
  setLinePaint(*shape, *state_, color, fill);
  shape->clip = childClip();
  addShape(std::move(shape));
}

void GCDrawer::addRoundRectShape(int64_t x, int64_t y, int64_t w, int64_t h, int64_t aw, int64_t ah, bool fill) {
  const tk::Rect rect = rectOf(x, y, w, h);
  // The op gives the full width and height of the corner arc, while the shape wants radii: an arc
  // width of 20 is a radius of 10.
  const double rx = static_cast<double>(checked(aw)) / 2, ry = static_cast<double>(checked(ah)) / 2;
  auto outline = [&] {
    tk::Path p;
    p.addRRect(tk::RRect::fromRectAndRadius(rect, {rx, ry}));
    return p;
  };
  // The outline is a lambda so that its path is built just for a pattern or for dashes, not for
  // plain shapes.
  if (fill && state_->backgroundPattern && addPatternFill(outline())) return;
  const tk::Color color = fill ? filledOnRow(rect) : applyAlpha(strokeColor());
  if (!fill && state_->lineStyle.value_or(1) != 1 && addDashedStroke(outline(), color)) return;
  auto shape = std::make_shared<RoundRectShape>();
  shape->rect = rect;
  shape->radiusX = rx, shape->radiusY = ry;
  setLinePaint(*shape, *state_, color, fill);
  shape->clip = childClip();
  addShape(std::move(shape));
}

void GCDrawer::addOvalShape(int64_t x, int64_t y, int64_t w, int64_t h, bool fill) {
  const tk::Rect rect = rectOf(x, y, w, h);
  auto outline = [&] {
    tk::Path p;
    p.addOval(rect);
    return p;
  };
  if (fill && state_->backgroundPattern && addPatternFill(outline())) return;
  // Ovals use the fill colour directly. They are not recorded as row fills, so text drawn over one
  // is judged by the rectangles below it.
  const tk::Color color = applyAlpha(fill ? fillColor() : strokeColor());
  if (!fill && state_->lineStyle.value_or(1) != 1 && addDashedStroke(outline(), color)) return;
  auto shape = std::make_shared<OvalShape>();
  shape->rect = rect;
  setLinePaint(*shape, *state_, color, fill);
  shape->clip = childClip();
  addShape(std::move(shape));
}

// The minimum counts numbers, not points: 6 stands for three corners and 4 for two.
void GCDrawer::addPolygonShape(bool fill, std::size_t minimum, const std::vector<int64_t>& given) {
  // Clearing the lowest bit drops a lone coordinate at the end, so 7 numbers become 6.
  const std::size_t count = given.size() & ~std::size_t{1};
  if (count < minimum) return;
  auto ints = std::make_shared<std::vector<int64_t>>(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(count));
  // Checked before anything is added, so a point out of range drops the whole polygon and not a
  // part of it.
  for (const int64_t v : *ints) checked(v);
  if (fill && state_->backgroundPattern && addPatternFill(polygonPath(*ints, fillType()))) return;
  const tk::Color color = applyAlpha(fill ? fillColor() : strokeColor());
  if (!fill && state_->lineStyle.value_or(1) != 1) {
    std::vector<tk::Offset> points;
    for (std::size_t i = 0; i + 1 < ints->size(); i += 2)
      points.push_back({static_cast<double>((*ints)[i]), static_cast<double>((*ints)[i + 1])});
    if (addDashedPolyline(std::move(points), color, true)) return;
  }
  const double width = fill ? 0 : static_cast<double>(state_->lineWidth.value_or(1));
  const int64_t cap = state_->lineCap.value_or(1), join = state_->lineJoin.value_or(1);
  // The builder captures the geometry and line settings of this moment and leaves the colour open.
  // It may be called later, after the ground has been examined, when the GC state can already be
  // different.
  auto build = [ints = std::shared_ptr<const std::vector<int64_t>>(std::move(ints)), width, cap, join, fill,
                type = fillType(), clip = childClip()](tk::Color shown) -> ShapePtr {
    auto shape = std::make_shared<PolygonShape>();
    shape->points = ints;
    shape->color = shown;
    shape->width = width;
    shape->cap = cap;
    shape->join = join;
    shape->fill = fill;
    shape->fillType = type;
    shape->clip = clip;
    return shape;
  };
  addMark(color, std::move(build));
}

// Makes a text run for each string of a path. Without a given colour it works out the fill or
// stroke colour itself. The runs are returned and not added, so they can serve as a clip mask too.
ShapeList GCDrawer::pathTexts(const VPath& path, std::optional<tk::Color> color, bool fill) {
  ShapeList runs;
  if (!path.textStrings || !path.textOrigins || !path.textFonts) return runs;
  const tk::Color paint = color.value_or(applyAlpha(fill ? fillColor() : strokeColor()));
  const auto& texts = *path.textStrings;
  const auto& origins = *path.textOrigins;
  const auto& fonts = *path.textFonts;
  // Stops at the shortest of the lists; origins hold two numbers per text. Three strings and fonts
  // with four origin numbers give two runs.
  for (std::size_t i = 0; i < texts.size() && i < fonts.size() && 2 * i + 1 < origins.size(); ++i) {
    if (!texts[i]) continue;
    auto run = std::make_shared<GcTextShape>();
    run->text = *texts[i];
    run->position = {origins[2 * i], origins[2 * i + 1]};
    run->style = FontUtils::textStyleFromVFont(fonts[i].get(), {.color = paint, .applyDpiScaling = true});
    run->clip = childClip();
    runs.push_back(legiblePathText(std::move(run)));
  }
  return runs;
}

// Draws the geometry of a path and then its texts, so the texts lie on top. A path without
// geometry still has its texts drawn.
void GCDrawer::addPathShape(const std::shared_ptr<VPath>& path, bool fill) {
  if (!path) return;
  std::optional<tk::Color> geometryColor;
  if (auto built = buildPathData(path->pathData.get(), fillType())) {
    if (fill && addPatternFill(*built)) {
      // the pattern took it; its texts keep their own colour
    } else {
      const tk::Color color = applyAlpha(fill ? fillColor() : strokeColor());
      // Handed on to the texts so that they match the geometry. It also avoids a second call of
      // fillColor, which can count the same host fill twice.
      geometryColor = color;
      if (fill || state_->lineStyle.value_or(1) == 1 || !addDashedStroke(*built, color)) {
        auto shape = std::make_shared<PathShape>();
        shape->path = built;
        setLinePaint(*shape, *state_, color, fill);
        shape->clip = childClip();
        addShape(std::move(shape));
      }
    }
  }
  for (auto& run : pathTexts(*path, geometryColor, fill)) addShape(std::move(run));
}

void GCDrawer::onFillRectangle(const GcOpArgs& a) { addRectShape(a.i[0], a.i[1], a.i[2], a.i[3], true); }
void GCDrawer::onDrawRectangle(const GcOpArgs& a) { addRectShape(a.i[0], a.i[1], a.i[2], a.i[3], false); }
void GCDrawer::onFillRoundRectangle(const GcOpArgs& a) {
  addRoundRectShape(a.i[0], a.i[1], a.i[2], a.i[3], a.i[4], a.i[5], true);
}
void GCDrawer::onDrawRoundRectangle(const GcOpArgs& a) {
  addRoundRectShape(a.i[0], a.i[1], a.i[2], a.i[3], a.i[4], a.i[5], false);
}
void GCDrawer::onFillOval(const GcOpArgs& a) { addOvalShape(a.i[0], a.i[1], a.i[2], a.i[3], true); }
void GCDrawer::onDrawOval(const GcOpArgs& a) { addOvalShape(a.i[0], a.i[1], a.i[2], a.i[3], false); }
// Minimum of 6 numbers: an area needs three points, while the outline below is content with two.
void GCDrawer::onFillPolygon(const GcOpArgs& a) { addPolygonShape(true, 6, a.points); }
void GCDrawer::onDrawPolygon(const GcOpArgs& a) { addPolygonShape(false, 4, a.points); }
void GCDrawer::onFillPath(const GcOpArgs& a) { addPathShape(a.path, true); }
void GCDrawer::onDrawPath(const GcOpArgs& a) { addPathShape(a.path, false); }

void GCDrawer::onFillGradientRectangle(const GcOpArgs& a) {
  auto shape = std::make_shared<GradientRectShape>();
  shape->rect = rectOf(a.i[0], a.i[1], a.i[2], a.i[3]);
  shape->startColor = applyAlpha(gradientStartColor());
  shape->endColor = applyAlpha(gradientEndColor());
  shape->vertical = a.flag;
  shape->clip = childClip();
  // Text on a row is checked against one colour, so the gradient is recorded by its middle. The
  // host's side uses the GC colours before the remap, as these are what the app had in mind.
  if (rowColors_.textGround) {
    const tk::Color hostStart = state_->foreground ? applyAlpha(argbOf(*state_->foreground)) : shape->startColor;
    const tk::Color hostEnd = state_->background ? applyAlpha(argbOf(*state_->background)) : shape->endColor;
    recordRowFill(shape->rect, tk::colorLerp(shape->startColor, shape->endColor, 0.5),
                  tk::colorLerp(hostStart, hostEnd, 0.5));
  }
  addShape(std::move(shape));
}

// ---- lines, points, arcs, focus ------------------------------------------------------

void GCDrawer::onDrawLine(const GcOpArgs& a) {
  const tk::Offset from{static_cast<double>(checked(a.i[0])), static_cast<double>(checked(a.i[1]))};
  const tk::Offset to{static_cast<double>(checked(a.i[2])), static_cast<double>(checked(a.i[3]))};
  const tk::Color color = applyAlpha(lineColor());
  const double width = static_cast<double>(state_->lineWidth.value_or(1));
  // Dashes of a single line become a list of segments that can be cached. A line with no pattern,
  // or with more dashes than the cap allows, is drawn solid below.
  if (const auto pattern = dashPattern()) {
    const tk::Offset d = to - from;
    if (dashCount(std::sqrt(d.dx * d.dx + d.dy * d.dy), *pattern) <= static_cast<double>(kMaxDashesPerOp)) {
      auto shape = std::make_shared<SegmentsShape>();
      shape->points = dashSegments(from, to, *pattern);
      shape->color = color;
      shape->width = width;
      shape->cap = state_->lineCap.value_or(1);
      shape->clip = childClip();
      addShape(std::move(shape));
      return;
    }
  }
  auto shape = std::make_shared<LineShape>();
  shape->p1 = from, shape->p2 = to;
  shape->color = color;
  shape->width = width;
  shape->cap = state_->lineCap.value_or(1);
  shape->join = state_->lineJoin.value_or(1);
  shape->clip = childClip();
  addShape(std::move(shape));
}

void GCDrawer::onDrawPolyline(const GcOpArgs& a) {
  const std::size_t count = a.points.size() & ~std::size_t{1};
  // A single point is enough here; an empty list draws nothing.
  if (count < 2) return;
  auto ints =
      std::make_shared<std::vector<int64_t>>(a.points.begin(), a.points.begin() + static_cast<std::ptrdiff_t>(count));
  for (const int64_t v : *ints) checked(v);
  const tk::Color color = applyAlpha(strokeColor());
  if (state_->lineStyle.value_or(1) != 1) {
    std::vector<tk::Offset> points;
    for (std::size_t i = 0; i + 1 < ints->size(); i += 2)
      points.push_back({static_cast<double>((*ints)[i]), static_cast<double>((*ints)[i + 1])});
    if (addDashedPolyline(std::move(points), color, false)) return;
  }
  const double width = static_cast<double>(state_->lineWidth.value_or(1));
  const int64_t cap = state_->lineCap.value_or(1), join = state_->lineJoin.value_or(1);
  // As for polygons, the colour is left open and the other settings are fixed now.
  auto build = [ints = std::shared_ptr<const std::vector<int64_t>>(std::move(ints)), width, cap, join,
                clip = childClip()](tk::Color shown) -> ShapePtr {
    auto shape = std::make_shared<PolylineShape>();
    shape->points = ints;
    shape->color = shown;
    shape->width = width;
    shape->cap = cap;
    shape->join = join;
    shape->clip = clip;
    return shape;
  };
  addMark(color, std::move(build));
}

void GCDrawer::onDrawPoint(const GcOpArgs& a) {
  auto shape = std::make_shared<PointShape>();
  shape->position = {static_cast<double>(checked(a.i[0])), static_cast<double>(checked(a.i[1]))};
  shape->color = applyAlpha(pointColor());
  shape->clip = childClip();
  addShape(std::move(shape));
}

// Draws an arc as an outline, or as a pie when filled. The outline passed to the pattern is the
// pie as well, so both kinds of fill cover the same area.
void GCDrawer::addArcShape(const GcOpArgs& a, bool fill) {
  const tk::Rect spanned = rectOf(a.i[0], a.i[1], a.i[2], a.i[3]);
  // Puts the edges in order for negative sizes: x = 10 with width -10 becomes a rectangle from 0
  // to 10.
  const tk::Rect rect = tk::Rect::fromPoints(spanned.topLeft(), spanned.bottomRight());
  // Host angles are in degrees and run the opposite way, so the sign is turned along with the
  // conversion to radians. A start of 90 becomes -pi / 2, which with y pointing down is the top of
  // the oval.
  const double start = -static_cast<double>(a.i[4]) * kPi / 180;
  const double sweep = -static_cast<double>(a.i[5]) * kPi / 180;
  if (fill && addPatternFill(piePath(rect, start, sweep))) return;
  const tk::Color color = applyAlpha(fill ? fillColor() : strokeColor());
  if (!fill && state_->lineStyle.value_or(1) != 1) {
    tk::Path arc;
    // The final argument starts a new contour, so no line leads from the path's origin to the
    // beginning of the arc.
    arc.arcTo(rect, start, sweep, true);
    if (addDashedStroke(arc, color)) return;
  }
  auto shape = std::make_shared<ArcShape>();
  shape->rect = rect;
  shape->start = start, shape->sweep = sweep;
  setLinePaint(*shape, *state_, color, fill);
  shape->clip = childClip();
  addShape(std::move(shape));
}

void GCDrawer::onDrawArc(const GcOpArgs& a) { addArcShape(a, false); }
void GCDrawer::onFillArc(const GcOpArgs& a) { addArcShape(a, true); }

void GCDrawer::onDrawFocus(const GcOpArgs& a) {
  auto shape = std::make_shared<FocusRectShape>();
  shape->rect = rectOf(a.i[0], a.i[1], a.i[2], a.i[3]);
  shape->color = applyAlpha(focusColor());
  shape->clip = childClip();
  addShape(std::move(shape));
}

void GCDrawer::onCopyAreaImage(const GcOpArgs& a) {
  // Answered later, exactly once; the ops after it apply meanwhile.
  copyAreaIntoImage(shared_from_this(), a.image, a.i[0], a.i[1]);
}

void GCDrawer::onCopyArea(const GcOpArgs& a) { copyAreaWithin(*this, a.i[0], a.i[1], a.i[2], a.i[3], a.i[4], a.i[5]); }

// Adds finished shapes as they are, without the GC's transform or clip. The remembered wrapper is
// dropped, since it is no longer the last entry.
void GCDrawer::appendToCycle(ShapeList shapes) {
  lastTransform_.reset();
  for (ShapePtr& s : shapes) cycle_->push_back(std::move(s));
}

// ---- text --------------------------------------------------------------------------

std::u16string GCDrawer::processTextFlags(std::u16string text, int64_t flags) {
  if ((flags & 8) != 0) text = parseMnemonic(text).text;
  if (text.find_first_of(u"\t\n\r") == std::u16string::npos) return text;
  const std::u16string delimiter = (flags & 2) != 0 ? u"\n" : u" ";
  auto replaceAll = [&](std::u16string_view from, std::u16string_view to) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      if (text.compare(i, from.size(), from) == 0) {
        out.append(to);
        i += from.size();
      } else {
        out.push_back(text[i++]);
      }
    }
    text = std::move(out);
  };
  // The pair has to be replaced before the single characters, or "a\r\nb" would turn into two
  // breaks instead of one.
  replaceAll(u"\r\n", delimiter);
  replaceAll(u"\r", delimiter);
  replaceAll(u"\n", delimiter);
  // An expanded tab is a fixed run of eight spaces and does not align to columns.
  replaceAll(u"\t", (flags & 4) != 0 ? u"        " : u" ");
  return text;
}

// Looks in three places: the style used last, then one of the two shared caches, and then builds
// it. Fonts without data depend on the colour alone and have their own cache, which is emptied at
// each commit.
tk::TextStyle GCDrawer::textStyle(const std::shared_ptr<VFont>& font, tk::Color color) {
  if (lastTextColor_ && *lastTextColor_ == color && lastFont_ == font.get()) return lastStyle_;
  GcModule& module = GcModule::current();
  tk::TextStyle style;
  const bool plainFont = !font || !font->fontData || font->fontData->empty() || !font->fontData->front();
  if (plainFont) {
    auto& cache = module.plainStyles;
    if (const auto it = cache.find(color); it != cache.end()) {
      style = it->second;
    } else {
      if (cache.size() > 63) cache.clear();
      style = FontUtils::textStyleFromVFont(font.get(), {.color = color, .applyDpiScaling = true});
      cache.emplace(color, style);
    }
  } else {
    const VFontData& data = *font->fontData->front();
    // Made from the font's values and not its address, so equal fonts sent as separate objects
    // share one style.
    const FontKey key{data.name, data.height, data.style, color, FontUtils::pointScale()};
    auto& cache = module.fontStyles;
    if (const auto it = cache.find(key); it != cache.end()) {
      style = it->second;
    } else {
      if (cache.size() > kTextStyleLimit) cache.clear();
      style = FontUtils::textStyleFromVFont(font.get(), {.color = color, .applyDpiScaling = true});
      cache.emplace(key, style);
    }
  }
  lastFont_ = font.get();
  lastTextColor_ = color;
  lastStyle_ = style;
  return style;
}

// Draws text and, unless flag 1 is set, a background behind it. The order matters on rows: the
// background is added and recorded first, so that the text is then checked against its own
// background and not what lies below.
void GCDrawer::onDrawText(const GcOpArgs& a) {
  const int64_t flags = a.i[2];
  auto shape = std::make_shared<GcTextShape>();
  shape->text = processTextFlags(a.text, flags);
  shape->position = {static_cast<double>(checked(a.i[0])), static_cast<double>(checked(a.i[1]))};
  const tk::Color color = applyAlpha(textColor());
  shape->style = textStyle(state_->font, color);
  shape->clip = childClip();
  const bool inRow = static_cast<bool>(rowColors_.textGround);
  // The size of the laid-out text is needed for the background and for the row lookup. In other
  // cases the layout is left until the shape is painted.
  if ((flags & 1) == 0 || inRow) {
    const auto laid = shape->painter();
    const tk::Rect rect =
        tk::Rect::fromLTWH(shape->position.dx, shape->position.dy, laid->painter->width(), laid->painter->height());
    if ((flags & 1) == 0) {
      const tk::Color background = textBackgroundColor();
      auto ground = std::make_shared<RectShape>();
      ground->rect = rect;
      // A text background in the ground's colour takes on the ground that is really shown, so no
      // box appears around the text.
      ground->color = applyAlpha(rowGroundOf(rect, state_->background.get(), background));
      if (inRow) recordRowFill(rect, ground->color, applyAlpha(background));
      ground->cap = state_->lineCap.value_or(1);
      ground->join = state_->lineJoin.value_or(1);
      ground->clip = shape->clip;
      addShape(std::move(ground));
    }
    // Legible on what the row shows under it.
    // Made again: the shape's layout holds the colour it was laid out in.
    if (const tk::Color legible = legibleOnRow(color, rect); legible != color) {
      auto again = std::make_shared<GcTextShape>();
      again->text = std::move(shape->text);
      again->position = shape->position;
      again->style = textStyle(state_->font, legible);
      again->clip = shape->clip;
      shape = std::move(again);
    }
  }
  addShape(std::move(shape));
}

// ---- images --------------------------------------------------------------------------

namespace {

// A width or height of -1 means "as large as the image", which is not known before decoding.
struct ImageRecord {
  int64_t srcX = 0, srcY = 0, srcW = -1, srcH = -1, destX = 0, destY = 0, destW = -1, destH = -1;
};

// Replaces -1 by the given natural size, separately for width and height, as destOf does for the
// target.
tk::Rect srcOf(const ImageRecord& r, double w, double h) {
  return tk::Rect::fromLTWH(static_cast<double>(r.srcX), static_cast<double>(r.srcY),
                            r.srcW == -1 ? w : static_cast<double>(r.srcW),
                            r.srcH == -1 ? h : static_cast<double>(r.srcH));
}

tk::Rect destOf(const ImageRecord& r, double w, double h) {
  return tk::Rect::fromLTWH(static_cast<double>(r.destX), static_cast<double>(r.destY),
                            r.destW == -1 ? w : static_cast<double>(r.destW),
                            r.destH == -1 ? h : static_cast<double>(r.destH));
}

std::shared_ptr<ImageShape> rasterShape(tk::Image raster, tk::Rect src, tk::Rect dest, std::optional<tk::Rect> clip,
                                        int alpha) {
  auto shape = std::make_shared<ImageShape>();
  shape->type = ImageType::raster;
  shape->image = std::move(raster);
  shape->srcRect = src;
  shape->dest = dest;
  shape->clip = clip;
  shape->alpha = alpha;
  return shape;
}

// The image as a shape: SVG, remote picture, decoded raster (tinted when
// it is a one-colour glyph on a themed GC); an empty 16 x 16 shape when
// nothing can be had.
tk::Future<ShapePtr> imageShapeOf(std::shared_ptr<VImage> image, ImageRecord r, std::optional<tk::Rect> clip, int alpha,
                                  tk::Color tint, bool themedGc) {
  // Stands in when an image cannot be loaded, so the op still yields a shape at its target
  // position and the stage does not fail.
  const auto empty = [&] {
    auto shape = std::make_shared<ImageShape>();
    shape->dest = tk::Rect::fromLTWH(static_cast<double>(r.destX), static_cast<double>(r.destY), 16, 16);
    shape->clip = clip;
    shape->alpha = alpha;
    return shape;
  };
  try {
    // The source: SVG text, else the replacement for the image's name.
    std::optional<std::string> svgSource;
    std::optional<tk::Image> replaced;
    if (image->svgContent && !image->svgContent->empty()) {
      svgSource = tk::utf16ToUtf8(*image->svgContent);
    } else if (gcIconsReplacement() && image->filename && !image->filename->empty()) {
      std::optional<ReplacementAsset> found;
      try {
        found = co_await AssetsManager::loadReplacement(*image->filename);
      } catch (const std::exception&) {
        // A failed lookup of a replacement counts as none found, and the image's own data is used.
        found.reset();
      }
      if (found) {
        if (const auto* text = std::get_if<SvgText>(&*found))
          svgSource = text->text;
        else
          replaced = std::get<tk::Image>(*found);
      }
    }
    const auto size = (svgSource || replaced) ? ImageUtils::logicalSize(image.get()) : std::nullopt;
    if (replaced && replaced->width() > 0 && replaced->height() > 0) {
      const tk::Size own = size.value_or(tk::Size{double(replaced->width()), double(replaced->height())});
      auto shape = rasterShape(*replaced, tk::Rect::fromLTWH(0, 0, replaced->width(), replaced->height()),
                               destOf(r, own.width, own.height), clip, alpha);
      // Replacement icons are coloured to match the surroundings, unless the app asks to keep the
      // icons' own colours.
      if (!preserveIconColors()) shape->colorFilter = tk::ColorFilter::tint(tint);
      co_return shape;
    }
    if (svgSource) {
      const std::string& svg = *svgSource;
      // With icon colours preserved, just an SVG that needs a tint gets one; otherwise the tint
      // applies to any SVG.
      const std::optional<tk::Color> wanted =
          preserveIconColors() ? (svgNeedsTint(svg) ? std::optional(tint) : std::nullopt) : std::optional(tint);
      try {
        const auto loaded = co_await SvgPictures::load(svg, wanted);
        // The image's logical size comes first, then the size stated in the SVG and, failing both,
        // 16 x 16.
        tk::Size own = size.value_or(loaded.picture->intrinsicSize().value_or(tk::Size{16, 16}));
        auto shape = std::make_shared<ImageShape>();
        shape->type = ImageType::svg;
        shape->svg = loaded.picture;
        shape->svgSize = loaded.picture->intrinsicSize().value_or(own);
        shape->dest = destOf(r, own.width, own.height);
        shape->clip = clip;
        shape->alpha = alpha;
        // A filter is added just when the loader reports that the tint is still to be applied;
        // otherwise the colour would be put on twice.
        if (loaded.needsFilter && wanted) shape->colorFilter = tk::ColorFilter::tint(*wanted);
        co_return shape;
      } catch (const std::exception&) {
        co_return empty();
      }
    }
    // An image that was itself drawn remotely can be shown from its recorded picture without
    // decoding. A themed GC skips this, because its tinting below needs the pixels.
    if (image->remoteRef && !themedGc) {
      if (auto render = ImageUtils::remoteRender(*image->remoteRef); render && !render->stale() && render->picture()) {
        const tk::Rect src = srcOf(r, render->width(), render->height());
        const tk::Rect dest = destOf(r, src.width(), src.height());
        // Holds for unscaled drawing alone. A source of 16 drawn at 32 goes on to the decoded
        // raster.
        if (dest.width() == src.width() && dest.height() == src.height()) {
          // The picture is used directly when the whole of it is wanted and there is no clip on
          // the shape; a part of it is cut from a raster instead.
          if (!clip && r.srcX == 0 && r.srcY == 0 && src.width() >= render->width() &&
              src.height() >= render->height()) {
            auto shape = std::make_shared<ImageShape>();
            shape->type = ImageType::picture;
            shape->remotePicture = render->picture();
            shape->srcRect = src;
            shape->dest = dest;
            shape->alpha = alpha;
            shape->opaqueSource = true;
            co_return shape;
          }
          co_return rasterShape(render->rasteriseSync().clone(), src, dest, clip, alpha);
        }
      }
    }
    auto raster = co_await ImageUtils::decodeVImageToUIImage(*image);
    if (!raster) co_return empty();
    const tk::Size own =
        size.value_or(tk::Size{static_cast<double>(raster->width()), static_cast<double>(raster->height())});
    auto shape = rasterShape(*raster, srcOf(r, raster->width(), raster->height()), destOf(r, own.width, own.height),
                             clip, alpha);
    shape->opaqueSource = image->remoteRef.has_value();
    // Small images on a themed GC are examined for being a one-colour glyph. Larger ones are taken
    // for pictures and keep their colours, which also limits the scan to 64 x 64 pixels.
    if (themedGc && raster->width() <= 64 && raster->height() <= 64) {
      const auto rgba = raster->toRgba();
      if (const auto tone = GlyphTone::scan(rgba, false)) {
        shape->colorFilter = tk::ColorFilter::tint(tint);
        shape->inkMask = tone->inkMask();
      }
    }
    co_return shape;
  } catch (const std::exception&) {
    co_return empty();
  }
}

}  // namespace

// Handles the three image ops. Kind 1 gives a position, kind 2 a position and size, and kind 3 a
// source and a target rectangle; sizes that are not given stay at -1. A null image draws nothing.
void GCDrawer::onDrawImage(const GcOpArgs& a, int kind) {
  if (!a.image) return;
  ImageRecord r;
  if (kind == 1) {
    r.destX = a.i[0], r.destY = a.i[1];
  } else if (kind == 2) {
    r.destX = a.i[0], r.destY = a.i[1], r.destW = a.i[2], r.destH = a.i[3];
  } else {
    r = {a.i[0], a.i[1], a.i[2], a.i[3], a.i[4], a.i[5], a.i[6], a.i[7]};
  }
  for (const int64_t v : {r.srcX, r.srcY, r.srcW, r.srcH, r.destX, r.destY, r.destW, r.destH}) checked(v);
  const int alpha = static_cast<int>(std::clamp<int64_t>(state_->alpha.value_or(255), 0, 255));
  const auto clip = childClip();
  const bool themedGc = useThemeColors();
  const VImage& image = *a.image;
  const bool named = gcIconsReplacement() && image.filename && !image.filename->empty();
  // A plain bitmap that needs no tint, replacement, SVG or remote picture can be drawn right away
  // if it is already decoded. This spares the cycle a placeholder, and with it the commit a wait.
  if (!themedGc && !image.remoteRef && !(image.svgContent && !image.svgContent->empty()) && !named) {
    if (auto raster = ImageUtils::decodedNow(imageBytes(image))) {
      const tk::Size own{static_cast<double>(raster->width()), static_cast<double>(raster->height())};
      ShapePtr shape =
          rasterShape(*raster, srcOf(r, own.width, own.height), destOf(r, own.width, own.height), clip, alpha);
      const auto& matrix = currentTransform();
      // The shape already has its clip when there is no matrix, so the second clip is passed just
      // with one. The remembered transform is reset afterwards, since this entry now follows it.
      cycle_->push_back(wrapImage(std::move(shape), matrix, matrix ? clipping() : std::nullopt, clipShape(),
                                  textClipMask(), antialias(), filterQuality()));
      lastTransform_.reset();
      return;
    }
  }
  // The tint is settled now, with the theme and mode valid for this op, and travels with the
  // stage. Without theme colours it is a near-white or near-black, depending on the dark mode.
  const tk::Color tint = themedGc && theme_ ? theme_->canvasImageTintColor : (dark_ ? 0xFFF2F2F2 : 0xFF1E1E1E);
  stageAsync(imageShapeOf(a.image, r, clip, alpha, tint, themedGc));
}

}  // namespace kestrel
