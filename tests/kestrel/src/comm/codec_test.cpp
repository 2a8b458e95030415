// Byte examples and malformed input for the wire encodings: tagged values,
// widget-wire values and records, frame headers, number tables and keys, and
// the GC stream reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "kestrel/src/comm/channel_header.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- tagged values ----

struct TaggedCase {
  const char* name;
  TaggedValue value;
  const char* bytes;
};

class TaggedBytes : public EngineTest, public ::testing::WithParamInterface<TaggedCase> {};

TEST_P(TaggedBytes, EncodesAsGivenAndDecodesBack) {
  const TaggedCase& c = GetParam();
  EXPECT_EQ(TaggedValues::encode(c.value), hex(c.bytes));
  EXPECT_EQ(TaggedValues::decode(hex(c.bytes)), c.value);
}

// After the leading F5 a tag byte gives the kind, and integers follow as zigzag varints: 64
// becomes 128, written 80 01. A text's prefix is 2 x length + 1 with one byte per unit or 2 x
// length + 2 with two, so the accented letter is 03 E9 and the euro sign 04 AC 20. A map key is 2
// x number + 1 if the key table has it (x is 464, hence 929 or A1 07), 0 and the text when first
// spelled out, or an even back reference: the inner t0 is written 02.
INSTANTIATE_TEST_SUITE_P(
    Examples, TaggedBytes,
    ::testing::Values(
        TaggedCase{"null", TaggedValue(), "F5 00"}, TaggedCase{"true", true, "F5 01"},
        TaggedCase{"false", false, "F5 02"}, TaggedCase{"one", 1, "F5 03 02"}, TaggedCase{"minusOne", -1, "F5 03 01"},
        TaggedCase{"sixtyFour", 64, "F5 03 80 01"}, TaggedCase{"emptyText", u"", "F5 05 01"},
        TaggedCase{"latin1Text", u"\u00e9", "F5 05 03 E9"}, TaggedCase{"wideText", u"\u20ac", "F5 05 04 AC 20"},
        TaggedCase{"emptyList", TaggedValue::List{}, "F5 07 00"}, TaggedCase{"emptyMap", TaggedMap{}, "F5 08 00"},
        TaggedCase{"tableKey", TaggedMap{{"x", 1}}, "F5 08 01 A1 07 03 02"},
        TaggedCase{"backReference", TaggedMap{{"t0", TaggedMap{{"t0", 1}}}}, "F5 08 01 00 05 74 30 08 01 02 03 02"},
        TaggedCase{"numberLikeKey", TaggedMap{{"7", nullptr}}, "F5 08 01 00 03 37 00"},
        TaggedCase{"latin1Key", TaggedMap{{"\u00e9", 1}}, "F5 08 01 00 03 E9 03 02"},
        TaggedCase{"wideKey", TaggedMap{{"\u20ac", 1}}, "F5 08 01 00 04 AC 20 03 02"},
        TaggedCase{"emptyKey", TaggedMap{{"", 1}}, "F5 08 01 00 01 03 02"},
        TaggedCase{"double", 1.5, "F5 04 00 00 00 00 00 00 F8 3F"},
        TaggedCase{"byteString", TaggedValue::Bytes{1, 2}, "F5 06 02 01 02"},
        TaggedCase{"largestInteger", INT64_MAX, "F5 03 FE FF FF FF FF FF FF FF FF 01"}),
    [](const auto& info) { return std::string(info.param.name); });

class TaggedDecode : public EngineTest {};

TEST_F(TaggedDecode, UnknownTableKeyReadsAsEmptyKey) {
  // 941 = 2 x 470 + 1: key number 470 is a gap of the table.
  const TaggedValue v = TaggedValues::decode(hex("F5 08 01 AD 07 01"));
  // The entry is kept under the empty key and its value still read, so an unknown number doesn't
  // fail the decode.
  ASSERT_TRUE(v.isMap());
  EXPECT_EQ(*v.find(""), TaggedValue(true));
}

TEST_F(TaggedDecode, UnknownTagNamesItInDecimal) {
  try {
    TaggedValues::decode(hex("F5 09"));
    FAIL();
  } catch (const tk::FormatError& e) {
    EXPECT_STREQ(e.what(), "not a tagged value: 9");
  }
}

