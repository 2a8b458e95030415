/*
 * Starts one engine and lets the widget name from its arguments decide whether it becomes a
 * bridge, a GC drawer or a user interface. main installs the first message handlers, sets up the
 * binding, waits for assets and, outside windows, fonts, and then takes one branch. State that
 * must survive main lies in StartupState, which startup() fetches from the current engine context.
 * With a primary view id, DesktopWindows shows the app root and follows the list of extra windows;
 * otherwise the root goes into a single view. Display and Shell engines end with a metrics
 * reporter, while other widget roots announce that they are ready.
 */
#include "kestrel/src/app/main.h"

#include "kestrel/src/app/client_ready.h"
#include "kestrel/src/app/fontSize.h"
#include "kestrel/src/app/imageSize.h"
#include "kestrel/src/app/tessel_app.h"
#include "kestrel/src/app/widgetSize.h"
#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"

#include <chrono>
#include <exception>

#include "kestrel/src/app/tessel_binding.h"
#include "kestrel/src/app/window_views.h"
#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/diagnostics/boot_trace.h"
#include "kestrel/src/diagnostics/paint_stats.h"
#include "kestrel/src/display/display_tessel.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/menus/menu_key_trace.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/models/gc.h"
#include "kestrel/src/models/image.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/test_channels/test_harness.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/log.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

constexpr int64_t kGcCreate = channel::kGCCreate;
constexpr int64_t kImageForget = channel::kImageForget;
constexpr int64_t kImageReleaseRemoteRef = channel::kImageReleaseRemoteRef;
constexpr int64_t kImageRequestPixels = channel::kImageRequestPixels;
constexpr int64_t kPixelsResult = channel::kPixelsResult;
constexpr int64_t kWire = channel::kSwtTesselWire;
constexpr int64_t kImageType = type::kImage;

// One engine serving several native windows: the primary view shows the
// app root, each extra window that the embedder lists gets an app root of
// its own with its decorations state and its metrics reporter.
class DesktopWindows {
 public:
  // Subscribes first and then runs changed() itself, so windows already listed are taken up just
  // like those that come later.
  DesktopWindows(tk::WidgetPtr primaryApp, ThemeMode themeMode, std::optional<tk::Color> background)
      : primaryApp_(std::move(primaryApp)), themeMode_(themeMode), background_(background) {
    listener_ = WindowViews::instance().addListener([this] { changed(); });
    changed();
  }
  // The listener goes first, so no change of the list can reach changed() while the windows are
  // being taken down.
  ~DesktopWindows() {
    WindowViews::instance().removeListener(listener_);
    for (auto& [viewId, window] : windows_) dispose(window);
  }

 private:
  // What an extra window needs besides its view. shown turns true once the content is set, so
  // show() can run repeatedly without building it twice.
  struct ShellWindow {
    WindowView record;
    std::shared_ptr<CsdWindow> csd;
    std::unique_ptr<WindowMetricsReporter> reporter;
    bool shown = false;
  };

  // Brings windows_ in line with the list in two passes: entries no longer listed are disposed and
  // erased, then new ones get their state. With views 2 and 3 held and 3 and 4 listed, 2 goes, 3
  // stays untouched and 4 is added.
  void changed() {
    const auto& listed = WindowViews::instance().windows();
    for (auto it = windows_.begin(); it != windows_.end();) {
      const bool stillListed =
          std::any_of(listed.begin(), listed.end(), [&](const WindowView& w) { return w.viewId == it->first; });
      if (stillListed) {
        ++it;
        continue;
      }
      dispose(it->second);
      // erase invalidates the iterator and returns the next one, so the loop must not advance it
      // again here.
      it = windows_.erase(it);
    }
    for (const WindowView& record : listed) {
      // A view id that is already held keeps the record it was first seen with, and an id listed
      // twice still gets one entry.
      if (windows_.count(record.viewId) != 0) continue;
      ShellWindow window;
      window.record = record;
      window.csd = std::make_shared<CsdWindow>(record.channel, record.widgetId);
      window.csd->attach();
      // The reporter's lookup captures the number, not record, because it runs after this loop; it
      // finds the view anew each time instead of holding a pointer that could go stale.
      const int64_t viewId = record.viewId;
      window.reporter = std::make_unique<WindowMetricsReporter>(
          record.widgetName, record.widgetId, [viewId] { return tk::WidgetsBinding::instance().viewById(viewId); });
      windows_.emplace(viewId, std::move(window));
    }
    show();
  }

