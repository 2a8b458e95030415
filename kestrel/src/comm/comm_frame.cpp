/*
 * Carries frames between the host connection and the client's widget operations and handlers, in
 * both directions. Outgoing frames first pay owed callbacks, then go out at once, gather into one
 * batch, or wait in a bounded buffer until markOpen flushes it. An incoming message gets the next
 * sequence number and a route, then waits in a queue sorted by that number; a microtask drains it
 * item by item and pauses while an answer is pending. What finds no ready receiver is held, within
 * limits, and goes back into the queue under its old number. CommStatics holds the state that the
 * comms of one engine share.
 */
#include "kestrel/src/comm/comm_frame.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "kestrel/src/comm/channel_header.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/marks/boot_marks.h"
#include "kestrel/src/marks/perf_marks.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"

namespace kestrel {

namespace {

// What the comm keeps per engine beside the comm object itself.
struct CommStatics {
  // Callbacks that must run before the next frame is written; owe adds to it and payOwed empties
  // it.
  std::vector<SharedCallback> owed;
  // Set while payOwed runs: a callback may send frames itself, and that send calls payOwed again.
  bool paying = false;
  std::function<void(std::int64_t)> onSent;
  std::optional<std::int64_t> clockStart;
  std::int64_t lastArrivalMicros = 0;
  std::vector<Callback> whenApplied;
  // Drains scheduled but not yet ended, summed over the engine's comms; the whenApplied callbacks
  // wait until it is 0.
  std::int64_t drainsPending = 0;
  std::weak_ptr<ReceiveTimer> receiveTimer;
  std::int64_t receiveTimerEpoch = 0;  // the setting in force; 0: none
  // Counts the timers set so far and is not reset when a timer is cleared, so no two timers share
  // an epoch.
  std::int64_t receiveTimerSettings = 0;
  // Channel numbers whose queue waits are traced under a name of their own; traceQueueWait samples
  // the others.
  std::set<std::int64_t> queueTracedActions;

