/*
 * Builds a sample workbench around a panel supplied by the caller: tool bar, rail, main composite,
 * status bar and two docked folders of views. add writes the records and fills folders_, the
 * host's own copy of the folders, which answer then needs to change a selection and send the
 * folder again. fault looks at the renderer's side and tells whether those records arrived.
 */
#include "launch/sample_workbench.h"

#include <array>
#include <iostream>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/event.h"
#include "kestrel/src/registry/v_registry.h"
#include "launch/sample_records.h"

namespace sample_workbench {

namespace {

using kestrel::testing::RecordBytes;
using sample_records::bounds;
using sample_records::withChildren;

constexpr std::int64_t kLeft = 16384;
constexpr std::int64_t kToolbarHeight = 40, kStatusHeight = 28;
constexpr std::int64_t kButtonNew = 201, kButtonSave = 202, kChip = 203, kStatusText = 231, kStatusPlace = 232;
constexpr std::int64_t kHand = 21, kPush = 0x8;
constexpr std::int64_t kExplorerIcon = 400, kProblemsIcon = 401, kChipIcon = 402;

// A 16 x 16 square of one colour with a lighter rim.
RecordBytes squareIcon(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool rim = x < 2 || y < 2 || x > 13 || y > 13;
      // Moves a channel halfway to 255 on the two-pixel rim: 46 becomes 46 + 209 / 2 = 150.
      // Integer division keeps the result within a byte, and 255 stays 255.
      const auto lift = [rim](std::uint8_t c) { return rim ? static_cast<std::uint8_t>(c + (255 - c) / 2) : c; };
      rgba.insert(rgba.end(), {lift(red), lift(green), lift(blue), 255});
    }
  }
  return sample_records::iconImage(rgba);
}

// The events' names, as the host's listeners print them.
const char* requestName(std::int64_t detail) {
  switch (detail) {
    case 1: return "show view";
    case 3: return "view menu";
    case 4: return "rail menu";
    case 5: return "move view";
    default: return "request";
  }
}

}  // namespace

// Used for the first record and for each later answer, so both have the same fields. The item
// count is written plus one: 4 for three views.
RecordBytes WorkbenchHost::folderRecord(const Folder& folder) const {
  RecordBytes r;
  r.field(516).varint(folder.items.size() + 1);  // items
  for (const std::int64_t id : folder.items) r.ref(id);
  r.field(523).zigzag(folder.selection);  // selection
  return r;
}

void WorkbenchHost::add(kestrel::testing::WireMessage& message, std::int64_t panelId) {
  using namespace kestrel::type;
  // The docked folders: their models only, held by the rails record.
  struct View {
    std::int64_t id;
    const char* text;
    const char* tip;
    bool icon;
  };
  const std::vector<std::vector<View>> views = {
      {{301, "Explorer", "Files of the workspace", true},
       {302, "search", "Search (lower-case: its letter)", false},
       {303, "Outline", "", false}},
      {{311, "Problems", "Problems of the build", true}, {312, "Console", "", false}},
  };
  // Has to match views in order and ids, because the loop below pairs the two by position. Calling
  // add again also puts the selections back to their initial values.
  folders_ = {{300, {301, 302, 303}}, {310, {311, 312}}};
  message.image(kExplorerIcon, squareIcon(0x2E, 0x7D, 0x5B));
  message.image(kProblemsIcon, squareIcon(0xC0, 0x50, 0x30));
  message.image(kChipIcon, squareIcon(0x30, 0x60, 0xC0));
  for (size_t f = 0; f < views.size(); ++f) {
    for (const View& v : views[f]) {
      RecordBytes item;
      if (v.icon) item.field(2880).ref(f == 0 ? kExplorerIcon : kProblemsIcon);
      item.field(2881).string(v.text);
      // A view with an empty tip gets no tip field at all, rather than an empty text.
      if (*v.tip != '\0') item.field(582).string(v.tip);
      message.whole(kCTabItem, v.id, 1, item);
    }
    // The folder follows its items in the message, and its record names them by id only.
    message.whole(kCTabFolder, folders_[f].id, 1, folderRecord(folders_[f]));
  }

  // The main tool bar: two push buttons and a chip, right of the menu
  // button that stands at the bar's start.
  const auto button = [&](std::int64_t id, std::int64_t x, const char* label) {
    // The buttons run from 40 to 120 and from 128 to 208, and the chip starts at 228. Widening a
    // button or adding one means moving what stands to its right by hand.
    RecordBytes r = bounds({}, {x, 6, 80, 28});
    r.field(1160).byte(2);
    r.field(325).string(label);
    r.field(6208).zigzag(kPush);
    message.whole(kButton, id, 1, r);
  };
  button(kButtonNew, 40, "New");
  button(kButtonSave, 128, "Save");
  {
    RecordBytes chip = bounds({}, {228, 8, 150, 24});
    chip.field(1160).byte(2);
    chip.field(1155).byte(1).zigzag(1408).zigzag(kHand).byte(0);  // cursor
    chip.field(1168).string("The workspace in use");              // toolTipText
    chip.field(454).ref(kChipIcon);                               // image
    chip.field(457).string("workspace");                          // text
    message.whole(kCLabel, kChip, 1, chip);
  }
  // The children are listed by id, so a control added above appears in the bar only if its id is
  // put in this list too.
  message.whole(kMainToolbar, kToolbarId, 1,
                bounds(withChildren({kButtonNew, kButtonSave, kChip}), {0, 0, kWidth, kToolbarHeight}));

  // The rail: no controls of its own.
  const std::int64_t railTop = kToolbarHeight, railHeight = kHeight - kToolbarHeight - kStatusHeight;
  // Rail and main composite share the height left between tool bar and status bar, which is
  // kHeight less 40 and 28.
  message.whole(kSideBar, kRailBarId, 1, bounds({}, {0, railTop, 40, railHeight}));

  // The main composite: one panel.
  static_assert(kPanelWidth == kWidth - 40 && kPanelHeight == kHeight - kToolbarHeight - kStatusHeight);
  // Starts at x 40, where the rail ends. The assertion above ties the panel's published size to
  // this layout, so a change to the bars' sizes that is not carried over stops the build.
  message.whole(kMainComposite, kMainCompositeId, 1,
                bounds(withChildren({panelId}), {40, railTop, kPanelWidth, railHeight}));

  // The status bar: a message at the left and a place at the right.
  const auto label = [&](std::int64_t id, std::array<std::int64_t, 4> b, const char* text) {
    RecordBytes r = bounds({}, b);
    r.field(2945).string(text);
    message.whole(kLabel, id, 1, r);
  };
  label(kStatusText, {12, 5, 400, 20}, "Ready: press a view on the rail, or drag it");
  // Placed from the right edge: 160 back with a width of 140 leaves a margin of 20, whatever
  // kWidth is.
  label(kStatusPlace, {kWidth - 160, 5, 140, 20}, "Workspace: sample");
  message.whole(kStatusBar, kStatusBarId, 1,
                bounds(withChildren({kStatusText, kStatusPlace}), {0, kHeight - kStatusHeight, kWidth, kStatusHeight}));

  // The rails: the first folder in the left rail's top group, the second in
  // its bottom group.
  RecordBytes rails;
  // A flat list of pairs, folder id then place: 300 at 0 and 310 at 1. Its length is again the
  // count of numbers plus one, so four numbers give 5; railSides below holds one pair and gives 3.
  rails.field(6400).varint(5).zigzag(300).zigzag(0).zigzag(310).zigzag(1);  // places
  rails.field(6401).varint(2).ref(kRailBarId);                              // rails
  rails.field(6402).varint(3).ref(300).ref(310);                            // stacks
  rails.field(6404).varint(3).zigzag(kRailBarId).zigzag(kLeft);             // railSides
  // The rails refer to the bar and the folders by id, so these ids must agree with the records
  // written above.
  message.holder(kestrel::type::kViewRails, kRailsHolderId, 1, rails);
}

