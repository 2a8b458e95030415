#include "kestrel/src/comm/comm_ws.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>

#include "kestrel/src/comm/recurring_capacity.h"
#include "kestrel/src/marks/boot_marks.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"

namespace kestrel {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The WebSocket client: one connection to ws://127.0.0.1:<port>, binary
// messages, no subprotocol. There is no reconnection; a failed or lost
// connection is logged with its reason, and frames handed over after the
// end are counted and reported instead of vanishing.
class DesktopComm final : public VintraCommBase {
 public:
  explicit DesktopComm(std::int64_t port) : link_(std::make_shared<Link>(tk::Loop::current().io())) {
    link_->owner = this;
    link_->port = port;
    BootMarks::markOnce("comm.connect");
    connect();
  }

  ~DesktopComm() override {
    link_->owner = nullptr;
    beast::error_code ignored;
    beast::get_lowest_layer(link_->ws).close(ignored);
    if (link_->droppedAfterEnd > 0) {
      tk::logLine("[comm_ws] dropped " + std::to_string(link_->droppedAfterEnd) +
                  " messages handed over after the connection ended");
    }
  }

 protected:
  bool batchesEveryTurn() const override { return true; }

  void transportSend(Bytes message) override {
    Link& link = *link_;
    if (link.ended || !link.connected) {
      if (link.droppedAfterEnd++ == 0) {
        tk::logLine("[comm_ws] message dropped: the connection has ended (" + link.endReason + ")");
      }
      return;
    }
    std::vector<std::uint8_t> copy;
    if (message.size() > Link::kMaxSpareBytes && !link.bigSpare.empty()) {
      copy = std::move(link.bigSpare);
      link.bigSpare = {};
    } else if (!link.spare.empty()) {
      copy = std::move(link.spare.back());
      link.spare.pop_back();
    }
    copy.assign(message.begin(), message.end());
    link.outbox.push_back({std::move(copy), 0, message.size()});
    if (!link.writing) writeNext(link_);
  }

  // A long message is written from the sender's buffer, which gets the big
  // spare in exchange: the two take turns from one long Modify to the next.
  void transportHandOver(std::vector<std::uint8_t>& buffer, std::size_t offset, std::size_t length) override {
    Link& link = *link_;
    if (length <= Link::kMaxSpareBytes || link.ended || !link.connected ||
        buffer.capacity() > Link::kMaxBigSpareBytes) {
      transportSend(Bytes(buffer.data() + offset, length));
      return;
    }
    link.outbox.push_back({std::move(buffer), offset, length});
    buffer = std::move(link.bigSpare);
    link.bigSpare = {};
    if (!link.writing) writeNext(link_);
  }

 private:
  // Shared with the pending socket operations, which may finish after the
  // comm object is gone.
  struct Link {
    // The socket names the loop's executor type, so that completions are
    // dispatched without the type-erased executor's indirections.
    using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
    explicit Link(asio::io_context& io) : ws(io.get_executor()) {}
    websocket::stream<Socket> ws;
    beast::flat_buffer buffer;
    // A message to write: bytes[offset, offset + length).
    struct Outgoing {
      std::vector<std::uint8_t> bytes;
      std::size_t offset = 0;
      std::size_t length = 0;
    };
    std::deque<Outgoing> outbox;
    // Written messages' buffers, kept for the next ones; a few suffice, as
    // each send finds the ones its predecessors have given back.
    std::vector<std::vector<std::uint8_t>> spare;
    static constexpr std::size_t kMaxSpare = 4;
    static constexpr std::size_t kMaxSpareBytes = 1 << 16;
    // One larger buffer is kept too: a long text's Modify recurs at about
    // the same size, and a fresh one faults in every page it touches.
    std::vector<std::uint8_t> bigSpare;
    static constexpr std::size_t kMaxBigSpareBytes = std::size_t{1} << 26;
    static constexpr std::size_t kWriteBufferBytes = std::size_t{1} << 18;
    DesktopComm* owner = nullptr;
    std::int64_t port = 0;
    bool connected = false;
    bool writing = false;
    bool ended = false;
    std::string endReason;
    std::int64_t droppedAfterEnd = 0;
  };

  std::string address() const { return "ws://127.0.0.1:" + std::to_string(link_->port); }

