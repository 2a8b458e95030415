// Decode throughput of tagged values and of widget-wire records, each next
// to a bare varint scan over the same bytes in the same run, and the cost of
// one sendTo inside a turn on an open WebSocket comm.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio_main.h"
#include "kestrel/src/comm/channel_header.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "tests/host/test_host.h"
#include "toolkit/embedder/engine.h"

namespace {

using namespace kestrel;

// The scope is built from the engine and so is declared after it: members are destroyed in reverse
// order, which ends the scope while its engine still exists.
struct Fixture {
  tk::Engine engine{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope{engine};
};

// A reply-like tagged value: a list of small maps with table and new keys.
std::vector<std::uint8_t> taggedSample() {
  TaggedValue::List rows;
  // The values vary by row: row 27 gets id 999, a text ending in "b", visible true, width 40.5 and
  // rowKind 2.
  for (int i = 0; i < 200; ++i) {
    rows.push_back(TaggedMap{{"id", i * 37},
                             {"text", u"Row label " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26))},
                             {"visible", i % 3 == 0},
                             {"width", i * 1.5},
                             {"rowKind", i % 5}});
  }
  return TaggedValues::encode(TaggedMap{{"items", std::move(rows)}});
}

// A record of the kinds a widget model carries most.
struct Row : WireReadable {
  std::int64_t id = 0, style = 0;
  std::optional<std::u16string> text;
  bool enabled = false;
  std::optional<WireRect> bounds;
  std::optional<WireColor> color;
  // The numbers must match the keys recordSample writes, and each case must read the kind of value
  // written there, or the reader would go on from the wrong byte. False reports a field this row
  // does not know.
  bool readWire(std::int64_t field, WidgetWireReader& r) override {
    switch (field) {
      case 64: id = r.zigzag(); return true;
      case 65: style = r.zigzag(); return true;
      case 66: text = r.string(); return true;
      case 67: enabled = r.boolean(); return true;
      case 68: bounds = r.rect(); return true;
      case 69: color = r.color(); return true;
      default: return false;
    }
  }
  std::string wireClassName() const override { return "Row"; }
};

// One writer is reset for each record and its bytes are appended, so the result holds 500 records
// back to back.
std::vector<std::uint8_t> recordSample() {
  WidgetWireWriter w;
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 500; ++i) {
    w.reset();
    w.key(64);
    // Zigzag doubles a non-negative number, so the ids cover several varint lengths: 0 takes one
    // byte, 131 is written as 262 in two, and from i = 63 on (8253, written as 16506) they take
    // three.
    w.zigzag(i * 131);
    w.key(65);
    w.zigzag(0x800);
    w.key(66);
    w.string(u"Item number");
    w.key(67);
    w.boolean(i % 2 == 0);
    w.key(68);
    w.u8(1);
    for (int v : {i, i * 2, 120, 24}) w.zigzag(v);
    w.key(69);
    w.u8(1);
    w.u32(0xFF336699u);
    w.u8(0);
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
  }
  return out;
}

// Reads the bytes as varints whatever they hold, text and colours included, so the sum has no
// meaning of its own; it only gives the scan a result that the benchmark can keep alive.
std::uint64_t scanVarints(std::span<const std::uint8_t> bytes) {
  std::uint64_t sum = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto v = readVarint(bytes, pos);
    if (!v) break;
    sum += *v;
  }
  return sum;
}

void TaggedDecode(benchmark::State& state) {
  Fixture f;
  const auto bytes = taggedSample();
  // The sample is encoded before the loop and not timed, while destroying the decoded temporary is
  // part of each iteration.
  for (auto _ : state) benchmark::DoNotOptimize(TaggedValues::decode(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(TaggedDecode);

void TaggedVarintScan(benchmark::State& state) {
  Fixture f;
  const auto bytes = taggedSample();
  for (auto _ : state) benchmark::DoNotOptimize(scanVarints(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(TaggedVarintScan);

void RecordDecode(benchmark::State& state) {
  Fixture f;
  const auto bytes = recordSample();
  WidgetWireReader reader;
  Row row;
  for (auto _ : state) {
    // Rewinds to the first record; without it, every iteration after the first would start at the
    // end and decode nothing. The one row is overwritten by record after record.
    reader.reset(bytes, 0, bytes.size());
    while (!reader.atEnd()) reader.fields(row);
    benchmark::DoNotOptimize(row.id);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(RecordDecode);

void RecordVarintScan(benchmark::State& state) {
  Fixture f;
  const auto bytes = recordSample();
  for (auto _ : state) benchmark::DoNotOptimize(scanVarints(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(RecordVarintScan);

// 64 sendTo calls make one turn; the turn's message then leaves.
void SendToInTurn(benchmark::State& state) {
  // Runs on the real clock, unlike Fixture, because this benchmark waits for an actual connection
  // to the host, which shares the engine's loop.
  tk::Engine engine({}, tk::ClockMode::real);
  tk::Engine::Scope scope(engine);
  testhost::TestHost host(engine.loop());
  VintraCommService::setPort(host.port());
  if (!host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); })) {
    state.SkipWithError("no connection to the test host");
    return;
  }
  constexpr int kPerTurn = 64;
  for (auto _ : state) {
    for (int i = 0; i < kPerTurn; ++i) {
      VintraCommService::sendTo(type::kButton, 17, channel::kSelectionSelection, u"x");
    }
    // Inside the timed loop, so the cost of the message leaving is spread over the 64 calls.
    engine.loop().runUntilIdle();
  }
  // Counts calls, not turns: 1,000 iterations report 64,000 items.
  state.SetItemsProcessed(state.iterations() * kPerTurn);
}
BENCHMARK(SendToInTurn);

}  // namespace

// Each pair names a decode and the scan over the same sample, spelled as the functions registered
// above. SendToInTurn has no counterpart and stands in no pair.
int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"TaggedDecode", "TaggedVarintScan"}, {"RecordDecode", "RecordVarintScan"}});
}
