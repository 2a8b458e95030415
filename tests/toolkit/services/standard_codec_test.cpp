/*
 * Pins the binary form of standard values, byte for byte, in both directions. A table covers the
 * kinds of value with their tags, sizes and padding; separate tests cover long sizes, malformed
 * input and access to decoded values. Malformed messages must end in a FormatError, whatever part
 * of them is wrong.
 */
#include "toolkit/services/standard_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/foundation/errors.h"

namespace tk {
namespace {

struct CodecCase {
  const char* name;
  StandardValue value;
  ByteBuffer bytes;
};

class StandardCodecBytes : public testing::TestWithParam<CodecCase> {};

// Checks each direction against the written bytes, so that an encoder and decoder sharing the same
// mistake can't pass.
TEST_P(StandardCodecBytes, RoundTrips) {
  const CodecCase& c = GetParam();
  EXPECT_EQ(encodeStandardValue(c.value), c.bytes);
  EXPECT_EQ(decodeStandardValue(c.bytes), c.value);
}

// A tag byte comes first, then a size where the kind needs one, with numbers in little-endian
// order. Doubles and 64-bit list items start at a multiple of 8: the lone 1.0 has its tag at
// offset 0, seven bytes of padding and its data at 8. Inside the list the tag is at offset 3, so
// four bytes of padding suffice. An empty float64 list is still padded to 8 bytes.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, StandardCodecBytes,
    testing::Values(
        CodecCase{"null", {}, {0}}, CodecCase{"true", true, {1}}, CodecCase{"false", false, {2}},
        CodecCase{"int32", 1, {3, 1, 0, 0, 0}}, CodecCase{"negativeInt32", -2, {3, 0xfe, 0xff, 0xff, 0xff}},
        CodecCase{"int64", std::int64_t{1} << 32, {4, 0, 0, 0, 0, 1, 0, 0, 0}},
        CodecCase{"float64", 1.0, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        CodecCase{"string", "hé", {7, 3, 'h', 0xc3, 0xa9}},
        CodecCase{"bytes", std::vector<std::uint8_t>{1, 2}, {8, 2, 1, 2}},
        CodecCase{"int32List", std::vector<std::int32_t>{-1}, {9, 1, 0, 0, 0xff, 0xff, 0xff, 0xff}},
        CodecCase{"int64List", std::vector<std::int64_t>{1}, {10, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        CodecCase{"float64List", std::vector<double>{0.5}, {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f}},
        CodecCase{"emptyFloat64List", std::vector<double>{}, {11, 0, 0, 0, 0, 0, 0, 0}},
        CodecCase{"list", StandardList{1, "a"}, {12, 2, 3, 1, 0, 0, 0, 7, 1, 'a'}},
        // The double is aligned from the start of the whole message.
        CodecCase{"alignedInList", StandardList{true, 1.5}, {12, 2, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
        CodecCase{"map", StandardMap{{"k", nullptr}, {1, false}}, {13, 2, 7, 1, 'k', 0, 3, 1, 0, 0, 0, 2}}),
    [](const testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

TEST(StandardCodec, LongSizesTakeThreeOrFiveBytes) {
  const std::string medium(300, 'x');
  const ByteBuffer m = encodeStandardValue(medium);
  // 300 is 0x012c: the marker 254 says that two size bytes follow, low byte first.
  EXPECT_EQ(ByteBuffer(m.begin(), m.begin() + 4), (ByteBuffer{7, 254, 0x2c, 0x01}));
  EXPECT_EQ(decodeStandardValue(m), StandardValue(medium));
  const std::vector<std::uint8_t> large(70000, 7);
  const ByteBuffer l = encodeStandardValue(large);
  // 70000 is 0x00011170, too large for two bytes, so the marker 255 is followed by four.
  EXPECT_EQ(ByteBuffer(l.begin(), l.begin() + 6), (ByteBuffer{8, 255, 0x70, 0x11, 0x01, 0x00}));
  EXPECT_EQ(decodeStandardValue(l), StandardValue(large));
}

TEST(StandardCodec, BadMessagesAreFormatErrors) {
  const ByteBuffer bad[] = {
      {},                                // nothing
      {3, 1, 0},                         // truncated int32
      {99},                              // unknown type
      {7, 5, 'a'},                       // string longer than the message
      {9, 255, 0xff, 0xff, 0xff, 0x7f},  // huge int32 list count
      {12, 3, 0},                        // list with too few values
      {13, 200, 0, 0},                   // map count beyond the bytes
      {0, 0},                            // trailing byte
      {6, 0, 0},                         // truncated alignment
  };
  for (const ByteBuffer& b : bad) EXPECT_THROW(decodeStandardValue(b), FormatError) << testing::PrintToString(b);
  // Makes 500 pairs of 12, 1, each a list of one value that is again a list; the innermost has no
  // bytes left for its value. The decoder must report this rather than run out of stack.
  ByteBuffer deep(1000, 12);
  for (std::size_t i = 1; i < deep.size(); i += 2) deep[i] = 1;
  EXPECT_THROW(decodeStandardValue(deep), FormatError);
}

TEST(StandardCodec, ValueAccess) {
  const StandardValue v = StandardMap{{"a", 5}, {"b", "x"}};
  // A small integer written as int can be read as 64 bits, an absent key reads as null, and asking
  // for the wrong type throws.
  EXPECT_EQ(v["a"].as<std::int64_t>(), 5);
  EXPECT_TRUE(v["missing"].isNull());
  EXPECT_THROW(v["b"].as<double>(), ArgumentError);
}

}  // namespace
}  // namespace tk
