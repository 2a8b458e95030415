/*
 * Builds the wire records of three container widgets with their children, then handles the events
 * that come back for them. add() writes the starting scene into the caller's message and has to
 * come first, since answer() recognises frames by the ids written there. folderRecord() and
 * expandItemRecord() serve both paths: they read selection_ and expanded_, so answer() changes
 * that state, rebuilds the record from it and sends it whole under a higher version.
 */
#include "launch/sample_bars.h"

#include <iostream>
#include <string>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "launch/sample_records.h"

namespace sample_bars {

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;
using sample_records::bounds;
using sample_records::button;
using sample_records::enabled;
using sample_records::eventOf;
using sample_records::label;
using sample_records::withChildren;

constexpr std::int64_t kHeadingId = 700;
// Items and pages are numbered by adding an index to the first id: items 702 to 704, pages 705 to
// 707. A fourth item would take 705, the first page's id, so these ids have to move before
// kTabTexts grows.
constexpr std::int64_t kFolderId = 701, kFirstTabItem = 702, kFirstTabPage = 705;
constexpr std::int64_t kNameLabelId = 708, kNameTextId = 709, kSubscribeId = 710, kSendId = 711;
constexpr std::int64_t kOptionsNoteId = 712, kAboutNoteId = 713;
constexpr std::int64_t kCoolBarId = 720, kFirstCoolItem = 721, kBuildId = 723, kRunId = 724;
// Items take 741 to 743, their controls 744 to 746, and the colour labels follow from 747. Item i
// shows control 744 + i, so both runs keep the order of kExpandTexts.
constexpr std::int64_t kExpandBarId = 740, kFirstExpandItem = 741, kFirstExpandControl = 744;
constexpr std::int64_t kColoursFirstLabel = 747;
constexpr std::int64_t kFolderWidth = 460, kFolderHeight = 250;
// The values are those of SWT's own style constants.
constexpr std::int64_t kPush = 0x8, kCheck = 0x20, kBorder = 0x800, kVScroll = 0x200;

const std::array<const char*, 3> kTabTexts = {"Form", "Options", "About"};
// Indexed side by side with expanded_, whose length of 3 is fixed in the header, so the two have
// to grow together.
const std::array<const char*, 3> kExpandTexts = {"Colours", "Sizes", "Actions"};

}  // namespace

RecordBytes BarsHost::folderRecord() const {
  RecordBytes r = enabled(bounds(withChildren({kFirstTabPage, kFirstTabPage + 1, kFirstTabPage + 2}),
                                 {20, 44, kFolderWidth, kFolderHeight}));
  // A list goes out with its length plus one in front: three tabs give 4, then the refs 702, 703
  // and 704.
  r.field(5056).varint(kTabTexts.size() + 1);
  for (std::size_t i = 0; i < kTabTexts.size(); ++i) r.ref(kFirstTabItem + static_cast<std::int64_t>(i));
  // The selection is a list too, of one item, hence the 2. With selection_ at 2 the ref is 704.
  r.field(5057).varint(2).ref(kFirstTabItem + selection_);
  return r;
}

// Reads the open state from expanded_, so a caller changing it stores the new value first. The
// index is not checked here and has to be below 3.
RecordBytes BarsHost::expandItemRecord(std::size_t index) const {
  RecordBytes r;
  r.field(1984).ref(kFirstExpandControl + static_cast<std::int64_t>(index));
  r.boolean(1985, expanded_[index]);
  r.field(2881).string(kExpandTexts[index]);
  return r;
}