  static CommStatics& current() { return tk::EngineContext::current().get<CommStatics>(); }
};

// Gives a void future the bool answer that an operation's result needs; an error in the pending
// work passes through the co_await.
tk::Future<bool> trueWhenDone(tk::Future<void> pending) {
  co_await pending;
  co_return true;
}

}  // namespace

// Counts from the first call made in this engine, which itself answers 0.
std::int64_t commClockMicros() {
  CommStatics& s = CommStatics::current();
  const std::int64_t now = tk::Loop::current().nowMicros();
  if (!s.clockStart) s.clockStart = now;
  return now - *s.clockStart;
}

std::int64_t VintraCommBase::lastArrivalMicros() { return CommStatics::current().lastArrivalMicros; }

// Each live timer gets a new epoch, and messages are stamped with it on arrival. If timer 1 is
// replaced by timer 2 while a message waits in the queue, the message still carries epoch 1 and
// activeTimer reports it to neither.
void VintraCommBase::setReceiveTimer(std::weak_ptr<ReceiveTimer> timer) {
  CommStatics& s = CommStatics::current();
  const bool set = !timer.expired();
  s.receiveTimer = std::move(timer);
  s.receiveTimerEpoch = set ? ++s.receiveTimerSettings : 0;
}

std::set<std::int64_t>& VintraCommBase::queueTracedActions() { return CommStatics::current().queueTracedActions; }

// A body inside a shared message: the message pointer keeps the bytes alive, and view() is valid
// only as long as this object or another owner holds it.
struct VintraCommBase::HeldFrame {
  Message message;
  std::size_t start = 0, end = 0;
  Bytes view() const { return Bytes(*message).subspan(start, end - start); }
};

// An endpoint addressed by type, id and channel, or by channel alone when type is -1. It is held
// by shared_ptr, so queued items can go on using one that has left the table.
struct VintraCommBase::Named {
  std::int64_t type = -1;
  std::int64_t id = 0;
  std::int64_t channel = 0;
  std::shared_ptr<const ValueHandler> callback;
  ListenToken token;
  std::shared_ptr<const BytesHandler> raw;
  ArrivalHook arrival;
  // Without a handler, a decodable message is kept both here as a value and below as a frame,
  // because either on() or onBytes() may claim it later. Each list runs parallel to its list of
  // sequence numbers, so both must change together.
  std::vector<TaggedValue> heldValues;
  std::vector<std::int64_t> heldValueSeqs;
  std::vector<HeldFrame> heldFrames;
  std::vector<std::int64_t> heldFrameSeqs;
  std::string name;           // made on first use
  std::string queueWaitName;  // likewise, for traced queue waits
};

// One entry of the apply queue: a callback item, a widget operation or raw
// channel handler, or a message for a named endpoint.
struct VintraCommBase::Item {
  std::function<Pending()> callback;
  OpPtr handler;
  std::shared_ptr<Named> named;
  // Null for callback items, which carry no message of their own.
  Message bytes;
  std::int64_t id = 0;
  std::size_t start = 0, end = 0;
  std::int64_t channel = 0;
  std::int64_t type = -1;
  // The arrival number of the message it came from; it decides the place in the queue.
  std::int64_t seq = 0;
  std::int64_t timerEpoch = 0;  // the receive timer it arrived under
  double enqueuedMs = 0;        // performance mode only
};

// Batches arrive through an ordinary raw channel handler, so a batch inside a batch takes the same
// route. Registering it schedules a drain, so a comm must be built with an engine context and a
// loop current.
VintraCommBase::VintraCommBase() : turn_(kTurnBytes), perf_(perfEnabled()) {
  onBytesAt(kBatchChannel, [this](Bytes bytes, std::size_t start, std::size_t end) {
    return applyBinaryBatch(holdBytes(bytes), start, end);
  });
}

VintraCommBase::~VintraCommBase() = default;

void VintraCommBase::logHandlerError(const std::string& name, const std::exception_ptr& error) {
  // C++ exceptions carry no stack; the trace line stays empty.
  tk::logLine("[comm] Handler error for \"" + name + "\": " + tk::errorText(error) + "\n");
}

// ---- send path ----------------------------------------------------------------

std::function<void(std::int64_t)>& VintraCommBase::onSent() { return CommStatics::current().onSent; }

// Callbacks are compared by handle, so owing the same one twice before the next send runs it once.
void VintraCommBase::owe(SharedCallback callback) {
  auto& owed = CommStatics::current().owed;
  if (std::find(owed.begin(), owed.end(), callback) == owed.end()) owed.push_back(std::move(callback));
}

void VintraCommBase::payOwed() {
  CommStatics& s = CommStatics::current();
  if (s.paying || s.owed.empty()) return;
  s.paying = true;
  // Takes the list before running it: a callback may call owe, which would otherwise change the
  // vector being walked. What is added meanwhile waits for the next send.
  const std::vector<SharedCallback> due = std::move(s.owed);
  s.owed.clear();
  try {
    for (const auto& callback : due) (*callback)();
  } catch (...) {
    // Without this reset, one throwing callback would keep every later send from paying what is
    // owed.
    s.paying = false;
    throw;
  }
  s.paying = false;
}

// Owed callbacks must run before the frame is written, since they may send through the same shared
// writer and overwrite it.
void VintraCommBase::sendTo(std::int64_t type, std::int64_t id, std::int64_t channel, const WirePayload& payload) {
  payOwed();
  WidgetWireWriter& w = WidgetWireWriter::shared();
  w.writeTo(type, id, channel, payload);
  sendWrittenFrame(w);
  if (auto& hook = onSent()) hook(channel);
}

void VintraCommBase::sendOn(std::int64_t channel, const WirePayload& payload) {
  payOwed();
  WidgetWireWriter& w = WidgetWireWriter::shared();
  w.writeOn(channel, payload);
  sendWrittenFrame(w);
}

void VintraCommBase::sendWritten(const WidgetWireWriter& writer) {
  // With nothing owed, the writer's bytes can go out directly. Otherwise they are copied first,
  // because enqueue then runs the owed callbacks, and these may reuse the writer.
  if (CommStatics::current().owed.empty()) {
    sendWrittenFrame(writer);
    return;
  }
  const auto b = writer.bytes();
  enqueue({b.begin(), b.end()});
}

void VintraCommBase::sendWrittenFrame(const WidgetWireWriter& writer) {
  if (open_) {
    send(writer.data(), writer.length());
    return;
  }
  const auto b = writer.bytes();
  // The writer will be reused, so a frame that waits for the connection needs its own copy.
  enqueue({b.begin(), b.end()});
}

void VintraCommBase::enqueue(std::vector<std::uint8_t> frame) {
  payOwed();
  if (open_) {
    send(frame.data(), frame.size());
  } else {
    buffer(std::move(frame));
  }
}

// Keeps the newest kMaxPreOpen frames. The first drop is logged here and the total in markOpen, so
// a long wait does not flood the log.
void VintraCommBase::buffer(std::vector<std::uint8_t> frame) {
  if (preOpen_.size() >= kMaxPreOpen) {
    if (preOpenDropped_ == 0) {
      tk::logLine("[comm] more than " + std::to_string(kMaxPreOpen) +
                  " frames wait for the connection: dropping the oldest");
    }
    ++preOpenDropped_;
    preOpen_.pop_front();
  }
  preOpen_.push_back(std::move(frame));
}

void VintraCommBase::send(const std::uint8_t* bytes, std::size_t length) {
  // Frames go straight out unless something will flush the gathered ones: the per-turn microtask,
  // endHeldTurn or the end of the outermost sendAsOne.
  if (!batchesEveryTurn() && !heldTurn_ && batchDepth_ == 0) {
    rawSendRange(bytes, length);
    return;
  }
  // Finds where the body starts, since a batch entry has the body's length between header and
  // body. For a header cut short, h equals length and the body counts as empty.
  const std::size_t h = ChannelHeader::skip(Bytes(bytes, length), 0);
  // Header and body take length bytes, and the varint between them at most 10.
  reserve(length + 10);
  // Only the first frame of a turn schedules the flush; the frames after it join the same buffer.
  if (turnFrames_++ == 0 && batchesEveryTurn()) {
    tk::Loop::current().scheduleMicrotask(life_.guard([this] { sendTurnNow(); }));
  }
  const bool first = turnFrames_ == 1;
  std::memcpy(turn_.data() + turnLength_, bytes, h);
  turnLength_ += h;
  // Both ends of the first entry's length field are remembered, so that sendTurnNow can take the
  // field out again if no second frame follows.
  if (first) firstHeaderEnd_ = turnLength_;
  std::uint64_t n = length - h;
  // Writes the length as a varint, low seven bits first: 300 becomes AC 02.
  while (n >= 0x80) {
    turn_[turnLength_++] = static_cast<std::uint8_t>(n | 0x80);
    n >>= 7;
  }
  turn_[turnLength_++] = static_cast<std::uint8_t>(n);
  if (first) firstBodyStart_ = turnLength_;
  if (length > h) std::memcpy(turn_.data() + turnLength_, bytes + h, length - h);
  turnLength_ += length - h;
}

void VintraCommBase::reserve(std::size_t extra) {
  if (turnLength_ + extra <= turn_.size()) return;
  // Doubling keeps the number of copies low over many frames, but the loop ends only if it starts
  // from a nonzero size.
  std::size_t size = turn_.size();
  while (size < turnLength_ + extra) size *= 2;
  turn_.resize(size);
}

void VintraCommBase::sendTurnNow() {
  const std::int64_t k = turnFrames_;
  const std::size_t e = turnLength_;
  // The state is reset before the hand-over, so the next frame starts a new turn. Frames start at
  // byte 4, which leaves bytes 2 and 3 free for a batch header.
  turnFrames_ = 0;
  turnLength_ = 4;
  if (k == 0) return;
  if (k == 1) {
    // A lone frame goes out without batch wrapping: its header is moved right, over the length
    // field, until it touches the body. With the header at 4 to 6, the length at 6 and the body at
    // 7, the header moves to 5 and sending starts there. The ranges can overlap, hence memmove.
    const std::size_t headerLength = firstHeaderEnd_ - 4;
    const std::size_t from = firstBodyStart_ - headerLength;
    std::memmove(turn_.data() + from, turn_.data() + 4, headerLength);
    sendTurnRange(from, e - from);
    return;
  }
  // The batch's header: the varint of its channel x 2, in the two bytes
  // kept free before the frames.
  constexpr auto h = static_cast<std::uint64_t>(kBatchChannel) * 2;
  // Only two bytes are kept free, so the varint must fill exactly two. An h of 200, for instance,
  // would be written as C8 01.
  static_assert(h >= 0x80 && h < 0x4000, "the batch header is two bytes long");
  turn_[2] = static_cast<std::uint8_t>(h | 0x80);
  turn_[3] = static_cast<std::uint8_t>(h >> 7);
  sendTurnRange(2, e - 2);
}

// The transport gets the buffer itself rather than a view, so turn_ must be brought back to a
// usable size before the next frame is written.
void VintraCommBase::sendTurnRange(std::size_t from, std::size_t length) {
  transportHandOver(turn_, from, length);
  // The buffer left in its place may be smaller than a turn's start.
  if (turn_.size() < kTurnBytes) turn_.resize(kTurnBytes);
}

void VintraCommBase::rawSendRange(const std::uint8_t* bytes, std::size_t length) {
  transportSend(Bytes(bytes, length));
}

// Gathers the frames sent during the rest of this turn into one message. Further calls in the same
// turn change nothing, and per-turn batching makes the call needless.
void VintraCommBase::holdThisTurn() {
  if (batchesEveryTurn() || heldTurn_) return;
  heldTurn_ = true;
  tk::Loop::current().scheduleMicrotask(life_.guard([this] { endHeldTurn(); }));
}

void VintraCommBase::endHeldTurn() {
  heldTurn_ = false;
  sendTurnNow();
}

// Calls may nest: only the outermost one flushes, and it leaves the flush to a held turn if one is
// running.
void VintraCommBase::sendAsOne(const std::function<void()>& body) {
  ++batchDepth_;
  try {
    body();
  } catch (...) {
    // Frames sent before the throw are flushed as well, or they would stay in the buffer until
    // some later flush.
    --batchDepth_;
    if (batchDepth_ == 0 && !heldTurn_ && !batchesEveryTurn()) sendTurnNow();
    throw;
  }
  --batchDepth_;
  if (batchDepth_ == 0 && !heldTurn_ && !batchesEveryTurn()) sendTurnNow();
}

// Holds a single callback, so a later call replaces the earlier one.
Callback VintraCommBase::onReconnect(Callback callback) {
  reconnect_ = std::move(callback);
  return reconnect_;
}

void VintraCommBase::markOpen() {
  BootMarks::markOnce("comm.open");
  if (!firstOpen_.isCompleted()) firstOpen_.complete();
  // Read before wasOpen_ is set, to tell a first connection from a reconnection; only the latter
  // runs reconnect_.
  const bool hadBeenOpen = wasOpen_;
  open_ = true;
  wasOpen_ = true;
  std::deque<std::vector<std::uint8_t>> frames = std::move(preOpen_);
  preOpen_.clear();
  if (preOpenDropped_ > 0) {
    tk::logLine("[comm] dropped " + std::to_string(preOpenDropped_) + " frames sent before the connection opened");
    preOpenDropped_ = 0;
  }
  // Waiting frames go to the transport in the order they were sent, past the turn buffer and ahead
  // of anything the reconnect callback sends.
  for (const auto& frame : frames) transportSend(frame);
  if (hadBeenOpen && reconnect_) reconnect_();
}

// ---- receive path ---------------------------------------------------------------

void VintraCommBase::receiveAndReport(std::vector<std::uint8_t> bytes) {
  // Stays 0 if the failure comes before a header is read; otherwise receiveFrame fills it in, so
  // the error is logged under the right channel.
  std::int64_t channel = 0;
  try {
    receiveFrame(std::move(bytes), channel);
  } catch (...) {
    logHandlerError(WireNames::channelLabel(channel), std::current_exception());
  }
}

// Unlike receiveAndReport, lets the error reach the caller.
void VintraCommBase::receiveBinary(std::vector<std::uint8_t> bytes) {
  std::int64_t channel = 0;
  receiveFrame(std::move(bytes), channel);
}

// Queues one message; channel is its channel once its header is read.
void VintraCommBase::receiveFrame(std::vector<std::uint8_t> bytes, std::int64_t& channel) {
  if (!sawMessage_) BootMarks::mark("comm.firstMessage");
  sawMessage_ = true;
  CommStatics::current().lastArrivalMicros = commClockMicros();
  // Every message takes a number, even one dropped below; the numbers serve for order, so gaps do
  // no harm.
  const std::int64_t seq = ++received_;
  // Items, held frames and batches share this one copy and refer to it by offsets.
  const auto message = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  const Bytes b(*message);
  // The lookup for registered operations comes first. It also answers none for a broken header, so
  // the full parse below decides between an unclaimed endpoint and a bad frame.
  std::optional<Route> route = opRouteAt(b, 0);
  if (!route) {
    const auto header = ChannelHeader::parse(b, 0);
    if (!header) {
      tk::logLine("[comm] dropped a frame with no channel number");
      return;
    }
    route = Route{.header = *header};
  }
  const FrameHeader& h = route->header;
  // Set before the table check can throw, because receiveAndReport names the channel in its log
  // line.
  channel = h.channel;
  if (!route->op) {
    // An unknown number means that the two sides' tables differ. A type of 0 or less stands for
    // the whole channel and is not looked up.
    if (WireNames::channelName(h.channel) == nullptr || (h.type > 0 && WireNames::typeNameOf(h.type) == nullptr)) {
      throw tk::StateError(
          "Java sent channel " + std::to_string(h.channel) + ", type " + std::to_string(h.type) +
          ", which the wire table has no number for: Java and this client were not generated together");
    }
    route->named = namedForMessage(h.type, h.id, h.channel);
    // The arrival hook sees the body ahead of the queue; if it answers true, the message is
    // consumed and never queued.
    if (route->named->arrival && route->named->arrival(b.subspan(h.body))) return;
  }
  addItem(frameItem(*route, message, seq));
  scheduleDrain();
}

// Points into the shared message without copying it. The epoch is 0 when no timer is alive, which
// activeTimer takes as no timing.
VintraCommBase::Item VintraCommBase::frameItem(const Route& route, const Message& message, std::int64_t seq) const {
  const CommStatics& s = CommStatics::current();
  return Item{.handler = route.op,
              .named = route.named,
              .bytes = message,
              .id = route.header.id,
              .start = route.header.body,
              .end = message->size(),
              .channel = route.header.channel,
              .type = route.header.type,
              .seq = seq,
              .timerEpoch = s.receiveTimer.expired() ? 0 : s.receiveTimerEpoch};
}

VintraCommBase::OpPtr VintraCommBase::widgetOpFor(std::int64_t type, std::int64_t channel) const {
  if (channel < 0 || static_cast<std::size_t>(channel) >= widgetOps_.size()) return nullptr;
  for (const OpEntry& e : widgetOps_[static_cast<std::size_t>(channel)]) {
    if (e.type == type) return e.op;
  }
  return nullptr;
}

// The header at pos with its widget operation or raw channel handler; none
// when nothing of the kind is registered for it (or the header is cut short).
std::optional<VintraCommBase::Route> VintraCommBase::opRouteAt(Bytes bytes, std::size_t pos) const {
  const auto h = readVarint(bytes, pos);
  if (!h || *h == 0 || *h > (std::uint64_t{1} << 62)) return std::nullopt;
  // The low bit tells whether a type and id follow: 6 is channel 3 alone, 7 is channel 3 with a
  // widget address.
  const auto channel = static_cast<std::int64_t>(*h / 2);
  if ((*h & 1) != 0) {
    // A channel without widget operations is given up here, before its type and id are read.
    if (static_cast<std::size_t>(channel) >= widgetOps_.size() ||
        widgetOps_[static_cast<std::size_t>(channel)].empty()) {
      return std::nullopt;
    }
    const auto type = readVarint(bytes, pos);
    if (!type || *type > (std::uint64_t{1} << 62)) return std::nullopt;
    OpPtr op = widgetOpFor(static_cast<std::int64_t>(*type), channel);
    if (!op) return std::nullopt;
    const auto id = readVarint(bytes, pos);
    if (!id) return std::nullopt;
    const FrameHeader header{
        .channel = channel, .type = static_cast<std::int64_t>(*type), .id = zigzagDecode(*id), .body = pos};
    return Route{.header = header, .op = std::move(op)};
  }
  if (static_cast<std::size_t>(channel) >= channelHandlers_.size()) return std::nullopt;
  OpPtr handler = channelHandlers_[static_cast<std::size_t>(channel)];
  if (!handler) return std::nullopt;
  // The header keeps type -1 and id 0, which mark a channel-only frame.
  return Route{.header = {.channel = channel, .body = pos}, .op = std::move(handler)};
}

namespace {
// Types of 0 and below fall together into one key per channel, whatever the id: (0, 17) and (-1,
// 0) name the same endpoint.
std::pair<std::int64_t, std::int64_t> endpointKey(std::int64_t type, std::int64_t id) {
  return type > 0 ? std::pair{type, id} : std::pair<std::int64_t, std::int64_t>{-1, 0};
}

void checkChannel(std::int64_t channel) {
  if (channel < 0 || channel > VintraCommBase::kMaxChannel) {
    throw tk::ArgumentError("channel " + std::to_string(channel) + " is not a channel number");
  }
}
}  // namespace

std::shared_ptr<VintraCommBase::Named> VintraCommBase::namedAt(std::int64_t type, std::int64_t id,
                                                               std::int64_t channel) {
  // Channels from the host are checked against the table before they get
  // here; the cap keeps a registration from growing the table unbounded.
  checkChannel(channel);
  const auto c = static_cast<std::size_t>(channel);
  if (named_.size() <= c) named_.resize(c + 1);
  auto& slot = named_[c][endpointKey(type, id)];
  if (!slot) {
    slot = std::make_shared<Named>();
    slot->type = type > 0 ? type : -1;
    slot->id = id;
    slot->channel = channel;
  }
  return slot;
}

// Like namedAt, but an endpoint that a message makes counts as unclaimed:
// beyond the limit, the oldest one still without any handler is dropped with
// what it holds, so a host cannot grow the table without bound.
std::shared_ptr<VintraCommBase::Named> VintraCommBase::namedForMessage(std::int64_t type, std::int64_t id,
                                                                       std::int64_t channel) {
  // An endpoint already in the table is returned as it is and does not enter the unclaimed list a
  // second time.
  if (auto existing = namedIfAny(type, id, channel)) return existing;
  std::shared_ptr<Named> endpoint = namedAt(type, id, channel);
  unclaimed_.push_back(endpoint);
  while (unclaimed_.size() > kMaxUnclaimedEndpoints) {
    // The list holds weak references, so entries erased or claimed since they were added are
    // discarded here without a log line.
    const std::shared_ptr<Named> oldest = unclaimed_.front().lock();
    unclaimed_.pop_front();
    if (!oldest || oldest->callback || oldest->raw || oldest->arrival) continue;
    // The key may by now belong to a newer endpoint; erasing by key alone would drop that one.
    if (namedIfAny(oldest->type, oldest->id, oldest->channel) != oldest) continue;
    tk::logLine("[comm] more than " + std::to_string(kMaxUnclaimedEndpoints) +
                " endpoints hold messages without a handler: dropped \"" + endpointName(*oldest) + "\" with " +
                std::to_string(oldest->heldFrames.size()) + " messages");
    eraseNamed(*oldest);
  }
  return endpoint;
}

std::shared_ptr<VintraCommBase::Named> VintraCommBase::namedIfAny(std::int64_t type, std::int64_t id,
                                                                  std::int64_t channel) const {
  if (channel < 0 || static_cast<std::size_t>(channel) >= named_.size()) return nullptr;
  const auto& map = named_[static_cast<std::size_t>(channel)];
  const auto it = map.find(endpointKey(type, id));
  return it == map.end() ? nullptr : it->second;
}

// The channel must already have a place in the table. The map entry goes, but shared pointers held
// elsewhere keep the object, so a caller may go on reading it.
void VintraCommBase::eraseNamed(const Named& endpoint) {
  auto& map = named_[static_cast<std::size_t>(endpoint.channel)];
  map.erase(endpointKey(endpoint.type, endpoint.id));
}

// Builds "type/id/channel", or the channel's label for a channel-only endpoint, and caches it so
// that later log and trace lines need not build it again.
const std::string& VintraCommBase::endpointName(Named& endpoint) const {
  if (endpoint.name.empty()) {
    if (endpoint.type == -1) {
      endpoint.name = WireNames::channelLabel(endpoint.channel);
    } else {
      const std::string* channelName = WireNames::channelName(endpoint.channel);
      endpoint.name = WidgetKey::typeName(endpoint.type) + "/" + std::to_string(endpoint.id);
      if (channelName != nullptr && !channelName->empty()) endpoint.name += "/" + *channelName;
    }
  }
  return endpoint.name;
}

ReceiveTimer* VintraCommBase::activeTimer() const {
  // Answers null when the message being applied arrived without a timer or under one since
  // replaced.
  if (currentTimerEpoch_ == 0) return nullptr;
  const CommStatics& s = CommStatics::current();
  if (s.receiveTimerEpoch != currentTimerEpoch_) return nullptr;
  // The timer lives in the engine context as long as the slot names it.
  return s.receiveTimer.lock().get();
}

Pending VintraCommBase::applyNamed(Named& endpoint, const Message& message, std::size_t start, std::size_t end) {
  const Bytes bytes = Bytes(*message).first(end);
  // Empty bodies are not timed.
  ReceiveTimer* timer = start < end ? activeTimer() : nullptr;
  const std::int64_t before = timer != nullptr ? timer->now() : 0;
  const auto report = [&](std::int64_t decoded) {
    if (timer != nullptr) timer->received(endpointName(endpoint), end - start, before, decoded, timer->now());
  };
  if (endpoint.raw) {
    // The local pointer keeps the handler alive even if it removes or replaces its own
    // registration while it runs. A raw handler goes before a value callback.
    const auto handler = endpoint.raw;
    Pending result = (*handler)(bytes.subspan(start, end - start));
    // Nothing is decoded on this path, so the decoding time is reported as zero by passing the
    // start time again.
    if (endpoint.channel == kWireChannel) report(before);
    return result;
  }
  bool decodable = true;
  TaggedValue value;
  if (start < end) {
    // A body that does not start with the mark is no tagged value and can be held only as a frame.
    // An empty body counts as decodable and gives a default value.
    if (bytes[start] == TaggedValues::kMark) {
      value = TaggedValues::decode(bytes.subspan(start, end - start));
    } else {
      decodable = false;
    }
  }
  const std::int64_t decoded = timer != nullptr ? timer->now() : 0;
  if (decodable && endpoint.callback) {
    const auto handler = endpoint.callback;
    Pending result = (*handler)(value);
    report(decoded);
    return result;
  }
  hold(endpoint, decodable, std::move(value), message, start, end);
  report(decoded);
  return {};
}

// Stores the message under the number being applied, so a later registration replays it in its
// arrival place. When the list is full, the oldest frame goes together with its number.
void VintraCommBase::hold(Named& endpoint, bool decodable, TaggedValue value, const Message& message, std::size_t start,
                          std::size_t end) {
  if (endpoint.type == kGcType) wakeGcWaiter(endpoint.id);
  if (endpoint.heldFrames.size() >= kMaxHeldPerEndpoint) {
    tk::logLine("[comm] \"" + endpointName(endpoint) + "\" holds " + std::to_string(kMaxHeldPerEndpoint) +
                " messages without a handler: dropped the oldest");
    endpoint.heldFrames.erase(endpoint.heldFrames.begin());
    endpoint.heldFrameSeqs.erase(endpoint.heldFrameSeqs.begin());
  }
  endpoint.heldFrames.push_back(HeldFrame{message, start, end});
  endpoint.heldFrameSeqs.push_back(applying_);
  if (decodable) holdValue(endpoint, std::move(value));
}

void VintraCommBase::holdValue(Named& endpoint, TaggedValue value) {
  if (endpoint.heldValues.size() >= kMaxHeldPerEndpoint) {
    tk::logLine("[comm] \"" + endpointName(endpoint) + "\" holds " + std::to_string(kMaxHeldPerEndpoint) +
                " values without a handler: dropped the oldest");
    endpoint.heldValues.erase(endpoint.heldValues.begin());
    endpoint.heldValueSeqs.erase(endpoint.heldValueSeqs.begin());
  }
  endpoint.heldValues.push_back(std::move(value));
  endpoint.heldValueSeqs.push_back(applying_);
}

// Keeps an operation for a widget that is not ready, until replayWidgetOps or forgetWidgetOps
// takes it. Two limits apply: the number of widgets with held operations and the number of
// operations for each.
void VintraCommBase::holdWidgetOp(std::int64_t type, std::int64_t channel, std::int64_t id, Bytes bytes,
                                  std::size_t start, std::size_t end) {
  auto it = heldOps_.find(id);
  if (it == heldOps_.end()) {
    // Room is made only for a widget not yet listed, by dropping everything held for the widget
    // that has waited longest.
    if (heldOps_.size() >= kMaxHeldIds) {
      const std::int64_t oldest = heldOrder_.front();
      heldOrder_.pop_front();
      const auto dropped = heldOps_.find(oldest);
      const std::size_t count = dropped == heldOps_.end() ? 0 : dropped->second.size();
      if (dropped != heldOps_.end()) heldOps_.erase(dropped);
      heldOpsDropped_ += static_cast<std::int64_t>(count);
      tk::logLine("[comm] operations are held for more than " + std::to_string(kMaxHeldIds) + " widgets: dropped the " +
                  std::to_string(count) + " of widget " + std::to_string(oldest) + " (" +
                  std::to_string(heldOpsDropped_) + " held operations dropped in all)");
    }
    it = heldOps_.emplace(id, std::vector<HeldOp>()).first;
    heldOrder_.push_back(id);
  }
  auto& list = it->second;
  if (list.size() >= kMaxHeldOpsPerId) {
    ++heldOpsDropped_;
    tk::logLine("[comm] widget " + std::to_string(id) + " holds " + std::to_string(kMaxHeldOpsPerId) +
                " operations: dropped the oldest (" + std::to_string(heldOpsDropped_) +
                " held operations dropped in all)");
    list.erase(list.begin());
  }
  const Bytes body = bytes.subspan(start, end - start);
  // The body is copied because bytes is only a view, which may end before the widget is ready.
  list.push_back(HeldOp{type, channel, std::vector<std::uint8_t>(body.begin(), body.end()), applying_});
  // Runs after the operation is stored, so the waiter can already find it.
  if (type == kGcType) wakeGcWaiter(id);
}

void VintraCommBase::wakeGcWaiter(std::int64_t id) {
  const auto it = gcWaiters_.find(id);
  if (it == gcWaiters_.end()) return;
  // The waiter is taken out before it is called: it fires once, and it may register a new one for
  // the same id.
  const GcWaiter waiter = std::move(it->second);
  gcWaiters_.erase(it);
  if (waiter && *waiter) (*waiter)();
}

// ---- registrations -----------------------------------------------------------------

void VintraCommBase::onWidgetOp(std::int64_t type, std::int64_t channel, WidgetOp op) {
  checkChannel(channel);
  const auto c = static_cast<std::size_t>(channel);
  // The extra 64 places spare a resize for each further channel when many are registered in rising
  // order.
  if (widgetOps_.size() <= c) widgetOps_.resize(c + 64);
  auto shared = std::make_shared<const WidgetOp>(std::move(op));
  auto& chain = widgetOps_[c];
  for (OpEntry& e : chain) {
    if (e.type == type) {
      // Replaces the operation for later messages; items already queued keep their pointer to the
      // old one.
      e.op = std::move(shared);
      return;
    }
  }
  chain.insert(chain.begin(), OpEntry{type, std::move(shared)});
}

void VintraCommBase::onBytesAt(std::int64_t channel, RawChannelHandler handler) {
  checkChannel(channel);
  // Only the wire channel reports to the receive timer.
  const bool timed = channel == kWireChannel;
  auto op =
      std::make_shared<const WidgetOp>([this, timed, channel, handler = std::move(handler)](
                                           std::int64_t, Bytes bytes, std::size_t start, std::size_t end) -> OpResult {
        ReceiveTimer* timer = timed && start < end ? activeTimer() : nullptr;
        const std::int64_t before = timer != nullptr ? timer->now() : 0;
        Pending p = handler(bytes, start, end);
        if (timer != nullptr)
          timer->received(WireNames::channelLabel(channel), end - start, before, before, timer->now());
        // A raw handler has no way to refuse a message, so its answer is true in either case and
        // nothing is held for it.
        if (p.isPending()) return trueWhenDone(p.future());
        return true;
      });
  const auto c = static_cast<std::size_t>(channel);
  if (channelHandlers_.size() <= c) channelHandlers_.resize(c + 1);
  channelHandlers_[c] = op;
  // Messages that came before the handler were held at the channel's named endpoint. They are
  // queued again under their old numbers, which puts them ahead of newer messages.
  if (std::shared_ptr<Named> endpoint = namedIfAny(-1, 0, channel)) {
    eraseNamed(*endpoint);
    for (std::size_t i = 0; i < endpoint->heldFrames.size(); ++i) {
      const HeldFrame& f = endpoint->heldFrames[i];
      addItem(Item{.handler = op,
                   .bytes = f.message,
                   .id = 0,
                   .start = f.start,
                   .end = f.end,
                   .channel = channel,
                   .type = -1,
                   .seq = endpoint->heldFrameSeqs[i]});
    }
  }
  scheduleDrain();
}

// Registers a value handler, replacing an earlier one, and queues the held values for it instead
// of calling it from here.
ListenToken VintraCommBase::on(std::int64_t type, std::int64_t id, std::int64_t channel, ValueHandler handler) {
  std::shared_ptr<Named> endpoint = namedAt(type, id, channel);
  auto shared = std::make_shared<const ValueHandler>(std::move(handler));
  endpoint->callback = shared;
  // Each registration gets its own token, by which remove tells it from a later one.
  ListenToken token = std::make_shared<const ListenTokenTag>();
  endpoint->token = token;
  // The held frames are dropped: the decodable ones are replayed as values below, and the rest
  // have no value to give this handler.
  endpoint->heldFrames.clear();
  endpoint->heldFrameSeqs.clear();
  std::vector<TaggedValue> values = std::move(endpoint->heldValues);
  std::vector<std::int64_t> seqs = std::move(endpoint->heldValueSeqs);
  endpoint->heldValues.clear();
  endpoint->heldValueSeqs.clear();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The closure holds the handler itself, so a replayed value reaches this one even if another
    // is registered before the drain.
    enqueueApply(
        endpoint, [shared, value = std::move(values[i])] { return (*shared)(value); }, seqs[i]);
  }
  return token;
}

