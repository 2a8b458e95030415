// What the sample's hosts share: a small image record, and reading the
// events they print.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/test_host.h"
#include "tests/kestrel/src/models/record_bytes.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel {
class VEvent;
}  // namespace kestrel

namespace sample_records {

// The Display a floating Shell joins: its id, main Shell and Shells so far.
struct DisplayShells {
  std::int64_t displayId = 1;
  std::int64_t mainShellId = 0;
  std::vector<std::int64_t> shells;
};

// A titled Shell floating over the main one (TITLE | CLOSE | MAX | RESIZE)
// that holds one control.
struct FloatingShell {
  std::int64_t id = 0;
  std::int64_t child = 0;
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  std::string title;
};
void addFloatingShell(kestrel::testing::WireMessage& message, const FloatingShell& shell);

// Lists the Shell among the Display's Shells and sends the Display's holder
// record under the next of `version`.
void joinDisplay(kestrel::testhost::TestHost& host, DisplayShells& display, std::int64_t shellId,
                 std::uint64_t& version);

// The record with a control's bounds (x, y, width, height) added.
kestrel::testing::RecordBytes bounds(kestrel::testing::RecordBytes r, std::array<std::int64_t, 4> b);
// A control's record with `enabled` true.
kestrel::testing::RecordBytes enabled(kestrel::testing::RecordBytes r);
// An enabled Label with its text, and an enabled Button with its text and style.
kestrel::testing::RecordBytes label(std::array<std::int64_t, 4> b, const std::string& text);
kestrel::testing::RecordBytes button(std::array<std::int64_t, 4> b, const std::string& text, std::int64_t style);
// A composite's record listing its children.
kestrel::testing::RecordBytes withChildren(const std::vector<std::int64_t>& children);

// The record of a 16 x 16 image from its RGBA pixels, row by row.
kestrel::testing::RecordBytes iconImage(const std::vector<std::uint8_t>& rgba);

// The frames of a message, one or a batch; none when it holds no frame.
std::vector<kestrel::testhost::Frame> framesOf(const kestrel::testhost::Message& message);
// Whether a frame of the message is on `channel`.
bool holdsChannel(const kestrel::testhost::Message& message, std::int64_t channel);

// The event record of a frame; an empty event when the body is not one.
kestrel::VEvent eventOf(const kestrel::testhost::Frame& f);

// The event's int list (the rows or items it names) as "[a, b]".
std::string idsOf(const kestrel::VEvent& event);

}  // namespace sample_records
