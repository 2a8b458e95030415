/*
 * Answers the host's wire measurements in both directions. A run request sends the shape's
 * ready-made payload on the probe channel and leaves a pending record; the probe response takes
 * that record and reports the elapsed time. An echo request instead applies its body to a scratch
 * registry and replies. The handlers share one BenchBridge, which runBenchBridge fills before it
 * registers them, because they depend on its id, start time and catalogue.
 */
#include "kestrel_ee/bench.h"

#include <optional>

#include "kestrel/src/app/bridge_support.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/models/event.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"

namespace kestrel {

namespace bench {

namespace {

constexpr std::int64_t kEventTime = 1234567;
constexpr std::size_t kSmallImageBytes = 1024;
constexpr std::size_t kLargeImageBytes = 24576;

std::vector<std::uint8_t> encodedEvent(const VEvent& event) {
  WidgetWireWriter writer;
  const auto bytes = writer.encode(event);
  return {bytes.begin(), bytes.end()};
}

// The bytes follow a fixed pattern (7, 38, 69 and so on), so the payload is the same in each
// process. Base64 makes four characters of three bytes: 24576 bytes become 32768 characters.
std::vector<std::uint8_t> encodedImageText(std::size_t length) {
  std::vector<std::uint8_t> data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>((i * 31 + 7) % 256);
  const std::string text = base64Encode(data);
  WidgetWireWriter writer;
  // Base64 text is plain ASCII, so widening it character by character gives valid UTF-16.
  writer.string(std::u16string(text.begin(), text.end()));
  return {writer.bytes().begin(), writer.bytes().end()};
}

VEvent mouseMove() {
  VEvent e;
  e.type = 5;
  e.x = 100;
  e.y = 200;
  e.stateMask = 524288;
  e.count = 0;
  e.time = kEventTime;
  e.button = 1;
  return e;
}

VEvent keyDown() {
  VEvent e;
  e.type = 1;
  e.character = 65;
  e.keyCode = 65;
  e.keyLocation = 0;
  e.stateMask = 0;
  e.doit = true;
  e.time = kEventTime;
  return e;
}

VEvent selection() {
  VEvent e;
  e.type = 13;
  e.detail = 0;
  e.stateMask = 0;
  e.doit = true;
  e.text = u"";
  e.time = kEventTime;
  return e;
}

// The run that waits for its probe response.
struct PendingProbe {
  std::int32_t runId = 0;
  // Microseconds since BenchBridge::started, not a raw loop time.
  tk::Micros t0 = 0;
};

// The bridge of this engine.
struct BenchBridge {
  std::int64_t id = 0;
  tk::Micros started = 0;
  // Empty until runBenchBridge builds it; run() relies on it being there.
  std::optional<R2hCatalog> catalogue;
  std::optional<PendingProbe> pending;

