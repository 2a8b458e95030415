// The comm object: the one connection of an engine to the Java host, with
// its send path (per-turn batching, frames held before opening, owed
// callbacks) and its receive path (widget operations, raw channel handlers,
// named endpoints, the ordered apply queue and held widget operations).
//
// VintraCommBase holds everything; a subclass supplies the transport
// (the WebSocket comm of comm_ws, or NoComm, which drops everything).
// Code elsewhere reaches it through the VintraCommService facade.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kestrel/src/comm/channel_header.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/foundation/future.h"
#include "toolkit/foundation/lifetime.h"

namespace kestrel {

// A handler's answer: nothing, or a future that the queue waits for.
class Pending {
 public:
  Pending() = default;
  Pending(std::nullopt_t) {}
  Pending(tk::Future<void> future) : future_(std::move(future)) {}
  template <class T>
  Pending(tk::Future<T> future) : future_(toVoid(std::move(future))) {}

  bool isPending() const { return future_.valid(); }
  const tk::Future<void>& future() const { return future_; }

 private:
  template <class T>
  static tk::Future<void> toVoid(tk::Future<T> f) {
    co_await f;
  }
  tk::Future<void> future_;
};

// A widget operation's answer: applied (true), widget not ready (false, the
// frame is held for the id), or a pending result of either.
class OpResult {
 public:
  OpResult(bool applied) : applied_(applied) {}
  OpResult(tk::Future<bool> pending) : pending_(std::move(pending)) {}

  bool isPending() const { return pending_.valid(); }
  bool applied() const { return applied_; }
  const tk::Future<bool>& pending() const { return pending_; }

 private:
  bool applied_ = false;
  tk::Future<bool> pending_;
};

using Bytes = std::span<const std::uint8_t>;
using WidgetOp = std::function<OpResult(std::int64_t id, Bytes bytes, std::size_t start, std::size_t end)>;
using RawChannelHandler = std::function<Pending(Bytes bytes, std::size_t start, std::size_t end)>;
// Called with the decoded value; null for an empty body.
using ValueHandler = std::function<Pending(const TaggedValue& value)>;
using BytesHandler = std::function<Pending(Bytes body)>;
using ArrivalHook = std::function<bool(Bytes body)>;
using Callback = std::function<void()>;
// Marks one `on` registration; `remove` with it clears only that one.
struct ListenTokenTag {};
using ListenToken = std::shared_ptr<const ListenTokenTag>;
// A callback compared by identity (owed callbacks, first-GC-message waiters).
using SharedCallback = std::shared_ptr<const std::function<void()>>;
using GcWaiter = SharedCallback;
inline SharedCallback sharedCallback(std::function<void()> f) {
  return std::make_shared<const std::function<void()>>(std::move(f));
}

// A widget operation held until its widget is ready.
struct HeldOp {
  std::int64_t type = 0;
  std::int64_t channel = 0;
  std::vector<std::uint8_t> bytes;  // the body
  std::int64_t seq = 0;
};

// The stopwatch of the comm: microseconds since its first use.
std::int64_t commClockMicros();

// Measures the named messages the comm applies while it is the engine's
// receive timer (wire statistics). Times are on the timer's own clock.
class ReceiveTimer {
 public:
  virtual ~ReceiveTimer() = default;
  virtual std::int64_t now() = 0;
  // name: the endpoint's name; start, decoded, end: before decoding, after
  // decoding, after the handler.
  virtual void received(const std::string& name, std::size_t bytes, std::int64_t start, std::int64_t decoded,
                        std::int64_t end) = 0;
};

class VintraCommBase {
 public:
  static constexpr std::size_t kMaxPreOpen = 1024;
  static constexpr std::size_t kMaxHeldPerEndpoint = 64;
  static constexpr std::size_t kMaxHeldOpsPerId = 64;
  static constexpr std::size_t kMaxHeldIds = 1024;
  static constexpr std::int64_t kBatchChannel = channel::kSwtTesselBatch;
  static constexpr std::int64_t kGcType = type::kGC;
  static constexpr std::int64_t kGcDrawChannel = channel::kB;
  static constexpr std::int64_t kRequestPixelsChannel = channel::kImageRequestPixels;
  static constexpr std::int64_t kWireChannel = channel::kSwtTesselWire;
  static constexpr int kMaxBatchNesting = 16;
  // Endpoints that messages created and no handler has claimed yet.
  static constexpr std::size_t kMaxUnclaimedEndpoints = 4096;
  // Channel numbers above this are refused at registration.
  static constexpr std::int64_t kMaxChannel = 1 << 16;

  VintraCommBase();
  virtual ~VintraCommBase();
  VintraCommBase(const VintraCommBase&) = delete;
  VintraCommBase& operator=(const VintraCommBase&) = delete;

