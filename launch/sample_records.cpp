#include "launch/sample_records.h"

#include <exception>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/models/models.h"
#include "toolkit/views/headless_view.h"

namespace sample_records {

using kestrel::testing::RecordBytes;

RecordBytes iconImage(const std::vector<std::uint8_t>& rgba) {
  constexpr int kSize = 16;
  const std::vector<std::uint8_t> png = tk::encodePng(kSize, kSize, rgba);
  RecordBytes data;
  data.field(2816).varint(png.size() + 1);
  data.out.insert(data.out.end(), png.begin(), png.end());
  data.field(2818).zigzag(kSize).field(2819).zigzag(kSize).endNested();
  RecordBytes image;
  image.field(2753).zigzag(kSize).field(2754).byte(1);
  image.out.insert(image.out.end(), data.out.begin(), data.out.end());
  image.field(2757).zigzag(kSize);
  return image;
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
  if (event.segments) {
    for (std::size_t i = 0; i < event.segments->size(); ++i) {
      if (i > 0) text.append(", ");
      text.append(std::to_string((*event.segments)[i]));
    }
  }
  return text.append("]");
}

}  // namespace sample_records