  // Views the toolkit does not know yet are shown after a later frame.
  void show() {
    // The primary content is set once; primaryShown_ makes the later passes, from list changes and
    // retries, skip it.
    if (tk::View* primary = WindowViews::instance().primaryView(); primary != nullptr && !primaryShown_) {
      primary->setContent(primaryApp_);
      primaryShown_ = true;
    }
    bool waiting = !primaryShown_;
    for (auto& [viewId, window] : windows_) {
      if (window.shown) continue;
      tk::View* view = tk::WidgetsBinding::instance().viewById(viewId);
      if (view == nullptr) {
        waiting = true;
        continue;
      }
      tk::WidgetPtr content = customWidget(window.record.widgetName, window.record.widgetId);
      if (!content) content = mapWidget(window.record.widgetName, window.record.widgetId);
      // The flags true and false mark an extra window: it gets the window treatment, but not the
      // translucent chrome of the Display's own root.
      view->setContent(tk::make<CsdWindowScope>(
          window.csd, tk::make<TesselApp>(content, themeMode_, background_, true, false,
                                          std::make_shared<const tk::ValueKey<int64_t>>(window.record.widgetId))));
      window.shown = true;
    }
    // At most one retry is pending, however often changed() calls show() before the frame. The
    // callback clears the flag before it calls show(), so a view that is still missing can
    // schedule the next attempt.
    if (waiting && !retryScheduled_) {
      retryScheduled_ = true;
      tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) {
        retryScheduled_ = false;
        show();
      }));
    }
  }

  // Stops the reporter before the decoration state goes. The view is looked up by id because it
  // may already be gone by the time its window leaves the list.
  static void dispose(ShellWindow& window) {
    if (window.reporter) window.reporter->dispose();
    window.csd->detach();
    window.csd->dispose();
    if (tk::View* view = tk::WidgetsBinding::instance().viewById(window.record.viewId)) view->unmountContent();
  }

  tk::WidgetPtr primaryApp_;
  ThemeMode themeMode_;
  std::optional<tk::Color> background_;
  std::map<int64_t, ShellWindow> windows_;
  int listener_ = 0;
  bool primaryShown_ = false;
  bool retryScheduled_ = false;
  tk::Lifetime life_;
};

// Holds what must outlive the start-up coroutine: main returns once the content is set, while the
// reporter, the windows and the drawers live on here.
struct StartupState {
  std::map<std::string, ClientBridge> clientBridges;
  std::map<int64_t, std::shared_ptr<GCDrawer>> gcDrawers;
  std::shared_ptr<WindowMetricsReporter> metricsReporter;
  std::unique_ptr<DesktopWindows> desktopWindows;
  std::unique_ptr<tk::HeadlessView> ownView;  // when no embedder gave one
  // Empty until a GC is requested before the fonts are ready; further requests that have to wait
  // share this future.
  std::optional<tk::Future<void>> deferredFontsForGc;
  bool fontsReadyForGc = false;
};

StartupState& startup() { return tk::EngineContext::current().get<StartupState>(); }