  // Send side.
  void sendTo(std::int64_t type, std::int64_t id, std::int64_t channel, const WirePayload& payload = {});
  void sendOn(std::int64_t channel, const WirePayload& payload = {});
  void sendWritten(const WidgetWireWriter& writer);
  void holdThisTurn();
  void sendAsOne(const std::function<void()>& body);
  Callback onReconnect(Callback callback);
  void markOpen();
  bool isOpen() const { return open_; }
  tk::Future<void> firstOpen() const { return firstOpen_.future(); }
  // Hands the first length bytes to the transport as one message.
  void rawSendRange(const std::uint8_t* bytes, std::size_t length);

  // Callbacks that must run before the next frame leaves (per engine).
  // The same callback object owed twice runs once.
  static void owe(SharedCallback callback);
  static void payOwed();
  // Called with the channel after every sendTo (per engine).
  static std::function<void(std::int64_t)>& onSent();

  // Receive side.
  void receiveBinary(std::vector<std::uint8_t> bytes);
  void onWidgetOp(std::int64_t type, std::int64_t channel, WidgetOp op);
  void onBytesAt(std::int64_t channel, RawChannelHandler handler);
  ListenToken on(std::int64_t type, std::int64_t id, std::int64_t channel, ValueHandler handler);
  void onBytes(std::int64_t type, std::int64_t id, std::int64_t channel, BytesHandler handler);
  void onArrival(ArrivalHook hook);
  void remove(std::int64_t type, std::int64_t id, std::int64_t channel, const ListenToken& token = nullptr);
  void replayWidgetOps(std::int64_t id);
  bool holdsWidgetOps(std::int64_t id) const;
  std::optional<std::vector<HeldOp>> forgetWidgetOps(std::int64_t id);
  GcWaiter onFirstGcMessage(std::int64_t id, GcWaiter callback);
  void cancelFirstGcMessage(std::int64_t id, const GcWaiter& callback);
  void ensureWidgetOps(const std::function<void()>& registerOps);
  std::optional<tk::Future<void>> deliverEscape(Bytes bytes, std::size_t headerStart, std::size_t bodyStart,
                                                std::size_t bodyEnd);
  // Runs the callback once everything received so far has been applied.
  static void whenApplied(Callback callback);

  // receiveBinary, reporting a rejected message as a handler error (what
  // the transport calls for every binary message).
  void receiveAndReport(std::vector<std::uint8_t> bytes);
  // Prints "[comm] Handler error for "<name>": <error>" and the trace line.
  static void logHandlerError(const std::string& name, const std::exception_ptr& error);

  // commClockMicros() when the latest message arrived.
  static std::int64_t lastArrivalMicros();

  // The engine's receive timer; an expired or null one measures nothing.
  // Only messages that arrive while a timer is set are measured by it.
  static void setReceiveTimer(std::weak_ptr<ReceiveTimer> timer);
  // Channels whose queue wait is traced message by message in performance
  // mode (per engine).
  static std::set<std::int64_t>& queueTracedActions();

  // Counters for tests and statistics.
  std::int64_t receivedCount() const { return received_; }
  std::int64_t applyingSeq() const { return applying_; }

 protected:
  // Whether every turn is batched (the WebSocket comm) or only held ones.
  virtual bool batchesEveryTurn() const = 0;
  // Hands one whole message to the transport, which copies what it keeps.
  virtual void transportSend(Bytes message) = 0;
  // Hands over the message in buffer[offset, offset + length): a transport
  // may take the buffer, leaving another one (of any size, maybe empty) in
  // its place, rather than copy a long message. By default it is copied.
  virtual void transportHandOver(std::vector<std::uint8_t>& buffer, std::size_t offset, std::size_t length) {
    transportSend(Bytes(buffer.data() + offset, length));
  }

 private:
  struct Named;
  struct Item;
  struct HeldFrame;
  using Message = std::shared_ptr<const std::vector<std::uint8_t>>;
  using OpPtr = std::shared_ptr<const WidgetOp>;
  // A frame's header with what applies it: a widget operation or raw
  // channel handler (op), or else a named endpoint.
  struct Route {
    FrameHeader header;
    OpPtr op;
    std::shared_ptr<Named> named;
  };
  // A future that completes, never with an error, once a pending answer
  // was settled: its error logged or its frame held.
  using Settled = std::optional<tk::Future<void>>;

  // Send path.
  void sendWrittenFrame(const WidgetWireWriter& writer);
  void enqueue(std::vector<std::uint8_t> frame);
  void buffer(std::vector<std::uint8_t> frame);
  void send(const std::uint8_t* bytes, std::size_t length);
  void reserve(std::size_t extra);
  void sendTurnNow();
  void sendTurnRange(std::size_t from, std::size_t length);
  void endHeldTurn();

