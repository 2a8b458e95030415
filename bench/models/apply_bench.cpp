// Applying "swt.tessel.wire" messages to the registry, next to a plain
// decoding of the same bytes (every whole record read into a fresh model,
// every change into the model kept from before, references resolved from a
// map, with no registry, gate or notices) measured in the same run:
//   one Tree with 10,000 TreeItems with texts, then a change of 1,000 items.
// Both sides read through the model reader, so the ratio does not show the
// reader's own speed: the records per second beside it do.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/models/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kTree = kestrel::type::kTree, kTreeItem = kestrel::type::kTreeItem;
constexpr int kItems = 10000, kChanged = 1000;

std::vector<uint8_t> largeMessage() {
  WireMessage m;
  RecordBytes tree;
  tree.field(5958).varint(kItems + 1);
  // Items by reference (the odd item form: 2 x zigzag(id) + 1); each comes as its own record.
  for (int i = 0; i < kItems; ++i) tree.varint(4 * uint64_t(1000 + i) + 1);
  m.whole(kTree, 1, 1, tree);
  for (int i = 0; i < kItems; ++i)
    m.whole(kTreeItem, 1000 + i, 0,
            RecordBytes().field(2881).string("Item number " + std::to_string(i)).field(6154).zigzag(0));
  return m.bytes();
}

// Changes of every tenth item, from version `from` (all items at from - 1).
std::vector<uint8_t> changeMessage(int64_t from) {
  WireMessage m;
  for (int i = 0; i < kChanged; ++i)
    m.change(kTreeItem, 1000 + i * 10, i == 0 ? uint64_t(from) : 0, 1,
             RecordBytes().field(2881).string("Changed item " + std::to_string(i)));
  return m.bytes();
}

// The models a plain decoder keeps between messages, by id.
using BareModels = std::unordered_map<int64_t, std::shared_ptr<kestrel::VWidget>>;

// A plain decoder of the same bytes, as one would write it without the
// registry: a first pass finds each record's model (a fresh one for a whole
// record, the kept one for a change, as the registry updates its own in
// place), a second reads each record's fields into its model, references
// resolved from the kept models. Change records collect their field
// numbers, as the registry's do.
size_t bareDecode(const std::vector<uint8_t>& bytes, BareModels& byId) {
  struct Header {
    uint8_t kind;
    size_t fieldsAt, end;
    kestrel::VWidget* model;
  };
  kestrel::ModelReader r;
  r.resetMessage(bytes, 0, bytes.size());
  const uint32_t count = r.u32();
  std::vector<Header> headers;
  headers.reserve(count);
  if (byId.empty()) byId.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t kind = r.u8();
    const auto length = static_cast<size_t>(r.varint());
    const size_t end = r.position() + length;
    const int64_t type = static_cast<int64_t>(r.varint() / 2);
    const int64_t id = r.zigzag();
    r.varint();
    if (kind == 2) r.varint();
    std::shared_ptr<kestrel::VWidget>& model = byId[id];
    if (kind != 2 || !model) {
      if (kind == 2) throw std::logic_error("a change of unknown " + std::to_string(id));
      model = kestrel::newWidgetValue(kestrel::WidgetKey::typeName(type));
      if (!model) throw std::logic_error("no model for type " + std::to_string(type));
      model->id = id;
    }
    headers.push_back({kind, r.position(), end, model.get()});
    r.narrow(end, bytes.size());
  }
  r.resolve = [&byId](int64_t id, kestrel::ModelReader::ClassTest test) -> std::shared_ptr<kestrel::VWidget> {
    const auto it = byId.find(id);
    return it != byId.end() && test(*it->second) ? it->second : nullptr;
  };
  kestrel::WireKeys keys;
  size_t fields = 0;
  for (const Header& h : headers) {
    r.narrow(h.fieldsAt, bytes.size());
    keys.clear();
    r.readProperties(*h.model, h.end, h.kind == 2 ? &keys : nullptr);
    fields += 1 + keys.count();
  }
  if (!r.missingIds.empty()) throw std::logic_error("a reference did not resolve");
  return fields;
}

void records(benchmark::State& state, const std::vector<uint8_t>& bytes, int n) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["records"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsRate | benchmark::Counter::kIsIterationInvariant);
}

// Neither side times the freeing of its models: they outlive the message
// that brought them (the registry keeps them until the host disposes of
// them), so their teardown is no part of applying it.
void ApplyLargeMessage(benchmark::State& state) {
  const auto bytes = largeMessage();
  for (auto _ : state) {
    state.PauseTiming();
    auto registry = std::make_unique<kestrel::VRegistry>();
    registry->setRefreshSink([](int64_t id) { throw std::logic_error("unexpected refresh of " + std::to_string(id)); });
    state.ResumeTiming();
    registry->applyWire(bytes);
    state.PauseTiming();
    registry->clear();
    registry.reset();
    state.ResumeTiming();
  }
  records(state, bytes, kItems + 1);
}

void DecodeLargeMessage(benchmark::State& state) {
  const auto bytes = largeMessage();
  for (auto _ : state) {
    state.PauseTiming();
    auto models = std::make_unique<BareModels>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(bareDecode(bytes, *models));
    state.PauseTiming();
    models.reset();
    state.ResumeTiming();
  }
  records(state, bytes, kItems + 1);
}

// Times only the apply of each change message; making the next one, with
// the next version, is paused.
template <class Apply>
void applyChanges(benchmark::State& state, Apply apply) {
  int64_t version = 2;
  size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto bytes = changeMessage(version++);
    size = bytes.size();
    state.ResumeTiming();
    apply(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["records"] =
      benchmark::Counter(double(kChanged), benchmark::Counter::kIsRate | benchmark::Counter::kIsIterationInvariant);
}

void ApplyChangeOf1000(benchmark::State& state) {
  kestrel::VRegistry registry;
  registry.setRefreshSink([](int64_t id) { throw std::logic_error("unexpected refresh of " + std::to_string(id)); });
  registry.applyWire(largeMessage());
  applyChanges(state, [&](const std::vector<uint8_t>& bytes) { registry.applyWire(bytes); });
}

// Updates the models of the large message in place, as the registry does.
void DecodeChangeOf1000(benchmark::State& state) {
  BareModels models;
  bareDecode(largeMessage(), models);
  applyChanges(state, [&](const std::vector<uint8_t>& bytes) { benchmark::DoNotOptimize(bareDecode(bytes, models)); });
}

BENCHMARK(ApplyLargeMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeLargeMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyChangeOf1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeChangeOf1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  return bench::runWithRatios(
      argc, argv, {{"ApplyLargeMessage", "DecodeLargeMessage"}, {"ApplyChangeOf1000", "DecodeChangeOf1000"}});
}
