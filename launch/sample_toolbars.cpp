/*
 * Puts two tool bars in the scene and plays the host for their items: a main bar of push, check,
 * radio and drop-down items with separators, and a wrapping bar of six icons. add writes the
 * icons, then the items, then the bar that lists them. Presses come in through answer, which finds
 * a name for the id with nameOf and prints it; for the check and radio items it also updates
 * checked_ or leftChosen_ and sends those three items again through addSelectable. version_ moves
 * on with each such send.
 */
#include "launch/sample_toolbars.h"

#include <array>
#include <iostream>
#include <optional>
#include <string>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "launch/sample_records.h"

namespace sample_toolbars {

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;
using sample_records::bounds;
using sample_records::eventOf;

constexpr std::int64_t kMainBarId = 430, kNewId = 431, kSaveId = 432, kFirstGapId = 433, kWrapCheckId = 434;
constexpr std::int64_t kSecondGapId = 435, kLeftId = 436, kRightId = 437, kThirdGapId = 438, kRunId = 439;
constexpr std::int64_t kWrapBarId = 440, kFirstWrappedId = 441;
// Nine icons take 420 to 428, just under the main bar's 430. The icon constants below are
// positions in kIconNames, so its order matters.
constexpr std::int64_t kFirstIconId = 420;

// SWT style bits of bars and items.
constexpr std::int64_t kFlat = 0x800000, kTextBeside = 0x20000, kWrap = 0x40;
constexpr std::int64_t kPush = 0x8, kCheck = 0x20, kRadio = 0x10, kDropDown = 0x4, kSeparator = 0x2;

// Named images: the renderer shows the icon font's glyph for each name.
constexpr std::array<const char*, 9> kIconNames = {"newfile_wiz.png", "save_edit.png", "run_exc.png",
                                                   "cut_edit.png",    "copy_edit.png", "paste_edit.png",
                                                   "undo_edit.png",   "redo_edit.png", "print_edit.png"};
constexpr std::int64_t kNewIcon = kFirstIconId, kSaveIcon = kFirstIconId + 1, kRunIcon = kFirstIconId + 2;
constexpr std::int64_t kFirstWrappedIcon = kFirstIconId + 3;

struct Wrapped {
  const char* tip;
};
// In the order of kIconNames from its fourth entry on: wrapped item i gets icon 423 + i, so Cut
// gets cut_edit.png. Change the two lists together.
constexpr std::array<Wrapped, 6> kWrapped = {{{"Cut"}, {"Copy"}, {"Paste"}, {"Undo"}, {"Redo"}, {"Print"}}};
// Each wrapped item's width: three to a row in the bar's width.
constexpr std::int64_t kWrappedItemWidth = 34;

RecordBytes namedIcon(const char* name) {
  RecordBytes r;
  r.field(2752).string(name).field(2753).zigzag(16).field(2757).zigzag(16);
  return r;
}

// A member left at its default is left out of the record, except the style, which is always
// written. The selection is optional so that an unselected check or radio item can say false,
// while a push item says nothing.
struct Item {
  std::int64_t style = kPush;
  std::int64_t icon = 0;
  std::string text;
  std::string tip;
  std::optional<bool> selection;
  std::int64_t width = 0;
};

RecordBytes item(const Item& i) {
  RecordBytes r;
  if (i.icon != 0) r.field(2880).ref(i.icon);
  if (!i.text.empty()) r.field(2881).string(i.text);
  r.boolean(5635, true);
  if (i.selection) r.boolean(5638, *i.selection);
  if (!i.tip.empty()) r.field(5639).string(i.tip);
  if (i.width > 0) r.field(5640).zigzag(i.width);
  r.field(6208).zigzag(i.style);
  return r;
}

RecordBytes bar(const std::vector<std::int64_t>& items, std::array<std::int64_t, 4> b, std::int64_t style) {
  RecordBytes r = bounds({}, b);
  r.field(1160).byte(2);
  r.field(5568).varint(items.size() + 1);
  for (const std::int64_t id : items) r.ref(id);
  r.field(6208).zigzag(style);
  return r;
}

const char* nameOf(std::int64_t id) {
  switch (id) {
    case kNewId: return "New";
    case kSaveId: return "Save";
    case kWrapCheckId: return "Wrap";
    case kLeftId: return "Left";
    case kRightId: return "Right";
    case kRunId: return "Run";
    default: break;
  }
  // A wrapped id is an offset into kWrapped: 443 gives Paste. Separators get no name, so answer
  // does not claim their frames.
  if (id >= kFirstWrappedId && id < kFirstWrappedId + static_cast<std::int64_t>(kWrapped.size()))
    return kWrapped[id - kFirstWrappedId].tip;
  return nullptr;
}

}  // namespace

