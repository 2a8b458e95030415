/*
 * Serves a lazily filled Tree: the first message carries the columns, the top folders and their
 * child counts, and children follow when the renderer asks for them. show sends that first message
 * and has to run before answer, since it sets the versions later changes are based on. answer
 * takes incoming frames: a SetData request goes to sendChildren, a header click to sortBy, and
 * other events it knows are only printed. Both senders draw versions from one counter and state
 * the step from the version their target last had, so the stored versions must move with what is
 * sent.
 */
#include "launch/sample_tree.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "launch/sample_records.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/views/headless_view.h"

namespace sample_tree {

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;
using sample_records::eventOf;
using sample_records::idsOf;

constexpr std::int64_t kFolderImageId = 85;
constexpr std::int64_t kColumnIds[] = {82, 83, 84};
// Item ids start one above this, because addNode increments before it assigns: the first top
// folder is 2000001. That keeps items clear of the small ids of the Shell, Tree, columns and
// image.
constexpr std::int64_t kItemBase = 2'000'000;
constexpr std::int64_t kVirtual = 0x10000000, kCheck = 0x20, kMulti = 0x2, kBorder = 0x800, kHScroll = 0x100,
                       kVScroll = 0x200, kFullSelection = 0x10000;
constexpr std::int64_t kSortUp = 128, kSortDown = 1024, kRight = 0x20000;
// Folders hold folders two levels down; the third level holds files.
constexpr int kFileDepth = 3;

// A 16 x 16 image record: an amber folder with a darker tab.
RecordBytes folderImage() {
  constexpr int kSize = 16;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // The tab covers x 1 to 6 in rows 2 and 3, the body x 1 to 14 in rows 4 to 13. The two never
      // overlap, so the colour choice below needs to test the tab alone; pixels outside both get
      // the body's colour with alpha 0.
      const bool tab = y >= 2 && y < 4 && x >= 1 && x < 7;
      const bool body = y >= 4 && y < 14 && x >= 1 && x < 15;
      const std::uint8_t alpha = tab || body ? 255 : 0;
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(tab ? 214 : 255), static_cast<std::uint8_t>(tab ? 148 : 193),
                               static_cast<std::uint8_t>(tab ? 0 : 37), alpha});
    }
  }
  return sample_records::iconImage(rgba);
}

// Maps signed ids to unsigned ones with small magnitudes staying small: 0, -1, 1, -2 become 0, 1,
// 2, 3. The right shift yields all ones for a negative id and zero otherwise.
std::uint64_t zigzagOf(std::int64_t id) { return (std::uint64_t(id) << 1) ^ std::uint64_t(id >> 63); }

// An entry of an item list that refers to an item the renderer holds.
void itemRef(RecordBytes& list, std::int64_t id) { list.varint(zigzagOf(id) * 2 + 1); }

