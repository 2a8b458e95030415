// The sample host's tool bars: a bar of push items with icons and texts, a
// check item, a radio pair and a drop-down item between separators, and a
// WRAP bar of six icons that its narrow bounds wrap to two rows. The host
// keeps the check and radio selections as SWT's tool bar does (a radio
// press clears its partner) and prints each Selection and each OpenMenu
// with the drop-down's geometry.
//
//   sample_toolbars::ToolbarHost toolbars;
//   pageChildren = toolbars.add(message);     // ids to place, at their bounds
//   for (const Frame& f : frames)
//     if (toolbars.answer(host, f)) continue;
#pragma once

#include <cstdint>
#include <vector>

#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace sample_toolbars {

class ToolbarHost {
 public:
  // Where the bars go in their parent: the main bar, then the wrapped one.
  static constexpr std::int64_t kMainX = 580, kMainY = 8, kMainWidth = 440, kMainHeight = 40;
  static constexpr std::int64_t kWrapX = 1040, kWrapY = 8, kWrapWidth = 112, kWrapHeight = 72;

  // Adds every record to the message; answers the ids of the two bars.
  std::vector<std::int64_t> add(kestrel::testing::WireMessage& message) const;
  // The host's listeners for one frame; true when the frame was theirs.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f);

 private:
  // The records of the check and radio items as the host now holds them.
  void addSelectable(kestrel::testing::WireMessage& message, std::uint64_t version) const;

  bool checked_ = true;
  bool leftChosen_ = true;
  // Above every version the scene gave: each answer replaces the records.
  std::uint64_t version_ = 4'000'000;
};

}  // namespace sample_toolbars