// The counterpart of on() for raw bodies: it replays the held frames and drops the values decoded
// from them, so no message arrives twice.
void VintraCommBase::onBytes(std::int64_t type, std::int64_t id, std::int64_t channel, BytesHandler handler) {
  std::shared_ptr<Named> endpoint = namedAt(type, id, channel);
  auto shared = std::make_shared<const BytesHandler>(std::move(handler));
  endpoint->raw = shared;
  endpoint->heldValues.clear();
  endpoint->heldValueSeqs.clear();
  std::vector<HeldFrame> frames = std::move(endpoint->heldFrames);
  std::vector<std::int64_t> seqs = std::move(endpoint->heldFrameSeqs);
  endpoint->heldFrames.clear();
  endpoint->heldFrameSeqs.clear();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    enqueueApply(
        endpoint, [shared, frame = frames[i]] { return (*shared)(frame.view()); }, seqs[i]);
  }
  scheduleDrain();
}

void VintraCommBase::onArrival(ArrivalHook hook) { namedAt(-1, 0, kRequestPixelsChannel)->arrival = std::move(hook); }

void VintraCommBase::remove(std::int64_t type, std::int64_t id, std::int64_t channel, const ListenToken& token) {
  std::shared_ptr<Named> endpoint = namedIfAny(type, id, channel);
  if (!endpoint) return;
  // A token from an earlier registration does nothing, so an old owner cannot remove its
  // successor's handler. A null token removes whatever is registered.
  if (token && (!endpoint->callback || endpoint->token != token)) return;
  endpoint->callback.reset();
  endpoint->token.reset();
  endpoint->raw.reset();
  endpoint->heldValues.clear();
  endpoint->heldValueSeqs.clear();
  endpoint->heldFrames.clear();
  endpoint->heldFrameSeqs.clear();
  // An endpoint with an arrival hook stays in the table, since erasing it would lose the hook.
  if (!endpoint->arrival) eraseNamed(*endpoint);
}

