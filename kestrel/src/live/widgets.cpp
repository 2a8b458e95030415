#include "kestrel/src/live/widgets.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/diagnostics/boot_trace.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/models/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// Live widgets made per model object. Models and widgets are both held
// weakly: the cache keeps neither alive (a widget holds its model), and an
// entry whose model died no longer answers, even when a new model comes to
// live at the same address.
class MadeCache {
 public:
  tk::WidgetPtr find(const VWidget& model) {
    const auto it = entries_.find(&model);
    if (it == entries_.end()) return nullptr;
    if (it->second.model.expired() || it->second.id != model.id) return nullptr;
    return it->second.widget.lock();
  }

  void store(const std::shared_ptr<VWidget>& model, const tk::WidgetPtr& widget) {
    entries_[model.get()] = Entry{model, model->id, widget};
    if (entries_.size() >= sweepAt_) sweep();
  }

 private:
  struct Entry {
    std::weak_ptr<VWidget> model;
    int64_t id = 0;
    std::weak_ptr<const tk::Widget> widget;
  };

  // Drops dead entries once the table has doubled since the last sweep.
  void sweep() {
    std::erase_if(entries_, [](const auto& e) { return e.second.model.expired() || e.second.widget.expired(); });
    sweepAt_ = std::max<size_t>(kMinSweep, entries_.size() * 2);
  }

  static constexpr size_t kMinSweep = 256;
  std::unordered_map<const VWidget*, Entry> entries_;
  size_t sweepAt_ = kMinSweep;
};

MadeCache& madeCache() { return tk::EngineContext::current().get<MadeCache>(); }

// The row that takes each model class. A row accepts by the model's class
// alone, and trying the rows in order costs a dynamic_cast each.
class RowsByClass {
 public:
  const LiveWidgetRow* rowFor(const VWidget& model) {
    const std::type_info* type = &typeid(model);
    if (const auto it = rows_.find(type); it != rows_.end()) return it->second;
    const LiveWidgetRow* found = nullptr;
    for (const LiveWidgetRow& row : liveWidgetRows()) {
      if (row.accepts(model)) {
        found = &row;
        break;
      }
    }
    rows_.emplace(type, found);
    return found;
  }

 private:
  std::unordered_map<const std::type_info*, const LiveWidgetRow*> rows_;
};

// A model whose type has no wire number (or whose id makes no key) has no
// key to await; it goes on to the rows, which report it.
bool isAwaited(const VWidget& model) {
  int64_t key = 0;
  try {
    key = VRegistry::keyOf(model);
  } catch (const tk::ArgumentError&) {
    return false;
  }
  return VRegistry::instance().isAwaitingAt(key);
}

}  // namespace

tk::WidgetPtr mapWidgetFromValue(const std::shared_ptr<VWidget>& model) {
  if (!model) throw tk::ArgumentError("No widget for Value null");
  if (isAwaited(*model)) return tk::SizedBox::shrink();
  MadeCache& cache = madeCache();
  if (tk::WidgetPtr made = cache.find(*model)) return made;
  const LiveWidgetRow* row = tk::EngineContext::current().get<RowsByClass>().rowFor(*model);
  if (row == nullptr) throw tk::ArgumentError("No widget for Value " + model->widgetName);
  tk::KeyPtr key = row->globalKey ? tk::KeyPtr(std::make_shared<const tk::GlobalObjectKey<int64_t>>(model->id))
                                  : tk::KeyPtr(std::make_shared<const tk::ValueKey<int64_t>>(model->id));
  tk::WidgetPtr widget = row->make(model, std::move(key));
  cache.store(model, widget);
  return widget;
}

namespace {
CustomCompositeMaker customMaker = nullptr;
}  // namespace

void installCustomComposites(CustomCompositeMaker maker) { customMaker = maker; }

tk::WidgetPtr makeCustomComposite(const std::string& name, int64_t id, std::shared_ptr<VComposite> model) {
  return customMaker ? customMaker(name, id, std::move(model)) : nullptr;
}

std::shared_ptr<VComposite> customCompositeModel(const std::string& name, int64_t id,
                                                 std::shared_ptr<VComposite> model) {
  if (model) return model;
  model = std::make_shared<VComposite>();
  model->widgetName = name;
  model->id = id;
  return model;
}

tk::WidgetPtr customCompositeOf(const std::shared_ptr<VWidget>& model) {
  if (!customMaker || !model) return nullptr;
  auto composite = std::dynamic_pointer_cast<VComposite>(model);
  if (!composite) return nullptr;
  return customMaker(model->widgetName, model->id, std::move(composite));
}

tk::WidgetPtr mapWidget(std::string_view typeName, int64_t id) {
  std::shared_ptr<VWidget> model = newWidgetValue(typeName);
  if (!model) throw tk::ArgumentError("Unknown Widget Value " + std::string(typeName));
  model->id = id;
  return mapWidgetFromValue(model);
}

}  // namespace kestrel
