// The sample host's date and layout controls, on the tab folder's second
// page: a DROP_DOWN DateTime, a TIME DateTime, a CALENDAR with week
// numbers, a SashForm of two panes whose sash the host follows (as a
// Selection listener moving the sash and laying out the panes would), and a
// ScrolledComposite of 40 labels. The host prints the DateTimes' dates, the
// sash's positions and the scroll bar's selections.
//
//   sample_layouts::LayoutHost layouts;
//   pageChildren = layouts.add(message);
//   for (const Frame& f : frames)
//     if (layouts.answer(host, f)) continue;
#pragma once

#include <cstdint>
#include <vector>

#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace sample_layouts {

class LayoutHost {
 public:
  LayoutHost();
  // Adds every record to the message; answers the ids the page holds.
  std::vector<std::int64_t> add(kestrel::testing::WireMessage& message) const;
  // The host's listeners for one frame; true when the frame was theirs.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f);

 private:
  void layOutSashForm(kestrel::testing::WireMessage& message, std::uint64_t version) const;

  std::int64_t sashX_;
  // Above every version the scene gave: each answer replaces the records.
  std::uint64_t version_ = 3'000'000;
};

}  // namespace sample_layouts
