// Input-routing services that start-up installs, in the least form the
// start sequence needs until the control foundation brings the rest:
//   KeyDeliveryOrder  platform keys reach key handling one loop turn late
//                     unless the UI runs on a thread of its own
//   FocusRequests     the host's focus requests and focus holder (channels
//                     216 and 218), kept for the controls to act on
//   MenuKeyTrace      "[menu-keys]" lines of focus changes
#pragma once

#include <cstdint>
#include <optional>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"

namespace kestrel {

class KeyDeliveryOrder {
 public:
  static void install(bool uiThreadOwn);
};

class FocusRequests {
 public:
  static constexpr int64_t kFocusChannel = channel::kSwtTesselFocus;
  static constexpr int64_t kFocusHolderChannel = channel::kSwtTesselFocusHolder;

  static FocusRequests& instance();
  // Once per engine; later calls do nothing.
  static void listen();

  // The latest request and holder message as the host sent them.
  std::optional<TaggedValue> lastRequest;
  std::optional<TaggedValue> lastHolder;

 private:
  bool listening_ = false;
};

class MenuKeyTrace {
 public:
  static void enable();
  static bool enabled();
};

}  // namespace kestrel
