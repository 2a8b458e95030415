// kestrel_sample [--headless]: plays the Java host with a small scene (a
// Display with one Shell) over a loopback WebSocket and starts the renderer
// connected to it. With a display the renderer opens a window and runs until
// SIGINT or SIGTERM; headless it writes a PNG of its first frame with the
// scene, prints its path and ends.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "kestrel/main.h"
#include "launch/engine_view.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/wire_model_message.h"
#include "kestrel/src/comm/v_registry.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/foundation/log.h"

namespace {

constexpr int64_t kDisplayType = 31;
constexpr int64_t kShellType = 92;
constexpr int64_t kClientReady = 14;
constexpr int64_t kWire = 228;
constexpr int64_t kDisplayId = 1;
constexpr int64_t kShellId = 2;

std::vector<uint8_t> sampleScene() {
  using kestrel::testing::RecordBytes;
  RecordBytes shell;
  shell.field(1154).byte(1).zigzag(80).zigzag(60).zigzag(640).zigzag(400);  // bounds
  shell.field(1539).string("Sample");                                       // text
  RecordBytes display;
  display.field(1795).zigzag(kShellId);                    // mainShellId
  display.field(1797).varint(2).ref(kShellId);              // shells
  kestrel::testing::WireMessage message;
  message.whole(kShellType, kShellId, 1, shell).holder(kDisplayType, kDisplayId, 1, display);
  return kestrel::testhost::frameOn(kWire, message.bytes());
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
  if (!host.waitConnected(std::chrono::seconds(20)) || !host.waitUntil([&] { return readyCount() > 0; }, std::chrono::seconds(20))) {
    tk::logLine("[sample] the renderer did not announce itself");
    engine.shutdown();
    return 1;
  }
  host.send(sampleScene());
  tk::logLine("[sample] scene sent: a Display with one Shell");

  if (headlessView != nullptr) {
    // The frame after the scene was applied is the first one that shows it.
    const std::string path = (std::filesystem::current_path() / "kestrel-first-frame.png").string();
    std::promise<bool> written;
    std::function<void()> whenApplied;
    whenApplied = [&] {
      if (!kestrel::VRegistry::instance().nodeById(kShellId)) {
        tk::Loop::current().startTimer(10'000, whenApplied);
        return;
      }
      tk::WidgetsBinding::instance().addPostFrameCallback([&](tk::Micros) {
        written.set_value(kestrel::launch::writeViewPng(*headlessView, path));
      });
      tk::WidgetsBinding::instance().scheduleFrame();
    };
    engine.loop().postFromAnyThread([&] { whenApplied(); });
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
