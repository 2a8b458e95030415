/*
 * Builds a page of date widgets, a split form and a scrolled list, and answers their selection
 * events. add() writes the whole scene, with the form's panes and sash coming from
 * layOutSashForm(). answer() uses that same method again after a drag: it stores the new position
 * in sashX_, lays out the three parts and sends them under versions counted by version_. Events
 * from the dates and the scroll bar are only printed.
 */
#include "launch/sample_layouts.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <string>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "launch/sample_records.h"

namespace sample_layouts {

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;
using sample_records::bounds;
using sample_records::enabled;
using sample_records::eventOf;
using sample_records::label;
using sample_records::withChildren;

constexpr std::int64_t kDateId = 300, kTimeId = 301, kCalendarId = 302;
constexpr std::int64_t kSashFormId = 303, kLeftPaneId = 304, kSashId = 305, kRightPaneId = 306;
constexpr std::int64_t kLeftLabelId = 307, kRightLabelId = 308, kHeadingId = 309;
// The list's labels take 320 to 359, counting up from kFirstLabelId.
constexpr std::int64_t kScrolledId = 310, kContentId = 311, kBarId = 312, kFirstLabelId = 320;
constexpr std::int64_t kLabels = 40, kLabelPitch = 28;
constexpr std::int64_t kFormWidth = 360, kFormHeight = 160, kSashWidth = 4;
constexpr std::int64_t kDropDown = 0x4, kTime = 0x80, kCalendar = 0x400, kWeekNumbers = 0x4000;
constexpr std::int64_t kVScroll = 0x200, kBorder = 0x800;

// A date at 29 December 2026, 09:30:00 (the month counts from 0).
RecordBytes dateTime(std::array<std::int64_t, 4> b, std::int64_t style) {
  RecordBytes r = enabled(bounds({}, b));
  r.field(1472).zigzag(29).field(1473).zigzag(9).field(1474).zigzag(30).field(1475).zigzag(11);
  r.field(1476).zigzag(0).field(1477).zigzag(2026);
  r.field(6208).zigzag(style);
  return r;
}

// A pane of the SashForm: a tinted ground (blue, green, red, alpha) and a label.
RecordBytes pane(std::int64_t child, std::array<std::int64_t, 4> b, std::array<std::uint8_t, 4> ground) {
  RecordBytes r = withChildren({child});
  r.field(1152).byte(1).bytes({ground[0], ground[1], ground[2], ground[3]});
  return enabled(bounds(std::move(r), b));
}

}  // namespace

// Starts the sash in the middle: (360 - 4) / 2 = 178, which leaves 178 for each pane.
LayoutHost::LayoutHost() : sashX_((kFormWidth - kSashWidth) / 2) {}

std::vector<std::int64_t> LayoutHost::add(WireMessage& message) const {
  using namespace kestrel::type;
  message.whole(kLabel, kHeadingId, 1, label({20, 130, 300, 20}, "Dates, a sash and a scrolled list"));
  message.whole(kDateTime, kDateId, 1, dateTime({20, 156, 170, 32}, kDropDown));
  message.whole(kDateTime, kTimeId, 1, dateTime({200, 156, 130, 32}, kTime));
  message.whole(kDateTime, kCalendarId, 1, dateTime({20, 200, 290, 250}, kCalendar | kWeekNumbers));
  message.whole(kLabel, kLeftLabelId, 1, label({12, 12, 150, 24}, "Left pane"));
  message.whole(kLabel, kRightLabelId, 1, label({12, 12, 150, 24}, "Right pane"));
  // A step of 1 keeps these records in line with the others of the scene.
  layOutSashForm(message, 1);
  message.whole(
      kSashForm, kSashFormId, 1,
      enabled(bounds(withChildren({kLeftPaneId, kSashId, kRightPaneId}), {340, 200, kFormWidth, kFormHeight})));
  std::vector<std::int64_t> labels;
  for (std::int64_t i = 0; i < kLabels; ++i) {
    const std::int64_t id = kFirstLabelId + i;
    labels.push_back(id);
    // Rows start 28 apart: the first at 4, the last at 4 + 28 * 39 = 1096, ending at 1120.
    message.whole(kLabel, id, 1, label({8, 4 + kLabelPitch * i, 200, 24}, "Scrolled label " + std::to_string(i + 1)));
  }
  // 28 * 40 + 8 = 1128, which leaves 8 below the last label.
  message.whole(kComposite, kContentId, 1, bounds(withChildren(labels), {0, 0, 220, kLabelPitch * kLabels + 8}));
  RecordBytes bar;
  // The content's height of 1128 is repeated here, so a change to one has to reach the other.
  bar.boolean(4416, true).field(4418).zigzag(kLabelPitch * kLabels + 8).field(4419).zigzag(0);
  bar.field(4420).zigzag(0).field(4421).zigzag(236).boolean(4422, true).field(4423).zigzag(236);
  message.whole(kScrollBar, kBarId, 1, bar);
  RecordBytes scrolled = enabled(bounds(withChildren({kContentId}), {720, 200, 240, 240}));
  // The content is referred to here as well as in the child list. The style bits are combined into
  // one number.
  scrolled.field(4481).ref(kBarId).field(4545).ref(kContentId).field(6208).zigzag(kVScroll | kBorder);
  message.whole(kScrolledComposite, kScrolledId, 1, scrolled);
  return {kHeadingId, kDateId, kTimeId, kCalendarId, kSashFormId, kScrolledId};
}

