// The host asks for the pixels of a remote render ("Image/requestPixels",
// 52) and hears them as PNG on "pixelsResult" (199) addressed to the image
// (type 56, the reference): the renderer started as the host starts it, the
// host on a real loopback socket.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "kestrel/src/app/main.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_utils.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {
namespace {

constexpr int64_t kClientReady = channel::kClientReady;
constexpr int64_t kRequestPixels = channel::kImageRequestPixels;
constexpr int64_t kPixelsResult = channel::kPixelsResult;
constexpr int64_t kImageType = type::kImage;

class PixelRequests : public EngineTest {
 protected:
  PixelRequests() : EngineTest(tk::ClockMode::real), host(loop()) {}

  std::vector<testhost::Frame> frames() const {
    std::vector<testhost::Frame> out;
    for (const auto& message : host.received()) {
      if (auto batch = testhost::parseBatch(message)) {
        out.insert(out.end(), batch->begin(), batch->end());
      } else if (auto frame = testhost::parseFrame(message)) {
        out.push_back(*frame);
      }
    }
    return out;
  }
  std::optional<testhost::Frame> pixelsOf(int64_t ref) const {
    for (const auto& f : frames())
      if (f.channel == kPixelsResult && f.type == kImageType && f.id == ref) return f;
    return std::nullopt;
  }

 public:
  static std::vector<uint8_t> bigEndian(int64_t v) {
    std::vector<uint8_t> out(8);
    for (int i = 7; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<uint8_t>(v & 0xFF);
    return out;
  }

 protected:
  testhost::TestHost host;
};

TEST_F(PixelRequests, ARegisteredRenderAnswersWithItsPng) {
  tk::HeadlessView view({200, 100});
  auto started = main({std::to_string(host.port()), "1", "Display"});
  ASSERT_TRUE(host.waitUntil(
      [&] {
        for (const auto& f : frames())
          if (f.channel == kClientReady) return true;
        return false;
      },
      std::chrono::seconds(10)));

  // What the drawer of a GC on the image registers at the end of drawing.
  constexpr int64_t kRef = 0x123456789;
  tk::PictureRecorder recorder;
  tk::Canvas& canvas = recorder.beginRecording();
  canvas.drawRect(tk::Rect::fromLTWH(0, 0, 7, 3), tk::Paint::fill(0xFF2040F0));
  canvas.drawRect(tk::Rect::fromLTWH(0, 3, 7, 2), tk::Paint::fill(0xFFFFFFFF));
  ImageUtils::registerRemotePicture(kRef, recorder.endRecording(), 7, 5, 0, 0);

  host.send(testhost::frameOn(kRequestPixels, bigEndian(kRef)));
  ASSERT_TRUE(host.waitUntil([&] { return pixelsOf(kRef).has_value(); }, std::chrono::seconds(10)));
  const RgbaPixels pixels = decodeRgba(pixelsOf(kRef)->body);
  EXPECT_EQ(pixels.width, 7);
  EXPECT_EQ(pixels.height, 5);
  EXPECT_EQ(std::vector<uint8_t>(pixels.rgba.begin(), pixels.rgba.begin() + 4),
            (std::vector<uint8_t>{0x20, 0x40, 0xF0, 0xFF}));
  const std::size_t lastRow = 4u * 7 * 4;
  EXPECT_EQ(std::vector<uint8_t>(pixels.rgba.begin() + lastRow, pixels.rgba.begin() + lastRow + 4),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// On the fake clock: a render that never comes is answered with no bytes once
// 20 s have passed, and not before.
class UnknownRenders : public EngineTest {
 protected:
  UnknownRenders() : host(loop()) {}
  std::vector<testhost::Frame> answers() const { return testhost::framesOn(host, kPixelsResult); }
  // Runs what is due while the socket gets a moment, until done (at most
  // about 5 s); with a step, the clock moves by it each time as well.
  bool polled(const std::function<bool()>& done, tk::Micros step = 0) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      loop().runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (step > 0) loop().advance(step);
    }
    return done();
  }
  // A boot-trace request and its answer: once it came, everything the host
  // sent before has been handled.
  bool handledSoFar() {
    constexpr int64_t kBootTrace = channel::kTesselTestBootTrace,
                      kBootTraceResponse = channel::kTesselTestBootTraceResponse;
    const std::size_t before = testhost::framesOn(host, kBootTraceResponse).size();
    host.send(testhost::frameOn(kBootTrace, testhost::tagged(TaggedMap{{"traceId", 0}})));
    return polled([&] { return testhost::framesOn(host, kBootTraceResponse).size() > before; });
  }

  testhost::TestHost host;
};

TEST_F(UnknownRenders, AreAnsweredWithNoBytesAfterTwentySeconds) {
  tk::HeadlessView view({200, 100});
  auto started = main({std::to_string(host.port()), "1", "Display"});
  // Start-up waits on timers too.
  ASSERT_TRUE(polled([&] { return !testhost::framesOn(host, kClientReady).empty(); }, 10'000));

  constexpr int64_t kUnknown = 77;
  host.send(testhost::frameOn(kRequestPixels, PixelRequests::bigEndian(kUnknown)));
  ASSERT_TRUE(handledSoFar());
  loop().advance(19'999'000);
  ASSERT_TRUE(handledSoFar());
  EXPECT_TRUE(answers().empty());

  loop().advance(1'000);
  ASSERT_TRUE(polled([&] { return !answers().empty(); }));
  const testhost::Frame answer = answers().front();
  EXPECT_EQ(answer.type, kImageType);
  EXPECT_EQ(answer.id, kUnknown);
  EXPECT_TRUE(answer.body.empty());
  ASSERT_TRUE(handledSoFar());
  EXPECT_TRUE(testing::refreshRequestsOn(host).empty());
}

}  // namespace
}  // namespace kestrel