std::vector<std::int64_t> ToolbarHost::add(WireMessage& message) const {
  using namespace kestrel::type;
  for (std::size_t i = 0; i < kIconNames.size(); ++i)
    message.image(kFirstIconId + static_cast<std::int64_t>(i), namedIcon(kIconNames[i]));
  message.whole(kToolItem, kNewId, 1, item({.icon = kNewIcon, .text = "New", .tip = "New file"}));
  message.whole(kToolItem, kSaveId, 1, item({.icon = kSaveIcon, .text = "Save", .tip = "Save the file"}));
  // A separator is an item with its own id and record, so three gaps take three ids.
  for (const std::int64_t gap : {kFirstGapId, kSecondGapId, kThirdGapId})
    message.whole(kToolItem, gap, 1, item({.style = kSeparator}));
  addSelectable(message, 1);
  message.whole(kToolItem, kRunId, 1,
                item({.style = kDropDown, .icon = kRunIcon, .text = "Run", .tip = "Run, or pick what to run"}));
  message.whole(kToolBar, kMainBarId, 1,
                bar({kNewId, kSaveId, kFirstGapId, kWrapCheckId, kSecondGapId, kLeftId, kRightId, kThirdGapId, kRunId},
                    {kMainX, kMainY, kMainWidth, kMainHeight}, kFlat | kTextBeside));

  std::vector<std::int64_t> wrapped;
  for (std::size_t i = 0; i < kWrapped.size(); ++i) {
    const std::int64_t id = kFirstWrappedId + static_cast<std::int64_t>(i);
    wrapped.push_back(id);
    message.whole(kToolItem, id, 1,
                  item({.icon = kFirstWrappedIcon + static_cast<std::int64_t>(i),
                        .tip = kWrapped[i].tip,
                        .width = kWrappedItemWidth}));
  }
  message.whole(kToolBar, kWrapBarId, 1, bar(wrapped, {kWrapX, kWrapY, kWrapWidth, kWrapHeight}, kFlat | kWrap));
  return {kMainBarId, kWrapBarId};
}

// The first item's step decides where the three versions land, as the other two add 1 each: alone
// in a message, 100 gives 100, 101 and 102. add passes 1 to go on from the items before. The three
// go out together, whichever of them changed.
void ToolbarHost::addSelectable(WireMessage& message, std::uint64_t version) const {
  using namespace kestrel::type;
  message.whole(kToolItem, kWrapCheckId, version,
                item({.style = kCheck, .text = "Wrap", .tip = "Wrap long lines", .selection = checked_}));
  message.whole(kToolItem, kLeftId, 1, item({.style = kRadio, .text = "Left", .selection = leftChosen_}));
  // One bool holds both radio items, so exactly one of them is selected.
  message.whole(kToolItem, kRightId, 1, item({.style = kRadio, .text = "Right", .selection = !leftChosen_}));
}

bool ToolbarHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f) {
  if (f.type != kestrel::type::kToolItem) return false;
  const char* name = nameOf(f.id);
  if (name == nullptr) return false;
  if (f.channel == kestrel::channel::kSelectionOpenMenu) {
    const kestrel::VEvent e = eventOf(f);
    std::cout << "[sample] OpenMenu from ToolItem " << name << " at " << e.x.value_or(0) << "," << e.y.value_or(0)
              << " " << e.width.value_or(0) << "x" << e.height.value_or(0) << std::endl;
    return true;
  }
  if (f.channel != kestrel::channel::kSelectionSelection) return false;
  std::cout << "[sample] Selection from ToolItem " << name << std::endl;
  // Push, drop-down and wrapped items keep no state here, so their press is done once it is
  // printed.
  if (f.id != kWrapCheckId && f.id != kLeftId && f.id != kRightId) return true;
  // As SWT's bar does: a check item toggles, a radio press clears its partner.
  if (f.id == kWrapCheckId) {
    checked_ = !checked_;
  } else {
    // Pressing the chosen radio item again leaves it chosen, and the records still go out.
    leftChosen_ = f.id == kLeftId;
  }
  WireMessage message;
  // Built after the state has changed, because addSelectable writes the members as they stand.
  addSelectable(message, version_);
  // The three records used version_ to version_ + 2, so the next answer starts right after them.
  version_ += 3;
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));
  return true;
}

}  // namespace sample_toolbars