struct Malformed {
  const char* name;
  const char* bytes;
};
class TaggedMalformed : public EngineTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(TaggedMalformed, FailsWithFormatErrorAndLeavesTheDecoderReady) {
  EXPECT_THROW(TaggedValues::decode(hex(GetParam().bytes)), tk::FormatError);
  // decode is static, so a failure halfway through nested lists or keys must leave no depth or key
  // behind that would upset the next call.
  EXPECT_EQ(TaggedValues::decode(hex("F5 03 02")), TaggedValue(1));
}

// The huge cases claim far more than the few bytes that follow, 4294967295 for the byte string,
// and have to fail on the claim. textPastEnd announces 09, four one-byte units, and holds one.
// textLengthZero is refused because an empty text is 01. deepNesting is a well-formed run of lists
// of one list each, so it tests the depth limit and not the bytes.
INSTANTIATE_TEST_SUITE_P(Cases, TaggedMalformed,
                         ::testing::Values(Malformed{"empty", "F5"}, Malformed{"truncatedVarint", "F5 03 80"},
                                           Malformed{"overlongVarint", "F5 03 FF FF FF FF FF FF FF FF FF FF 01"},
                                           Malformed{"truncatedDouble", "F5 04 00 00"},
                                           Malformed{"textPastEnd", "F5 05 09 41"},
                                           Malformed{"textLengthZero", "F5 05 00"},
                                           Malformed{"hugeByteString", "F5 06 FF FF FF FF 0F 01"},
                                           Malformed{"hugeList", "F5 07 FF FF FF FF FF FF FF FF 7F"},
                                           Malformed{"hugeMap", "F5 08 FF FF FF FF 0F 00"},
                                           Malformed{"unknownBackReference", "F5 08 01 04 00"},
                                           Malformed{"deepNesting",
                                                     "F5 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 "
                                                     "07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 "
                                                     "01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 "
                                                     "07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 "
                                                     "01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 "
                                                     "07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 01 07 "
                                                     "01 07 01 07 01 07 01 00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaggedDecode, QuickFieldsFindTableKeysOnly) {
  const std::int64_t doit = TaggedValues::keyNumber("doit");
  const std::int64_t value = TaggedValues::keyNumber("value");
  ASSERT_EQ(doit, 123);
  TaggedMap map{{"text", u"abc"}, {"data", TaggedValue::Bytes{1, 2, 3}}, {"newKey", 5}, {"doit", false}, {"value", 42}};
  const Bytes body = TaggedValues::encode(map);
  EXPECT_EQ(TaggedValues::boolField(body, 0, doit), false);
  EXPECT_EQ(TaggedValues::intField(body, 0, value), 42);
  EXPECT_EQ(TaggedValues::boolField(body, 0, value), std::nullopt);
  // keyNumber gives -1 for a name outside the table, so this lookup must find nothing, not the
  // spelled-out newKey.
  EXPECT_EQ(TaggedValues::boolField(body, 0, -1), std::nullopt);
  EXPECT_EQ(TaggedValues::boolField(TaggedValues::encode(TaggedValue::List{true}), 0, doit), std::nullopt);
  // A map cut inside an entry answers absent instead of reading on.
  const Bytes cut(body.begin(), body.begin() + 6);
  EXPECT_EQ(TaggedValues::intField(cut, 0, value), std::nullopt);
  // No bytes at all read as null, whereas F5 with nothing after it is an error.
  EXPECT_TRUE(TaggedValues::decodeAt(body, body.size()).isNull());
}

// ---- widget-wire values ----

class WidgetWire : public EngineTest {
 protected:
  // Keeps the bytes in the fixture, where they outlast the returned reader. Another call replaces
  // them, so finish with one reader before asking for the next.
  WidgetWireReader reader(const char* bytes) {
    data_ = hex(bytes);
    return WidgetWireReader(data_);
  }
  Bytes data_;
};

TEST_F(WidgetWire, StringsUseTheOneByteFormOnlyBelow0x80) {
  WidgetWireWriter w;
  // Eleven units in the one-byte form give the prefix 2 x 11 + 1 = 23, which is 0x17.
  w.string(u"ClientReady");
  Bytes expected = hex("17");
  for (const char c : std::string("ClientReady")) expected.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), expected);
  w.reset();
  w.string(u"\u00e9");
  // Unlike a tagged value, which writes this letter as 03 E9, the writer here goes to two bytes
  // from 0x80 on. The reader takes both forms, as the checks at the end show.
  EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), hex("04 E9 00"));

  // A unit beyond ASCII late in a long text, and one whose two forms' length
  // prefixes differ in size (127 against 128), are written in the two-byte form.
  for (const std::size_t ascii : {62, 150}) {
    const std::u16string text = std::u16string(ascii, u'x') + u"\u00e9";
    w.reset();
    w.string(text);
    Bytes expected;
    for (std::uint64_t v = 2 * text.size() + 2; v != 0; v >>= 7)
      expected.push_back(std::uint8_t((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
    for (const char16_t u : text) {
      expected.push_back(std::uint8_t(u & 0xFF));
      expected.push_back(std::uint8_t(u >> 8));
    }
    EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), expected) << ascii;
    data_ = expected;
    EXPECT_EQ(WidgetWireReader(data_).string(), text);
  }

  EXPECT_EQ(reader("03 E9").string(), u"\u00e9");
  EXPECT_EQ(reader("04 E9 00").string(), u"\u00e9");
  EXPECT_EQ(reader("00").string(), std::nullopt);
  EXPECT_EQ(reader("01").string(), u"");
}

