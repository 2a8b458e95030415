/*
 * Builds the wire records and reads the events that the sample's hosts have in common. The field
 * helpers take a RecordBytes, append to it and hand it back, so they nest: label and button start
 * from enabled(bounds({}, b)) and add their own fields. Incoming messages go the other way,
 * through framesOf to split them and eventOf to decode a body. Nothing is kept between calls;
 * joinDisplay changes the Shell list and the version counter its caller passes in.
 */
#include "launch/sample_records.h"

#include <algorithm>
#include <exception>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "toolkit/views/headless_view.h"

namespace sample_records {

using kestrel::testing::RecordBytes;

RecordBytes bounds(RecordBytes r, std::array<std::int64_t, 4> b) {
  r.field(1154).byte(1).zigzag(b[0]).zigzag(b[1]).zigzag(b[2]).zigzag(b[3]);
  return r;
}

std::vector<kestrel::testhost::Frame> framesOf(const kestrel::testhost::Message& message) {
  // The batch form is tried first; a message that is not a batch is parsed as one frame and
  // returned as a list of one.
  if (auto batch = kestrel::testhost::parseBatch(message)) return *batch;
  if (auto frame = kestrel::testhost::parseFrame(message)) return {*frame};
  return {};
}

bool holdsChannel(const kestrel::testhost::Message& message, std::int64_t channel) {
  const std::vector<kestrel::testhost::Frame> frames = framesOf(message);
  return std::any_of(frames.begin(), frames.end(),
                     [channel](const kestrel::testhost::Frame& f) { return f.channel == channel; });
}

RecordBytes enabled(RecordBytes r) {
  r.field(1160).byte(2);
  return r;
}

RecordBytes label(std::array<std::int64_t, 4> b, const std::string& text) {
  RecordBytes r = enabled(bounds({}, b));
  r.field(2945).string(text);
  return r;
}

RecordBytes button(std::array<std::int64_t, 4> b, const std::string& text, std::int64_t style) {
  RecordBytes r = enabled(bounds({}, b));
  r.field(325).string(text);
  r.field(6208).zigzag(style);
  return r;
}

RecordBytes withChildren(const std::vector<std::int64_t>& children) {
  RecordBytes r;
  // The count goes out as size plus one: two children write 3, an empty list writes 1.
  r.field(1025).varint(children.size() + 1);
  for (const std::int64_t id : children) r.ref(id);
  return r;
}

RecordBytes iconImage(const std::vector<std::uint8_t>& rgba) {
  constexpr int kSize = 16;
  const std::vector<std::uint8_t> png = tk::encodePng(kSize, kSize, rgba);
  RecordBytes data;
  data.field(2816).varint(png.size() + 1);
  data.out.insert(data.out.end(), png.begin(), png.end());
  data.field(2818).zigzag(kSize).field(2819).zigzag(kSize).endNested();
  RecordBytes image;
  image.field(2753).zigzag(kSize).field(2754).byte(1);
  // The nested record, already closed by endNested, has to follow field 2754's byte directly; a
  // field written in between would split the two.
  image.out.insert(image.out.end(), data.out.begin(), data.out.end());
  image.field(2757).zigzag(kSize);
  return image;
}

void addFloatingShell(kestrel::testing::WireMessage& message, const FloatingShell& shell) {
  RecordBytes record;
  record.field(1025).varint(2).ref(shell.child);
  record.field(1154).byte(1).zigzag(shell.x).zigzag(shell.y).zigzag(shell.width).zigzag(shell.height);
  record.field(1539).string(shell.title);
  record.field(6208).zigzag(0x20 | 0x40 | 0x400 | 0x10);
  message.whole(kestrel::type::kShell, shell.id, 1, record);
}

void joinDisplay(kestrel::testhost::TestHost& host, DisplayShells& display, std::int64_t shellId,
                 std::uint64_t& version) {
  // Added before the record is built, so the record lists the new Shell too. Ids are not checked
  // for duplicates: join a Shell once.
  display.shells.push_back(shellId);
  RecordBytes record;
  record.field(1795).zigzag(display.mainShellId);
  record.field(1797).varint(display.shells.size() + 1);
  for (const std::int64_t id : display.shells) record.ref(id);
  kestrel::testing::WireMessage shells;
  // The counter is the caller's and is raised before use: 2,000,000 goes out as 2,000,001 and
  // stays there for the next join.
  shells.holder(kestrel::type::kDisplay, display.displayId, ++version, record);
  host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, shells.bytes()));
}

kestrel::VEvent eventOf(const kestrel::testhost::Frame& f) {
  kestrel::VEvent event;
  try {
    kestrel::WidgetWireReader(f.body).readFields(event);
  } catch (const std::exception&) {
    // A body that is no event record prints as an empty event.
  }
  return event;
}

std::string idsOf(const kestrel::VEvent& event) {
  std::string text = "[";
  // An event without the list prints as [], the same as an empty list.
  if (event.segments) {
    for (std::size_t i = 0; i < event.segments->size(); ++i) {
      if (i > 0) text.append(", ");
      text.append(std::to_string((*event.segments)[i]));
    }
  }
  return text.append("]");
}

}  // namespace sample_records
