// The sample host's Browser, on a page of its own: an HTML page that the
// host hands over as the Browser's text, with a button that calls a page
// function the host bound. The host prints each call and answers it with a
// script that writes into the page; it lets every navigation go and prints
// the Browser's location, progress and title events.
//
//   sample_browser::BrowserHost browser;
//   pageChildren = browser.add(message);
//   for (const Frame& f : frames)
//     if (browser.answer(host, f, taggedOnEngine)) continue;
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel {
class TaggedValue;
}  // namespace kestrel

namespace sample_browser {

// Encodes a tagged value on the engine's thread.
using TaggedOnEngine = std::function<kestrel::testhost::Message(const kestrel::TaggedValue&)>;

class BrowserHost {
 public:
  static constexpr std::int64_t kBrowserId = 760;

  // Adds every record to the message; answers the ids the page holds.
  std::vector<std::int64_t> add(kestrel::testing::WireMessage& message) const;
  // The host's listeners for one frame; true when the frame was theirs.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f, const TaggedOnEngine& tagged);

 private:
  std::int64_t calls_ = 0;
};

}  // namespace sample_browser
