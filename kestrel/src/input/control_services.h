// Input-routing services that start-up installs, in the least form the
// start sequence needs until the control foundation brings the rest:
//   KeyDeliveryOrder  platform keys reach key handling one loop turn late
//                     unless the UI runs on a thread of its own
//   FocusRequests     the host's focus requests (216, acknowledged at once on
//                     217) and focus holder (218); the control of the
//                     requested id claims the request when it mounts
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestrel/src/comm/flat_int_map.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class KeyDeliveryOrder {
 public:
  static void install(bool uiThreadOwn);
};

class FocusRequests {
 public:
  static constexpr int64_t kFocusChannel = channel::kSwtTesselFocus;
  static constexpr int64_t kFocusSeenChannel = channel::kSwtTesselFocusSeen;
  static constexpr int64_t kFocusHolderChannel = channel::kSwtTesselFocusHolder;

  static FocusRequests& instance();
  // Once per engine; later calls do nothing.
  static void listen();

  // The host's messages (what the handlers of 216 and 218 do).
  void onFocusMessage(const TaggedValue& message);
  void onHolderMessage(const TaggedValue& message);

  // A request for the control of this id; its watchers run.
  void request(int64_t id);
  // True, once, when the pending request is for this id.
  bool claim(int64_t id);
  // Requests the id again when nothing else is pending and it was the last.
  void giveBack(int64_t id);
  // Answers a token for unwatch.
  uint64_t watch(int64_t id, std::function<void()> callback);
  void unwatch(int64_t id, uint64_t token);
  void registerElement(int64_t id, tk::Element* element);
  // Only when the id still holds that element.
  void unregisterElement(int64_t id, tk::Element* element);
  // The element of the host's focus holder while it is mounted.
  tk::Element* holder() const;
  std::unordered_set<tk::Element*> controls() const;
  // The Display's focus holder id; 0 means none.
  void holderFromDisplay(int64_t id);

  const std::optional<int64_t>& pendingId() const { return pendingId_; }
  const std::optional<int64_t>& holderId() const { return holderId_; }

 private:
  using Watcher = std::pair<uint64_t, std::function<void()>>;
  // Nearly every id has one watcher: it sits in the slot, later ones after it.
  struct Watchers {
    Watcher first;  // token 0: none
    std::vector<Watcher> more;
  };

  bool listening_ = false;
  std::optional<int64_t> pendingId_;
  std::optional<int64_t> lastRequestedId_;
  // Every mounted control has an entry in both: flat maps, no node per control.
  FlatIntMap<Watchers> watchers_;
  FlatIntMap<tk::Element*> elements_;
  std::optional<int64_t> holderId_;
  uint64_t nextToken_ = 1;
};

}  // namespace kestrel
