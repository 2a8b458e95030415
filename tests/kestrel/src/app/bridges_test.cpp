// The measuring bridges end to end: the test host asks over a real socket
// and reads the answers the renderer sends back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kestrel/src/app/bridge_support.h"
#include "kestrel/src/app/fontSize.h"
#include "kestrel/src/app/imageSize.h"
#include "kestrel/src/app/widgetSize.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/size_probe.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/app/bridge_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testhost::frameOn;
using testhost::frameTo;
using testhost::tagged;
using ::testing::HasSubstr;
using ::testing::Not;

// Exercises three request-and-answer bridges (text size, image size, widget size) over the
// loopback socket, then the helpers beneath them directly. Each fixture starts its bridge under
// this id and waits for the connection; ask() or measure() then sends a frame addressed to the
// same id, and the answer is awaited on the bridge's response channel. A request that fails gets
// no answer, only a log line on stdout, so those tests capture the output and count frames. They
// rely on the renderer handling messages in the order sent.
constexpr std::int64_t kBridgeId = 5;

// A failed ASSERT inside the body returns from the body alone, so the capture is still ended here
// and the test goes on with the log so far.
std::string captured(const std::function<void()>& body) {
  ::testing::internal::CaptureStdout();
  body();
  return ::testing::internal::GetCapturedStdout();
}

// ---- font bridge ----

class FontBridge : public BridgeHostTest {
 protected:
  // The base constructor has set the port by now, so the bridge connects to this test's host.
  // Waiting here means that tests begin with an open connection.
  FontBridge() {
    startFontMeasureBridge(kBridgeId);
    waitOpen();
  }
  // The tagged value is built with the engine's encoder, so this has to be called on the test's
  // own thread, where the engine runs.
  void ask(const TaggedMap& request) {
    host.send(frameTo(fontSize::kType, kBridgeId, fontSize::kRequestChannel, tagged(request)));
  }
};

TEST_F(FontBridge, AnswersWithTwoRealsAndNeverLogsTheText) {
  // The wait belongs inside the capture: the request is handled, and its log lines written, while
  // awaitFrame runs the loop.
  const std::string log = captured([&] {
    ask({{"text", u"Confidential words"}, {"font", u"Inter"}, {"size", 14}, {"style", false}, {"weight", 450}});
    const auto answer = awaitFrame(fontSize::kResponseChannel);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, fontSize::kType);
    EXPECT_EQ(answer->id, kBridgeId);
    const TaggedValue size = TaggedValues::decode(answer->body);
    ASSERT_TRUE(size.isList());
    ASSERT_EQ(size.asList().size(), 2u);
    EXPECT_TRUE(size.asList()[0].isDouble());
    EXPECT_GT(size.asList()[0].asDouble(), 14.0);
    EXPECT_GT(size.asList()[1].asDouble(), 10.0);
  });
  // The 5 in both log lines is the bridge id. The answer's values may be logged, but the request's
  // text may not.
  EXPECT_THAT(log, HasSubstr("on FontMeasureBridge/5/fontSizeRequest "));
  EXPECT_THAT(log, HasSubstr("send FontMeasureBridge/5/fontSizeResponse ["));
  EXPECT_THAT(log, Not(HasSubstr("Confidential")));
}

TEST_F(FontBridge, BoldAndItalicTextIsWiderThanPlain) {
  ask({{"text", u"Wide"}, {"font", u"Inter"}, {"size", 20}, {"style", false}, {"weight", false}});
  ask({{"text", u"Wide"}, {"font", u"Inter"}, {"size", 20}, {"style", true}, {"weight", true}});
  // Answers are matched to requests by order alone. Waiting for the second one guarantees that the
  // plain text's answer is there at index 0.
  const auto bold = awaitFrame(fontSize::kResponseChannel, 2);
  ASSERT_TRUE(bold);
  const auto plain = framesOn(fontSize::kResponseChannel)[0];
  EXPECT_GT(TaggedValues::decode(bold->body).asList()[0].asDouble(),
            TaggedValues::decode(plain.body).asList()[0].asDouble());
}