void VintraCommBase::forgetHeldOrder(std::int64_t id) {
  const auto it = std::find(heldOrder_.begin(), heldOrder_.end(), id);
  if (it != heldOrder_.end()) heldOrder_.erase(it);
}

void VintraCommBase::replayWidgetOps(std::int64_t id) {
  const auto it = heldOps_.find(id);
  if (it == heldOps_.end()) return;
  // The list is taken out first, so an operation that is refused again starts a new list rather
  // than joining the one being walked.
  std::vector<HeldOp> held = std::move(it->second);
  heldOps_.erase(it);
  forgetHeldOrder(id);
  for (HeldOp& h : held) {
    OpPtr op = widgetOpFor(h.type, h.channel);
    // An operation with nothing registered for its type and channel is dropped.
    if (!op) continue;
    const std::size_t length = h.bytes.size();
    addItem(Item{.handler = std::move(op),
                 .bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(h.bytes)),
                 .id = id,
                 .start = 0,
                 .end = length,
                 .channel = h.channel,
                 .type = h.type,
                 .seq = h.seq});
  }
  scheduleDrain();
}

// True only if a draw on the GC draw channel is held; other held operations do not count.
bool VintraCommBase::holdsWidgetOps(std::int64_t id) const {
  const auto it = heldOps_.find(id);
  if (it == heldOps_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [](const HeldOp& h) { return h.type == kGcType && h.channel == kGcDrawChannel; });
}

