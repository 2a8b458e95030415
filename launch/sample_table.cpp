/*
 * Shows a table whose rows are sent as the renderer asks for them. show sends the image, columns,
 * Table and Shell in one message, then joins the Shell to the Display; it has to run first,
 * because it sets the version that later changes build on. After that answer takes the frames: a
 * SetData for the Table leads to sendRows, which extends the items up to the asked end, while
 * selections and column events are just printed. sent_ and tableVersion_ carry the progress from
 * one request to the next.
 */
#include "launch/sample_table.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "launch/sample_records.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/views/headless_view.h"

namespace sample_table {

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;
using sample_records::eventOf;
using sample_records::idsOf;

constexpr std::int64_t kImageId = 65;
constexpr std::int64_t kColumnIds[] = {62, 63, 64};
// Row n has the id 1,000,000 + n, so the rows take 1,000,000 to 1,099,999, clear of the small ids
// of the Shell, Table, columns and image.
constexpr std::int64_t kItemBase = 1'000'000;
constexpr std::int64_t kVirtual = 0x10000000, kCheck = 0x20, kBorder = 0x800, kSortUp = 128;

// A 16 x 16 image record: a blue square with a lighter inner square.
RecordBytes iconImage() {
  constexpr int kSize = 16;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // True for 4 to 11 on both axes, an 8 x 8 square in the middle.
      const bool inner = x > 3 && x < 12 && y > 3 && y < 12;
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(inner ? 144 : 33),
                               static_cast<std::uint8_t>(inner ? 202 : 150), 243, 255});
    }
  }
  return sample_records::iconImage(rgba);
}

std::string numbered(const char* prefix, std::int64_t n) {
  std::string text = prefix;
  text.append(std::to_string(n));
  return text;
}

// An item's entry in the items list: a reference to one the renderer holds,
// or the item described in place.
void itemEntry(RecordBytes& list, std::int64_t row, bool described) {
  const std::int64_t id = kItemBase + row;
  // Zigzag makes a signed id unsigned; the ids here are positive, so it doubles them: 1,000,000
  // becomes 2,000,000. The lowest bit of the entry then tells the two forms apart: 4,000,001
  // refers to that row, 4,000,002 opens its description.
  const std::uint64_t zigzagId = (std::uint64_t(id) << 1) ^ std::uint64_t(id >> 63);
  if (!described) {
    list.varint(zigzagId * 2 + 1);
    return;
  }
  list.varint(zigzagId * 2 + 2).varint(0);
  RecordBytes fields;
  fields.field(2880).ref(kImageId);
  if (row % 3 == 0) fields.field(5378).byte(2);  // checked
  // The count of the three strings, plus one. Row 30 gets "Row 30", "Kind 2" and "110", as 30 * 37
  // is 1110, and is checked because 3 divides 30.
  fields.field(5386).varint(4);
  fields.string(numbered("Row ", row)).string(numbered("Kind ", row % 7)).string(numbered("", (row * 37) % 1000));
  fields.endNested();
  list.out.insert(list.out.end(), fields.out.begin(), fields.out.end());
}

}  // namespace

void TableHost::show(kestrel::testhost::TestHost& host) {
  WireMessage message;
  message.image(kImageId, iconImage());
  const char* const titles[] = {"Name", "Kind", "Size"};
  const std::int64_t widths[] = {200, 140, 100};
  for (int c = 0; c < 3; ++c) {
    RecordBytes column;
    column.field(2881).string(titles[c]).field(5249).byte(2).field(5251).zigzag(widths[c]);
    message.whole(kestrel::type::kTableColumn, kColumnIds[c], 1, column);
  }
  RecordBytes table;
  table.field(1154).byte(1).zigzag(8).zigzag(8).zigzag(520).zigzag(330);
  table.field(1160).byte(2);
  table.field(1167).byte(2);  // takes focus
  table.field(5185).varint(4).ref(kColumnIds[0]).ref(kColumnIds[1]).ref(kColumnIds[2]);
  table.field(5189).byte(2);
  table.field(5190).zigzag(kRows);
  table.field(5192).byte(2);
  table.field(5196).ref(kColumnIds[0]).field(5197).zigzag(kSortUp);
  table.field(6208).zigzag(kVirtual | kCheck | kBorder);
  // Versions add up along a message: the columns take 1 to 3.
  message.whole(kestrel::type::kTable, kTableId, 1, table);
  // The columns' three steps and the Table's own make 4. The Shell comes after the Table in the
  // message and so does not count. The first change goes out as 5.
  tableVersion_ = 4;
  sample_records::addFloatingShell(message, {kShellId, kTableId, 420, 60, 540, 380, "Table"});
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));

  sample_records::joinDisplay(host, display_, kShellId, displayVersion_);
  std::cout << "[sample] Table " << kTableId << " of " << kRows << " rows shown in Shell " << kShellId << std::endl;
}

void TableHost::sendRows(kestrel::testhost::TestHost& host, std::int64_t end) {
  end = std::min(end, kRows);
  // Rows already sent are not sent again, and an event without an end arrives here as 0 and sends
  // nothing.
  if (end <= sent_) return;
  // The whole list: the rows sent before by reference, the new ones in place.
  RecordBytes list;
  list.varint(static_cast<std::uint64_t>(end) + 1);
  // With 40 rows sent and an end of 60, the count is 61, rows 0 to 39 are references and rows 40
  // to 59 are described. The items stay an unbroken range from 0, so a request further down also
  // fills in the rows skipped before it.
  for (std::int64_t row = 0; row < end; ++row) itemEntry(list, row, row >= sent_);
  RecordBytes items;
  items.field(5191);
  items.out.insert(items.out.end(), list.out.begin(), list.out.end());
  WireMessage message;
  message.change(kestrel::type::kTable, kTableId, ++tableVersion_, 1, items);
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));
  sent_ = end;
}

bool TableHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f) {
  namespace ch = kestrel::channel;
  if (f.type == kestrel::type::kTable && f.id == kTableId) {
    const kestrel::VEvent event = eventOf(f);
    if (f.channel == ch::kSetDataSetData) {
      std::cout << "[sample] SetData from Table " << f.id << ": index " << event.index.value_or(-1) << ", end "
                << event.end.value_or(0) << std::endl;
      sendRows(host, event.end.value_or(0));
      return true;
    }
    if (f.channel == ch::kSelectionSelection || f.channel == ch::kSelectionDefaultSelection) {
      std::cout << "[sample] " << (f.channel == ch::kSelectionSelection ? "Selection" : "DefaultSelection")
                << " from Table " << f.id << ": rows " << idsOf(event) << ", detail " << event.detail.value_or(0)
                << std::endl;
      return true;
    }
    return false;
  }
  // Columns are matched by type, not by id, and their events change nothing on the host's side.
  if (f.type != kestrel::type::kTableColumn) return false;
  if (f.channel == ch::kControlResize) {
    std::cout << "[sample] Resize of TableColumn " << f.id << " to " << eventOf(f).width.value_or(0) << std::endl;
    return true;
  }
  if (f.channel == ch::kControlMove) {
    std::cout << "[sample] Move of TableColumn " << f.id << " to index " << eventOf(f).index.value_or(0) << std::endl;
    return true;
  }
  if (f.channel == ch::kSelectionSelection || f.channel == ch::kSelectionDefaultSelection) {
    std::cout << "[sample] " << (f.channel == ch::kSelectionSelection ? "Selection" : "DefaultSelection")
              << " from TableColumn " << f.id << std::endl;
    return true;
  }
  return false;
}

}  // namespace sample_table
