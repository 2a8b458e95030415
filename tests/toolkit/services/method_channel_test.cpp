/*
 * Runs method calls between two channels of the same name, one on each side of an in-process
 * engine, and pins the bytes such calls travel as. A call is sent from one side, the fake-clock
 * loop is run until idle, and then the future is inspected, since no answer is there before the
 * loop has turned. The last test works on the codec functions alone and needs no engine.
 */
#include "toolkit/services/method_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"

namespace tk {
namespace {

// Both channels share one name but sit on opposite messengers, so a handler set on one answers
// calls made through the other.
class MethodChannels : public testing::Test {
 protected:
  Engine engine{{}, ClockMode::fake};
  Engine::Scope scope{engine};
  MethodChannel renderer{"dev.test/echo", EngineMessengers::instance().renderer};
  MethodChannel embedder{"dev.test/echo", EngineMessengers::instance().embedder};

  template <class T>
  const T& settle(const Future<T>& f) {
    // Delivery and reply both happen on the loop, so it has to run before the future can be read.
    engine.loop().runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    return f.get();
  }
};

TEST_F(MethodChannels, ResultsErrorsAndMissingHandlersAreToldApart) {
  // The four outcomes by method name: a value, a PlatformException with its three fields, another
  // exception, and a refusal. The third arrives at the caller as a PlatformException too, while
  // the refusal keeps its own type.
  embedder.setMethodCallHandler([](const MethodCall& call) -> Future<StandardValue> {
    if (call.method == "echo") return Future<StandardValue>::value(call.arguments);
    if (call.method == "fail") throw PlatformException("bad", "went wrong", 7);
    if (call.method == "crash") throw StateError("oops");
    throw MissingPluginException("not here");
  });

  EXPECT_EQ(settle(renderer.invokeMethod("echo", StandardList{1, "two"})), (StandardValue(StandardList{1, "two"})));

  auto failed = renderer.invokeMethod("fail");
  engine.loop().runUntilIdle();
  try {
    failed.get();
    ADD_FAILURE() << "no error";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code, "bad");
    EXPECT_EQ(e.message, "went wrong");
    EXPECT_EQ(e.details, StandardValue(7));
  }

  auto crashed = renderer.invokeMethod("crash");
  engine.loop().runUntilIdle();
  EXPECT_THROW(crashed.get(), PlatformException);

  auto unknown = renderer.invokeMethod("other");
  engine.loop().runUntilIdle();
  EXPECT_THROW(unknown.get(), MissingPluginException);

  // With no handler on the other side, the caller sees the same exception as when a handler
  // refuses.
  MethodChannel nobody("dev.test/nobody", EngineMessengers::instance().renderer);
  auto missing = nobody.invokeMethod("echo");
  engine.loop().runUntilIdle();
  EXPECT_THROW(missing.get(), MissingPluginException);
}

TEST_F(MethodChannels, AsyncInboundHandlerAndFireAndForget) {
  std::vector<std::string> heard;
  // Holds back the answer to "wait", so the call can be seen pending before it is completed by
  // hand.
  Completer<StandardValue> later;
  renderer.setMethodCallHandler([&](const MethodCall& call) -> Future<StandardValue> {
    heard.push_back(call.method);
    if (call.method == "wait") return later.future();
    return Future<StandardValue>::value({});
  });
  embedder.notify("ping", "x");
  auto waiting = embedder.invokeMethod("wait");
  engine.loop().runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{"ping", "wait"}));
  EXPECT_FALSE(waiting.isComplete());
  later.complete(StandardMap{{"ok", true}});
  EXPECT_EQ(settle(waiting)["ok"], StandardValue(true));
}

TEST(MethodCodec, EnvelopeBytes) {
  // Name and arguments follow each other as two standard values: 7, 1, 'm' is a string of one
  // byte, and 3, 1, 0, 0, 0 the 32-bit integer 1.
  EXPECT_EQ(encodeMethodCall({"m", 1}), (ByteBuffer{7, 1, 'm', 3, 1, 0, 0, 0}));
  EXPECT_EQ(encodeSuccessEnvelope(true), (ByteBuffer{0, 1}));
  // A leading 1 marks an error, followed by code, message and details; the two absent ones are
  // written as null, 0.
  EXPECT_EQ(encodeErrorEnvelope("e", std::nullopt, {}), (ByteBuffer{1, 7, 1, 'e', 0, 0}));
  EXPECT_EQ(decodeEnvelope({0, 7, 1, 'v'}), StandardValue("v"));
  EXPECT_THROW(decodeEnvelope({1, 7, 1, 'e', 0, 0}), PlatformException);
  EXPECT_THROW(decodeEnvelope({2}), FormatError);
  EXPECT_THROW(decodeMethodCall({3, 1, 0, 0, 0, 0}), FormatError);  // name is not a string
}

}  // namespace
}  // namespace tk