// Hands the held operations to the caller without applying them; nullopt means none were held.
std::optional<std::vector<HeldOp>> VintraCommBase::forgetWidgetOps(std::int64_t id) {
  const auto it = heldOps_.find(id);
  if (it == heldOps_.end()) return std::nullopt;
  std::vector<HeldOp> held = std::move(it->second);
  heldOps_.erase(it);
  forgetHeldOrder(id);
  return held;
}

// One waiter per id: a second registration replaces the first. The returned handle is what
// cancelFirstGcMessage compares, so a stale handle cancels nothing.
GcWaiter VintraCommBase::onFirstGcMessage(std::int64_t id, GcWaiter callback) {
  gcWaiters_[id] = callback;
  return callback;
}

void VintraCommBase::cancelFirstGcMessage(std::int64_t id, const GcWaiter& callback) {
  const auto it = gcWaiters_.find(id);
  if (it != gcWaiters_.end() && it->second == callback) gcWaiters_.erase(it);
}

void VintraCommBase::ensureWidgetOps(const std::function<void()>& registerOps) {
  if (opsRegistered_) return;
  // Set before the call, so a nested call from registerOps returns at once.
  opsRegistered_ = true;
  registerOps();
}

// ---- the apply queue ---------------------------------------------------------------

void VintraCommBase::addItem(Item item) {
  if (perf_ && item.named) item.enqueuedMs = perfNow();
  // Items stay sorted by seq; equal seqs keep the order they were added in.
  auto at = queue_.end();
  while (at != queue_.begin() && std::prev(at)->seq > item.seq) --at;
  // A new message has the highest number and goes to the end without a search; only replays move
  // forward. Into 5, 7, 7 a replayed 5 goes after the first entry.
  queue_.insert(at, std::move(item));
}

