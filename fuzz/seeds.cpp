#include "fuzz/seeds.h"

#include <initializer_list>

#include "fuzz/fuzz_targets.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel::fuzz {

namespace {

using testing::RecordBytes;
using testing::WireMessage;
using Wire = RecordBytes;
using Message = WireMessage;

Wire& refs(Wire& w, std::initializer_list<std::int64_t> ids) {
  w.varint(ids.size() + 1);
  for (const std::int64_t id : ids) w.ref(id);
  return w;
}
// A nested object's fields end with a zero delta.
Wire& nestedEnd(Wire& w) { return w.byte(0).restartFields(); }
Wire& append(Wire& w, const Wire& more) {
  w.out.insert(w.out.end(), more.out.begin(), more.out.end());
  return w;
}

constexpr std::uint64_t kListChange = 0x80000001ULL;
constexpr std::int64_t kButton = type::kButton, kDisplay = type::kDisplay, kShell = type::kShell, kTree = type::kTree,
                       kTreeItem = type::kTreeItem;

std::uint8_t targetByte(void (*run)(Input)) {
  for (std::uint8_t i = 0; i < kTargetCount; ++i)
    if (kTargets[i].run == run) return firstByteOf(i);
  return 0;
}

// The registry target's input: which keys to hold, then length-prefixed
// messages.
std::vector<std::uint8_t> registryInput(std::uint8_t held, std::initializer_list<Message> messages) {
  // Reserved first, here and below: GCC 12 at -O3 reports a false
  // -Warray-bounds when a vector of a byte or two grows by insert.
  std::vector<std::uint8_t> out;
  out.reserve(2 + 1024);
  out.push_back(targetByte(registryMessages));
  out.push_back(held);
  for (const Message& m : messages) {
    const auto b = m.bytes();
    out.push_back(static_cast<std::uint8_t>(b.size()));
    out.push_back(static_cast<std::uint8_t>(b.size() >> 8));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A Wire with room: GCC 12 at -O3 reports a false -Wstringop-overflow when
// an empty one's first bytes are inlined into a caller.
Wire roomy() {
  Wire w;
  w.out.reserve(64);
  return w;
}

Wire configRecord() {
  Wire w = roomy();
  w.field(1088).string("/tmp/none").field(1096).byte(1).field(1097).string(",");
  return w;
}

// A Display with two Shells, Buttons with a font and an image, and a Tree
// with items described in place.
Message scene() {
  Wire config = configRecord();
  Wire display;
  append(display.field(1793).byte(1), nestedEnd(config));
  refs(display.field(1795).zigzag(2).field(1797), {2, 5});
  Wire shell;
  refs(shell.field(1025), {3, 4, 6}).field(1539).string("Main");
  Wire fontData;
  nestedEnd(fontData.field(2176).zigzag(12).field(2177).string("Inter"));
  Wire font;
  nestedEnd(append(font.field(2112).varint(2).byte(1), fontData));
  Wire button;
  button.field(322).ref(40).field(325).string("OK");
  Wire styled;
  append(styled.field(1161).byte(1), font).field(325).string("Cancel");
  Wire item;
  nestedEnd(item.field(2881).string("row"));
  Wire tree;
  append(tree.field(5958).varint(3).varint(4 * 9 + 2).varint(0), item).varint(4 * 10 + 1);
  Wire image;
  image.field(2753).zigzag(16).field(2757).zigzag(16);
  Message m;
  m.holder(kDisplay, 1, 1, display)
      .whole(kShell, 2, 0, shell)
      .whole(kShell, 5, 0, Wire().field(1539).string("Other"))
      .whole(kButton, 3, 0, button)
      .whole(kButton, 4, 0, styled)
      .whole(kTree, 6, 0, tree)
      .whole(kTreeItem, 10, 0, Wire().field(2881).string("second"))
      .image(40, image);
  return m;
}

// Checksum of a list of ids: h = n, then h = (31h + id) mod 2^30.
std::uint64_t checksum(std::initializer_list<std::int64_t> ids) {
  std::uint64_t h = ids.size();
  for (const std::int64_t id : ids) h = (31 * h + static_cast<std::uint64_t>(id)) & 0x3FFFFFFFULL;
  return h;
}

// Changes on the scene, at version 2 on the scene's 1: a list change of
// the Shell's children (drops 4, adds 7), the Display's reference list (a
// Display is not a widget: it comes whole again, as a holder), a tree
// item's text; then a change on a stale base, which asks for the widget
// again.
Message changes() {
  Wire children;
  children.field(1025).varint(kListChange).varint(checksum({3, 7, 6})).varint(1).varint(1).varint(1).ref(7);
  Wire shells;
  refs(shells.field(1797), {2});
  Message m;
  m.whole(kButton, 7, 2, Wire().field(325).string("new"))
      .change(kShell, 2, 0, 1, children)
      .holder(kDisplay, 1, 0, shells)
      .change(kTreeItem, 10, 0, 1, Wire().field(2881).string("changed"))
      .change(kButton, 3, 1, 9, Wire().field(325).string("stale"));
  return m;
}

// A Shell record ended by a 0 byte, which a top-level record cannot read:
// it fails, and its node is evicted.
Message failing() {
  Message m;
  Wire shell = roomy();
  shell.field(1539).string("Shell").byte(0);
  Wire button = roomy();
  button.field(999).byte(1);
  m.whole(kShell, 12, 1, shell).whole(kButton, 13, 0, button);
  return m;
}

std::vector<std::uint8_t> prefixed(std::uint8_t target, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(1 + bytes.size());
  out.push_back(target);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// A "navigate" reply: a listing of a directory with a folder and files, or
// with a field of the wrong kind.
std::vector<std::uint8_t> listing(bool wrongKind) {
  TaggedValue::Map map{{"path", TaggedValue(u"/home/a")},
                       {"parent", TaggedValue(u"/home")},
                       {"separator", TaggedValue(u"/")},
                       {"roots", TaggedValue(TaggedValue::List{u"/"})},
                       {"dirs", TaggedValue(TaggedValue::List{u"docs"})},
                       {"files", TaggedValue(TaggedValue::List{u"a.txt", u"b", TaggedValue(7)})},
                       {"created", wrongKind ? TaggedValue(1) : TaggedValue(true)}};
  return prefixed(targetByte(fileChooserReplies), TaggedValues::encode(TaggedValue(std::move(map))));
}

// What the registry seeds leave: the scene's widgets at version 1; after
// the changes, the changed ones at 2 and the stale change's Button still
// at 1; the Display with the Shells of each of its holders.
const std::vector<std::pair<std::int64_t, std::int64_t>> kSceneVersions = {{2, 1}, {5, 1}, {3, 1}, {4, 1},
                                                                           {6, 1}, {9, 1}, {10, 1}};
const std::vector<std::pair<std::int64_t, std::int64_t>> kChangedVersions = {{2, 2}, {7, 2}, {10, 2}, {3, 1}};
const std::pair<std::int64_t, std::vector<std::int64_t>> kSceneDisplay = {1, {2, 5}}, kChangedDisplay = {1, {2}};

}  // namespace

std::vector<Seed> seeds() {
  const std::uint8_t wire = targetByte(wireDecoders);
  const std::uint8_t config = targetByte(configRecords);
  const std::uint8_t gc = targetByte(gcFrames);
  return {
      // fillRectangle(-1, 2, 3, 4) twice, a field update setting alpha 128,
      // then a drawLine, a drawText and a drawPolyline.
      {"gc-shapes",
       prefixed(gc, {0x03, 0xB0, 0x01, 0x01, 0x04, 0x06, 0x08, 0x05, 0x01, 0x04, 0x06, 0x08, 0x01, 0x07, 0x82, 0x26,
                     0x01, 0x80, 0x02, 0x00, 0x03, 0x90, 0x01, 0x00, 0x00, 0x14, 0x14, 0x03, 0x98, 0x01, 0x05, 0x41,
                     0x42, 0x02, 0x02, 0x00, 0x03, 0x95, 0x01, 0x07, 0x00, 0x00, 0x14, 0x00, 0x14, 0x14})},
      // A dashed rectangle outline (lineStyle 2, width 2) and an oval.
      {"gc-dashes", prefixed(gc, {0x01, 0x08, 0xA8, 0x26, 0x01, 0x04, 0x02, 0x04, 0x00, 0x03, 0x96, 0x01,
                                  0x02, 0x02, 0x28, 0x28, 0x03, 0x91, 0x01, 0x04, 0x04, 0x20, 0x10})},
      // An op number without a decoder, then a tag that no op was defined for.
      {"gc-unknown", prefixed(gc, {0x03, 0x89, 0x01, 0x01, 0x02, 0x06, 0x00})},
      {"wire-tagged-map", prefixed(wire, {0x82, 0x01, 0xF5, 0x08, 0x01, 0xA1, 0x07, 0x03, 0x02})},
      {"wire-button-record",
       prefixed(wire, {0xB1, 0x01, 0x08, 0x22, 0x80, 0x01, 0x02, 0x82, 0x01, 0x05, 0x41, 0x42, 0x00})},
      {"wire-batch",
       prefixed(wire, {0xAE, 0x03, 0x82, 0x01, 0x03, 0xF5, 0x03, 0x02, 0xB1, 0x01, 0x08, 0x02, 0x01, 0x00})},
      {"wire-gc-stream", prefixed(wire, {0xF9, 0x01, 0x2F, 0x02, 0x03, 0x8C, 0x01, 0x02, 0x04, 0x06, 0x08,
                                         0x05, 0x02, 0x04, 0x06, 0x08, 0x02, 0x82, 0x01, 0x03, 0xF5, 0x00})},
      {"wire-tagged-list", prefixed(wire, {0xF5, 0x07, 0x02, 0x05, 0x04, 0xAC, 0x20, 0x06, 0x02, 0x01, 0x02})},
      {"wire-short", prefixed(wire, {0x05, 0x00, 0x0A, 0x6B, 0x0E})},
      {"registry-scene", registryInput(0x00, {scene()}), {}, kSceneVersions, {kSceneDisplay}},
      {"registry-scene-held",
       registryInput(0xFF, {scene(), changes()}),
       {3},
       kChangedVersions,
       {kSceneDisplay, kChangedDisplay}},
      {"registry-changes",
       registryInput(0x05, {scene(), changes(), failing()}),
       {3, 12, 13},
       kChangedVersions,
       {kSceneDisplay, kChangedDisplay}},
      {"registry-failing", registryInput(0x02, {failing(), scene()}), {12, 13}, kSceneVersions, {kSceneDisplay}},
      {"chooser-listing", listing(false)},
      {"chooser-wrong-kind", listing(true)},
      {"config-record", prefixed(config,
                                 [] {
                                   Wire w = configRecord();
                                   return nestedEnd(w).out;
                                 }())},
  };
}

}  // namespace kestrel::fuzz