  // Receive path.
  void receiveFrame(std::vector<std::uint8_t> bytes, std::int64_t& channel);
  std::optional<Route> opRouteAt(Bytes bytes, std::size_t pos) const;
  OpPtr widgetOpFor(std::int64_t type, std::int64_t channel) const;
  std::shared_ptr<Named> namedAt(std::int64_t type, std::int64_t id, std::int64_t channel);
  std::shared_ptr<Named> namedForMessage(std::int64_t type, std::int64_t id, std::int64_t channel);
  std::shared_ptr<Named> namedIfAny(std::int64_t type, std::int64_t id, std::int64_t channel) const;
  void eraseNamed(const Named& endpoint);
  Pending applyNamed(Named& endpoint, const Message& message, std::size_t start, std::size_t end);
  void hold(Named& endpoint, bool decodable, TaggedValue value, const Message& message, std::size_t start,
            std::size_t end);
  void holdValue(Named& endpoint, TaggedValue value);
  void holdWidgetOp(std::int64_t type, std::int64_t channel, std::int64_t id, Bytes bytes, std::size_t start,
                    std::size_t end);
  void wakeGcWaiter(std::int64_t id);
  void forgetHeldOrder(std::int64_t id);
  void enqueueApply(const std::shared_ptr<Named>& endpoint, std::function<Pending()> callback, std::int64_t seq);
  void addItem(Item item);
  Item frameItem(const Route& route, const Message& message, std::int64_t seq) const;
  Settled apply(const Item& item, Bytes bytes, bool logByEndpoint);
  template <class T>
  tk::Future<void> settleLater(tk::Future<T> pending, std::string name, Item item);
  void scheduleDrain();
  void drainNow();
  void drainEnded();
  static void runWhenApplied();
  Message holdBytes(Bytes bytes) const;
  ReceiveTimer* activeTimer() const;
  void traceQueueWait(Item& item);
  Pending applyBinaryBatch(const Message& message, std::size_t start, std::size_t end);
  std::optional<tk::Future<void>> applyBatchFrom(const Message& message, std::size_t pos, std::size_t end);
  tk::Future<void> resumeBatch(tk::Future<void> settled, Message message, std::size_t next, std::size_t end);
  tk::Future<void> holdWhenRefused(tk::Future<bool> pending, FrameHeader header, Message body);
  const std::string& endpointName(Named& endpoint) const;

  // Send state.
  std::deque<std::vector<std::uint8_t>> preOpen_;
  std::int64_t preOpenDropped_ = 0;
  bool open_ = false;
  bool wasOpen_ = false;
  static constexpr std::size_t kTurnBytes = 4096;  // the batch buffer's least size
  std::vector<std::uint8_t> turn_;
  std::size_t turnLength_ = 4;
  std::int64_t turnFrames_ = 0;
  std::size_t firstHeaderEnd_ = 0;
  std::size_t firstBodyStart_ = 0;
  int batchDepth_ = 0;
  bool heldTurn_ = false;
  Callback reconnect_;
  tk::Completer<void> firstOpen_;

  // Receive state.
  std::vector<std::map<std::pair<std::int64_t, std::int64_t>, std::shared_ptr<Named>>> named_;
  std::unordered_map<std::int64_t, GcWaiter> gcWaiters_;
  std::deque<std::weak_ptr<Named>> unclaimed_;
  bool sawMessage_ = false;
  std::deque<Item> queue_;
  bool drainScheduled_ = false;
  std::int64_t received_ = 0;
  std::int64_t applying_ = 0;
  struct OpEntry {
    std::int64_t type;
    OpPtr op;
  };
  std::vector<std::vector<OpEntry>> widgetOps_;
  std::unordered_map<std::int64_t, std::vector<HeldOp>> heldOps_;
  std::int64_t heldOpsDropped_ = 0;     // for the drop log lines
  std::deque<std::int64_t> heldOrder_;  // ids in the order they were first held
  bool opsRegistered_ = false;
  std::vector<OpPtr> channelHandlers_;
  int batchNesting_ = 0;
  Message current_;                     // the message being applied
  std::int64_t currentTimerEpoch_ = 0;  // receive timer at its arrival
  const bool perf_;                     // performance mode, fixed per engine
  tk::Lifetime life_;
};

// The comm without a transport: open at once, drops every frame.
class NoComm final : public VintraCommBase {
 protected:
  bool batchesEveryTurn() const override { return false; }
  void transportSend(Bytes) override {}
};

}  // namespace kestrel
