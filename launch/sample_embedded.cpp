/*
 * Runs one connection from start to stop: it waits for the client to announce itself, sends empty
 * properties and then a small scene, and prints presses of the scene's button. serve() blocks for
 * all of this, so it wants a thread of its own, and the caller's `stopped` is its only way out.
 */
#include "launch/sample_embedded.h"

#include <chrono>
#include <cstddef>
#include <iostream>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "launch/sample_records.h"

namespace sample_embedded {

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr std::int64_t kLabelId = 951, kButtonId = 952;
constexpr std::int64_t kPush = 0x8;

kestrel::testhost::Message scene() {
  WireMessage message;
  message.whole(kestrel::type::kLabel, kLabelId, 1,
                sample_records::label({16, 16, 288, 24}, "An engine of its own, in the Display window"));
  message.whole(kestrel::type::kButton, kButtonId, 1, sample_records::button({16, 56, 120, 32}, "Embedded", kPush));
  message.whole(kestrel::type::kComposite, kCompositeId, 1,
                sample_records::enabled(sample_records::bounds(sample_records::withChildren({kLabelId, kButtonId}),
                                                               {0, 0, kWidth, kHeight})));
  return kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes());
}

// Searches everything received so far, so an announcement that came in before serve() began still
// counts.
bool announced(kestrel::testhost::TestHost& host) {
  for (const auto& m : host.received()) {
    if (sample_records::holdsChannel(m, kestrel::channel::kClientReady)) return true;
  }
  return false;
}

}  // namespace

void serve(kestrel::testhost::TestHost& host, const std::function<bool()>& stopped) {
  // Waits in slices of 200 ms, so that `stopped` is asked between them even if no client ever
  // connects.
  while (!host.waitUntil([&] { return announced(host); }, std::chrono::milliseconds(200))) {
    if (stopped()) return;
  }
  // No properties of its own: the renderer's start-up need not wait for them.
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselProperties, kestrel::testhost::Record().bytes()));
  host.send(scene());
  std::cout << "[sample] embedded: scene sent, a Composite " << kCompositeId << std::endl;
  // Skips what has already arrived, the announcement included.
  std::size_t seen = host.received().size();
  // The loop has no pause of its own; its pace is set by how long `stopped` waits.
  while (!stopped()) {
    const auto received = host.received();
    // `seen` outlives each pass, so a message is looked at once. This counts on the received list
    // only growing at its end.
    for (; seen < received.size(); ++seen) {
      for (const auto& f : sample_records::framesOf(received[seen])) {
        if (f.id == kButtonId && f.channel == kestrel::channel::kSelectionSelection) {
          std::cout << "[sample] embedded: Selection from Button " << kButtonId << std::endl;
        }
      }
    }
  }
}

}  // namespace sample_embedded
