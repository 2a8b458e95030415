#include "kestrel/src/input/menu_detect_gate.h"

#include <memory>
#include <unordered_map>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/input/veto_gate.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct MenuGates {
  std::unordered_map<std::int64_t, std::unique_ptr<VetoGate>> gates;
};

MenuGates& gates() { return tk::EngineContext::current().get<MenuGates>(); }

}  // namespace

void MenuDetectGate::withhold(std::int64_t type, std::int64_t id, std::function<void()> open,
                              std::function<bool()> stillWanted) {
  std::unique_ptr<VetoGate>& gate = gates().gates[id];
  if (!gate) {
    gate = VetoGate::optimistic(channel::kMenuVerdict, true);
    gate->attach(type, id);
  }
  // One request opens its menu at most once, whichever answer comes first.
  auto opened = std::make_shared<bool>(false);
  auto openOnce = [opened, open = std::move(open)] {
    if (*opened) return;
    *opened = true;
    open();
  };
  gate->propose(
      [openOnce](bool doit) mutable {
        if (doit) openOnce();
      },
      [openOnce, stillWanted = std::move(stillWanted)]() mutable {
        if (stillWanted()) openOnce();
      });
}

void MenuDetectGate::forget(std::int64_t id) {
  auto& all = gates().gates;
  const auto it = all.find(id);
  if (it == all.end()) return;
  it->second->cancelAll();
  it->second->detach();
  all.erase(it);
}

}  // namespace kestrel