TEST_F(FontBridge, ARequestOfWrongKindsLogsAHandlerErrorAndGetsNoAnswer) {
  const std::string log = captured([&] {
    ask({{"font", u"Inter"}, {"size", 12}});                         // no text
    ask({{"text", u"Secret"}, {"font", u"Inter"}, {"size", 12.5}});  // size not an integer
    ask({{"text", u"Secret"}, {"font", u"Inter"}, {"size", 12}, {"weight", u"bold"}});
    // The valid request goes last, so its answer shows that the three before it were already
    // handled. It also shows that font, style and weight may be left out.
    ask({{"text", u"ok"}, {"size", 12}});
    ASSERT_TRUE(awaitFrame(fontSize::kResponseChannel));
    // Gives a late answer to one of the bad requests the time to arrive before the count of
    // exactly one is checked.
    settle();
  });
  EXPECT_EQ(framesOn(fontSize::kResponseChannel).size(), 1u);
  EXPECT_THAT(log, HasSubstr("[comm] Handler error for \"fontSizeRequest\""));
  EXPECT_THAT(log, Not(HasSubstr("Secret")));
}

struct WeightCase {
  std::int64_t css;
  tk::FontWeight expected;
};

class CssWeight : public ::testing::TestWithParam<WeightCase> {};

TEST_P(CssWeight, SelectsTheNearestOfTheNineWeights) {
  EXPECT_EQ(fontSize::fontWeightFromCss(GetParam().css), GetParam().expected);
}

// 450 lies halfway between two weights and goes up to 500, while 149 goes down to 100. 50 and 1000
// lie outside the range and give its ends, 100 and 900.
INSTANTIATE_TEST_SUITE_P(Cases, CssWeight,
                         ::testing::Values(WeightCase{450, tk::FontWeight::w500}, WeightCase{50, tk::FontWeight::w100},
                                           WeightCase{1000, tk::FontWeight::w900},
                                           WeightCase{149, tk::FontWeight::w100},
                                           WeightCase{700, tk::FontWeight::w700}));

// ---- image bridge ----

class ImageBridge : public BridgeHostTest {
 protected:
  ImageBridge() {
    startImageSizeBridge(kBridgeId);
    waitOpen();
  }
  void ask(const std::u16string& data) {
    host.send(frameTo(imageSize::kType, kBridgeId, imageSize::kRequestChannel, tagged(TaggedMap{{"imageData", data}})));
  }
};

TEST_F(ImageBridge, GivesThePixelSizeOfAPng) {
  // Four bytes per pixel make 60 bytes for 3 by 5. The unequal sides would reveal a swapped width
  // and height.
  const std::vector<std::uint8_t> png = tk::encodePng(3, 5, std::vector<std::uint8_t>(3 * 5 * 4, 0x80));
  const std::string text = base64Encode(png);
  // Base64 text is plain ASCII, so widening it character by character gives the correct UTF-16
  // string.
  ask(std::u16string(text.begin(), text.end()));
  const auto answer = awaitFrame(imageSize::kResponseChannel);
  ASSERT_TRUE(answer);
  EXPECT_EQ(TaggedValues::decode(answer->body), (TaggedValue(TaggedValue::List{3.0, 5.0})));
}

TEST_F(ImageBridge, BytesThatAreNoImageGetNoAnswer) {
  const std::string log = captured([&] {
    // The first request decodes as base64 but holds no picture; the second fails already as
    // base64. Neither may produce an answer.
    ask(u"bm90IGFuIGltYWdl");  // "not an image"
    ask(u"!!");
    settle();
  });
  EXPECT_TRUE(framesOn(imageSize::kResponseChannel).empty());
  EXPECT_THAT(log, HasSubstr("[comm] Handler error for \"imageSizeRequest\""));
}

