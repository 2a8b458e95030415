// The sample host's workbench: its main Shell holds a main tool bar (two
// push buttons, a CLabel chip and the renderer's optional controls), a
// left view rail showing the views of two docked tab folders, a main
// composite holding the form as a panel, and a status bar. A press on a
// rail button asks to show its view: the host prints the request and
// selects that view in its folder; a view dragged along the rail prints its
// move; the rails' context menus print their requests.
//
//   sample_workbench::WorkbenchHost workbench;
//   workbench.add(message, formChildren);  // the Shell holds shellChildren()
//   for (const Frame& f : frames)
//     if (workbench.answer(host, f)) continue;
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace sample_workbench {

class WorkbenchHost {
 public:
  static constexpr std::int64_t kToolbarId = 200, kRailBarId = 210, kMainCompositeId = 220, kFormPanelId = 221,
                                kStatusBarId = 230, kRailsHolderId = 1;
  // The Shell's client area the bars share: the sample's view below the
  // window's title strip.
  static constexpr std::int64_t kWidth = 1280, kHeight = 768;

  // The Shell's children, in order.
  static std::vector<std::int64_t> shellChildren() { return {kToolbarId, kRailBarId, kMainCompositeId, kStatusBarId}; }
  // The size of the main composite's one panel.
  static constexpr std::int64_t kPanelWidth = kWidth - 40, kPanelHeight = kHeight - 40 - 28;
  // Adds the bars, the main composite holding the panel `panelId`, the
  // docked folders and the rails record to the message.
  void add(kestrel::testing::WireMessage& message, std::int64_t panelId);
  // The rails' requests for one frame; true when the frame was one.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f);
  // Engine thread, after the scene: what of the workbench did not apply,
  // empty when all of it did.
  static std::string fault();

 private:
  struct Folder {
    std::int64_t id;
    std::vector<std::int64_t> items;
    std::int64_t selection = 0;
    std::uint64_t version = 1;
  };
  kestrel::testing::RecordBytes folderRecord(const Folder& folder) const;

  std::vector<Folder> folders_;
  // Above every version the scene gave a folder.
  std::uint64_t version_ = 5'000'000;
};

}  // namespace sample_workbench