  void connect() {
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(link_->port));
    auto link = link_;
    beast::get_lowest_layer(link->ws).async_connect(endpoint, [link](const beast::error_code& ec) {
      if (link->owner == nullptr) return;
      if (ec) return link->owner->failed("connect to " + link->owner->address(), ec);
      // Two small messages in a row (an answer and the sync behind it) would
      // otherwise wait for the host's delayed ACK of the first.
      beast::error_code nodelay;
      beast::get_lowest_layer(link->ws).set_option(tcp::no_delay(true), nodelay);
      if (nodelay) tk::logLine("[comm_ws] TCP_NODELAY refused: " + nodelay.message());
      link->ws.binary(true);
      // The client masks what it writes through this buffer, one socket
      // write per fill: the default few kilobytes make a long text's Modify
      // thousands of writes.
      link->ws.write_buffer_bytes(Link::kWriteBufferBytes);
      link->ws.async_handshake("127.0.0.1:" + std::to_string(link->port), "/", [link](const beast::error_code& ec2) {
        if (link->owner == nullptr) return;
        if (ec2) return link->owner->failed("handshake with " + link->owner->address(), ec2);
        link->connected = true;
        link->owner->markOpen();
        readNext(link);
      });
    });
  }

  void failed(const std::string& what, const beast::error_code& ec) {
    link_->ended = true;
    link_->endReason = ec.message();
    tk::logLine("[comm_ws] WS " + what + " failed: " + ec.message());
  }

  static void readNext(const std::shared_ptr<Link>& link) {
    link->ws.async_read(link->buffer, [link](const beast::error_code& ec, std::size_t) {
      if (link->owner == nullptr) return;
      if (ec) {
        link->ended = true;
        if (ec == websocket::error::closed) {
          const auto reason = link->ws.reason();
          link->endReason = "closed by the host, code " + std::to_string(reason.code) +
                            (reason.reason.empty() ? std::string() : " " + std::string(reason.reason.c_str()));
        } else {
          link->endReason = ec.message();
          tk::logLine("[comm_ws] WS onError " + ec.message());
        }
        tk::logLine("[comm_ws] WS onDone (" + link->endReason + ")");
        return;
      }
      if (link->ws.got_binary()) {
        const auto data = link->buffer.cdata();
        const auto* begin = static_cast<const std::uint8_t*>(data.data());
        std::vector<std::uint8_t> message;
        message.reserve(recurringCapacity(data.size()));
        message.assign(begin, begin + data.size());
        link->buffer.consume(link->buffer.size());
        link->owner->receiveAndReport(std::move(message));
      } else {
        link->buffer.consume(link->buffer.size());
      }
      // The message is applied (by a microtask of this handler) before the
      // next read starts, so the answer is not held up by that read.
      asio::post(link->ws.get_executor(), [link] { readNext(link); });
    });
  }

  static void writeNext(const std::shared_ptr<Link>& link) {
    if (link->outbox.empty() || link->ended) {
      link->writing = false;
      return;
    }
    link->writing = true;
    const Link::Outgoing& front = link->outbox.front();
    const auto bytes = asio::buffer(front.bytes.data() + front.offset, front.length);
    link->ws.async_write(bytes, [link](const beast::error_code& ec, std::size_t) {
      std::vector<std::uint8_t>& written = link->outbox.front().bytes;
      if (written.capacity() <= Link::kMaxSpareBytes) {
        if (link->spare.size() < Link::kMaxSpare) link->spare.push_back(std::move(written));
      } else if (written.capacity() <= Link::kMaxBigSpareBytes && written.capacity() > link->bigSpare.capacity()) {
        link->bigSpare = std::move(written);
      }
      link->outbox.pop_front();
      if (ec) {
        link->writing = false;
        if (!link->ended) {
          link->ended = true;
          link->endReason = ec.message();
          tk::logLine("[comm_ws] WS onError " + ec.message());
        }
        link->droppedAfterEnd += static_cast<std::int64_t>(link->outbox.size()) + 1;
        link->outbox.clear();
        return;
      }
      writeNext(link);
    });
  }

  std::shared_ptr<Link> link_;
};

// The facade's per-engine state.
struct CommHolder {
  std::int64_t port = 0;
  std::unique_ptr<VintraCommBase> comm;
};

CommHolder& holder() { return tk::EngineContext::current().get<CommHolder>(); }

void create(CommHolder& h) {
  if (h.port != 0) {
    h.comm = std::make_unique<DesktopComm>(h.port);
  } else {
    h.comm = std::make_unique<NoComm>();
    h.comm->markOpen();
  }
}

}  // namespace

tk::Future<void> VintraCommService::setPort(std::int64_t port) {
  CommHolder& h = holder();
  h.port = port;
  if (port != 0 && !h.comm) create(h);
  return tk::Future<void>::ready();
}

tk::Future<void> VintraCommService::firstOpen() { return comm().firstOpen(); }

VintraCommBase& VintraCommService::comm() {
  CommHolder& h = holder();
  if (!h.comm) create(h);
  return *h.comm;
}

}  // namespace kestrel