// Returns only the four top-level ids; the nested widgets are reached through their parents' child
// lists.
std::vector<std::int64_t> BarsHost::add(WireMessage& message) const {
  using namespace kestrel::type;
  message.whole(kLabel, kHeadingId, 1, label({20, 12, 520, 24}, "A tab folder, a cool bar and an expand bar"));
  // Each page fills the client area below the strip.
  const std::array<std::int64_t, 4> page = {0, 0, kFolderWidth, kFolderHeight - 24};
  message.whole(kLabel, kNameLabelId, 1, label({12, 14, 80, 24}, "Name"));
  RecordBytes text = enabled(bounds({}, {96, 10, 220, 30}));
  text.field(6208).zigzag(kBorder);
  message.whole(kText, kNameTextId, 1, text);
  message.whole(kButton, kSubscribeId, 1, button({12, 54, 200, 28}, "Subscribe to news", kCheck));
  message.whole(kButton, kSendId, 1, button({12, 94, 100, 30}, "Send", kPush));
  // The three pages share one rectangle of 460 by 226, the folder's height less 24. Child
  // positions count from the page's corner, not the folder's.
  message.whole(kComposite, kFirstTabPage, 1,
                enabled(bounds(withChildren({kNameLabelId, kNameTextId, kSubscribeId, kSendId}), page)));
  message.whole(kLabel, kOptionsNoteId, 1, label({12, 14, 360, 24}, "Options would go on this page"));
  message.whole(kComposite, kFirstTabPage + 1, 1, enabled(bounds(withChildren({kOptionsNoteId}), page)));
  message.whole(kLabel, kAboutNoteId, 1, label({12, 14, 360, 24}, "A classic SWT TabFolder"));
  message.whole(kComposite, kFirstTabPage + 2, 1, enabled(bounds(withChildren({kAboutNoteId}), page)));
  for (std::size_t i = 0; i < kTabTexts.size(); ++i) {
    RecordBytes item;
    // Ties a tab's text to its page by index: item 702 carries "Form" and refers to page 705.
    item.field(2881).string(kTabTexts[i]).field(5120).ref(kFirstTabPage + static_cast<std::int64_t>(i));
    message.whole(kTabItem, kFirstTabItem + static_cast<std::int64_t>(i), 1, item);
  }
  message.whole(kTabFolder, kFolderId, 1, folderRecord());

  // The cool bar places its items' controls where the host put them.
  message.whole(kButton, kBuildId, 1, button({6, 6, 96, 32}, "Build", kPush));
  message.whole(kButton, kRunId, 1, button({116, 6, 96, 32}, "Run", kPush));
  for (std::int64_t i = 0; i < 2; ++i) {
    RecordBytes item;
    // Each button is referred to twice, here as its item's control and below as a child of the
    // bar.
    item.field(1344).ref(i == 0 ? kBuildId : kRunId);
    message.whole(kCoolItem, kFirstCoolItem + i, 1, item);
  }
  RecordBytes cool = enabled(bounds(withChildren({kBuildId, kRunId}), {500, 44, 240, 44}));
  cool.field(1282).varint(3).ref(kFirstCoolItem).ref(kFirstCoolItem + 1);
  message.whole(kCoolBar, kCoolBarId, 1, cool);

  // The expand bar's first item holds a composite whose labels stand in a column.
  message.whole(kLabel, kColoursFirstLabel, 1, label({0, 0, 200, 22}, "Accent: teal"));
  message.whole(kLabel, kColoursFirstLabel + 1, 1, label({0, 0, 200, 22}, "Ground: light"));
  message.whole(kComposite, kFirstExpandControl, 1,
                enabled(bounds(withChildren({kColoursFirstLabel, kColoursFirstLabel + 1}), {0, 0, 260, 52})));
  message.whole(kLabel, kFirstExpandControl + 1, 1, label({0, 0, 260, 24}, "Width 320, height 200"));
  message.whole(kButton, kFirstExpandControl + 2, 1, button({0, 0, 120, 30}, "Reset", kPush));
  for (std::size_t i = 0; i < kExpandTexts.size(); ++i)
    message.whole(kExpandItem, kFirstExpandItem + static_cast<std::int64_t>(i), 1, expandItemRecord(i));
  RecordBytes expand = enabled(bounds(
      withChildren({kFirstExpandControl, kFirstExpandControl + 1, kFirstExpandControl + 2}), {920, 44, 290, 320}));
  // This length is written by hand, 3 plus one, so another item needs a new number as well as
  // another ref.
  expand.field(1920).varint(4).ref(kFirstExpandItem).ref(kFirstExpandItem + 1).ref(kFirstExpandItem + 2);
  expand.field(1921).zigzag(4);
  expand.field(6208).zigzag(kVScroll);
  message.whole(kExpandBar, kExpandBarId, 1, expand);
  return {kHeadingId, kFolderId, kCoolBarId, kExpandBarId};
}

// Matches on type and id, then on the channel where it matters. False leaves the frame for the
// caller to offer elsewhere.
bool BarsHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f) {
  namespace ch = kestrel::channel;
  using namespace kestrel::type;
  const auto send = [&](std::int64_t type, std::int64_t id, const RecordBytes& record) {
    // The record stands alone in its message: its version step is its version.
    WireMessage message;
    // The increment comes before the use, so the first answer carries 5000001 and each later one a
    // higher number, whichever record it replaces.
    message.whole(type, id, ++version_, record);
    host.send(kestrel::testhost::frameOn(ch::kSwtTesselWire, message.bytes()));
  };
  if (f.type == kTabFolder && f.id == kFolderId) {
    // An event without an index becomes -1, which is printed but fails the range check below, so
    // nothing is stored or sent.
    const std::int64_t index = eventOf(f).index.value_or(-1);
    if (f.channel == ch::kSelectionDefaultSelection) {
      std::cout << "[sample] TabFolder " << f.id << ": DefaultSelection" << std::endl;
    } else if (f.channel == ch::kSelectionSelection) {
      std::cout << "[sample] TabFolder " << f.id << " selected tab " << index << std::endl;
      // Choosing the tab that is already selected sends no echo.
      if (index >= 0 && index < static_cast<std::int64_t>(kTabTexts.size()) && index != selection_) {
        // Stored before the send because folderRecord() reads it; the other order would echo the
        // old tab.
        selection_ = index;
        send(kTabFolder, kFolderId, folderRecord());  // the host's echo
      }
    }
    return true;
  }
  if (f.type == kCoolItem && f.id >= kFirstCoolItem && f.id < kFirstCoolItem + 2) {
    std::cout << "[sample] CoolItem " << f.id
              << (f.channel == ch::kSelectionDefaultSelection ? ": DefaultSelection" : ": Selection") << std::endl;
    return true;
  }
  // Other channels of the expand bar fall through to false, whereas the folder above claims its
  // frames on every channel.
  if (f.type == kExpandBar && f.id == kExpandBarId &&
      (f.channel == ch::kExpandExpand || f.channel == ch::kExpandCollapse)) {
    const std::int64_t index = eventOf(f).index.value_or(-1);
    const bool open = f.channel == ch::kExpandExpand;
    std::cout << "[sample] ExpandBar " << f.id << (open ? " expands" : " collapses") << " item " << index << std::endl;
    if (index >= 0 && index < static_cast<std::int64_t>(kExpandTexts.size())) {
      // Stored first, as expandItemRecord() reads it. Only the one item is sent again: collapsing
      // index 0 replaces record 741 and leaves the bar's own record alone.
      expanded_[static_cast<std::size_t>(index)] = open;
      send(kExpandItem, kFirstExpandItem + index, expandItemRecord(static_cast<std::size_t>(index)));
    }
    return true;
  }
  return false;
}

}  // namespace sample_bars