void VintraCommBase::enqueueApply(const std::shared_ptr<Named>& endpoint, std::function<Pending()> callback,
                                  std::int64_t seq) {
  addItem(Item{.callback = std::move(callback), .named = endpoint, .seq = seq});
  scheduleDrain();
}

// The flag stays set while a drain is paused, so messages that arrive meanwhile only join the
// queue and no second drain overtakes the pending item.
void VintraCommBase::scheduleDrain() {
  if (drainScheduled_) return;
  drainScheduled_ = true;
  ++CommStatics::current().drainsPending;
  tk::Loop::current().scheduleMicrotask(life_.guard([this] { drainNow(); }));
}

void VintraCommBase::traceQueueWait(Item& item) {
  const double now = perfNow();
  if (queueTracedActions().count(item.named->channel) != 0) {
    Named& named = *item.named;
    if (named.queueWaitName.empty()) named.queueWaitName = "queueWait:" + endpointName(named);
    perfSpan(named.queueWaitName, item.enqueuedMs, now);
  } else {
    perfSpanSampled(item.enqueuedMs, now);
  }
}

void VintraCommBase::drainNow() {
  // The span of this run, also when it pauses on a pending result.
  struct DrainSpan {
    const bool on;
    const double start = on ? perfNow() : 0;
    ~DrainSpan() {
      if (on) perfSpan("Comm.drain", start, perfNow());
    }
  } span{perf_};
  while (!queue_.empty()) {
    Item item = std::move(queue_.front());
    // Taken off before it is applied, because applying it may add items or, once settled, start
    // drainNow again.
    queue_.pop_front();
    // Whatever this item causes to be held is stored under its number, also when the answer comes
    // late, as the drain does not move on until then.
    applying_ = item.seq;
    // Lets holdBytes share the message instead of copying it.
    current_ = item.bytes;
    currentTimerEpoch_ = item.timerEpoch;
    if (perf_ && item.named) traceQueueWait(item);
    const Bytes bytes = item.bytes ? Bytes(*item.bytes) : Bytes();
    if (Settled settled = apply(item, bytes, false)) {
      // Later items wait for this answer, which keeps messages in order; the guard covers a comm
      // destroyed in the meantime.
      settled->onComplete(life_.guard([this] { drainNow(); }));
      return;
    }
  }
  drainEnded();
}

