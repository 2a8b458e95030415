// A loopback host that sends the "ViewRails" holder record and reads the
// rails' requests back: the base of the rails' model tests and of the side
// bars and rails built on it.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/event.h"
#include "tests/kestrel/src/controls/host_fixture.h"

namespace kestrel::testing {

namespace rails {
// The holder record's properties.
constexpr int64_t kPlaces = 6400, kRails = 6401, kStacks = 6402, kTrims = 6403, kRailSides = 6404, kSize = 6405,
                  kDrop = 6406;
constexpr int64_t kHolder = 3;
// SWT sides.
constexpr int64_t kRight = 131072, kLeft = 16384;
}  // namespace rails

// An int list or a reference list property of a record.
inline RecordBytes& ints(RecordBytes& r, int64_t tag, const std::vector<int64_t>& values) {
  r.field(tag).varint(values.size() + 1);
  for (const int64_t v : values) r.zigzag(v);
  return r;
}
inline RecordBytes& refs(RecordBytes& r, int64_t tag, const std::vector<int64_t>& ids) {
  r.field(tag).varint(ids.size() + 1);
  for (const int64_t id : ids) r.ref(id);
  return r;
}

// The event a request frame carries.
inline VEvent eventIn(const testhost::Frame& frame) {
  WidgetWireReader reader(frame.body);
  VEvent event;
  reader.fields(event);
  return event;
}

class RailsHostTest : public HostTest {
 protected:
  RailsHostTest() { ViewRails::start(); }

  // One record from the host, after the whole records of `models`; returns
  // once the renderer handled it.
  void sendRails(const RecordBytes& fields, WireMessage models = {}) {
    models.holder(type::kViewRails, rails::kHolder, ++railsVersion_, fields);
    host.send(testhost::frameOn(VRegistry::kWireChannel, models.bytes()));
    ASSERT_TRUE(handled());
  }

  // The rails' requests the host heard since markHeard.
  std::vector<testhost::Frame> requests() { return heardSince({channel::kViewRailsShow}); }

  const ViewRails& current() { return ViewRails::current().value(); }

 private:
  uint64_t railsVersion_ = 0;
};

}  // namespace kestrel::testing
