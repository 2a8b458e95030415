/*
 * Measures how large a widget renders and sends the figures back to the host. Wire bytes fill the
 * registry; a request then names a model in it, and answer() checks the request, mounts the
 * model's widget alone in the measurement view and schedules a frame. After that frame measure()
 * reads the laid-out render tree, responseOf() turns the result into a map, and the map is sent
 * before the future completes. Requests share one view and its content, so one must be answered
 * before the next is mounted.
 */
#include "kestrel/src/app/widgetSize.h"

#include <cmath>
#include <memory>

#include "kestrel/src/app/bridge_support.h"
#include "kestrel/src/app/window_views.h"
#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/size_probe.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace widgetSize {

namespace {

constexpr std::string_view kName = "WidgetSizeBridge";
constexpr std::string_view kRequestName = "widgetSizeRequest";
// The size of the bridge's own view when the engine has none.
constexpr tk::Size kOwnViewSize{800, 600};

// Held by the engine context, so the headless view is built at the first need and serves later
// requests too.
struct BridgeState {
  std::unique_ptr<tk::HeadlessView> ownView;
};

// The engine's app view, asked each time since windows come and go; the
// bridge's own headless view when the engine has none.
tk::View& measurementView() {
  if (tk::View* view = WindowViews::instance().appView()) return *view;
  BridgeState& state = tk::EngineContext::current().get<BridgeState>();
  if (!state.ownView) state.ownView = std::make_unique<tk::HeadlessView>(kOwnViewSize);
  return *state.ownView;
}

class TestApp final : public tk::StatefulWidget {
 public:
  TestApp(tk::WidgetPtr child, int64_t id, bool unbounded) : child_(std::move(child)), id_(id), unbounded_(unbounded) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::WidgetPtr& child() const { return child_; }
  int64_t id() const { return id_; }
  bool unbounded() const { return unbounded_; }

 private:
  tk::WidgetPtr child_;
  int64_t id_;
  bool unbounded_;
};

class TestAppState final : public tk::StateOf<TestApp> {
 public:
  void initState() override {
    const NamedTheme& standard = namedThemeFor(std::nullopt);
    light_ = standard.build(std::nullopt, false);
    dark_ = standard.build(std::nullopt, true);
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    const tk::WidgetPtr boundary = tk::make<tk::RepaintBoundary>(widget().child());
    tk::WidgetPtr body;
    if (widget().unbounded()) {
      // The width of the page, any height: the child takes its natural height.
      tk::RenderConstrainedOverflowBox::Limits limits;
      limits.minHeight = 0.0;
      limits.maxHeight = tk::kInfinity;
      // The overflow box lifts the height limit and leaves the width to the parent; the clip keeps
      // a tall child from painting outside the page. In an 800 by 600 view a child 2,000 high
      // still reports 2,000.
      body = tk::make<tk::ClipRect>(tk::make<tk::OverflowBox>(limits, boundary, tk::Alignment::topLeft()));
    } else {
      // Centring loosens the page's tight constraints, so the child takes its own size instead of
      // filling the view, up to the view's size: 800 by 600 in the bridge's own.
      body = tk::make<tk::Center>(boundary);
    }
    // The theme mode is fixed to light.
    return tk::make<Theme>(light_, tk::make<tk::ColoredBox>(light_.pageBackground(), body));
  }

