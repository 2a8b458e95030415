#include "kestrel/src/input/control_services.h"

#include <chrono>
#include <cmath>
#include <string>

#include "kestrel/src/comm/comm_ws.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

void KeyDeliveryOrder::install(bool uiThreadOwn) {
  if (!uiThreadOwn) tk::HardwareKeyboard::instance().setDeliverOneTurnLate(true);
}

FocusRequests& FocusRequests::instance() { return tk::EngineContext::current().get<FocusRequests>(); }

void FocusRequests::listen() {
  FocusRequests& self = instance();
  if (self.listening_) return;
  self.listening_ = true;
  VintraCommService::on(0, 0, kFocusChannel, [](const TaggedValue& value) { instance().onFocusMessage(value); });
  VintraCommService::on(0, 0, kFocusHolderChannel, [](const TaggedValue& value) { instance().onHolderMessage(value); });
}

namespace {

bool isNumber(const TaggedValue* v) { return v != nullptr && (v->isInt() || v->isDouble()); }

int64_t integerPart(const TaggedValue& v) {
  if (v.isInt()) return v.asInt();
  const double d = v.asDouble();
  if (!std::isfinite(d) || std::abs(d) > 9.0e15) throw tk::ArgumentError("focus id out of range");
  return static_cast<int64_t>(std::trunc(d));
}

}  // namespace

void FocusRequests::onFocusMessage(const TaggedValue& message) {
  if (!message.isMap()) return;
  // Acknowledged before anything else happens.
  if (const TaggedValue* seq = message.find("seq"); isNumber(seq)) {
    VintraCommService::sendOn(kFocusSeenChannel, TaggedMap{{"seq", *seq}});
  }
  const TaggedValue* id = message.find("id");
  if (id == nullptr) return;
  if (!isNumber(id)) throw tk::ArgumentError("focus request id is not a number");
  request(integerPart(*id));
}

void FocusRequests::onHolderMessage(const TaggedValue& message) {
  if (!message.isMap()) return;
  const TaggedValue* id = message.find("id");
  holderId_ = isNumber(id) ? std::optional<int64_t>(integerPart(*id)) : std::nullopt;
}

void FocusRequests::request(int64_t id) {
  lastRequestedId_ = id;
  pendingId_ = id;
  const Watchers* watchers = watchers_.find(id);
  if (watchers == nullptr) return;
  // Copied: a watcher may unwatch.
  std::vector<std::function<void()>> callbacks;
  callbacks.reserve(1 + watchers->more.size());
  if (watchers->first.first != 0) callbacks.push_back(watchers->first.second);
  for (const auto& [token, callback] : watchers->more) callbacks.push_back(callback);
  for (const auto& callback : callbacks) callback();
}

bool FocusRequests::claim(int64_t id) {
  if (pendingId_ != id) return false;
  pendingId_.reset();
  return true;
}

void FocusRequests::giveBack(int64_t id) {
  if (!pendingId_ && lastRequestedId_ == id) request(id);
}

uint64_t FocusRequests::watch(int64_t id, std::function<void()> callback) {
  const uint64_t token = nextToken_++;
  Watchers& watchers = watchers_[id];
  if (watchers.first.first == 0 && watchers.more.empty())
    watchers.first = Watcher(token, std::move(callback));
  else
    watchers.more.emplace_back(token, std::move(callback));
  return token;
}

void FocusRequests::unwatch(int64_t id, uint64_t token) {
  Watchers* watchers = watchers_.find(id);
  if (watchers == nullptr) return;
  if (watchers->first.first == token) {
    watchers->first = Watcher();
  } else {
    std::erase_if(watchers->more, [token](const Watcher& w) { return w.first == token; });
  }
  if (watchers->first.first == 0 && !watchers->more.empty()) {
    watchers->first = std::move(watchers->more.front());
    watchers->more.erase(watchers->more.begin());
  }
  if (watchers->first.first == 0) watchers_.erase(id);
}

void FocusRequests::registerElement(int64_t id, tk::Element* element) { elements_[id] = element; }

void FocusRequests::unregisterElement(int64_t id, tk::Element* element) {
  tk::Element** found = elements_.find(id);
  if (found != nullptr && *found == element) elements_.erase(id);
}

tk::Element* FocusRequests::holder() const {
  if (!holderId_) return nullptr;
  tk::Element* const* found = elements_.find(*holderId_);
  return found != nullptr && (*found)->mounted() ? *found : nullptr;
}

std::unordered_set<tk::Element*> FocusRequests::controls() const {
  std::unordered_set<tk::Element*> all;
  elements_.forEach([&all](int64_t, tk::Element* element) { all.insert(element); });
  return all;
}

void FocusRequests::holderFromDisplay(int64_t id) { holderId_ = id == 0 ? std::nullopt : std::optional<int64_t>(id); }

}  // namespace kestrel
