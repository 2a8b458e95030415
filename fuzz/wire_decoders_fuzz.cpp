// The wire decoders under fuzzing: the receive path (frames, batches, named
// endpoints, widget operations), tagged values, widget-wire records and GC
// streams. Malformed input must end in one of the wire's own errors, never
// in undefined behaviour or a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz/fuzz_errors.h"
#include "fuzz/fuzz_targets.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"

namespace {

using kestrel::Bytes;
using kestrel::WidgetWireReader;

// Accepts every field and reads a value kind chosen by the field number.
struct AnyModel : kestrel::WireReadable {
  // The remainder picks the kind: field 325 gives 5 and reads floats, field 2881 gives 1 and reads
  // a string. The cast to unsigned keeps the remainder within 0 to 15 for a negative number too,
  // so -1 gives 15. Remainder 15 is the one that is refused: it returns false with nothing read.
  bool readWire(std::int64_t field, WidgetWireReader& r) override {
    switch (static_cast<std::uint64_t>(field) % 16) {
      case 0: r.zigzag(); break;
      case 1: r.string(); break;
      case 2: r.boolBoxed(); break;
      case 3: r.ints(); break;
      case 4: r.strings(); break;
      case 5: r.floats(); break;
      case 6: r.chars(); break;
      case 7: r.boolMap(); break;
      case 8: r.stringMap(); break;
      case 9: r.color(); break;
      case 10: r.rect(); break;
      case 11: r.runs(); break;
      // Nested objects are AnyModel again, so the input itself decides how deep the reading goes.
      case 12: r.object<AnyModel>([] { return std::make_shared<AnyModel>(); }); break;
      case 13: r.objects<AnyModel>([] { return std::make_shared<AnyModel>(); }); break;
      case 14: r.bytes(); break;
      default: return false;
    }
    return true;
  }
  std::string wireClassName() const override { return "AnyModel"; }
};

// Reads one tag per step and lets it choose how the bytes after it are consumed. The walk ends at
// the end of the data, on a reading error, or quietly after 10000 tags, whatever is left.
void walkGcStream(Bytes data) {
  kestrel::GcWireReader r(data);
  for (int steps = 0; !r.atEnd() && steps < 10000; ++steps) {
    const std::uint64_t tag = r.varint();
    if (tag == kestrel::GcWireReader::kTagState || tag == kestrel::GcWireReader::kTagNewState) {
      AnyModel m;
      r.wire().fields(m);
    } else if (tag == kestrel::GcWireReader::kTagEscape) {
      r.readEscape();
      // The three offsets come from the escape that readEscape has just read, so that call must
      // stay first. They go with the whole of data, not with a slice of it.
      kestrel::VintraCommService::deliverEscape(data, r.escapeStart(), r.bodyStart(), r.bodyEnd());
    } else {
      const std::int64_t op = r.opNumber(tag);
      // The parity of the op number picks one of two argument layouts: op 4 skips "iiii", op 5 the
      // longer one.
      r.skip(op % 2 == 0 ? "iiii" : "sIbdfw");
    }
  }
}

struct Harness {
  Harness() {
    using kestrel::VintraCommService;
    VintraCommService::onWidgetOp(kestrel::type::kButton, kestrel::channel::kSelectionSelection,
                                  [](std::int64_t, Bytes bytes, std::size_t s, std::size_t e) {
                                    WidgetWireReader r;
                                    r.reset(bytes, s, e);
                                    AnyModel m;
                                    r.fields(m);
                                    return kestrel::OpResult(false);
                                  });
    VintraCommService::onWidgetOp(kestrel::type::kGC, kestrel::channel::kB,
                                  [](std::int64_t, Bytes bytes, std::size_t s, std::size_t e) {
                                    // s and e are offsets into bytes, e exclusive: 4 and 10 pass
                                    // on six bytes.
                                    walkGcStream(bytes.subspan(s, e - s));
                                    return kestrel::OpResult(true);
                                  });
    VintraCommService::on(0, 0, 65, [](const kestrel::TaggedValue&) {});
    VintraCommService::onBytes(8, 1, 54, [](Bytes body) {
      kestrel::TaggedValues::boolField(body, 0, 123);
      kestrel::TaggedValues::intField(body, 0, 446);
    });
  }
};

}  // namespace

namespace kestrel::fuzz {

void wireDecoders(Input input) {
  // Built on the first input only; later inputs reuse its registrations.
  static Harness harness;
  expectWireErrorsOnly([&] { kestrel::TaggedValues::decodeAt(input, 0); });
  expectWireErrorsOnly([&] {
    WidgetWireReader r(input);
    AnyModel m;
    r.fields(m);
  });
  expectWireErrorsOnly([&] { walkGcStream(input); });
  expectWireErrorsOnly([&] {
    kestrel::VintraCommService::comm().receiveAndReport(std::vector<std::uint8_t>(input.begin(), input.end()));
    // Tasks the message posted run here, inside the same error check and before the next input.
    tk::Loop::current().runUntilIdle();
  });
  // Held operations would pile up across inputs; start each one clean.
  kestrel::VintraCommService::forgetWidgetOps(1);
}

}  // namespace kestrel::fuzz