// Takes the rail requests from side bars and folders alike and prints them all, but acts only on
// showing a view in a folder. The others still return true, so no later listener sees them.
bool WorkbenchHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f) {
  if (f.channel != kestrel::channel::kViewRailsShow) return false;
  const kestrel::VEvent event = sample_records::eventOf(f);
  // A missing detail becomes 0, which prints as a plain request and changes nothing; a missing
  // index counts as 0, the first view.
  const std::int64_t detail = event.detail.value_or(0), index = event.index.value_or(0);
  std::cout << "[sample] ViewRails/show " << requestName(detail) << " (detail " << detail << ") to "
            << (f.type == kestrel::type::kSideBar ? "side bar " : "folder ") << f.id << ", index " << index;
  if (detail == 3 || detail == 4) std::cout << " at " << event.x.value_or(0) << ", " << event.y.value_or(0);
  if (detail == 5)
    std::cout << ": to side " << event.start.value_or(0) << ", folder " << event.x.value_or(0) << ", position "
              << event.end.value_or(-1);
  std::cout << std::endl;
  if (detail != 1 || f.type != kestrel::type::kCTabFolder) return true;
  // The host's folder shows the view: it becomes the folder's selection.
  for (Folder& folder : folders_) {
    // The index comes from the frame and is checked against the host's own list: folder 310 has
    // two views, so it accepts 0 and 1. An unknown folder or an index out of range sends nothing.
    if (folder.id != f.id || index < 0 || index >= static_cast<std::int64_t>(folder.items.size())) continue;
    folder.selection = index;
    kestrel::testing::WireMessage message;
    // The record stands alone in its message: its version step is its version.
    folder.version = ++version_;
    // Sends the folder whole, items included, and reads the selection from folder, so that has to
    // be set first.
    message.whole(kestrel::type::kCTabFolder, folder.id, folder.version, folderRecord(folder));
    host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));
  }
  return true;
}

// Returns an empty text when all is well, else the first failure found. It reads the registry of
// its own process, so the renderer must run there and must have applied add's message before the
// call.
std::string WorkbenchHost::fault() {
  kestrel::VRegistry& registry = kestrel::VRegistry::instance();
  // The ids 300 and 310 repeat those given to folders_ in add and have to change with them.
  const std::array<std::pair<std::int64_t, std::int64_t>, 6> held = {{{kestrel::type::kMainToolbar, kToolbarId},
                                                                      {kestrel::type::kSideBar, kRailBarId},
                                                                      {kestrel::type::kMainComposite, kMainCompositeId},
                                                                      {kestrel::type::kStatusBar, kStatusBarId},
                                                                      {kestrel::type::kCTabFolder, 300},
                                                                      {kestrel::type::kCTabFolder, 310}}};
  for (const auto& [type, id] : held) {
    if (!registry.valueAt(kestrel::WidgetKey::of(type, id))) return "a bar or folder of the workbench did not apply";
  }
  // Checks the content as well as the presence: the rail must be known under its id with the side
  // that add wrote.
  if (kestrel::ViewRails::current().value().railSide(kRailBarId) != kLeft) return "the rails record did not apply";
  return {};
}

}  // namespace sample_workbench