TEST_F(WidgetWire, FixedLayoutKinds) {
  EXPECT_EQ(reader("01").boolBoxed(), false);
  EXPECT_EQ(reader("02").boolBoxed(), true);
  EXPECT_EQ(reader("00").boolBoxed(), std::nullopt);
  // After 01 for present, the four bytes come in the reverse of WireColor's order: 33 22 11 FF
  // gives 255, 0x11, 0x22, 0x33.
  EXPECT_EQ(reader("01 33 22 11 FF").color(), (WireColor{255, 0x11, 0x22, 0x33}));
  EXPECT_EQ(reader("00").color(), std::nullopt);
  // Rect numbers are zigzag varints, C8 01 being 200 and so 100, while the rgb bytes below are
  // taken as they are: 0A is 10.
  EXPECT_EQ(reader("01 02 04 C8 01 64").rect(), (WireRect{1, 2, 100, 50}));
  EXPECT_EQ(reader("01 0A 0B 0C").rgb(), (WireRGB{10, 11, 12}));
  EXPECT_EQ(reader("01 05").intBoxed(), -3);
  // Counts are stored plus one, which leaves 00 for a null list: 04 announces three numbers.
  EXPECT_EQ(reader("04 02 03 04").ints(), (std::vector<std::int64_t>{1, -2, 2}));
  EXPECT_EQ(reader("00").ints(), std::nullopt);
  EXPECT_EQ(reader("03 03 41 00").strings(), (std::vector<std::optional<std::u16string>>{u"A", std::nullopt}));
  EXPECT_EQ(reader("02 00 00 80 3F").floats(), (std::vector<double>{1.0}));
  // The second entry has a null value, 00, and is left out of the map.
  EXPECT_EQ(reader("03 03 61 02 05 03 62 00").boolMap(), (std::map<std::u16string, bool>{{u"a", true}}));
}

struct RunsCase {
  const char* name;
  const char* bytes;
  std::vector<std::int64_t> ints;
};
class Runs : public EngineTest, public ::testing::WithParamInterface<RunsCase> {};

TEST_P(Runs, ReadAsGiven) {
  Bytes data = hex(GetParam().bytes);
  WidgetWireReader r(data);
  EXPECT_EQ(r.runs(), GetParam().ints);
  EXPECT_TRUE(r.atEnd());
}