 private:
  ThemeData light_;
  ThemeData dark_;
};

std::unique_ptr<tk::State> TestApp::createState() const { return std::make_unique<TestAppState>(); }

// ---- the searches, depth first, parent before children ----

std::optional<std::pair<tk::Size, tk::TextStyle>> firstText(const tk::RenderObject& object) {
  if (const auto* paragraph = dynamic_cast<const tk::RenderParagraph*>(&object)) {
    const auto& span = paragraph->textPainter().text();
    // A single character is taken for an icon glyph, not the widget's text.
    if (span && paragraph->hasSize() && span->toPlainText().size() != 1) {
      // Size and style come from the same paragraph, so they belong together. Empty text has
      // length 0, not 1, and so counts as a find.
      return std::make_pair(paragraph->size(), span->style);
    }
  }
  for (const tk::RenderObject* child : object.children()) {
    if (auto found = firstText(*child)) return found;
  }
  return std::nullopt;
}

// Takes the first childless constrained box with equal, positive sides for the image: 24 by 24
// matches, 24 by 16 does not. A box without a size counts as 0 by 0 and is passed over.
std::optional<tk::Size> firstImage(const tk::RenderObject& object) {
  if (const auto* box = dynamic_cast<const tk::RenderConstrainedBox*>(&object)) {
    const tk::Size size = box->hasSize() ? box->size() : tk::Size{};
    if (box->children().empty() && size.width > 0 && size.width == size.height) return size;
  }
  for (const tk::RenderObject* child : object.children()) {
    if (auto found = firstImage(*child)) return found;
  }
  return std::nullopt;
}

void collectNamedSizes(const tk::RenderObject& object, std::map<std::string, tk::Size>& out) {
  if (const auto* probe = dynamic_cast<const RenderSizeProbe*>(&object); probe != nullptr && probe->hasSize()) {
    // A repeated name keeps the size of the probe visited last, which for nested probes is the
    // inner one.
    out[probe->name()] = probe->size();
  }
  for (const tk::RenderObject* child : object.children()) collectNamedSizes(*child, out);
}

TaggedValue point(double x, double y) { return TaggedMap{{"x", x}, {"y", y}}; }
// No size becomes a null value rather than a zero point, so the host can tell a missing text from
// an empty one.
TaggedValue point(const std::optional<tk::Size>& size) {
  return size ? point(size->width, size->height) : TaggedValue();
}

// An unset family or size is sent as null, while unset italic, weight and height become false,
// normal and 0. A bundled family is sent under its bare name, without the package prefix.
TaggedValue styleMap(const tk::TextStyle& style) {
  TaggedValue name;
  if (style.fontFamily) {
    const std::string family = BundledAssets::bundledFamily(style.fontFamily).value_or(*style.fontFamily);
    name = tk::utf8ToUtf16(family);
  }
  return TaggedMap{{"name", name},
                   {"size", style.fontSize ? TaggedValue(*style.fontSize) : TaggedValue()},
                   {"italic", style.italic.value_or(false)},
                   {"weight", static_cast<int64_t>(style.fontWeight.value_or(tk::FontWeight::normal))},
                   {"height", style.height.value_or(0.0)}};
}

// Without a "config" field the flags already in force stay.
void applyConfig(const TaggedValue& request) {
  const TaggedValue* config = optionalField(request, kRequestName, "config");
  if (config == nullptr) return;
  if (!config->isBytes()) throw tk::FormatError(std::string(kRequestName) + ": \"config\" is not bytes");
  setConfigFlags(*ConfigFlags::read(config->asBytes()));
}

tk::Future<void> answer(int64_t id, const TaggedValue& request) {
  // Every check before anything changes, so a bad request changes nothing.
  const std::string widgetName = tk::utf16ToUtf8(textField(request, kRequestName, "widget"));
  textField(request, kRequestName, "name");
  const TaggedValue* unboundedValue = optionalField(request, kRequestName, "unbounded");
  // Anything but a boolean true means bounded; a value of another type is not an error.
  const bool unbounded = unboundedValue != nullptr && unboundedValue->isBool() && unboundedValue->asBool();
  // Only a "Type/id" name can name a model; anything else would only add
  // synthetic names to the engine's tables.
  if (widgetName.find('/') == std::string::npos) {
    throw tk::FormatError(std::string(kRequestName) + ": \"widget\" is not a type name, \"/\" and an id");
  }
  const std::shared_ptr<VWidget> model = VRegistry::instance().valueOn(widgetName);
  if (!model) throw tk::StateError(std::string(kRequestName) + ": no model " + widgetName);
  // Applied after the model lookup, so a request for an unknown model leaves the flags alone, and
  // before the widget is mounted, so the measured frame is built with the new ones.
  applyConfig(request);

  // A new key for each request lets measure() find exactly this subtree. The frame callback holds
  // the key too, so it outlives this call.
  const auto key = std::make_shared<const tk::GlobalKey>();
  const tk::WidgetPtr child = tk::make<tk::KeyedSubtree>(mapWidgetFromValue(model), key);
  measurementView().setContent(measurementApp(child, id, unbounded));

  tk::Completer<void> answered;
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // Sizes exist only after layout, hence the wait for the end of the frame. complete() comes last
  // because it lets the waiting messages through, and the next request would replace the content
  // being measured.
  binding.addPostFrameCallback([id, key, answered](tk::Micros) mutable {
    const TaggedValue response = responseOf(measure(*key));
    tk::logLine("send " + std::string(kName) + "/" + std::to_string(id) + "/widgetSizeResponse " +
                describeValue(response));
    VintraCommService::sendTo(kType, id, kResponseChannel, response);
    answered.complete();
  });
  binding.scheduleFrame();
  return answered.future();
}

}  // namespace

