// DeliveryGate: the last applied version of every widget key, and the
// decision it gives for a whole or change record of some version. One per
// engine, shared by every registry of that engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kestrel/src/comm/flat_int_map.h"

namespace kestrel {

enum class FrameAction { ignore, merge, recover, replace };

class DeliveryGate {
 public:
  static DeliveryGate& current();

  void appliedAt(int64_t key, int64_t version) { applied_[key] = version; }
  void forgetAt(int64_t key) { applied_.erase(key); }
  // Room for `more` keys beyond those recorded.
  void reserveMore(std::size_t more) { applied_.reserveMore(more); }
  std::optional<int64_t> versionAt(int64_t key) const;
  // Where the key's entry is looked up, to load it ahead.
  const void* homeAddress(int64_t key) const { return applied_.homeAddress(key); }

  // replace, or ignore when the recorded version is not older.
  FrameAction decideWholeAt(int64_t key, int64_t version) const;
  // merge when the change builds on the recorded version; recover (ask for
  // the whole widget) when nothing or another base is recorded.
  FrameAction decideChangeAt(int64_t key, int64_t version, int64_t base) const;

  // Change records that did not fit and sent for the whole widget instead.
  void noteRecovery() { ++recoveries_; }
  int64_t recoveries() const { return recoveries_; }

 private:
  FlatIntMap<int64_t, true> applied_;
  int64_t recoveries_ = 0;
};

}  // namespace kestrel