// In the packed cases a divisor follows the first number. With ten, 6A is 106; its half, 53,
// splits into 3 and 5, and the clear low bit means 0 between them. 6B is 107 with the low bit set,
// so 0E, zigzag for 7, goes between. The list of three numbers in notPacked has no divisor.
INSTANTIATE_TEST_SUITE_P(Examples, Runs,
                         ::testing::Values(RunsCase{"divisorZero", "05 00 00 00 04", {0, 0, 0, 2}},
                                           RunsCase{"divisorTen", "05 00 0A 6A", {0, 3, 0, 5}},
                                           RunsCase{"withGap", "05 00 0A 6B 0E", {0, 3, 7, 5}},
                                           RunsCase{"notPacked", "04 02 04 06", {1, 2, 3}},
                                           RunsCase{"headerOnly", "02 02 00", {1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A model with two fields, for record reading.
struct Thing : WireReadable {
  std::optional<std::int64_t> size;
  std::optional<std::u16string> label;
  std::shared_ptr<Thing> child;
  // Returning false says the field is unknown, and the reader then throws WireUnknownProperty with
  // the name from wireClassName. A known field must consume its whole value, or the next field
  // number is read from the middle of it.
  bool readWire(std::int64_t field, WidgetWireReader& r) override {
    switch (field) {
      case 64: size = r.zigzag(); return true;
      case 65: label = r.string(); return true;
      case 66: child = r.object<Thing>([] { return std::make_shared<Thing>(); }); return true;
      default: return false;
    }
  }
  std::string wireClassName() const override { return "VThing"; }
};

TEST_F(WidgetWire, RecordsReadFieldsInAnyOrderAndRejectUnknownOnes) {
  // Fields 65 then 64 (delta -1), then the end byte.
  auto r = reader("82 01 05 48 69 01 06 00");
  // Field numbers are zigzag differences from the one before, starting at 0: 82 01 is 65, then 01
  // is -1 and gives 64. A difference of 0 ends the record.
  Thing t;
  r.fields(t);
  EXPECT_EQ(t.label, u"Hi");
  EXPECT_EQ(t.size, 3);

  auto bad = reader("86 01 00");  // field 67
  Thing u;
  try {
    bad.fields(u);
    FAIL();
  } catch (const WireUnknownProperty& e) {
    EXPECT_STREQ(e.what(), "VThing has no property 67");
    EXPECT_EQ(e.field(), 67);
  }
}

TEST_F(WidgetWire, ObjectListsSkipNullRuns) {
  auto r = reader("04 02 02 01 80 01 02 00");
  // 04 is a count of three. 02 02 stands for the two null entries in front, and 01 opens the one
  // record, whose field 64 is 1.
  const auto list = r.objects<Thing>([] { return std::make_shared<Thing>(); });
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], nullptr);
  EXPECT_EQ((*list)[1], nullptr);
  ASSERT_NE((*list)[2], nullptr);
  EXPECT_EQ((*list)[2]->size, 1);
}

class WidgetWireMalformed : public WidgetWire, public ::testing::WithParamInterface<Malformed> {};

// noEndByte holds field 64 complete and lacks just the closing 00, so running out of bytes is no
// way to end a record. stringPastEnd announces 0x21, sixteen one-byte units, with two bytes left.
TEST_P(WidgetWireMalformed, FailsWithFormatError) {
  auto r = reader(GetParam().bytes);
  Thing t;
  EXPECT_THROW(r.fields(t), tk::FormatError);
}

// Records of Thing: field 64 is a zigzag, 65 a string, 66 a nested record.
INSTANTIATE_TEST_SUITE_P(Cases, WidgetWireMalformed,
                         ::testing::Values(Malformed{"noEndByte", "80 01 02"}, Malformed{"truncatedZigzag", "80 01 80"},
                                           Malformed{"overlongVarint", "80 01 FF FF FF FF FF FF FF FF FF FF 01 00"},
                                           Malformed{"stringPastEnd", "82 01 21 41 00"},
                                           Malformed{"hugeStringLength", "82 01 FF FF FF FF FF FF FF FF 7F"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WidgetWire, EndlessNestingIsRefused) {
  Bytes data;
  for (int i = 0; i < 200; ++i) data.insert(data.end(), {0x84, 0x01, 0x01});
  WidgetWireReader r(data);
  Thing t;
  EXPECT_THROW(r.fields(t), tk::FormatError);
}

TEST_F(WidgetWire, HugeCountsAreRejectedBeforeAllocating) {
  // A count has to be held against the bytes left before room is made for it; this one claims
  // about 9.2 x 10^18 numbers and no byte follows.
  EXPECT_THROW(reader("FF FF FF FF FF FF FF FF 7F").ints(), tk::FormatError);
  EXPECT_THROW(reader("FF FF FF FF 0F 00").objects<Thing>([] { return std::make_shared<Thing>(); }), tk::FormatError);
  EXPECT_THROW(reader("FF FF FF FF 0F 00").runs(), tk::FormatError);
  EXPECT_THROW(reader("05 00").bytes(), tk::FormatError);
}

TEST_F(WidgetWire, ReadsStopAtTheGivenEnd) {
  Bytes data = hex("03 41 03 42");
  WidgetWireReader r;
  // The end at 2 cuts off the second text although its bytes are in the buffer.
  r.reset(data, 0, 2);
  EXPECT_EQ(r.string(), u"A");
  EXPECT_THROW(r.string(), tk::FormatError);
}

// Varints of one and two bytes are read inline, longer ones and every error
// out of line: both must read alike, and stop at the reader's end.
TEST_F(WidgetWire, VarintsReadAlikeInlineAndOutOfLine) {
  struct VarintCase {
    const char* bytes;
    // Set apart from the length of the bytes, so that 80 01 with end 1 proves that the reader
    // stops at its end and not at the buffer's.
    std::size_t end;  // where reads stop
    std::optional<std::uint64_t> value;
    std::size_t after;  // the position after it
    const char* error;  // else the message
  };
  // Nine bytes carry 63 bits, so a tenth may add just the top one: 01 gives UINT64_MAX, 02 is
  // overlong. The errors name the byte where the varint starts, not the one at which reading
  // failed.
  const std::vector<VarintCase> cases = {
      {"00 55", 2, 0, 1, nullptr},
      {"7F 55", 2, 127, 1, nullptr},
      {"80 01", 2, 128, 2, nullptr},
      {"FF 7F 55", 3, 16383, 2, nullptr},
      {"80 80 01", 3, 16384, 3, nullptr},
      {"FF FF FF FF FF FF FF FF FF 01", 10, UINT64_MAX, 10, nullptr},
      {"", 0, std::nullopt, 0, "widget-wire value of 1 bytes at byte 0 runs past the end at 0"},
      {"80", 1, std::nullopt, 0, "widget-wire value of 1 bytes at byte 0 runs past the end at 1"},
      {"80 01", 1, std::nullopt, 0, "widget-wire value of 1 bytes at byte 0 runs past the end at 1"},
      {"80 80 01", 2, std::nullopt, 0, "widget-wire value of 1 bytes at byte 0 runs past the end at 2"},
      {"FF FF FF FF FF FF FF FF FF 02", 10, std::nullopt, 0, "widget-wire varint at byte 0 is overlong"},
      {"FF FF FF FF FF FF FF FF FF FF 01", 11, std::nullopt, 0, "widget-wire varint at byte 0 is overlong"},
  };
  for (const VarintCase& c : cases) {
    SCOPED_TRACE(std::string(c.bytes) + " to " + std::to_string(c.end));
    const Bytes data = hex(c.bytes);
    WidgetWireReader r;
    r.reset(data, 0, c.end);
    if (c.error) {
      try {
        r.varint();
        ADD_FAILURE() << "read";
      } catch (const tk::FormatError& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    } else {
      EXPECT_EQ(r.varint(), *c.value);
      EXPECT_EQ(r.position(), c.after);
    }
  }
}

struct Rect : WireWritable {
  void writeWire(WidgetWireWriter& w) const override {
    w.keyInt32(4096, 50);
    w.keyInt32(4097, 100);
  }
};

TEST_F(WidgetWire, FramesStartWithTheirHeader) {
  WidgetWireWriter w;
  w.writeOn(channel::kSwtTesselProperties, TaggedMap{{"x", 1}});
  EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), hex("B6 03 F5 08 01 A1 07 03 02"));
  // Starts a new frame without reset(), as the bytes compared next show no trace of the one
  // before. B1 01 is 177, twice channel 88 plus 1 for an address, then come type 8 and the zigzag
  // id. An empty payload adds nothing.
  w.writeTo(type::kButton, -1, channel::kSelectionSelection, WirePayload());
  EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), hex("B1 01 08 01"));
  w.writeTo(type::kButton, 17, channel::kSelectionSelection, Rect());
  EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), hex("B1 01 08 22 80 40 64 02 C8 01 00"));
  w.writeOn(channel::kSwtTesselWidgetRefresh, u"17");
  EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), hex("C6 03 05 31 37"));
}

