// kestrel_sample [--headless]: plays the Java host with a small scene (a
// Display with one Shell, which the Display root makes the window's main
// shell and stretches over the whole view) over a loopback WebSocket and
// starts the renderer connected to it. With a display the renderer opens a window and runs until
// SIGINT or SIGTERM; headless it writes a PNG of its first frame with the
// scene, prints its path and ends. It ends with 1 if the scene did not apply.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "kestrel/main.h"
#include "kestrel/src/comm/v_registry.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/gen/models.h"
#include "kestrel/src/impl/config_flags.h"
#include "launch/engine_view.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/embedder/headless_view.h"
#include "toolkit/foundation/log.h"
#include "toolkit/widgets/binding.h"

namespace {

constexpr int64_t kDisplayType = kestrel::type::kDisplay;
constexpr int64_t kShellType = kestrel::type::kShell;
constexpr int64_t kClientReady = kestrel::channel::kClientReady;
constexpr int64_t kWire = kestrel::channel::kSwtTesselWire;
constexpr int64_t kDisplayId = 1;
constexpr int64_t kShellId = 2;

// A top-level record ends at its length; a 0 after its last field would
// read as one field more and fail the record.
std::vector<uint8_t> sampleScene() {
  using kestrel::testing::RecordBytes;
  RecordBytes shell;
  shell.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(1024).zigzag(768);  // bounds
  shell.field(1539).string("Sample");                                      // text
  RecordBytes display;
  display.field(1795).zigzag(kShellId);         // mainShellId
  display.field(1797).varint(2).ref(kShellId);  // shells
  kestrel::testing::WireMessage message;
  message.whole(kShellType, kShellId, 1, shell).holder(kDisplayType, kDisplayId, 1, display);
  return kestrel::testhost::frameOn(kWire, message.bytes());
}

// What of the scene did not apply, empty when all of it did. On the engine's
// thread, once the renderer has handled the scene.
std::string sceneFault() {
  kestrel::VRegistry& registry = kestrel::VRegistry::instance();
  const auto shell =
      std::dynamic_pointer_cast<kestrel::VShell>(registry.valueAt(kestrel::WidgetKey::of(kShellType, kShellId)));
  if (!shell || shell->text != u"Sample" || !shell->bounds) return "the Shell record did not apply";
  std::shared_ptr<kestrel::VDisplay> held;
  const auto stop = registry.onHolder<kestrel::VDisplay>(
      "Display",
      [] {
        auto display = std::make_shared<kestrel::VDisplay>();
        display->makeConfig = kestrel::ConfigFlags::make;
        return display;
      },
      [&](int64_t id, const std::shared_ptr<kestrel::VDisplay>& display) {
        if (id == kDisplayId) held = display;
      });
  stop();
  if (!held || held->mainShellId != kShellId || !held->shells || held->shells->size() != 1 ||
      (*held->shells)[0] != shell) {
    return "the Display record did not apply";
  }
  return {};
}

// Engine thread, after a frame: the Display root made the Shell its main
// shell, which fills the view (the model's bounds follow).
std::string shellPlacementFault(const tk::View& view) {
  const auto shell = std::dynamic_pointer_cast<kestrel::VShell>(
      kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kShellType, kShellId)));
  if (!shell || !shell->bounds) return "no Shell";
  const tk::Size size = view.logicalSize();
  if (shell->bounds->width != static_cast<int64_t>(size.width) ||
      shell->bounds->height != static_cast<int64_t>(size.height)) {
    return "its bounds are " + std::to_string(shell->bounds->width) + " x " + std::to_string(shell->bounds->height);
  }
  return {};
}

// Runs `work` on the engine's thread and answers its result.
template <class F>
auto onEngine(tk::Engine& engine, F work) {
  std::promise<decltype(work())> done;
  engine.loop().postFromAnyThread([&] { done.set_value(work()); });
  return done.get_future().get();
}

bool isClientReady(const kestrel::testhost::Message& message) {
  const auto frame = kestrel::testhost::parseFrame(message);
  return frame && frame->channel == kClientReady;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) headless = headless || std::strcmp(argv[i], "--headless") == 0;

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  tk::Loop hostLoop;  // woken by the host's thread; runs only the waits below
  kestrel::testhost::TestHost host(hostLoop);
  std::vector<std::string> arguments = {std::to_string(host.port()), std::to_string(kDisplayId), "Display", "light"};

  tk::Engine engine(arguments);
  tk::HeadlessView* headlessView = nullptr;
  engine.start([&](const std::vector<std::string>& args) {
    headlessView = kestrel::launch::openEngineView(headless, "Kestrel sample");
    kestrel::runMain(args);
  });

  const auto readyCount = [&] {
    size_t n = 0;
    for (const auto& m : host.received()) n += isClientReady(m) ? 1 : 0;
    return n;
  };
  if (!host.waitConnected(std::chrono::seconds(20)) ||
      !host.waitUntil([&] { return readyCount() > 0; }, std::chrono::seconds(20))) {
    tk::logLine("[sample] the renderer did not announce itself");
    engine.shutdown();
    return 1;
  }
  host.send(sampleScene());
  tk::logLine("[sample] scene sent: a Display with one Shell");
  // The renderer answers the host's messages in order: once the boot trace
  // came back, the scene before it has been handled.
  constexpr int64_t kBootTrace = 253, kBootTraceResponse = 254;
  const auto traceRequest = onEngine(engine, [] {
    return kestrel::testhost::frameOn(kBootTrace, kestrel::testhost::tagged(kestrel::TaggedMap{{"traceId", 1}}));
  });
  const bool handled = kestrel::testhost::barrier(host, traceRequest, kBootTraceResponse);
  std::string fault = handled ? onEngine(engine, sceneFault) : "the renderer did not answer after the scene";
  if (fault.empty() && !kestrel::testhost::framesOn(host, kestrel::VRegistry::kRefreshChannel).empty()) {
    fault = "the renderer asked for widgets again";
  }
  if (!fault.empty()) {
    tk::logLine("[sample] the scene did not apply: " + fault);
    engine.shutdown();
    return 1;
  }
  tk::logLine("[sample] scene applied: Shell " + std::to_string(kShellId) + " \"Sample\" in Display " +
              std::to_string(kDisplayId));

  if (headlessView != nullptr) {
    // The frame after the scene was applied is the first one that shows it.
    const std::string path = (std::filesystem::current_path() / "kestrel-first-frame.png").string();
    std::promise<bool> written;
    engine.loop().postFromAnyThread([&] {
      tk::WidgetsBinding::instance().addPostFrameCallback([&](tk::Micros) {
        const std::string placed = shellPlacementFault(*headlessView);
        if (!placed.empty()) tk::logLine("[sample] the Shell was not placed: " + placed);
        written.set_value(placed.empty() && kestrel::launch::writeViewPng(*headlessView, path));
      });
      tk::WidgetsBinding::instance().scheduleFrame();
    });
    const bool ok = written.get_future().get();
    if (ok) std::cout << path << std::endl;
    engine.shutdown();
    return ok ? 0 : 1;
  }

  int signal = 0;
  sigwait(&stopSignals, &signal);
  engine.shutdown();
  return 0;
}