// Applies a queued item or a batch entry: runs its callback, widget
// operation, raw channel handler or named endpoint; logs an error under its
// name (a named entry of a batch under its endpoint's, any other frame under
// its channel's); holds a widget operation whose widget is not ready. A
// pending answer is settled the same way once it completes.
VintraCommBase::Settled VintraCommBase::apply(const Item& item, Bytes bytes, bool logByEndpoint) {
  const auto name = [&]() -> std::string {
    if (item.callback) return item.named ? endpointName(*item.named) : std::string("whenApplied");
    return logByEndpoint ? endpointName(*item.named) : WireNames::channelLabel(item.channel);
  };
  // Stays true for callbacks and named endpoints, so only a widget operation can end up in
  // holdWidgetOp.
  OpResult result = true;
  try {
    if (item.handler) {
      result = (*item.handler)(item.id, bytes, item.start, item.end);
    } else {
      const Pending p = item.callback ? item.callback() : applyNamed(*item.named, item.bytes, item.start, item.end);
      if (p.isPending()) return settleLater(p.future(), name(), item);
    }
  } catch (...) {
    logHandlerError(name(), std::current_exception());
    // A failed item counts as done, so one faulty handler does not stop the queue.
    return std::nullopt;
  }
  if (result.isPending()) return settleLater(result.pending(), name(), item);
  if (!result.applied()) holdWidgetOp(item.type, item.channel, item.id, bytes, item.start, item.end);
  return std::nullopt;
}

// Takes name and item by value, because a batch entry is a local that is gone before the answer
// arrives. The future completes normally even after an error, so the drain or batch waiting on it
// goes on.
template <class T>
tk::Future<void> VintraCommBase::settleLater(tk::Future<T> pending, std::string name, Item item) {
  const tk::Lifetime::Watch watch = life_.watch();
  std::exception_ptr error;
  bool applied = true;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await pending;
    } else {
      applied = co_await pending;
    }
  } catch (...) {
    error = std::current_exception();
  }
  // The comm may have been destroyed during the wait; from here on its members are used.
  if (!watch.alive()) co_return;
  if (error) {
    logHandlerError(name, error);
  } else if (!applied) {
    holdWidgetOp(item.type, item.channel, item.id, *item.bytes, item.start, item.end);
  }
}

void VintraCommBase::drainEnded() {
  // Cleared before the callbacks run, so a message they cause can schedule a new drain.
  drainScheduled_ = false;
  current_.reset();
  CommStatics& s = CommStatics::current();
  if (--s.drainsPending == 0) runWhenApplied();
}

// Runs the callback once no comm of the engine has a drain pending. If one is pending, its
// drainEnded does it; otherwise the first callback added schedules a microtask for all.
void VintraCommBase::whenApplied(Callback callback) {
  CommStatics& s = CommStatics::current();
  const bool wasEmpty = s.whenApplied.empty();
  s.whenApplied.push_back(std::move(callback));
  if (wasEmpty && s.drainsPending == 0) {
    tk::EngineContext* context = &tk::EngineContext::current();
    tk::Loop::current().scheduleMicrotask([context] {
      // Another engine may be current by now, and CommStatics::current() would answer that
      // engine's state. If a drain has started since, the callbacks are left to its end.
      if (tk::EngineContext::currentOrNull() != context) return;
      if (CommStatics::current().drainsPending == 0) runWhenApplied();
    });
  }
}

void VintraCommBase::runWhenApplied() {
  CommStatics& s = CommStatics::current();
  // Callbacks added by a callback run in the next round; an error is logged and the others still
  // run.
  while (!s.whenApplied.empty()) {
    std::vector<Callback> due = std::move(s.whenApplied);
    s.whenApplied.clear();
    for (const Callback& callback : due) {
      try {
        callback();
      } catch (...) {
        logHandlerError("whenApplied", std::current_exception());
      }
    }
  }
}

// ---- batches and escapes ---------------------------------------------------------------