// The panes on either side of the sash, and the sash where the host keeps
// it; the first record steps the message's versions by `version`.
void LayoutHost::layOutSashForm(WireMessage& message, std::uint64_t version) const {
  using namespace kestrel::type;
  // Only this first record takes the caller's step; the next two add 1 each. In a fresh message a
  // step of V gives versions V, V + 1 and V + 2.
  message.whole(kComposite, kLeftPaneId, version,
                pane(kLeftLabelId, {0, 0, sashX_, kFormHeight}, {0xf4, 0xe8, 0xe0, 0xff}));
  message.whole(kSash, kSashId, 1, enabled(bounds({}, {sashX_, 0, kSashWidth, kFormHeight})));
  // Takes what the left pane and the sash leave. With sashX_ at 178 it starts at 182 and is 178
  // wide, so the three widths add up to 360.
  message.whole(kComposite, kRightPaneId, 1,
                pane(kRightLabelId, {sashX_ + kSashWidth, 0, kFormWidth - sashX_ - kSashWidth, kFormHeight},
                     {0xe0, 0xf0, 0xe4, 0xff}));
}

// Only the two selection channels are handled; the widget's type and id then decide which branch
// takes the frame.
bool LayoutHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f) {
  if (f.channel != kestrel::channel::kSelectionSelection && f.channel != kestrel::channel::kSelectionDefaultSelection)
    return false;
  if (f.type == kestrel::type::kDateTime && (f.id == kDateId || f.id == kTimeId || f.id == kCalendarId)) {
    const kestrel::VEvent e = eventOf(f);
    if (f.channel == kestrel::channel::kSelectionDefaultSelection) {
      std::cout << "[sample] DefaultSelection from DateTime " << f.id << std::endl;
      return true;
    }
    // The date comes in the event's general fields, with the month counted from 0. Values of 29,
    // 11, 2026, 9, 30 and 0 print as 29-12-2026 9:30:0.
    std::cout << "[sample] DateTime " << f.id << ": " << e.x.value_or(0) << "-" << e.y.value_or(0) + 1 << "-"
              << e.width.value_or(0) << " " << e.height.value_or(0) << ":" << e.count.value_or(0) << ":"
              << e.index.value_or(0) << std::endl;
    return true;
  }
  if (f.type == kestrel::type::kSash && f.id == kSashId) {
    const kestrel::VEvent e = eventOf(f);
    // Keeps at least 40 for each pane, so the position stays between 40 and 316. A drag to 350 is
    // stored as 316 and the right pane is left with 360 - 316 - 4 = 40. An event without a
    // position keeps the sash where it is.
    sashX_ = std::clamp<std::int64_t>(e.x.value_or(sashX_), 40, kFormWidth - kSashWidth - 40);
    WireMessage message;
    layOutSashForm(message, version_);
    // The layout used up three versions, so the next drag starts just past them. A fourth record
    // in layOutSashForm() would need a 4 here.
    version_ += 3;
    host.send(kestrel::testhost::frameOn(kestrel::channel::kSwtTesselWire, message.bytes()));
    // Prints the position asked for beside the one used, which differ when the limits took effect.
    std::cout << "[sample] Sash dragged to " << e.x.value_or(0) << ": panes laid out at " << sashX_ << std::endl;
    return true;
  }
  if (f.type == kestrel::type::kScrollBar && f.id == kBarId) {
    // Nothing is sent back for a scroll.
    std::cout << "[sample] ScrolledComposite scrolled to " << eventOf(f).index.value_or(0) << std::endl;
    return true;
  }
  return false;
}

}  // namespace sample_layouts
