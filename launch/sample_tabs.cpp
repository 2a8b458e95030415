#include "launch/sample_tabs.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "launch/sample_records.h"

namespace sample_tabs {

namespace {

using kestrel::testing::RecordBytes;
using sample_records::bounds;
using sample_records::withChildren;

constexpr std::int64_t kFirstItem = 240, kFirstPage = 250, kFirstNote = 260;
constexpr std::int64_t kFormIcon = 410, kDndIcon = 411, kNotesIcon = 412;
constexpr std::int64_t kPageInset = 2, kStrip = 32;

// A 16 x 16 disc of one colour on a clear ground.
RecordBytes discIcon(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int dx = 2 * x - 15, dy = 2 * y - 15;
      const bool inside = dx * dx + dy * dy <= 14 * 14;
      rgba.insert(rgba.end(), {red, green, blue, static_cast<std::uint8_t>(inside ? 255 : 0)});
    }
  }
  return sample_records::iconImage(rgba);
}

struct TabSetup {
  const char* text;
  std::int64_t icon;  // 0: none
  bool close;
  bool dirty;
};

constexpr std::array<TabSetup, 6> kTabs = {{{"Form", kFormIcon, false, false},
                                            {"Drag and drop", kDndIcon, false, false},
                                            {"Notes", kNotesIcon, true, true},
                                            {"Outline", 0, true, false},
                                            {"Problems", 0, true, false},
                                            {"Console", 0, true, false}}};

}  // namespace

RecordBytes TabsHost::folderRecord() const {
  std::vector<std::int64_t> pages;
  for (const Tab& t : tabs_) pages.push_back(t.page);
  RecordBytes r = bounds(withChildren(pages), {0, 0, width_, height_});
  r.field(1160).byte(2);  // enabled
  r.field(516).varint(tabs_.size() + 1);
  for (const Tab& t : tabs_) r.ref(t.item);
  r.field(523).zigzag(selection_);
  r.field(538).byte(2);  // dirty marks allowed
  return r;
}

void TabsHost::add(kestrel::testing::WireMessage& message, std::int64_t formPanelId,
                   const std::vector<std::int64_t>& form, const std::vector<std::int64_t>& dnd, std::int64_t width,
                   std::int64_t height) {
  using namespace kestrel::type;
  width_ = width;
  height_ = height;
  message.image(kFormIcon, discIcon(0x2E, 0x7D, 0x5B));
  message.image(kDndIcon, discIcon(0x30, 0x60, 0xC0));
  message.image(kNotesIcon, discIcon(0xC0, 0x80, 0x20));
  const std::array<std::int64_t, 4> page = {kPageInset, kStrip, width - 2 * kPageInset, height - kStrip - kPageInset};
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    const std::int64_t item = kFirstItem + static_cast<std::int64_t>(i);
    std::int64_t pageId = kFirstPage + static_cast<std::int64_t>(i);
    if (i == 0) {
      pageId = formPanelId;
      message.whole(kComposite, pageId, 1, bounds(withChildren(form), page));
    } else if (i == 1) {
      message.whole(kComposite, pageId, 1, bounds(withChildren(dnd), page));
    } else {
      const std::int64_t note = kFirstNote + static_cast<std::int64_t>(i);
      RecordBytes label = bounds({}, {20, 20, 420, 24});
      label.field(2945).string(std::string("The ") + kTabs[i].text + " page: close its tab to remove it");
      message.whole(kLabel, note, 1, label);
      message.whole(kComposite, pageId, 1, bounds(withChildren({note}), page));
    }
    RecordBytes r;
    r.field(576).ref(pageId);  // control
    if (kTabs[i].close) r.field(580).byte(2);
    if (kTabs[i].dirty) r.field(583).byte(2);
    if (kTabs[i].icon != 0) r.field(2880).ref(kTabs[i].icon);
    r.field(2881).string(kTabs[i].text);
    message.whole(kCTabItem, item, 1, r);
    tabs_.push_back({item, pageId});
  }
  message.whole(kCTabFolder, kFolderId, 1, folderRecord());
  version_ = message.version();
}

void TabsHost::resend(kestrel::testhost::TestHost& host) {
  // The record stands alone in its message: its version step is its version.
  kestrel::testing::WireMessage message;
  ++version_;
  message.whole(kestrel::type::kCTabFolder, kFolderId, version_, folderRecord());
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));
}

bool TabsHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f) {
  namespace ch = kestrel::channel;
  if (f.type != kestrel::type::kCTabFolder || f.id != kFolderId) return false;
  const kestrel::VEvent event = sample_records::eventOf(f);
  const std::int64_t index = event.index.value_or(-1);
  if (f.channel == ch::kSelectionSelection) {
    std::cout << "[sample] CTabFolder " << kFolderId << " selected tab " << index << std::endl;
    if (index >= 0 && index < static_cast<std::int64_t>(tabs_.size())) {
      selection_ = index;
      resend(host);  // the host's echo
    }
    return true;
  }
  if (f.channel == ch::kCTabFolder2Close) {
    std::cout << "[sample] CTabFolder " << kFolderId << " closes tab " << index << " (item " << event.itemId.value_or(0)
              << ")" << std::endl;
    if (index < 0 || index >= static_cast<std::int64_t>(tabs_.size())) return true;
    tabs_.erase(tabs_.begin() + index);
    if (selection_ >= static_cast<std::int64_t>(tabs_.size()) || selection_ > index) --selection_;
    selection_ = std::max<std::int64_t>(0, selection_);
    resend(host);
    return true;
  }
  // The item's closed event follows the close; nothing more to do.
  return f.channel == ch::kCTabFolderItemClosed;
}

std::string TabsHost::fault() {
  const auto folder = std::dynamic_pointer_cast<kestrel::VCTabFolder>(
      kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kCTabFolder, kFolderId)));
  if (!folder || !folder->items || folder->items->size() != kTabs.size()) return "the tab folder did not apply";
  return {};
}

}  // namespace sample_tabs
