/*
 * Runs the host side of a tab folder: it builds the folder once, then answers the user's actions
 * by changing its own state and sending the whole folder record again. add fills tabs_ and puts
 * the icons, pages, items and, last, the folder in the scene's message. answer picks out the
 * folder's frames and updates tabs_, selection_ or showListSeq_; resend then sends what
 * folderRecord makes of them under the next version. A change to these members therefore reaches
 * the renderer with the next resend and not before.
 */
#include "launch/sample_tabs.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "launch/sample_records.h"
#include "toolkit/foundation/utf.h"

namespace sample_tabs {

namespace {

using kestrel::testing::RecordBytes;
using sample_records::bounds;
using sample_records::withChildren;

// Tab i takes item 600 + i, page 630 + i and, where it has one, note 660 + i, so a range has room
// for 30 tabs before it runs into the next. The first tab's page uses the form panel's id instead.
constexpr std::int64_t kFirstItem = 600, kFirstPage = 630, kFirstNote = 660;
constexpr std::int64_t kTopRightId = 690, kTopRightButtonId = 691;
// The host's top-right composite and the room it leaves for minimize and maximize.
constexpr std::int64_t kTopRightWidth = 84, kTopRightTrailing = 56;
constexpr std::int64_t kFormIcon = 410, kDndIcon = 411, kNotesIcon = 412;
constexpr std::int64_t kPageInset = 2, kStrip = 32;

// A 16 x 16 disc of one colour on a clear ground.
RecordBytes discIcon(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Doubled coordinates put the centre, 7.5, on a whole number: x = 7 gives -1 and x = 8 gives
      // 1. The radius of 14 is then 7 pixels, and the outermost rows and columns stay clear, as 15
      // * 15 is 225, above 196.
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

// More tabs than the strip holds: it scrolls, and the chevron lists them.
constexpr std::array<TabSetup, 20> kTabs = {
    {{"Form", kFormIcon, false, false}, {"Drag and drop", kDndIcon, false, false},
     {"Notes", kNotesIcon, true, true}, {"Bars", 0, false, false},
     {"Web", 0, false, false},          {"Console", 0, true, false},
     {"Search", 0, true, false},        {"History", 0, true, false},
     {"Tasks", 0, true, false},         {"Bookmarks", 0, true, false},
     {"Terminal", 0, true, false},      {"Debug", 0, true, false},
     {"Variables", 0, true, false},     {"Breakpoints", 0, true, false},
     {"Expressions", 0, true, false},   {"Registers", 0, true, false},
     {"Memory", 0, true, false},        {"Servers", 0, true, false},
     {"Properties", 0, true, false},    {"Call hierarchy", 0, true, false}}};

}  // namespace

// Pages and items are both listed from tabs_, in its order, so a closed or moved tab changes the
// two lists alike. The top-right composite is a child as well and is named again in field 533.
RecordBytes TabsHost::folderRecord() const {
  std::vector<std::int64_t> children;
  for (const Tab& t : tabs_) children.push_back(t.page);
  children.push_back(kTopRightId);
  RecordBytes r = bounds(withChildren(children), {0, 0, width_, height_});
  r.field(1160).byte(2);  // enabled
  r.field(516).varint(tabs_.size() + 1);
  for (const Tab& t : tabs_) r.ref(t.item);
  r.field(517).byte(2);  // maximizeVisible
  r.field(519).byte(2);  // minimizeVisible
  r.field(523).zigzag(selection_);
  r.field(529).zigzag(showListSeq_);
  r.field(533).ref(kTopRightId);
  r.field(538).byte(2);  // dirty marks allowed
  return r;
}

void TabsHost::add(kestrel::testing::WireMessage& message, std::int64_t formPanelId,
                   const std::vector<std::int64_t>& form, const std::vector<std::int64_t>& dnd,
                   const std::vector<std::int64_t>& bars, const std::vector<std::int64_t>& web, std::int64_t width,
                   std::int64_t height) {
  using namespace kestrel::type;
  width_ = width;
  height_ = height;
  message.image(kFormIcon, discIcon(0x2E, 0x7D, 0x5B));
  message.image(kDndIcon, discIcon(0x30, 0x60, 0xC0));
  message.image(kNotesIcon, discIcon(0xC0, 0x80, 0x20));
  // Below the strip and inset on the other three sides: a folder of 800 x 600 gives 2, 32, 796,
  // 566.
  const std::array<std::int64_t, 4> page = {kPageInset, kStrip, width - 2 * kPageInset, height - kStrip - kPageInset};
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    const std::int64_t item = kFirstItem + static_cast<std::int64_t>(i);
    std::int64_t pageId = kFirstPage + static_cast<std::int64_t>(i);
    // The indexes follow the order of kTabs: 0 is Form, 1 Drag and drop, 3 Bars and 4 Web.
    // Reordering that table without these tests puts the content under the wrong titles. The ids
    // passed in are just listed as children here; their own records are not added.
    if (i == 0) {
      pageId = formPanelId;
      message.whole(kComposite, pageId, 1, bounds(withChildren(form), page));
    } else if (i == 1) {
      message.whole(kComposite, pageId, 1, bounds(withChildren(dnd), page));
    } else if (i == 3) {
      message.whole(kComposite, pageId, 1, bounds(withChildren(bars), page));
    } else if (i == 4) {
      message.whole(kComposite, pageId, 1, bounds(withChildren(web), page));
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
  RecordBytes button = bounds({}, {4, 4, kTopRightWidth - 8, kStrip - 8});
  button.field(325).string("Sync");
  button.field(6208).zigzag(8);  // SWT.PUSH
  message.whole(kButton, kTopRightButtonId, 1, button);
  message.whole(kComposite, kTopRightId, 1,
                bounds(withChildren({kTopRightButtonId}),
                       {width - kTopRightTrailing - kTopRightWidth, 0, kTopRightWidth, kStrip}));
  message.whole(kCTabFolder, kFolderId, 1, folderRecord());
  // Read straight after the folder's record, while the message's version is still the folder's.
  // Records the message held before count too, so the number depends on the scene.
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
    // An index out of range, or -1 for an event without one, is printed and claimed but changes
    // nothing.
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
    // Closing a tab left of the selection shifts it down by one: with 5 selected, closing 2 gives
    // 4. Closing 5 itself keeps 5, now the next tab, or takes the one before if it was the last.
    // Closing the only tab gives -1, which the next line raises to 0.
    if (selection_ >= static_cast<std::int64_t>(tabs_.size()) || selection_ > index) --selection_;
    selection_ = std::max<std::int64_t>(0, selection_);
    resend(host);
    return true;
  }
  if (f.channel == ch::kCTabFolderReorderItems) {
    const std::int64_t to = event.detail.value_or(-1);
    std::cout << "[sample] CTabFolder " << kFolderId << " reorders tab " << index << " to " << to << std::endl;
    const auto count = static_cast<std::int64_t>(tabs_.size());
    if (index < 0 || to < 0 || index >= count || to >= count) return true;
    const Tab moved = tabs_[static_cast<std::size_t>(index)];
    tabs_.erase(tabs_.begin() + index);
    // The target is the index after the move, so it applies to the list without the tab: A B C D
    // with 0 to 2 becomes B C A D. Being below the old count, it is at most the end of the
    // shortened list.
    tabs_.insert(tabs_.begin() + to, moved);
    // The selection moves with the tabs the way SWT moves it.
    if (selection_ == index) {
      selection_ = to;
    } else if (index < selection_ && selection_ <= to) {
      // In that example C, selected at 2, is now at 1.
      --selection_;
    } else if (to <= selection_ && selection_ < index) {
      // The mirrored case: 3 to 1 gives A D B C, and a selected B goes from 1 to 2.
      ++selection_;
    }
    resend(host);
    return true;
  }
  if (f.channel == ch::kCTabFolder2ShowList) {
    std::cout << "[sample] CTabFolder " << kFolderId << " shows its list at " << event.x.value_or(0) << ","
              << event.y.value_or(0) << std::endl;
    // A counter and not a flag: each press gives the field a new value, where a flag already set
    // would not change.
    ++showListSeq_;  // opens the chevron's list
    resend(host);
    return true;
  }
  if (f.channel == ch::kCTabFolderStripLaidOut) {
    std::cout << "[sample] CTabFolder " << kFolderId << " strip laid out: " << tk::utf16ToUtf8(event.text.value_or(u""))
              << std::endl;
    return true;
  }
  // The item's closed event follows the close; nothing more to do.
  return f.channel == ch::kCTabFolderItemClosed;
}

std::string TabsHost::fault() {
  const auto folder = std::dynamic_pointer_cast<kestrel::VCTabFolder>(
      kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kCTabFolder, kFolderId)));
  // Compares with the starting 20 tabs, so call it before a tab is closed. The cast gives null for
  // a missing value and for one of another type.
  if (!folder || !folder->items || folder->items->size() != kTabs.size()) return "the tab folder did not apply";
  return {};
}

}  // namespace sample_tabs
