/*
 * Plays the host's end of the engine's connection in tests: a WebSocket server on a loopback port
 * with a thread of its own, plus builders and parsers for the messages. A TestHost listens from
 * construction, takes one connection, stores what arrives and wakes the engine's loop so that a
 * waiting test looks again. Sends, the responder and closing are posted to the io thread, which
 * works the socket and the outbox; stored messages, arrival times and the connected flag cross
 * threads under a mutex. barrier and sentSoFar join both halves by waiting for a new frame on a
 * channel.
 */
#include "tests/host/test_host.h"

#include "kestrel/src/comm/comm_ws.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "kestrel/src/comm/recurring_capacity.h"
#include "kestrel/src/comm/wire_numbers.h"

namespace kestrel::testhost {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Pending handlers hold a shared_ptr to this object, so it outlives the operations that still
// refer to it.
struct TestHost::Impl : std::enable_shared_from_this<TestHost::Impl> {
  // Port 0 lets the system pick a free port, which port() reads back. The acceptor listens as soon
  // as it is built, so a client may connect before the io thread runs.
  explicit Impl(tk::Loop& loop)
      : engineLoop(loop), acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {}

  // The socket names the io_context's executor type, so that completions
  // are dispatched without the type-erased executor's indirections.
  using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

  tk::Loop& engineLoop;
  asio::io_context io;
  tcp::acceptor acceptor;
  Socket peer{io.get_executor()};  // the connection being accepted
  // Empty until a TCP connection has been accepted, so users outside the read and write chain test
  // it first.
  std::optional<websocket::stream<Socket>> ws;
  beast::flat_buffer buffer;
  std::deque<Message> outbox;  // io thread only
  // True while an async_write is pending. Beast allows one at a time on a stream, so further
  // messages wait in the outbox.
  bool writing = false;
  bool open = false;  // io thread only
  mutable std::mutex mutex;
  std::vector<Message> received;                                // guarded by mutex
  std::vector<std::chrono::steady_clock::time_point> arrivals;  // guarded by mutex
  bool isConnected = false;                                     // guarded by mutex
  // Large messages are kept in full up to a budget, older ones emptied: a
  // long run of long texts would otherwise grow by megabytes a message, all
  // fresh pages. Small ones (markers, answers) are always kept whole.
  static constexpr std::size_t kLargeMessageBytes = std::size_t{1} << 20;
  static constexpr std::size_t kKeptLargeBytes = std::size_t{64} << 20;
  std::deque<std::size_t> keptLarge;  // indexes into received, oldest first; guarded by mutex
  std::size_t keptLargeBytes = 0;     // guarded by mutex
  std::thread thread;
  // Keeps run() from returning while no operation is pending, for example after the peer has gone.
  // The destructor releases it.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::function<std::vector<Message>(const Message&)> responder;  // io thread only once connected

  void wake() {
    // The task itself does nothing. Posting it makes the loop turn, so that a condition being
    // waited for is checked again.
    engineLoop.postFromAnyThread([] {});
  }

  void accept() {
    // Started once and not renewed, so one host serves one connection.
    acceptor.async_accept(peer, [self = shared_from_this()](const beast::error_code& ec) {
      if (ec) return;
      // Small replies leave at once; the ACKs stay as the kernel does them.
      beast::error_code ignored;
      self->peer.set_option(tcp::no_delay(true), ignored);
      self->ws.emplace(std::move(self->peer));
      self->ws->binary(true);
      // One frame a message, as the Java host sends it: split at Beast's
      // 4 KB write buffer, a long text's echo is some two thousand frames.
      self->ws->auto_fragment(false);
      self->ws->async_accept([self](const beast::error_code& ec2) {
        if (ec2) return;
        // `open` is the io thread's own flag. isConnected says the same to other threads and
        // therefore needs the lock.
        self->open = true;
        {
          const std::lock_guard lock(self->mutex);
          self->isConnected = true;
        }
        self->wake();
        self->read();
        // Messages sent before the handshake was done have been waiting in the outbox and leave
        // now.
        self->writeNext();
      });
    });
  }