// The first eight bytes of a body, big-endian and signed.
int64_t leadingInt64(Bytes body) {
  if (body.size() < 8) throw tk::FormatError("expected an 8-byte id, got " + std::to_string(body.size()) + " bytes");
  uint64_t v = 0;
  // Shifts in one byte at a time, unsigned so that filling the top bit is well defined. Bytes 00
  // 00 00 00 00 00 01 02 give 258, and eight FF bytes give -1 after the cast. Bytes past the
  // eighth are ignored.
  for (int i = 0; i < 8; ++i) v = (v << 8) | body[static_cast<size_t>(i)];
  return static_cast<int64_t>(v);
}

// Replies once the encoding ends, with ref as the id. The callback keeps a copy of the future to
// read its result from. A missing image and a failed encoding both send an empty byte list, so the
// asker hears back in either case.
void answerPixels(int64_t ref) {
  auto png = ImageUtils::encodeRemoteImagePng(ref);
  png.onComplete([png, ref] {
    std::vector<uint8_t> bytes;
    try {
      if (const auto& found = png.get()) bytes = *found;
    } catch (const std::exception& error) {
      tk::logLine(std::string("[Image] pixels of remoteRef ") + std::to_string(ref) + " failed: " + error.what());
    }
    VintraCommService::sendTo(kImageType, ref, kPixelsResult, bytes);
  });
}

void registerImageHandlers() {
  // start and end bound the message's body inside a larger buffer, so the id is read from that
  // slice and not from the buffer's beginning.
  VintraCommService::onBytesAt(kImageReleaseRemoteRef, [](Bytes bytes, size_t start, size_t end) -> Pending {
    ImageUtils::releaseRemoteImage(leadingInt64(bytes.subspan(start, end - start)));
    return {};
  });
  VintraCommService::onBytesAt(kImageForget, [](Bytes bytes, size_t start, size_t end) -> Pending {
    forgetImage(leadingInt64(bytes.subspan(start, end - start)));
    return {};
  });
  // A render that is already there is answered on arrival, ahead of the
  // queue; others when the message's turn comes, without holding the queue.
  VintraCommService::onArrival([](Bytes body) {
    // Tested first because leadingInt64 throws on fewer than eight bytes, whereas this callback
    // declines by returning false.
    if (body.size() < 8) return false;
    const int64_t ref = leadingInt64(body);
    if (!ImageUtils::hasRemoteImage(ref)) return false;
    answerPixels(ref);
    return true;
  });
  VintraCommService::onBytes(-1, 0, kImageRequestPixels, [](Bytes body) -> Pending {
    answerPixels(leadingInt64(body));
    return {};
  });
}

// The map entry keeps the drawer alive, and the callback passed to standalone removes it again.
// Creating a second drawer with the same id replaces the first entry.
void createGcDrawer(int64_t gcId) {
  auto model = std::make_shared<VGC>();
  model->widgetName = "GC";
  model->id = gcId;
  auto drawer = GCDrawer::standalone(model, [gcId] {
    auto& drawers = startup().gcDrawers;
    drawers.erase(gcId);
  });
  startup().gcDrawers[gcId] = drawer;
}

// Creates drawers at once when the fonts are ready. Before that, a request starts the font load if
// none is running and returns a Pending that completes after its drawer exists.
void registerGcCreate() {
  VintraCommService::onBytesAt(kGcCreate, [](Bytes bytes, size_t start, size_t end) -> Pending {
    const int64_t gcId = leadingInt64(bytes.subspan(start, end - start));
    StartupState& state = startup();
    if (state.fontsReadyForGc) {
      createGcDrawer(gcId);
      return {};
    }
    if (!state.deferredFontsForGc) {
      state.deferredFontsForGc = DeferredFonts::all();
      // Registered once, together with the load, so requests that arrive after it has run take the
      // short path above.
      state.deferredFontsForGc->onComplete([] { startup().fontsReadyForGc = true; });
    }
    // Held until the fonts are done, failed or not, so the queue waits.
    tk::Completer<void> created;
    // The handler may return before this callback runs, so the completer and the id are captured
    // by copy.
    state.deferredFontsForGc->onComplete([created, gcId]() mutable {
      createGcDrawer(gcId);
      created.complete();
    });
    return Pending(created.future());
  });
}

