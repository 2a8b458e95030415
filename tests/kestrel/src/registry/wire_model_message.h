// Builds "swt.tessel.wire" message bodies for tests: a record count, then
// records of kind, length, header and field deltas with values.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kestrel/src/models/record_bytes.h"

namespace kestrel::testing {

class WireMessage {
 public:
  WireMessage& whole(int64_t type, int64_t id, uint64_t versionDelta, const RecordBytes& fields = {}) {
    RecordBytes h;
    h.varint(uint64_t(type) * 2 + 1).zigzag(id).varint(versionDelta);
    version_ += versionDelta;
    return record(1, h, fields);
  }
  WireMessage& change(int64_t type, int64_t id, uint64_t versionDelta, uint64_t baseDistance,
                      const RecordBytes& fields = {}) {
    RecordBytes h;
    h.varint(uint64_t(type) * 2 + 1).zigzag(id).varint(versionDelta).varint(baseDistance);
    version_ += versionDelta;
    return record(2, h, fields);
  }
  WireMessage& image(int64_t id, const RecordBytes& fields = {}) {
    RecordBytes h;
    h.zigzag(id);
    return record(3, h, fields);
  }
  WireMessage& holder(int64_t type, int64_t id, uint64_t versionDelta, const RecordBytes& fields = {}) {
    RecordBytes h;
    h.varint(uint64_t(type) * 2 + 1).zigzag(id).varint(versionDelta);
    version_ += versionDelta;
    return record(4, h, fields);
  }
  WireMessage& record(uint8_t kind, const RecordBytes& header, const RecordBytes& fields) {
    ++count_;
    body_.push_back(kind);
    RecordBytes len;
    len.varint(header.out.size() + fields.out.size());
    body_.insert(body_.end(), len.out.begin(), len.out.end());
    body_.insert(body_.end(), header.out.begin(), header.out.end());
    body_.insert(body_.end(), fields.out.begin(), fields.out.end());
    return *this;
  }
  // The running version: that of the last versioned record so far.
  uint64_t version() const { return version_; }
  std::vector<uint8_t> bytes() const {
    // Reserved first: GCC 12 at -O3 reports a false -Warray-bounds when a
    // four-byte vector grows by insert.
    std::vector<uint8_t> out;
    out.reserve(4 + body_.size());
    for (const int shift : {0, 8, 16, 24}) out.push_back(uint8_t(count_ >> shift));
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  uint32_t count_ = 0;
  uint64_t version_ = 0;
  std::vector<uint8_t> body_;
};

}  // namespace kestrel::testing