TEST(Base64, RoundTripsAndRejectsForeignCharacters) {
  // Lengths 0 to 7 cover the empty input and each possible remainder after groups of three bytes.
  // The values wrap at 256, so the fifth byte is 309 - 256 = 53.
  for (std::size_t n = 0; n < 8; ++n) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 77 + 1));
    const std::string text = base64Encode(bytes);
    EXPECT_EQ(base64Decode(std::u16string(text.begin(), text.end())), bytes) << text;
  }
  EXPECT_EQ(base64Encode({'M', 'a'}), "TWE=");
  EXPECT_THROW(base64Decode(u"TW*="), tk::FormatError);
  // One character carries six bits, too few for a byte, so the input is refused instead of being
  // decoded to nothing.
  EXPECT_THROW(base64Decode(u"T"), tk::FormatError);
}

// ---- widget size bridge ----

constexpr std::int64_t kComposite = type::kComposite;
constexpr std::int64_t kBounds = 1154;

class WidgetSizeBridge : public BridgeHostTest {
 protected:
  WidgetSizeBridge() {
    startWidgetSizeBridge(kBridgeId);
    waitOpen();
  }
  // Puts a model into the registry through the wire channel, as the Java host would. Call it
  // before measure(): messages are handled in order, so the model exists when the request that
  // names it is read.
  void sendComposite(std::int64_t id, std::int64_t width, std::int64_t height) {
    testing::RecordBytes fields;
    fields.field(kBounds).byte(1).zigzag(0).zigzag(0).zigzag(width).zigzag(height);
    host.send(frameOn(VRegistry::kWireChannel, testing::WireMessage().whole(kComposite, id, 1, fields).bytes()));
  }
  // n is the number of answers expected so far in the test, not in this call. A second call must
  // pass 2, or it returns the first answer again. On a timeout the result is a default
  // TaggedValue.
  TaggedValue measure(TaggedMap request, std::size_t n = 1) {
    host.send(frameTo(widgetSize::kType, kBridgeId, widgetSize::kRequestChannel, tagged(TaggedValue(request))));
    const auto answer = awaitFrame(widgetSize::kResponseChannel, n);
    return answer ? TaggedValues::decode(answer->body) : TaggedValue();
  }
};

TEST_F(WidgetSizeBridge, MeasuresASampleComposite) {
  sendComposite(40, 120, 30);
  const TaggedValue answer = measure({{"widget", u"Composite/40"}, {"name", u"Composite"}});
  // Parts the widget does not have are sent as null under their keys, not left out.
  const TaggedValue expected = TaggedMap{
      {"widget", TaggedMap{{"x", 120}, {"y", 30}}}, {"text", nullptr}, {"textStyle", nullptr}, {"image", nullptr}};
  EXPECT_EQ(answer, expected);
}

TEST_F(WidgetSizeBridge, UnboundedLetsTheWidgetGrowBeyondTheWindow) {
  sendComposite(41, 120, 900);
  const TaggedValue bounded = measure({{"widget", u"Composite/41"}, {"name", u"Composite"}, {"unbounded", false}});
  // The model asks for a height of 900; the bounded measurement cuts it to 600 and leaves the
  // width of 120 alone.
  EXPECT_EQ(*bounded.find("widget"), (TaggedValue(TaggedMap{{"x", 120}, {"y", 600}})));
  const TaggedValue unbounded = measure({{"widget", u"Composite/41"}, {"name", u"Composite"}, {"unbounded", true}}, 2);
  EXPECT_EQ(unbounded.find("widget")->find("y")->asInt(), 900);
}

TEST_F(WidgetSizeBridge, AConfigChangesTheConfigurationForLaterMeasurements) {
  sendComposite(42, 10, 20);
  const auto config = testhost::Record().zigzag(1108, 800).bytes();
  // The measured size is not used. The call waits for the answer, and by then the config sent
  // along with the request has been applied.
  measure({{"widget", u"Composite/42"}, {"name", u"Composite"}, {"config", TaggedValue::Bytes(config)}});
  EXPECT_EQ(getConfigFlags()->hover_delay_ms, 800);
}

