// The sample's tab folder: the main composite's one panel, a CTabFolder of
// more tabs than its strip holds, with icons, close buttons and a dirty
// tab, whose first pages are the parts of the form, and a top-right
// composite with a button beside minimize and maximize. The host echoes
// each selection, answers a close by removing the tab, a reorder by moving
// it and the chevron by opening its list, and prints each of them and the
// strip reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace sample_tabs {

class TabsHost {
 public:
  static constexpr std::int64_t kFolderId = 222;

  // Adds the folder, its items and its pages to the message: the form's
  // controls on the first page, the drag and drop sample on the second and
  // the classic bars on the fourth and the Browser on the fifth, in a
  // folder of the given size.
  void add(kestrel::testing::WireMessage& message, std::int64_t formPanelId, const std::vector<std::int64_t>& form,
           const std::vector<std::int64_t>& dnd, const std::vector<std::int64_t>& bars,
           const std::vector<std::int64_t>& web, std::int64_t width, std::int64_t height);
  // The folder's events for one frame; true when the frame was one.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f);
  // Engine thread, after the scene: what of the folder did not apply.
  static std::string fault();

 private:
  struct Tab {
    std::int64_t item;
    std::int64_t page;
  };
  kestrel::testing::RecordBytes folderRecord() const;
  void resend(kestrel::testhost::TestHost& host);

  std::vector<Tab> tabs_;
  std::int64_t selection_ = 0;
  std::int64_t showListSeq_ = 0;
  std::int64_t width_ = 0, height_ = 0;
  // The folder's version as the renderer holds it.
  std::uint64_t version_ = 1;
};

}  // namespace sample_tabs
