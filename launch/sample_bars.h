// The sample host's classic containers, on a page of their own: a
// TabFolder of three pages (a small form on the first), a CoolBar of two
// items and an ExpandBar of three. The host echoes the folder's selection
// and each item's expansion, as SWT listeners keeping the model would, and
// prints every event.
//
//   sample_bars::BarsHost bars;
//   pageChildren = bars.add(message);
//   for (const Frame& f : frames)
//     if (bars.answer(host, f)) continue;
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace sample_bars {

class BarsHost {
 public:
  // Adds every record to the message; answers the ids the page holds.
  std::vector<std::int64_t> add(kestrel::testing::WireMessage& message) const;
  // The host's listeners for one frame; true when the frame was theirs.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f);

 private:
  kestrel::testing::RecordBytes folderRecord() const;
  kestrel::testing::RecordBytes expandItemRecord(std::size_t index) const;

  std::int64_t selection_ = 0;
  std::array<bool, 3> expanded_ = {true, false, false};
  // Above every version the scene gave: each answer replaces a record.
  std::uint64_t version_ = 5'000'000;
};

}  // namespace sample_bars