TEST_F(WidgetSizeBridge, AMissingModelOrBadNameLogsAHandlerErrorAndTheNextRequestIsAnswered) {
  sendComposite(43, 10, 20);
  const std::string log = captured([&] {
    // Three ways to fail: a well-formed name with no model behind it, a name without an id, and an
    // unknown widget type.
    for (const char16_t* name : {u"Composite/999", u"Composite", u"Nothing/1"}) {
      host.send(frameTo(widgetSize::kType, kBridgeId, widgetSize::kRequestChannel,
                        tagged(TaggedMap{{"widget", name}, {"name", u"Composite"}})));
    }
    // This valid request follows the bad ones, so once it is answered all three errors are in the
    // captured log.
    measure({{"widget", u"Composite/43"}, {"name", u"Composite"}});
  });
  EXPECT_EQ(framesOn(widgetSize::kResponseChannel).size(), 1u);
  std::size_t errors = 0;
  // Each search starts one character past the last hit, so no line is counted twice. After the
  // first hit any handler's error counts, which makes three the limit for the whole log.
  for (auto at = log.find("[comm] Handler error for \"widgetSizeRequest\""); at != std::string::npos;
       at = log.find("[comm] Handler error for", at + 1)) {
    ++errors;
  }
  EXPECT_EQ(errors, 3u) << log;
}

// The searches over a laid-out subtree.
TEST(WidgetMeasurement, SkipsSingleGlyphsAndFindsImagesAndProbes) {
  tk::testing::Harness harness({400, 300});
  // The key is attached to the Column, so the measurement covers the four children below it.
  const auto key = std::make_shared<const tk::GlobalKey>();
  harness.show(tk::make<tk::Center>(tk::make<tk::Column>(
      std::vector<tk::WidgetPtr>{
          tk::make<SizeProbe>(SizeProbe::kHeader, tk::make<tk::SizedBox>(50.0, 10.0)),
          tk::make<tk::Text>(u"\u2605", tk::TextStyle{.fontSize = 30.0}),
          tk::make<tk::Text>(u"Name", tk::TextStyle{.fontFamily = "Inter", .fontSize = 12.0, .italic = true}),
          tk::make<tk::SizedBox>(16.0, 16.0),
      },
      tk::RenderFlex::Config{}, key)));
  const widgetSize::MeasurementResult result = widgetSize::measure(*key);
  ASSERT_TRUE(result.text);
  // The star is set at size 30 and the label at 12, so a height under 30 shows that the single
  // glyph was passed over.
  EXPECT_LT(result.text->height, 30.0);  // the label, not the glyph
  ASSERT_TRUE(result.textStyle);
  EXPECT_EQ(result.textStyle->fontFamily, "Inter");
  // The bare 16 by 16 box is taken as the image. The 50 by 10 box sits in a probe and is reported
  // under the probe's name instead.
  EXPECT_EQ(result.image, (tk::Size{16, 16}));
  EXPECT_EQ(result.namedSizes.at("header"), (tk::Size{50, 10}));

  const TaggedValue response = widgetSize::responseOf(result);
  // The label sets neither weight nor height; the response fills them in as 400 and 0.0.
  EXPECT_EQ(
      *response.find("textStyle"),
      (TaggedValue(TaggedMap{{"name", u"Inter"}, {"size", 12.0}, {"italic", true}, {"weight", 400}, {"height", 0.0}})));
  EXPECT_EQ(*response.find("namedSizes"), (TaggedValue(TaggedMap{{"header", TaggedMap{{"x", 50.0}, {"y", 10.0}}}})));
}

// The key is never attached to a widget. Measuring it must not throw: it logs the error and
// returns a size of zero.
TEST(WidgetMeasurement, AKeyOutsideTheTreeGivesAZeroSize) {
  tk::testing::Harness harness;
  const tk::GlobalKey key;
  const std::string log = captured([&] { EXPECT_EQ(widgetSize::measure(key).widget, (tk::Size{0, 0})); });
  EXPECT_THAT(log, HasSubstr("ERROR: context is null - widget not in tree"));
}

}  // namespace
}  // namespace kestrel