std::string hex(std::int64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // The unsigned copy makes the shift fill with zeros, so the loop ends for a negative value too,
  // after 16 digits. Testing after the first digit lets 0 print as 0x0.
  auto v = static_cast<std::uint64_t>(value);
  do {
    text.insert(text.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return "0x" + text;
}

}  // namespace

TreeHost::TreeHost(sample_table::DisplayShells display)
    : display_(std::move(display)), nextId_(kItemBase), sortColumn_(kColumnIds[0]), sortDirection_(kSortUp) {
  // Top folders are numbered from 1 and have parent 0, which is no item's id; name relies on that
  // to end its walk. They are built in rising order, which agrees with the initial sort by the
  // first column, upwards.
  for (std::int64_t n = 1; n <= kTopFolders; ++n) top_.push_back(addNode(0, 0, n));
}

// Only records the node: the caller links the id into top_ or into the parent's children. Version
// 0 stands until the item is first sent. Nodes are not erased again, so a parent id held by a
// child stays valid.
std::int64_t TreeHost::addNode(std::int64_t parent, int depth, std::int64_t number) {
  const std::int64_t id = ++nextId_;
  nodes_[id] = Node{id, parent, depth, number, {}, 0};
  return id;
}

// Top folders hold 90 children more each (the first 120), theirs 8
// folders each, and those 5 files each.
std::int64_t TreeHost::childCount(const Node& node) const {
  // The first top folder gets 30 + 90 = 120 children, the twelfth 30 + 1080 = 1110. Depth 3 falls
  // to the default, so files have none and sendChildren returns early for them.
  switch (node.depth) {
    case 0: return 30 + 90 * node.number;
    case 1: return 8;
    case 2: return 5;
    default: return 0;
  }
}

std::string TreeHost::name(const Node& node) const {
  std::string path = std::to_string(node.number);
  for (std::int64_t up = node.parent; up != 0; up = nodes_.at(up).parent) {
    path.insert(0, std::to_string(nodes_.at(up).number) + ".");
  }
  return node.depth == kFileDepth ? "file " + path + ".txt" : "Folder " + path;
}

// Builds the first message from the inside out: image, columns, item list, Tree, then the Shell
// that refers to the Tree. Only top folders are described here; no child exists in nodes_ until
// sendChildren creates it.
void TreeHost::show(kestrel::testhost::TestHost& host) {
  WireMessage message;
  message.image(kFolderImageId, folderImage());
  const char* const titles[] = {"Name", "Contents", "Size"};
  const std::int64_t widths[] = {220, 110, 90};
  for (int c = 0; c < 3; ++c) {
    RecordBytes column;
    column.field(2881).string(titles[c]);
    if (c == 2) column.field(6016).zigzag(kRight);
    column.field(6017).byte(1).field(6018).byte(1).field(6019).zigzag(widths[c]);
    message.whole(kestrel::type::kTreeColumn, kColumnIds[c], 1, column);
  }
  // Versions add up along a message: the columns take 1 to 3, the Tree and
  // the items it describes 4.
  treeVersion_ = 4;
  RecordBytes items;
  // List lengths are written as the count plus one, here 13 for 12 folders; the lists of columns
  // and of texts below follow the same rule with 4 for three entries.
  items.varint(top_.size() + 1);
  for (const std::int64_t id : top_) {
    Node& node = nodes_.at(id);
    node.version = treeVersion_;
    // An item described in place gets an even, nonzero head, whereas itemRef writes an odd one.
    // For id 5 the zigzag form is 10, so a reference is 21 and a description 22.
    items.varint(zigzagOf(id) * 2 + 2).varint(0);
    RecordBytes fields;
    fields.field(2880).ref(kFolderImageId).field(2881).string(name(node));
    if (node.number % 4 == 0) fields.field(6146).byte(1);  // checked
    // The first folder opens at once: its children are asked for.
    if (node.number == 1) fields.field(6147).byte(1);
    // The count goes out without the children themselves; it lets the Tree know how many there are
    // before any SetData brings them.
    fields.field(6154).zigzag(childCount(node));
    fields.field(6157).varint(4).string(name(node)).string(std::to_string(childCount(node)) + " items").string("");
    fields.endNested();
    // The fields were gathered in a buffer of their own and are appended as raw bytes, directly
    // behind the item's head. Nothing may be written to items between the two.
    items.out.insert(items.out.end(), fields.out.begin(), fields.out.end());
  }
  RecordBytes tree;
  tree.field(1154).byte(1).zigzag(8).zigzag(8).zigzag(580).zigzag(320);
  tree.field(1160).byte(2);
  tree.field(1167).byte(2);  // takes focus
  tree.field(5953).varint(4).ref(kColumnIds[0]).ref(kColumnIds[1]).ref(kColumnIds[2]);
  tree.field(5957).byte(1);
  // Writes the field's number alone; the list prepared above is its value and has to follow at
  // once.
  tree.field(5958);
  tree.out.insert(tree.out.end(), items.out.begin(), items.out.end());
  tree.field(5959).byte(1);
  tree.field(5962).ref(sortColumn_).field(5963).zigzag(sortDirection_);
  tree.field(6208).zigzag(kVirtual | kCheck | kMulti | kBorder | kHScroll | kVScroll | kFullSelection);
  message.whole(kestrel::type::kTree, kTreeId, 1, tree);
  sample_records::addFloatingShell(message, {kShellId, kTreeId, 650, 380, 600, 370, "Tree"});
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));

  // Comes after the send, so the Shell's record is already on its way when the Display's list of
  // Shells names it.
  sample_records::joinDisplay(host, display_, kShellId, displayVersion_);
  std::cout << "[sample] Tree " << kTreeId << " of " << kTopFolders << " folders shown in Shell " << kShellId
            << std::endl;
}