// ---- frame headers ----

TEST(ChannelHeaderTest, IdsTravelAsZigzag) {
  WidgetWireWriter w;
  for (const auto& [id, bytes] : std::vector<std::pair<std::int64_t, const char*>>{{-1, "01"}, {0, "00"}, {1, "02"}}) {
    w.reset();
    w.header(8, id, 0);
    EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), hex(std::string("01 08 ") + bytes));
    const auto h = ChannelHeader::parse(w.bytes(), 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->channel, 0);
    EXPECT_EQ(h->type, 8);
    EXPECT_EQ(h->id, id);
    EXPECT_EQ(h->body, w.length());
  }
  w.reset();
  w.zigzag((std::int64_t{1} << 62) - 1);
  EXPECT_EQ(w.length(), 9u);
}

TEST(ChannelHeaderTest, CutOrZeroHeadersDoNotParse) {
  // Cut in the channel, before the type, before the id and inside it. A lone 00, channel 0 without
  // an address, is refused too, although channel 0 with an address parses above.
  for (const char* bytes : {"", "00", "81", "01", "01 08", "01 08 80"}) {
    const Bytes b = hex(bytes);
    EXPECT_FALSE(ChannelHeader::parse(b, 0)) << bytes;
  }
  const Bytes cut = hex("01 08");
  EXPECT_EQ(ChannelHeader::skip(cut, 0), cut.size());
  const Bytes plain = hex("B0 01 FF");
  EXPECT_EQ(ChannelHeader::skip(plain, 0), 2u);
  EXPECT_EQ(ChannelHeader::parse(plain, 0)->channel, 88);
  EXPECT_EQ(ChannelHeader::parse(plain, 0)->type, -1);
}

