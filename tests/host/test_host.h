// The loopback test host: a real WebSocket server on 127.0.0.1 (ephemeral
// port) that plays the Java host in end-to-end tests. It runs on its own
// thread, accepts the renderer's one connection, records every binary
// message it receives and sends binary messages to the renderer. Helpers
// build and take apart frames, batches, tagged values and records.
//
//   TestHost host(engine.loop());
//   VintraCommService::setPort(host.port());
//   host.send(frameOn(88, {}));
//   ASSERT_TRUE(host.waitForMessages(1));
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "toolkit/foundation/loop.h"

namespace kestrel::testhost {

using Message = std::vector<std::uint8_t>;

class TestHost {
 public:
  // Wakes engineLoop whenever something arrives, so waits end promptly.
  explicit TestHost(tk::Loop& engineLoop);
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  std::uint16_t port() const;
  bool connected() const;
  // Sends one binary message; waits for the connection when there is none.
  void send(Message message);
  // Closes the connection from the host's side.
  void close();
  // Answers every received message on the host's thread: the replies go
  // out at once, before the next message is read. Set it before connecting.
  void setResponder(std::function<std::vector<Message>(const Message&)> responder);

  // Every message in order. Messages of a megabyte or more are kept whole
  // only while the newer ones of that size take up less than 64 MB; older
  // ones are kept empty, so a long run does not grow without bound.
  std::vector<Message> received() const;
  std::size_t receivedCount() const;
  // When each received message was read off the socket, in order.
  std::vector<std::chrono::steady_clock::time_point> arrivals() const;

  // Runs the engine loop until done() holds or the timeout passes.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool waitForMessages(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool waitConnected(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  struct Impl;
  tk::Loop& loop_;
  std::shared_ptr<Impl> impl_;
};

// ---- building frames ----

Message varint(std::uint64_t value);
Message zigzag(std::int64_t value);
Message concat(std::initializer_list<std::span<const std::uint8_t>> parts);
// A channel-only frame: varint(channel x 2) and the body.
Message frameOn(std::int64_t channel, std::span<const std::uint8_t> body = {});
// An addressed frame: varint(channel x 2 + 1), varint(type), zigzag(id), body.
Message frameTo(std::int64_t type, std::int64_t id, std::int64_t channel, std::span<const std::uint8_t> body = {});
// A "swt.tessel.batch" message holding the given whole frames.
Message batch(const std::vector<Message>& frames);
// 0xF5 and the value (uses the engine's encoder: call on the engine thread).
Message tagged(const TaggedValue& value);

// A widget-wire record: fields in the order added, each as its delta.
class Record {
 public:
  Record& zigzag(std::int64_t field, std::int64_t value);
  Record& string(std::int64_t field, std::u16string_view text);
  Record& boolean(std::int64_t field, bool value);
  Record& raw(std::int64_t field, std::span<const std::uint8_t> value);
  // The fields and the end byte 0x00.
  Message bytes() const;
  // The fields alone.
  Message fields() const { return out_; }

 private:
  void key(std::int64_t field);
  Message out_;
  std::int64_t last_ = 0;
};

// ---- taking frames apart ----

struct Frame {
  std::int64_t channel = 0;
  std::int64_t type = -1;  // -1 for a channel-only frame
  std::int64_t id = 0;
  Message body;
  bool operator==(const Frame&) const = default;
};

// A frame read in place: its body is a view into the message it came in.
struct FrameView {
  std::int64_t channel = 0;
  std::int64_t type = -1;  // -1 for a channel-only frame
  std::int64_t id = 0;
  std::span<const std::uint8_t> body;
};
// A message's frames in place: a batch's entries in order, or the message
// as one frame; nullopt when it does not parse.
std::optional<std::vector<FrameView>> frameViews(std::span<const std::uint8_t> message);

// A whole message as one frame; nullopt when its header does not parse.
std::optional<Frame> parseFrame(std::span<const std::uint8_t> message);
// The entries of a batch message (its header must be channel 215).
std::optional<std::vector<Frame>> parseBatch(std::span<const std::uint8_t> message);

// Every frame the host received so far, batch entries in order.
std::vector<Frame> framesOf(const TestHost& host);
std::vector<Frame> framesOn(const TestHost& host, std::int64_t channel);

// Sends a request that the renderer answers on `answer` and waits for that
// answer. The renderer handles the host's messages in order, so once it
// came, everything sent before it has been handled and answered.
bool barrier(TestHost& host, Message request, std::int64_t answer,
             std::chrono::milliseconds timeout = std::chrono::seconds(5));
// The renderer's side of it (on the engine thread): runs what is due now,
// then sends a marker frame and waits for it, so that every frame sent
// before it has arrived. Work waiting on a timer or a frame is not due.
bool sentSoFar(TestHost& host);
inline constexpr std::int64_t kMarkerChannel = 4095;  // no channel of the wire table

}  // namespace kestrel::testhost
