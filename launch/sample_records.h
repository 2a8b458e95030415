// What the sample's hosts share: a small image record, and reading the
// events they print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/test_host.h"
#include "tests/kestrel/src/models/record_bytes.h"

namespace kestrel {
class VEvent;
}  // namespace kestrel

namespace sample_records {

// The record of a 16 x 16 image from its RGBA pixels, row by row.
kestrel::testing::RecordBytes iconImage(const std::vector<std::uint8_t>& rgba);

// The event record of a frame; an empty event when the body is not one.
kestrel::VEvent eventOf(const kestrel::testhost::Frame& f);

// The event's int list (the rows or items it names) as "[a, b]".
std::string idsOf(const kestrel::VEvent& event);

}  // namespace sample_records