// Brings the number of children sent for a folder up to end, which is a total and not an amount to
// add. The parent must be in nodes_, as at() throws otherwise. With 50 children sent, an end of
// 120 creates numbers 51 to 120.
void TreeHost::sendChildren(kestrel::testhost::TestHost& host, std::int64_t parent, std::int64_t end) {
  const std::int64_t sent = static_cast<std::int64_t>(nodes_.at(parent).children.size());
  // Caps the request at what the folder has, then leaves if nothing new remains. A repeated,
  // smaller, zero or negative end therefore sends nothing and uses up no version.
  end = std::min(end, childCount(nodes_.at(parent)));
  if (end <= sent) return;
  for (std::int64_t n = sent + 1; n <= end; ++n) {
    const std::int64_t child = addNode(parent, nodes_.at(parent).depth + 1, n);
    // Children are appended in number order without gaps, so the entry at position i is child i +
    // 1 and the position alone tells old from new below.
    nodes_.at(parent).children.push_back(child);
  }
  const std::uint64_t version = ++version_;
  Node& folder = nodes_.at(parent);
  // The whole list: the children sent before by reference, the new ones in place.
  RecordBytes list;
  list.varint(folder.children.size() + 1);
  for (std::size_t i = 0; i < folder.children.size(); ++i) {
    Node& child = nodes_.at(folder.children[i]);
    // sent still holds the count from before this call, so positions below it are children the
    // renderer was given earlier.
    if (static_cast<std::int64_t>(i) < sent) {
      itemRef(list, child.id);
      continue;
    }
    // The child's own record begins at this version; when the child is opened later, its change is
    // measured from here.
    child.version = version;
    list.varint(zigzagOf(child.id) * 2 + 2).varint(0);
    const bool isFile = child.depth == kFileDepth;
    RecordBytes fields;
    if (!isFile) fields.field(2880).ref(kFolderImageId);
    fields.field(2881).string(name(child));
    if ((child.id % 5) == 0) fields.field(6146).byte(1);  // checked
    if (!isFile) fields.field(6154).zigzag(childCount(child));
    // An invented size, made from the id so that it stays the same for an item: 10 to 909 KB. Id
    // 2000100 gives 74003700, remainder 300, so 310 KB. Only files show it.
    const std::string size = std::to_string((child.id * 37) % 900 + 10) + " KB";
    fields.field(6157)
        .varint(4)
        .string(name(child))
        .string(isFile ? "text" : std::to_string(childCount(child)) + " items")
        .string(isFile ? size : "");
    fields.endNested();
    list.out.insert(list.out.end(), fields.out.begin(), fields.out.end());
  }
  RecordBytes items;
  items.field(6155);
  items.out.insert(items.out.end(), list.out.begin(), list.out.end());
  WireMessage message;
  // The last number is the step from the folder's previous version. A top folder stands at 4 after
  // show, and the first change takes 11, so the step is 7. folder.version may be overwritten only
  // after this subtraction.
  message.change(kestrel::type::kTreeItem, parent, version, version - folder.version, items);
  folder.version = version;
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));
}

// A header click sorts the top folders by that column, flipping the
// direction when it is the sorted one already.
void TreeHost::sortBy(kestrel::testhost::TestHost& host, std::int64_t column) {
  // Must run before sortColumn_ is replaced, since it compares the click with the old column. A
  // new column starts upwards; a second click on it turns downwards, a third upwards again.
  sortDirection_ = column == sortColumn_ && sortDirection_ == kSortUp ? kSortDown : kSortUp;
  sortColumn_ = column;
  const auto key = [&](std::int64_t id) {
    const Node& node = nodes_.at(id);
    // All three keys rise with the folder's number: the count is 30 + 90n, and the last key is 200
    // + 37n for ids 2000001 to 2000012. Each column thus gives the same order of folders in a
    // given direction.
    return column == kColumnIds[0] ? node.number : column == kColumnIds[1] ? childCount(node) : (id * 37) % 900;
  };
  std::sort(top_.begin(), top_.end(), [&](std::int64_t a, std::int64_t b) {
    // Both directions compare strictly, as std::sort requires; negating the upward test instead
    // would make equal keys compare as less.
    return sortDirection_ == kSortUp ? key(a) < key(b) : key(a) > key(b);
  });
  RecordBytes fields;
  fields.field(5958).varint(top_.size() + 1);
  // Only the order changes, so references are enough and the items keep their versions and the
  // children already sent.
  for (const std::int64_t id : top_) itemRef(fields, id);
  fields.field(5962).ref(sortColumn_).field(5963).zigzag(sortDirection_);
  const std::uint64_t version = ++version_;
  WireMessage message;
  // The Tree's version is tracked apart from the folders', though the counter is shared. If
  // children went out as 11 and 12, the first sort takes 13 and its step from 4 is 9.
  message.change(kestrel::type::kTree, kTreeId, version, version - treeVersion_, fields);
  treeVersion_ = version;
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));
  std::cout << "[sample] Tree sorted by TreeColumn " << column << (sortDirection_ == kSortUp ? " up" : " down")
            << std::endl;
}