// Prefers the embedder's view. Without one, each call replaces ownView and so ends the view of an
// earlier call; main calls this once per start-up.
tk::View& singleView() {
  if (tk::View* view = WindowViews::instance().appView()) return *view;
  StartupState& state = startup();
  state.ownView = std::make_unique<tk::HeadlessView>(tk::Size{1280, 720});
  return *state.ownView;
}

bool isWindowName(const std::string& name) { return name == "Display" || name == "Shell"; }

}  // namespace

std::map<std::string, ClientBridge>& clientBridges() { return startup().clientBridges; }

std::map<int64_t, std::shared_ptr<GCDrawer>>& activeGcDrawers() { return startup().gcDrawers; }

// Gives null for a name without a custom composite, which callers take as the sign to use
// mapWidget. A Display gets a new model that carries just its id.
tk::WidgetPtr customWidget(const std::string& name, int64_t id) {
  if (name == "Display") {
    auto display = std::make_shared<VDisplay>();
    display->id = id;
    return tk::make<DisplaySwt>(display, std::make_shared<const tk::ValueKey<int64_t>>(id));
  }
  return makeCustomComposite(name, id, nullptr);
}

// Null for a missing model and for a Display, whose root is made from name and id in customWidget
// instead.
tk::WidgetPtr customWidgetFromValue(const std::shared_ptr<VWidget>& model) {
  if (!model || model->widgetName == "Display") return nullptr;
  return customCompositeOf(model);
}

tk::WidgetPtr createContentWidget(const std::string& name, int64_t id) {
  if (auto custom = customWidget(name, id)) return custom;
  return mapWidget(name, id);
}

void runMain(std::vector<std::string> arguments) {
  tk::Future<void> started = main(std::move(arguments));
  // The callback holds a copy of the future so that get() can rethrow what main threw; without
  // that call a failed start-up would leave no trace in the log.
  started.onComplete([started] {
    try {
      started.get();
    } catch (const std::exception& error) {
      tk::logLine(std::string("[main] start-up ended: ") + error.what());
    }
  });
}