// The searches start at the box itself, so a widget that is a bare paragraph can report the same
// size for widget and text.
MeasurementResult measureBox(const tk::RenderBox& box) {
  MeasurementResult result;
  result.widget = box.size();
  if (auto text = firstText(box)) {
    result.text = text->first;
    result.textStyle = text->second;
  }
  result.image = firstImage(box);
  collectNamedSizes(box, result.namedSizes);
  return result;
}

// A failed step ends in a default result instead of an exception, so the host still gets an answer
// and the messages behind the request are not held up.
MeasurementResult measure(const tk::GlobalKey& key) {
  const tk::Element* element = key.currentElement();
  if (element == nullptr) {
    tk::logLine("ERROR: context is null - widget not in tree");
    return {};
  }
  const auto* box = dynamic_cast<const tk::RenderBox*>(element->renderObject());
  if (box == nullptr) {
    tk::logLine("ERROR: renderBox is null");
    return {};
  }
  if (!box->hasSize()) {
    tk::logLine("ERROR: renderBox has no size (not laid out yet)");
    return {};
  }
  return measureBox(*box);
}

TaggedValue responseOf(const MeasurementResult& result) {
  // The widget's size is rounded to whole numbers, halves away from zero: 120.5 by 31.4 becomes
  // 121 by 31. Text, image and named sizes keep their fractions.
  TaggedMap response{
      {"widget", TaggedMap{{"x", std::llround(result.widget.width)}, {"y", std::llround(result.widget.height)}}},
      {"text", point(result.text)},
      {"textStyle", result.textStyle ? styleMap(*result.textStyle) : TaggedValue()},
      {"image", point(result.image)}};
  if (!result.namedSizes.empty()) {
    TaggedMap named;
    for (const auto& [name, size] : result.namedSizes) named.set(name, point(size.width, size.height));
    response.set("namedSizes", std::move(named));
  }
  return response;
}

tk::WidgetPtr measurementApp(tk::WidgetPtr child, int64_t id, bool unbounded) {
  return tk::make<TestApp>(std::move(child), id, unbounded);
}

}  // namespace widgetSize

// The two handlers meet in the registry: wire bytes put models in and a request looks one up, so a
// model must arrive before the request that names it.
void startWidgetSizeBridge(int64_t id) {
  using namespace widgetSize;
  // The host sends the models to measure on the ordinary wire channel.
  VintraCommService::onBytesAt(VRegistry::kWireChannel, [](Bytes bytes, size_t start, size_t end) {
    VRegistry::instance().applyWire(bytes, start, end);
  });
  tk::logLine("Listen on " + std::string(kName) + "/" + std::to_string(id) + "/" + std::string(kRequestName));
  VintraCommService::on(kType, id, kRequestChannel, [id](const TaggedValue& request) {
    tk::logLine("on " + std::string(kName) + "/" + std::to_string(id) + "/" + std::string(kRequestName));
    return answer(id, request);
  });

  // Gives the view some content before the first request; where the engine has no view, the
  // headless one is created here.
  measurementView().setContent(tk::SizedBox::shrink());
  tk::WidgetsBinding::instance().scheduleFrame();
}

}  // namespace kestrel