bool TreeHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f) {
  namespace ch = kestrel::channel;
  const auto itemName = [&](std::int64_t id) {
    const auto it = nodes_.find(id);
    // Looks up with find because the id comes from the frame; an id not in nodes_ is printed as
    // unknown instead of making at() throw.
    return it == nodes_.end() ? std::string("an unknown item") : name(it->second);
  };
  if (f.type == kestrel::type::kTree && f.id == kTreeId) {
    const kestrel::VEvent event = eventOf(f);
    const std::int64_t item = event.itemId.value_or(0);
    switch (f.channel) {
      case ch::kSetDataSetData: {
        // In this event index carries the id of the folder to fill, not a position. If it is
        // absent the parent becomes 0, which is not in nodes_, so the request is printed and goes
        // no further.
        const std::int64_t parent = event.index.value_or(0);
        std::cout << "[sample] SetData from Tree " << f.id << ": children of " << parent << " (" << itemName(parent)
                  << ") to " << event.end.value_or(0) << std::endl;
        // Guards the at() calls in sendChildren, which expect a known parent.
        if (nodes_.contains(parent)) sendChildren(host, parent, event.end.value_or(0));
        return true;
      }
      case ch::kTreeExpand:
      case ch::kTreeCollapse:
        std::cout << "[sample] " << (f.channel == ch::kTreeExpand ? "Expand" : "Collapse") << " from Tree " << f.id
                  << ": " << item << " (" << itemName(item) << ")" << std::endl;
        return true;
      case ch::kSelectionSelection:
      case ch::kSelectionDefaultSelection:
        std::cout << "[sample] " << (f.channel == ch::kSelectionSelection ? "Selection" : "DefaultSelection")
                  << " from Tree " << f.id << ": item " << item << " (" << itemName(item) << "), selection "
                  << idsOf(event) << ", detail " << event.detail.value_or(0) << ", state "
                  << hex(event.stateMask.value_or(0)) << std::endl;
        return true;
      case ch::kKeyKeyDown:
      case ch::kKeyKeyUp:
        std::cout << "[sample] " << (f.channel == ch::kKeyKeyDown ? "KeyDown" : "KeyUp") << " from Tree " << f.id
                  << ": key " << hex(event.keyCode.value_or(0)) << ", character " << event.character.value_or(0)
                  << ", state " << hex(event.stateMask.value_or(0)) << std::endl;
        return true;
      case ch::kMouseMouseDown:
      case ch::kMouseMouseUp:
      case ch::kMouseMouseDoubleClick:
        std::cout << "[sample] "
                  << (f.channel == ch::kMouseMouseDown ? "MouseDown"
                      : f.channel == ch::kMouseMouseUp ? "MouseUp"
                                                       : "MouseDoubleClick")
                  << " from Tree " << f.id << ": button " << event.button.value_or(0) << " at " << event.x.value_or(0)
                  << ", " << event.y.value_or(0) << ", count " << event.count.value_or(0) << ", state "
                  << hex(event.stateMask.value_or(0)) << std::endl;
        return true;
      default: return false;
    }
  }
  if (f.type != kestrel::type::kTreeColumn) return false;
  // Columns of other tables or trees have the same type, so the id decides whether the frame
  // belongs to this Tree.
  if (std::find(std::begin(kColumnIds), std::end(kColumnIds), f.id) == std::end(kColumnIds)) return false;
  switch (f.channel) {
    case ch::kControlResize:
      std::cout << "[sample] Resize of TreeColumn " << f.id << " to " << eventOf(f).width.value_or(0) << std::endl;
      return true;
    case ch::kControlMove:
      std::cout << "[sample] Move of TreeColumn " << f.id << " to index " << eventOf(f).index.value_or(0) << std::endl;
      return true;
    case ch::kSelectionSelection: sortBy(host, f.id); return true;
    case ch::kSelectionDefaultSelection:
      std::cout << "[sample] DefaultSelection from TreeColumn " << f.id << std::endl;
      return true;
    default: return false;
  }
}

}  // namespace sample_tree