  std::int64_t elapsedMicros() const { return tk::Loop::current().nowMicros() - started; }
};

BenchBridge& bridge() { return tk::EngineContext::current().get<BenchBridge>(); }

// The caller makes sure that four bytes exist from at on.
std::uint32_t readBigEndian32(Bytes body, std::size_t at) {
  return (std::uint32_t{body[at]} << 24) | (std::uint32_t{body[at + 1]} << 16) | (std::uint32_t{body[at + 2]} << 8) |
         body[at + 3];
}

// The shift falls from the top byte to 0, so 258 in 4 bytes is written as 00 00 01 02.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void echo(Bytes body) {
  // Nothing of the live models, their versions or held operations changes.
  const std::unique_ptr<VRegistry> scratch = VRegistry::isolated();
  // The answer goes out only after the message has been applied and cleared, so the host's
  // measurement covers that work. If applying throws, no answer is sent.
  scratch->applyWire(body);
  scratch->clear();
  static const std::vector<std::uint8_t> kAnswer{0, 0, 0, 0};
  VintraCommService::sendTo(kType, bridge().id, kEchoResponseChannel, kAnswer);
}

void sendResult(std::int32_t runId, std::int64_t roundTrip) {
  std::vector<std::uint8_t> result;
  result.reserve(12);
  // Going through the unsigned type keeps the bit pattern, so a negative run id returns as the
  // four bytes it came in.
  putBigEndian(result, static_cast<std::uint32_t>(runId), 4);
  putBigEndian(result, static_cast<std::uint64_t>(roundTrip), 8);
  VintraCommService::sendTo(kType, bridge().id, kResultChannel, result);
}

void probeResponse() {
  BenchBridge& b = bridge();
  // A response with no run waiting, such as a second one for the same run, is ignored.
  if (!b.pending) return;
  const PendingProbe probe = *b.pending;
  b.pending.reset();
  sendResult(probe.runId, b.elapsedMicros() - probe.t0);
}

void run(Bytes body) {
  // Both length checks come before the reads they protect. KEY_DOWN has 8 characters, so its body
  // needs 13 bytes; bytes after the name are ignored.
  if (body.size() < 5) throw tk::FormatError("bench/r2h/run: the body is shorter than its 5 fixed bytes");
  const auto runId = static_cast<std::int32_t>(readBigEndian32(body, 0));
  const std::size_t nameLength = body[4];
  if (body.size() < 5 + nameLength) throw tk::FormatError("bench/r2h/run: the shape name is cut short");
  const std::string shape(reinterpret_cast<const char*>(body.data() + 5), nameLength);

  BenchBridge& b = bridge();
  // Looked up before the pending run is touched: an unknown shape throws here and leaves the
  // waiting run as it was.
  const std::vector<std::uint8_t>& payload = b.catalogue->forShape(shape);
  // Only one run is tracked: the waiting one ends here, without a result.
  if (b.pending) {
    tk::logLine("[bench] run " + std::to_string(b.pending->runId) + " ended without a result: run " +
                std::to_string(runId) + " started");
  }
  // The handler returns at once, so that the probe response behind it is
  // applied; the response finishes the run.
  b.pending = PendingProbe{runId, b.elapsedMicros()};
  // The start time is already stored, so the round trip includes the cost of sending.
  VintraCommService::sendTo(kType, b.id, kProbeChannel, payload);
}

}  // namespace

void registerBenchWire() {
  WireNames::extend({"bench/r2h/probe", "bench/r2h/probeResponse", "bench/r2h/result", "bench/r2h/run",
                     "bench/h2r/echo", "bench/h2r/echoResponse"},
                    kFirstChannel, {"BenchBridge"});
}

R2hCatalog::R2hCatalog() {
  payloads_.emplace("MOUSE_MOVE", encodedEvent(mouseMove()));
  payloads_.emplace("KEY_DOWN", encodedEvent(keyDown()));
  payloads_.emplace("SELECTION", encodedEvent(selection()));
  payloads_.emplace("IMG_SMALL", encodedImageText(kSmallImageBytes));
  payloads_.emplace("IMG_LARGE", encodedImageText(kLargeImageBytes));
  for (const auto& [shape, payload] : payloads_) {
    tk::logLine("[bench] shape " + shape + ": " + std::to_string(payload.size()) + " bytes");
  }
}

const std::vector<std::uint8_t>& R2hCatalog::forShape(std::string_view shape) const {
  const auto it = payloads_.find(shape);
  if (it == payloads_.end()) {
    throw tk::StateError("No R\u2192H bench payload for shape \"" + std::string(shape) + "\"");
  }
  // The reference points into the map, which only the constructor fills, so it lasts as long as
  // the catalogue.
  return it->second;
}

}  // namespace bench

void runBenchBridge(const std::string& /*name*/, int64_t id) {
  using namespace bench;
  BenchBridge& b = bridge();
  b.id = id;
  b.started = tk::Loop::current().nowMicros();
  b.catalogue.emplace();
  VintraCommService::onBytes(kType, id, kEchoChannel, [](Bytes body) { echo(body); });
  VintraCommService::onBytes(kType, id, kProbeResponseChannel, [](Bytes) { probeResponse(); });
  VintraCommService::onBytes(kType, id, kRunChannel, [](Bytes body) { run(body); });
}

}  // namespace kestrel