  void read() {
    ws->async_read(buffer, [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
      // Taken first, so that copying the message and running the responder do not add to the
      // arrival time.
      const auto arrival = std::chrono::steady_clock::now();
      if (ec) {
        self->open = false;
        const std::lock_guard lock(self->mutex);
        self->isConnected = false;
        return;
      }
      const auto data = self->buffer.cdata();
      // A flat_buffer keeps its bytes in one piece, so a pointer and a length cover the whole
      // message.
      const auto* begin = static_cast<const std::uint8_t*>(data.data());
      Message message;
      message.reserve(recurringCapacity(data.size()));
      message.assign(begin, begin + data.size());
      // Without this the next message would be appended to the present one.
      self->buffer.consume(self->buffer.size());
      bool answered = false;
      if (self->responder) {
        for (Message& reply : self->responder(message)) {
          self->outbox.push_back(std::move(reply));
          answered = true;
        }
        self->writeNext();
      }
      {
        const std::lock_guard lock(self->mutex);
        // Both lists grow under one lock, so arrivals[i] belongs to received[i].
        self->keep(std::move(message));
        self->arrivals.push_back(arrival);
      }
      // A reply wakes the engine by itself.
      if (!answered) self->wake();
      // Asks for the next message after this one is stored, so there is one read pending at a time
      // and the order is kept.
      self->read();
    });
  }

  // Under the mutex.
  void keep(Message message) {
    if (message.size() >= kLargeMessageBytes) {
      // The size before push_back is the index this message is about to get.
      keptLarge.push_back(received.size());
      keptLargeBytes += message.size();
    }
    received.push_back(std::move(message));
    // With messages of 1 MiB each, the 65th takes the total over 64 MiB and the oldest is emptied,
    // which brings it back to the budget. The newest is kept even when it exceeds the budget
    // alone.
    while (keptLargeBytes > kKeptLargeBytes && keptLarge.size() > 1) {
      Message& oldest = received[keptLarge.front()];
      keptLargeBytes -= oldest.size();
      // The swap gives the memory back, where clear() would keep the capacity. The empty entry
      // stays in its place, so counts and indexes do not shift.
      Message().swap(oldest);
      keptLarge.pop_front();
    }
  }

  void writeNext() {
    // Can be called at any moment on the io thread: it does nothing before the handshake, during a
    // write or with an empty outbox.
    if (!open || writing || outbox.empty()) return;
    writing = true;
    // The buffer refers to the front message without copying it, so the message is popped only
    // when the write has finished. Adding to the back of a deque leaves it where it is.
    ws->async_write(asio::buffer(outbox.front()),
                    [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                      self->writing = false;
                      self->outbox.pop_front();
                      if (!ec) self->writeNext();
                    });
  }
};

// accept() uses shared_from_this, which works only once the shared_ptr exists, so it is called
// here and not in Impl's constructor. The accept and the work guard are in place before the thread
// starts, so run() has something to wait for.
TestHost::TestHost(tk::Loop& engineLoop) : loop_(engineLoop), impl_(std::make_shared<Impl>(engineLoop)) {
  impl_->accept();
  impl_->work.emplace(asio::make_work_guard(impl_->io));
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TestHost::~TestHost() {
  // Closing is posted because the sockets are in use on the io thread and must not be touched from
  // two threads at once.
  asio::post(impl_->io, [impl = impl_] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    if (impl->ws) beast::get_lowest_layer(*impl->ws).close(ignored);
    // Pending operations now finish with errors; run() returns once they
    // have, which also releases their hold on this object.
    impl->work.reset();
  });
  // The thread runs on a plain pointer to Impl, so it has to end before impl_ is released.
  impl_->thread.join();
}

std::uint16_t TestHost::port() const { return impl_->acceptor.local_endpoint().port(); }

bool TestHost::connected() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->isConnected;
}

// Returns before anything is written. Messages leave in the order they were posted, and those sent
// before the connection wait for it.
void TestHost::send(Message message) {
  asio::post(impl_->io, [impl = impl_, message = std::move(message)]() mutable {
    impl->outbox.push_back(std::move(message));
    impl->writeNext();
  });
}

void TestHost::setResponder(std::function<std::vector<Message>(const Message&)> responder) {
  std::promise<void> set;
  asio::post(impl_->io, [impl = impl_, responder = std::move(responder), &set]() mutable {
    impl->responder = std::move(responder);
    set.set_value();
  });
  // Waits until the responder is in place, which also keeps `set` alive for the posted task.
  // Called from the io thread, such as inside a responder, it would wait for itself.
  set.get_future().wait();
}

void TestHost::close() {
  asio::post(impl_->io, [impl = impl_] {
    if (!impl->ws || !impl->open) return;
    // Starts the closing handshake and returns. The connected flag falls later, when the pending
    // read ends with an error.
    impl->ws->async_close(websocket::close_code::normal, [impl](const beast::error_code&) {});
  });
}

std::vector<Message> TestHost::received() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::vector<std::chrono::steady_clock::time_point> TestHost::arrivals() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->arrivals;
}