VintraCommBase::Message VintraCommBase::holdBytes(Bytes bytes) const {
  // Shares the message being applied when the view covers exactly all of it; any other view, such
  // as part of a message, is copied so it can outlive the call.
  if (current_ && current_->data() == bytes.data() && current_->size() == bytes.size()) return current_;
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

Pending VintraCommBase::applyBinaryBatch(const Message& message, std::size_t start, std::size_t end) {
  if (batchNesting_ >= kMaxBatchNesting) {
    throw tk::FormatError("batches nest deeper than " + std::to_string(kMaxBatchNesting));
  }
  ++batchNesting_;
  // Lowers the depth on every way out, also when an entry's error leaves by exception.
  struct Leave {
    int& n;
    ~Leave() { --n; }
  } leave{batchNesting_};
  auto rest = applyBatchFrom(message, start, end);
  if (rest) return *rest;
  return {};
}

// Applies entries from pos on, each made of a header, a body length and a body. Nullopt means that
// the batch is finished or cannot be read further; a future means that an entry is pending and the
// rest will follow it.
std::optional<tk::Future<void>> VintraCommBase::applyBatchFrom(const Message& message, std::size_t pos,
                                                               std::size_t end) {
  const Bytes bytes = Bytes(*message).first(std::min(end, message->size()));
  end = bytes.size();
  // Reads an entry's body length after its header; nullopt ends the batch.
  auto bodyOf = [&](std::size_t q, const std::string& entryName) -> std::optional<std::pair<std::size_t, std::size_t>> {
    const auto n = readVarint(bytes, q);
    if (!n) {
      logHandlerError(WireNames::channelLabel(kBatchChannel),
                      std::make_exception_ptr(tk::FormatError("batch entry at byte " + std::to_string(pos) +
                                                              " has no readable body length")));
      return std::nullopt;
    }
    // Compared with the space left, since adding a huge length to q could wrap around. With the
    // end at 20 and q at 12, a length of 9 is refused and 8 is accepted.
    if (*n > end - q) {
      logHandlerError(entryName,
                      std::make_exception_ptr(tk::FormatError(
                          "batch entry body of " + std::to_string(*n) + " bytes at byte " + std::to_string(q) +
                          " runs past the end of the message at " + std::to_string(end))));
      return std::nullopt;
    }
    return std::pair{q, q + static_cast<std::size_t>(*n)};
  };
  while (pos < end) {
    std::optional<Route> route = opRouteAt(bytes, pos);
    if (!route) {
      const auto header = ChannelHeader::parse(bytes, pos);
      // Without a readable header the start of the next entry is unknown, so the batch stops;
      // entries already applied stay applied.
      if (!header) return std::nullopt;
      route = Route{.header = *header};
      try {
        route->named = namedForMessage(header->type, header->id, header->channel);
      } catch (...) {
        logHandlerError(WireNames::channelLabel(kBatchChannel), std::current_exception());
        return std::nullopt;
      }
    }
    const FrameHeader& h = route->header;
    const auto body = bodyOf(h.body, route->op ? WireNames::channelLabel(h.channel) : endpointName(*route->named));
    if (!body) return std::nullopt;
    // Moved on before the entry is applied, so a resumed batch starts at the next entry.
    pos = body->second;
    // The entry carries no number of its own: what it causes to be held takes the number of the
    // outer message, and equal numbers keep their order.
    const Item entry{.handler = route->op,
                     .named = route->named,
                     .bytes = message,
                     .id = h.id,
                     .start = body->first,
                     .end = body->second,
                     .channel = h.channel,
                     .type = h.type};
    if (Settled settled = apply(entry, bytes, route->named != nullptr)) {
      return resumeBatch(std::move(*settled), message, pos, end);
    }
  }
  return std::nullopt;
}

// Goes on with the rest of a batch once a pending entry settled.
tk::Future<void> VintraCommBase::resumeBatch(tk::Future<void> settled, Message message, std::size_t next,
                                             std::size_t end) {
  // The coroutine owns its reference to the message, which keeps the remaining entries readable
  // during the wait.
  const tk::Lifetime::Watch watch = life_.watch();
  co_await settled;
  if (!watch.alive()) co_return;
  // The rest may pause again; awaiting it makes this future complete only when the whole batch is
  // done.
  if (auto rest = applyBatchFrom(message, next, end)) co_await *rest;
}

std::optional<tk::Future<void>> VintraCommBase::deliverEscape(Bytes bytes, std::size_t headerStart,
                                                              std::size_t bodyStart, std::size_t bodyEnd) {
  // The order of the two tests matters: once start is known not to exceed end, the subtractions
  // below cannot wrap.
  if (bodyStart > bodyEnd || bodyEnd > bytes.size()) {
    throw tk::FormatError("escaped frame body " + std::to_string(bodyStart) + ".." + std::to_string(bodyEnd) +
                          " lies outside its " + std::to_string(bytes.size()) + " bytes");
  }
  // Delivers at once instead of through the queue, and lets errors reach the caller. Header and
  // body are given by separate positions and need not be adjacent.
  if (const std::optional<Route> route = opRouteAt(bytes, headerStart)) {
    const FrameHeader& h = route->header;
    OpResult result = (*route->op)(h.id, bytes, bodyStart, bodyEnd);
    if (!result.isPending()) {
      if (!result.applied()) holdWidgetOp(h.type, h.channel, h.id, bytes, bodyStart, bodyEnd);
      return std::nullopt;
    }
    const Bytes body = bytes.subspan(bodyStart, bodyEnd - bodyStart);
    // The caller's bytes may be gone when the answer comes, so the body is copied and its offsets
    // then start at 0.
    auto copy = std::make_shared<const std::vector<std::uint8_t>>(body.begin(), body.end());
    return holdWhenRefused(result.pending(), h, std::move(copy));
  }
  const auto header = ChannelHeader::parse(bytes, headerStart);
  if (!header) return std::nullopt;
  std::shared_ptr<Named> endpoint = namedForMessage(header->type, header->id, header->channel);
  TaggedValue value;
  if (bodyStart < bodyEnd) value = TaggedValues::decode(bytes.subspan(bodyStart, bodyEnd - bodyStart));
  if (endpoint->callback) {
    const auto handler = endpoint->callback;
    Pending p = (*handler)(value);
    if (p.isPending()) return p.future();
    return std::nullopt;
  }
  if (endpoint->type == kGcType) wakeGcWaiter(endpoint->id);
  // Held as a value only, so a later on() receives it, while onBytes() would discard it.
  holdValue(*endpoint, std::move(value));
  return std::nullopt;
}

// An escaped operation's pending answer: its body is held when the widget
// was not ready; an error passes on to whoever delivered it.
tk::Future<void> VintraCommBase::holdWhenRefused(tk::Future<bool> pending, FrameHeader header, Message body) {
  const tk::Lifetime::Watch watch = life_.watch();
  const bool applied = co_await pending;
  // The operation is held only if the comm still exists; the body copy belongs to this coroutine.
  if (!applied && watch.alive()) holdWidgetOp(header.type, header.channel, header.id, *body, 0, body->size());
}

}  // namespace kestrel
