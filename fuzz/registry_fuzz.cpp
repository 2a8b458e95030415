// "swt.tessel.wire" messages under fuzzing, applied by a registry of their
// own to the generated model classes: whole records, changes (list changes
// with checksums, reference lists, items described in place), images and
// holders (the Display's among them), one message after another under the delivery gate, with some
// keys watched and mounted, and the refresh requests and evictions that
// follow. Input: a byte of which keys to hold, then messages, each a
// little-endian 16-bit length and that many bytes (the last one takes what
// is left).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_errors.h"
#include "fuzz/fuzz_targets.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/models/display.h"
#include "kestrel/src/models/shell.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/foundation/loop.h"

namespace kestrel::fuzz {

namespace {

// The keys the seeds' scenes use: the Display, Shells, Buttons, a Tree
// and its items.
constexpr std::int64_t kHeld[][2] = {{31, 1}, {92, 2}, {92, 5}, {8, 3}, {8, 4}, {126, 6}, {130, 9}, {130, 10}};

std::vector<Input> messagesOf(Input input) {
  std::vector<Input> out;
  while (!input.empty()) {
    std::size_t n = input.size();
    if (input.size() >= 2) {
      n = std::min<std::size_t>(input[0] | (std::size_t{input[1]} << 8), input.size() - 2);
      input = input.subspan(2);
    }
    out.push_back(input.first(n));
    input = input.subspan(n);
  }
  return out;
}

}  // namespace

void registryMessages(Input input) { (void)registryOutcome(input); }

RegistryOutcome registryOutcome(Input input) {
  RegistryOutcome outcome;
  if (input.empty()) return outcome;
  const std::uint8_t held = input[0];
  const auto registry = VRegistry::isolated();
  registry->setRefreshSink([&outcome](std::int64_t id) { outcome.refreshed.push_back(id); });
  // The Display comes whole as a holder, heard as the display hears it.
  const auto cancelDisplay = registry->onHolder<VDisplay>(
      "Display",
      [] {
        auto display = std::make_shared<VDisplay>();
        display->makeConfig = ConfigFlags::make;
        return display;
      },
      [&outcome](std::int64_t id, const std::shared_ptr<VDisplay>& display) {
        std::vector<std::int64_t> shells;
        if (display && display->shells)
          for (const auto& shell : *display->shells) shells.push_back(shell ? shell->id : 0);
        outcome.displays.emplace_back(id, std::move(shells));
      });
  std::int64_t heard = 0;
  const Listener listener = makeListener([&](const VChange&) {
    ++heard;
    // A listener reads what it heard, as a live widget does.
    for (const auto& key : kHeld) (void)registry->valueAt(WidgetKey::of(key[0], key[1]));
  });
  std::vector<std::int64_t> watched, mounted;
  for (std::size_t i = 0; i < std::size(kHeld); ++i) {
    if ((held >> i & 1) == 0) continue;
    const std::int64_t key = WidgetKey::of(kHeld[i][0], kHeld[i][1]);
    // Odd keys are mounted, even ones watched.
    if (i % 2 == 1) {
      registry->mountAt(key, listener);
      mounted.push_back(key);
    } else {
      registry->watchAt(key, listener);
      watched.push_back(key);
    }
  }
  const std::vector<Input> messages = messagesOf(input.subspan(1));
  for (std::size_t m = 0; m < messages.size(); ++m) {
    expectWireErrorsOnly([&] { registry->applyWire(messages[m]); });
    tk::Loop::current().runUntilIdle();
    // Half way, the watchers leave: what they held becomes evictable.
    if (m == messages.size() / 2) {
      for (const std::int64_t key : watched) registry->unwatchAt(key, listener);
      watched.clear();
    }
  }
  for (const auto& node : registry->nodes()) {
    (void)registry->referrersOf(node->key);
    if (node->model) outcome.versions.emplace_back(node->model->id, node->model->version);
  }
  for (const std::int64_t key : watched) registry->unwatchAt(key, listener);
  for (const std::int64_t key : mounted) registry->unmountAt(key, listener);
  cancelDisplay();
  tk::Loop::current().runUntilIdle();
  return outcome;
}

}  // namespace kestrel::fuzz