// Counts without copying the messages, which matters because waitForMessages asks again and again.
std::size_t TestHost::receivedCount() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->received.size();
}

bool TestHost::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // Runs the engine's loop on the calling thread, so the engine goes on working while the test
  // waits. The loop takes microseconds: 20 s becomes 20000000.
  return loop_.runUntil(done, std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
}

bool TestHost::waitForMessages(std::size_t count, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return receivedCount() >= count; }, timeout);
}

bool TestHost::waitConnected(std::chrono::milliseconds timeout) {
  return waitUntil([&] { return connected(); }, timeout);
}

// ---- building ----

Message varint(std::uint64_t value) {
  Message out;
  // Seven bits a byte, lowest first, with the top bit set on each byte but the last. 300 gives AC
  // 02: the cast keeps the low eight bits of 300 | 0x80, and 300 >> 7 is 2. Zero is a single 0
  // byte.
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

Message zigzag(std::int64_t value) {
  // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
  // become 0, 1, 2, 3. The shift by 63 gives all ones for a negative value and 0 otherwise.
  return varint((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

Message concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Message out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Message frameOn(std::int64_t channel, std::span<const std::uint8_t> body) {
  // An even header means that no type and id follow: channel 5 gives 10.
  return concat({varint(static_cast<std::uint64_t>(channel) * 2), body});
}

Message frameTo(std::int64_t type, std::int64_t id, std::int64_t channel, std::span<const std::uint8_t> body) {
  // The odd header announces a type and an id before the body: channel 5 gives 11.
  return concat({varint(static_cast<std::uint64_t>(channel) * 2 + 1), varint(static_cast<std::uint64_t>(type)),
                 zigzag(id), body});
}

namespace {

std::optional<std::uint64_t> readVarint(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  std::uint64_t value = 0;
  // Stops after ten bytes or at the end of the input. A number without its last byte gives
  // nullopt, and pos has moved by then, so it is of no use after a failure.
  for (int shift = 0; shift < 64 && pos < bytes.size(); shift += 7) {
    const std::uint8_t b = bytes[pos++];
    value |= std::uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) return value;
  }
  return std::nullopt;
}

// Header of the frame at pos; leaves pos at its body.
std::optional<FrameView> readHeader(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  const auto h = readVarint(bytes, pos);
  // A zero header, channel 0 without type and id, is not taken as a frame.
  if (!h || *h == 0) return std::nullopt;
  FrameView f;
  f.channel = static_cast<std::int64_t>(*h / 2);
  if ((*h & 1) != 0) {
    const auto type = readVarint(bytes, pos);
    const auto id = readVarint(bytes, pos);
    if (!type || !id) return std::nullopt;
    f.type = static_cast<std::int64_t>(*type);
    // Undoes zigzag: 3 becomes 1 ^ -1, which is -2.
    f.id = static_cast<std::int64_t>(*id >> 1) ^ -static_cast<std::int64_t>(*id & 1);
  }
  return f;
}

// The entries of a batch message, in place; nullopt when it is not one.
std::optional<std::vector<FrameView>> batchViews(std::span<const std::uint8_t> message) {
  std::size_t pos = 0;
  const auto h = readVarint(message, pos);
  // The header alone tells a batch: the batch channel doubled, in the form without type and id.
  if (!h || *h != static_cast<std::uint64_t>(channel::kSwtTesselBatch) * 2) return std::nullopt;
  std::vector<FrameView> out;
  while (pos < message.size()) {
    auto f = readHeader(message, pos);
    if (!f) return std::nullopt;
    const auto n = readVarint(message, pos);
    // Compares with what is left instead of adding to pos, so a huge length cannot wrap around.
    // One bad entry rejects the whole batch.
    if (!n || *n > message.size() - pos) return std::nullopt;
    // The body points into the message, which must outlive the view.
    f->body = message.subspan(pos, *n);
    pos += *n;
    out.push_back(*f);
  }
  // A batch without entries is still a batch and gives an empty list, not nullopt.
  return out;
}

std::optional<FrameView> frameView(std::span<const std::uint8_t> message) {
  std::size_t pos = 0;
  auto f = readHeader(message, pos);
  if (f) f->body = message.subspan(pos);
  return f;
}

Frame owned(const FrameView& f) { return {f.channel, f.type, f.id, Message(f.body.begin(), f.body.end())}; }

}  // namespace

Message batch(const std::vector<Message>& frames) {
  Message out = varint(channel::kSwtTesselBatch * 2);
  for (const Message& frame : frames) {
    std::size_t pos = 0;
    // A frame whose header cannot be read goes in whole, followed by length 0. Otherwise the
    // length is put between header and body: 0A 01 02 becomes 0A 02 01 02.
    if (!readHeader(frame, pos)) pos = frame.size();
    out.insert(out.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(pos));
    const Message length = varint(frame.size() - pos);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(pos), frame.end());
  }
  return out;
}

Message tagged(const TaggedValue& value) { return TaggedValues::encode(value); }

void Record::key(std::int64_t field) {
  // Writes the distance from the previous field: after field 1, field 3 is the byte 4, zigzag of
  // 2. The same field twice would give 0, the byte that ends a record, so neighbouring fields must
  // differ.
  const Message delta = testhost::zigzag(field - last_);
  out_.insert(out_.end(), delta.begin(), delta.end());
  last_ = field;
}

Record& Record::zigzag(std::int64_t field, std::int64_t value) {
  key(field);
  const Message v = testhost::zigzag(value);
  out_.insert(out_.end(), v.begin(), v.end());
  return *this;
}

Record& Record::string(std::int64_t field, std::u16string_view text) {
  key(field);
  bool ascii = true;
  for (const char16_t u : text) ascii = ascii && u < 0x80;
  // The head carries the length and the width: odd for one byte a unit, even for two, low byte
  // first. "ab" is 05 61 62 and "é" is 04 E9 00.
  const Message t = varint(2 * text.size() + (ascii ? 1 : 2));
  out_.insert(out_.end(), t.begin(), t.end());
  for (const char16_t u : text) {
    out_.push_back(static_cast<std::uint8_t>(u & 0xFF));
    if (!ascii) out_.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return *this;
}

Record& Record::boolean(std::int64_t field, bool value) {
  key(field);
  out_.push_back(value ? 1 : 0);
  return *this;
}

Record& Record::raw(std::int64_t field, std::span<const std::uint8_t> value) {
  key(field);
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}

Message Record::bytes() const {
  // The end mark goes on a copy, so more fields can be added afterwards.
  Message out = out_;
  out.push_back(0);
  return out;
}

std::optional<std::vector<FrameView>> frameViews(std::span<const std::uint8_t> message) {
  // Batches are tried first, because a batch's header also reads as a plain frame and its entries
  // would stay hidden in the body.
  if (auto entries = batchViews(message)) return entries;
  if (auto frame = frameView(message)) return std::vector<FrameView>{*frame};
  return std::nullopt;
}

std::optional<Frame> parseFrame(std::span<const std::uint8_t> message) {
  const auto f = frameView(message);
  if (!f) return std::nullopt;
  return owned(*f);
}

std::optional<std::vector<Frame>> parseBatch(std::span<const std::uint8_t> message) {
  const auto views = batchViews(message);
  if (!views) return std::nullopt;
  std::vector<Frame> out;
  out.reserve(views->size());
  for (const FrameView& f : *views) out.push_back(owned(f));
  return out;
}

std::vector<Frame> framesOf(const TestHost& host) {
  std::vector<Frame> out;
  // received() returns a copy that lives as long as this loop, so the views are turned into owned
  // frames before it goes. A message emptied by keep has no header and adds nothing.
  for (const auto& message : host.received()) {
    if (const auto views = frameViews(message)) {
      for (const FrameView& f : *views) out.push_back(owned(f));
    }
  }
  return out;
}

std::vector<Frame> framesOn(const TestHost& host, std::int64_t channel) {
  std::vector<Frame> out;
  for (auto& f : framesOf(host)) {
    if (f.channel == channel) out.push_back(std::move(f));
  }
  return out;
}

bool barrier(TestHost& host, Message request, std::int64_t answer, std::chrono::milliseconds timeout) {
  // Counted before the request is sent, so that an earlier answer on the channel does not end the
  // wait.
  const std::size_t before = framesOn(host, answer).size();
  host.send(std::move(request));
  return host.waitUntil([&] { return framesOn(host, answer).size() > before; }, timeout);
}

bool sentSoFar(TestHost& host) {
  // Work still queued in the loop gets to send its messages ahead of the marker. The connection
  // keeps their order, so once the marker has arrived they have too.
  tk::Loop::current().runUntilIdle();
  const std::size_t before = framesOn(host, kMarkerChannel).size();
  VintraCommService::sendOn(kMarkerChannel);
  return host.waitUntil([&] { return framesOn(host, kMarkerChannel).size() > before; });
}

}  // namespace kestrel::testhost