// ---- tables and keys ----

class Tables : public EngineTest {};

TEST_F(Tables, HoldTheGeneratedEntries) {
  EXPECT_EQ(WireNames::channels().size(), 251u);
  EXPECT_EQ(WireNames::types().size(), 135u);
  EXPECT_EQ(*WireNames::channelName(channel::kSelectionSelection), "Selection/Selection");
  EXPECT_EQ(*WireNames::channelName(channel::kSwtTesselBatch), "swt.tessel.batch");
  // The numbers have gaps, which is why added channels start at 259 although there are 251
  // entries. For a gap channelName answers null and channelLabel the number as text.
  EXPECT_EQ(WireNames::channelName(126), nullptr);
  EXPECT_EQ(WireNames::channelLabel(126), "126");
  EXPECT_EQ(WireNames::channelName(-1), nullptr);
  EXPECT_EQ(WireNames::channelName(std::int64_t{1} << 40), nullptr);
  EXPECT_EQ(*WireNames::typeNameOf(type::kButton), "Button");
  EXPECT_EQ(WireNames::typeNameOf(137), nullptr);
  EXPECT_EQ(TaggedValues::keyNumber("x"), 464);
  EXPECT_EQ(TaggedValues::keyNumber("ground"), 515);
  EXPECT_EQ(TaggedValues::keyNumber("nope"), -1);
  EXPECT_EQ(wireFingerprint(), -368065348);
}

TEST_F(Tables, TypeNamesAndNumbers) {
  EXPECT_EQ(WidgetKey::typeName(3), "");
  EXPECT_EQ(WidgetKey::typeName(999), "");
  EXPECT_EQ(WidgetKey::typeOf("Button"), 8);
  EXPECT_EQ(WidgetKey::typeOf("TreeItem"), 130);
  try {
    WidgetKey::typeOf("Gadget");
    FAIL();
  } catch (const tk::ArgumentError& e) {
    EXPECT_STREQ(e.what(), "type \"Gadget\" has no wire number: add it to the generator's types");
  }
}

