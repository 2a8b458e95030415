/*
 * Keeps listeners as shared entries, so a notification round walks its own copy of the list while
 * a removal still reaches it through a flag on the entry. A merged listenable holds no listener
 * list of its own: it registers a forwarder with each part and keeps the ids they answer, in the
 * order of the parts, to undo the registrations later.
 */
#include "toolkit/foundation/listenable.h"

#include <algorithm>
#include <map>

namespace tk {

ListenerId ChangeNotifier::addListener(Listener listener) {
  const ListenerId id = nextId_++;
  entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(listener)}));
  return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id; });
  if (it == entries_.end()) return;
  (*it)->removed = true;  // a round in progress skips it
  entries_.erase(it);
}

void ChangeNotifier::notifyListeners() {
  // A snapshot, so listeners may add and remove listeners (themselves too).
  const Entries round = entries_;
  for (const auto& entry : round) {
    if (!entry->removed) entry->listener();
  }
}

namespace {

class MergedListenable : public Listenable {
 public:
  explicit MergedListenable(std::vector<Listenable*> parts) : parts_(std::move(parts)) {}

  ListenerId addListener(Listener listener) override {
    const ListenerId id = nextId_++;
    // One shared copy serves all parts, so state inside the listener is common to them; it runs
    // once per notifying part, twice if two parts change.
    auto shared = std::make_shared<Listener>(std::move(listener));
    std::vector<ListenerId>& ids = ids_[id];
    for (Listenable* part : parts_) ids.push_back(part->addListener([shared] { (*shared)(); }));
    return id;
  }

  void removeListener(ListenerId id) override {
    const auto it = ids_.find(id);
    if (it == ids_.end()) return;
    // Ids are unique only within one part, so position i must pair a part with the id it gave.
    for (std::size_t i = 0; i < parts_.size(); ++i) parts_[i]->removeListener(it->second[i]);
    ids_.erase(it);
  }

 private:
  std::vector<Listenable*> parts_;
  std::map<ListenerId, std::vector<ListenerId>> ids_;
  ListenerId nextId_ = 1;
};

std::vector<Listenable*> rawParts(const std::vector<std::shared_ptr<Listenable>>& parts) {
  std::vector<Listenable*> raw;
  raw.reserve(parts.size());
  for (const auto& part : parts) raw.push_back(part.get());
  return raw;
}

class OwningMergedListenable final : public MergedListenable {
 public:
  // The base is built before owned_, so rawParts reads the pointers before parts is moved from.
  explicit OwningMergedListenable(std::vector<std::shared_ptr<Listenable>> parts)
      : MergedListenable(rawParts(parts)), owned_(std::move(parts)) {}

 private:
  std::vector<std::shared_ptr<Listenable>> owned_;
};

}  // namespace

std::shared_ptr<Listenable> mergeListenables(std::vector<Listenable*> parts) {
  return std::make_shared<MergedListenable>(std::move(parts));
}

std::shared_ptr<Listenable> mergeListenables(std::vector<std::shared_ptr<Listenable>> parts) {
  return std::make_shared<OwningMergedListenable>(std::move(parts));
}

}  // namespace tk