// A coroutine, so arguments is taken by value: the theme and background are read from it after
// several co_awaits, when a caller's own vector may be gone.
tk::Future<void> main(std::vector<std::string> arguments) {
  BootTrace::mark("main");
  if (!arguments.empty()) {
    const int64_t port = *getPort(arguments);
    tk::logLine("Using port " + std::to_string(port));
    VintraCommService::setPort(port);
  }
  // These handlers are installed before the first co_await, so the start-up cannot be suspended
  // between setting the port and having them in place.
  test_harness::registerTestQueryChannel();
  registerPaintStats();
  VintraCommService::onBytesAt(kWire, [](Bytes bytes, size_t start, size_t end) -> Pending {
    VRegistry::instance().applyWire(bytes, start, end);
    return {};
  });
  registerWidgetOps();
  registerDisplayOps();
  MenuImpl::registerOps();
  ShellImpl::registerOps();

  const std::optional<int64_t> id = getWidgetId(arguments);
  const std::optional<std::string> name = getWidgetName(arguments);
  // Without an id and a non-empty name there is nothing to select, so the start-up ends here with
  // the port and the handlers above still set.
  if (!id || !name || name->empty()) co_return;

  const int64_t bindingStart = BootTrace::nowMicros();
  TesselWidgetsBinding::ensureInitialized(getFollowPlatformSemantics(arguments));
  BootTrace::step("binding.ensureInitialized", bindingStart);
  KeyDeliveryOrder::install(getUiThreadOwn(arguments));
  BootTrace::recordFirstFrames();
  DeferredFonts::configure();

  const int64_t assetsStart = BootTrace::nowMicros();
  tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
  // Started here but awaited below, so the image and GC handlers are registered before the
  // coroutine first suspends.
  tk::Future<void> assets = BundledAssets::resolve();
  registerImageHandlers();
  if (*name == "Display") registerGcCreate();
  co_await assets;
  BootTrace::step("bundledAssets", assetsStart);

  // Bridges, drawers and plain widgets wait for the fonts, as text measured earlier could get
  // other sizes. A Display or Shell goes on without them, which is why GC creation does its own
  // waiting in registerGcCreate.
  if (!isWindowName(*name)) {
    const int64_t fontsStart = BootTrace::nowMicros();
    co_await DeferredFonts::all();
    BootTrace::step("deferredFonts", fontsStart);
  }
  if (getTraceMenuKeys()) MenuKeyTrace::enable();

  if (*name == "FontMeasureBridge") {
    startFontMeasureBridge(*id);
    sendClientReady(*name, *id);
    co_return;
  }
  if (*name == "ImageSizeBridge") {
    startImageSizeBridge(*id);
    sendClientReady(*name, *id);
    co_return;
  }
  if (*name == "WidgetSizeBridge") {
    startWidgetSizeBridge(*id);
    sendClientReady(*name, *id, true);
    co_return;
  }
  if (*name == "GCImageDrawer") {
    // No widget type names this engine, so it announces nothing; the
    // drawer works without it.
    createGcDrawer(*id);
    co_return;
  }
  // Looked up after the built-in names, so an entry called "FontMeasureBridge" is not reached, but
  // before the widgets, so an entry takes precedence over a widget of the same name.
  if (const auto bridge = clientBridges().find(*name); bridge != clientBridges().end()) {
    bridge->second(*name, *id);
    sendClientReady(*name, *id);
    co_return;
  }

  const ThemeMode themeMode = getTheme(arguments).value_or(systemThemeMode());
  const std::optional<tk::Color> background = getBackgroundColor(arguments);
  (void)getParentBackgroundColor(arguments);
  // Set before the content is created, from the arguments alone; TesselApp::build sets it again
  // from the host's configuration and the user's choice.
  ThemeCore::instance().darkModeActive = themeMode == ThemeMode::dark;
  initSwtTesselProperties();
  FocusRequests::listen();
  const bool window = isWindowName(*name);
  if (window) {
    CsdWindow::primary().setWidgetId(*id);
    CsdWindow::primary().attach();
  }
  if (*name == "Display") {
    // primaryId is read only after the answer to ask(). Without an id there is no view to wait
    // for, and the app goes to singleView() below.
    co_await WindowViews::instance().ask();
    if (WindowViews::instance().primaryId()) co_await WindowViews::instance().primaryViewAppeared();
  }
  tk::WidgetPtr content = createContentWidget(*name, *id);

  const int64_t openStart = BootTrace::nowMicros();
  co_await VintraCommService::firstOpen();
  BootTrace::step("comm.firstOpen", openStart);

  const int64_t runStart = BootTrace::nowMicros();
  auto app = tk::make<TesselApp>(content, themeMode, background, window, *name == "Display");
  if (!WindowViews::instance().primaryId()) {
    singleView().setContent(app);
  } else {
    startup().desktopWindows = std::make_unique<DesktopWindows>(app, themeMode, background);
  }
  // Added before the frame is scheduled, so that this frame is the one that sets the mark.
  tk::WidgetsBinding::instance().addPostFrameCallback([](tk::Micros) { BootTrace::markOnce("firstFrameRasterized"); });
  tk::WidgetsBinding::instance().scheduleFrame();
  BootTrace::step("runApp", runStart);

  // A window gets a reporter here instead of the ready message. The reporter asks for the view on
  // each lookup, as it may change or be absent.
  if (window) {
    startup().metricsReporter =
        std::make_shared<WindowMetricsReporter>(*name, *id, [] { return WindowViews::instance().appView(); });
  } else {
    sendClientReady(*name, *id);
  }
}

}  // namespace kestrel