TEST_F(Tables, ExtensionsAreCheckedAppends) {
  const std::vector<std::string> branding{"swt.tessel.property.set", "swt.tessel.view_rails.set"};
  WireNames::extend(branding, 259, {});
  // The same names from the same number are taken as done already, which keeps the count at 251 +
  // 2.
  WireNames::extend(branding, 259, {});
  EXPECT_EQ(WireNames::channels().size(), 253u);
  try {
    WireNames::extend({"late"}, 300, {});
    FAIL();
  } catch (const tk::StateError& e) {
    EXPECT_STREQ(e.what(), "the channels added start at 300, not 261: they were not generated with this client");
  }
  // Two names from 259 make 261 the next free number, so b1 to b6 become 261 to 266. The types are
  // numbered on their own, from 137.
  WireNames::extend({"b1", "b2", "b3", "b4", "b5", "b6"}, 261, {"BenchBridge"});
  EXPECT_EQ(WidgetKey::typeOf("BenchBridge"), 137);
  EXPECT_EQ(*WireNames::channelName(266), "b6");
  EXPECT_EQ(*WireNames::channelName(259), "swt.tessel.property.set");
  EXPECT_EQ(WireNames::channelName(267), nullptr);
  EXPECT_EQ(*WireNames::typeNameOf(137), "BenchBridge");
}

TEST_F(Tables, BrandingFromAnyOtherNumberNamesBoth) {
  try {
    WireNames::extend({"swt.tessel.property.set"}, 300, {});
    FAIL();
  } catch (const tk::StateError& e) {
    EXPECT_STREQ(e.what(), "the channels added start at 300, not 259: they were not generated with this client");
  }
  // A refused extension must leave the table as it was.
  EXPECT_EQ(WireNames::channels().size(), 251u);
}

TEST_F(Tables, WidgetKeys) {
  // Keys are type + id x 65536: the type fills the low 16 bits, and 8 + 17 x 65536 is 1114120.
  EXPECT_EQ(WidgetKey::ofChannel("Button/17"), 8 + 17 * 65536);
  EXPECT_EQ(WidgetKey::ofChannel("Button/-3"), 8 - 3 * 65536);
  const std::int64_t first = WidgetKey::ofChannel("/17");
  // Names without a type or a numeric id get keys handed out in order from 2^52, and the same name
  // gets the same key again.
  EXPECT_EQ(first, std::int64_t{1} << 52);
  EXPECT_EQ(WidgetKey::ofChannel("Button/x"), first + 1);
  EXPECT_EQ(WidgetKey::ofChannel("/17"), first);
  EXPECT_THROW(WidgetKey::ofChannel("Gadget/1"), tk::ArgumentError);

  const std::int64_t key = WidgetKey::of(type::kGC, -5);
  EXPECT_EQ(WidgetKey::typeOfKey(key), 47);
  // The key is 47 - 327680 = -327633. Plain division by 65536 would truncate to -4, so the id has
  // to be rounded down to -5.
  EXPECT_EQ(WidgetKey::idOfKey(key), -5);
  EXPECT_EQ(WidgetKey::idOfKey(WidgetKey::of(0xFFFF, WidgetKey::kMaxId)), WidgetKey::kMaxId);
  EXPECT_EQ(WidgetKey::idOfKey(WidgetKey::of(0, WidgetKey::kMinId)), WidgetKey::kMinId);
  // Ids the host can send but no key can hold are refused, never wrapped.
  EXPECT_THROW(WidgetKey::of(type::kButton, WidgetKey::kMaxId + 1), tk::ArgumentError);
  EXPECT_THROW(WidgetKey::of(type::kButton, WidgetKey::kMinId - 1), tk::ArgumentError);
  // This id is 2^47; times 65536 it would be 2^63, one past the largest int64_t.
  EXPECT_THROW(WidgetKey::ofChannel("Button/140737488355328"), tk::ArgumentError);
}

// ---- GC streams ----

class GcStream : public EngineTest {};

TEST_F(GcStream, TagsReferToTheStreamsDefinitions) {
  const Bytes data = hex("03 8C 01 05 03 90 01 06 05");
  GcWireReader r(data);
  // 03 makes a definition and is followed by its operation number, 8C 01 for 140. Tag 05 then
  // means the first definition and 06 the second, so opNumber reads more bytes after a 03 and none
  // after those two.
  EXPECT_EQ(r.opNumber(r.varint()), 140);
  EXPECT_EQ(r.opNumber(r.varint()), 140);
  EXPECT_EQ(r.opNumber(r.varint()), 144);
  EXPECT_EQ(r.opNumber(r.varint()), 144);
  EXPECT_EQ(r.opNumber(r.varint()), 140);
  const Bytes again = hex("03 98 01 05");
  r.reset(again, 0, again.size());
  // Definitions end with the stream: after the reset, 05 in the next check means 152, not the 140
  // of before.
  EXPECT_EQ(r.opNumber(r.varint()), 152);
  EXPECT_EQ(r.opNumber(r.varint()), 152);
}

TEST_F(GcStream, BadTagsAreStateErrors) {
  GcWireReader r;
  try {
    r.opNumber(0);
    FAIL();
  } catch (const tk::StateError& e) {
    EXPECT_STREQ(e.what(), "GC frame tag 0 is not one");
  }
  for (std::uint64_t tag : {1, 2, 4}) EXPECT_THROW(r.opNumber(tag), tk::StateError);
  // A tag beyond the definitions made so far is refused, not read from
  // leftovers of an earlier stream.
  const Bytes first = hex("03 8C 01");
  r.reset(first, 0, first.size());
  r.opNumber(r.varint());
  EXPECT_THROW(r.opNumber(6), tk::StateError);
  r.reset(first, 0, 0);
  // An empty range still clears the definitions, so even 05, valid a moment ago, is refused.
  EXPECT_THROW(r.opNumber(5), tk::StateError);
}

TEST_F(GcStream, SkipsBySignature) {
  // w: record of length 2 (01 00 would be a delta and end), then two ints.
  const Bytes data =
      hex("03 02 00 04 06 "
          "05 41 42 02 04 06 "
          "04 41 00 02 04 06");
  GcWireReader r(data);
  // Steps over the record by its length prefix without reading fields: 03 means two bytes, then
  // come two ints, up to position 5.
  r.skip("wii");
  EXPECT_EQ(r.position(), 5u);
  r.skip("siii");
  EXPECT_EQ(r.position(), 11u);
  // Here the text is in the two-byte form, 04 41 00, so skipping has to count two bytes per unit.
  r.skip("siii");
  EXPECT_TRUE(r.atEnd());
}

TEST_F(GcStream, EmbeddedRecordsAndEscapes) {
  // Record of 3 bytes (field 64 = 1), then an escape addressed to Button/17
  // on channel 88 with a 2-byte body, then a trailing byte.
  const Bytes data =
      hex("05 80 01 02 00 "
          "B1 01 08 22 03 F5 00 "
          "07");
  GcWireReader r(data);
  Thing t;
  r.wire().fields(t);
  EXPECT_EQ(t.size, 1);
  EXPECT_EQ(r.position(), 5u);
  // The escape begins where the record ended, at 5. Its header takes four bytes and the length 03
  // one, so the body of two bytes runs from 10 to 12.
  r.readEscape();
  EXPECT_EQ(r.escapeStart(), 5u);
  EXPECT_EQ(r.bodyStart(), 10u);
  EXPECT_EQ(r.bodyEnd(), 12u);
  EXPECT_EQ(r.varint(), 7u);
}

TEST_F(GcStream, LengthsPastTheRangeOrZeroAreFormatErrors) {
  for (const char* bytes : {"09 00", "00", "B0 01 09 00", "B0 01 00", "B1 01"}) {
    const Bytes data = hex(bytes);
    GcWireReader r(data);
    if (data[0] == 0xB0 || data[0] == 0xB1) {
      EXPECT_THROW(r.readEscape(), tk::FormatError) << bytes;
    } else {
      EXPECT_THROW(r.wire(), tk::FormatError) << bytes;
    }
  }
  const Bytes nested = hex("03 80 01 02 00");  // record claims 2 bytes, needs 3
  GcWireReader r(nested);
  Thing t;
  // The bytes needed are there in the stream, but the record's own length has to stop the read
  // before them.
  EXPECT_THROW(r.wire().fields(t), tk::FormatError);
}

}  // namespace
}  // namespace kestrel
