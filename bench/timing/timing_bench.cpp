// The round trip of "swt.tessel.timing.ping" to "swt.tessel.timing.pong"
// over loopback, next to a plain Boost.Beast WebSocket echo of a message of
// the same size. The two alternate on the benchmark's thread, one round trip
// each per iteration, so that both meet the same moments of the machine; the
// counter "ratio" is the renderer's time over the echo's. Each benchmark pairs
// servers of one model: a host that blocks in its reads with the echo of a
// blocking server, and the test host (asynchronous reads on an io_context)
// with the echo of an asynchronous server. The hosts read the seq of each
// real ping and send a real pong; the echo sends the bytes of a real ping. Both clients poll without blocking, and a
// round trip ends when the answer has been handled: the pong applied, the
// echo read.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/diagnostics/round_trip_timing.h"
#include "kestrel/src/marks/perf_marks.h"
#include "kestrel/src/marks/trace_events.h"
#include "tests/host/test_host.h"
#include "toolkit/embedder/engine.h"

namespace {

using namespace kestrel;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

const std::string kTracePath = (std::filesystem::temp_directory_path() / "kestrel-timing-bench.json").string();

// The host's side of the round trip: reads the seq of each real ping and
// answers with a real pong, encoded with tables of the host's own. The pong
// is kept and its seq set for each answer, as a host that answers often
// would do.
class PongMaker {
 public:
  PongMaker() {
    tk::Engine::Scope hostScope(engine_);
    seqKey_ = TaggedValues::keyNumber("seq");
  }
  // The pong for a ping; false for any other message.
  bool answer(std::span<const std::uint8_t> message, testhost::Message& pong) {
    if (message.size() < pingHeader_.size() || !std::equal(pingHeader_.begin(), pingHeader_.end(), message.begin())) {
      return false;
    }
    tk::Engine::Scope hostScope(engine_);
    const auto seq = TaggedValues::intField(message, pingHeader_.size(), seqKey_);
    if (!seq) return false;
    {
      const std::lock_guard lock(pingMutex_);
      if (ping_.empty()) ping_.assign(message.begin(), message.end());
    }
    *pongValue_.asMap().find("seq") = *seq;
    TaggedValues::encodeShared(pongValue_);
    const auto body = TaggedValues::sharedBytes();
    pong.clear();
    pong.reserve(pongHeader_.size() + body.size());
    pong.insert(pong.end(), pongHeader_.begin(), pongHeader_.end());
    pong.insert(pong.end(), body.begin(), body.end());
    return true;
  }
  // The first ping answered, byte for byte (empty before).
  testhost::Message firstPing() const {
    const std::lock_guard lock(pingMutex_);
    return ping_;
  }

 private:
  mutable std::mutex pingMutex_;  // the host's thread writes, the benchmark's reads
  testhost::Message ping_;
  tk::Engine engine_{{}, tk::ClockMode::real};
  const testhost::Message pingHeader_ = testhost::varint(RoundTripTiming::kPingChannel * 2);
  const testhost::Message pongHeader_ = testhost::varint(RoundTripTiming::kPongChannel * 2);
  std::int64_t seqKey_ = 0;
  TaggedValue pongValue_ = TaggedMap{{"seq", std::int64_t{0}}, {"javaMs", 0.0}};
};

// A server thread that accepts one connection and then blocks in each read,
// handing every message to its handler. It ends when the client goes away.
class BlockingServer {
 public:
  // onMessage(stream, buffer) answers the message in the buffer.
  template <class OnMessage>
  explicit BlockingServer(OnMessage onMessage)
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    thread_ = std::thread([this, onMessage]() mutable {
      try {
        websocket::stream<tcp::socket> ws(acceptor_.accept());
        ws.binary(true);
        ws.accept();
        beast::flat_buffer buffer;
        for (;;) {
          ws.read(buffer);
          onMessage(ws, buffer);
          buffer.consume(buffer.size());
        }
      } catch (const std::exception&) {
        // The client went away, or never came.
      }
    });
  }
  ~BlockingServer() {
    // A connection that closes at once ends an accept still waiting.
    beast::error_code ignored;
    tcp::socket(io_).connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// A host built like the blocking echo server: it answers each ping with its
// pong from the thread that read it.
class BlockingPongHost {
 public:
  unsigned short port() const { return server_.port(); }
  testhost::Message firstPing() const { return maker_.firstPing(); }

 private:
  PongMaker maker_;
  testhost::Message pong_;
  BlockingServer server_{[this](auto& ws, const beast::flat_buffer& buffer) {
    const auto data = buffer.cdata();
    if (maker_.answer({static_cast<const std::uint8_t*>(data.data()), data.size()}, pong_)) {
      ws.write(asio::buffer(pong_));
    }
  }};
};

// The renderer: an engine with performance tracing on, whose comm connects
// to the host at the port given.
class Renderer {
 public:
  Renderer() {
    PerfFlags::current().setEnvironment([](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "VINTRA_SWT_PERF") return "true";
      return std::nullopt;
    });
    TraceEvents::current().setPath(kTracePath);
  }
  ~Renderer() { end(); }
  tk::Loop& loop() { return engine_.loop(); }
  bool connect(std::uint16_t port) {
    VintraCommService::setPort(port);
    return loop().runUntil([] { return VintraCommService::firstOpen().isComplete(); }, 5'000'000);
  }
  void roundTrip() {
    RoundTripTiming::trace();
    while (RoundTripTiming::pendingCount() != 0) loop().pollOne();
  }
  // Closes the connection, which ends a blocking host's thread.
  void end() {
    engine_.context().clear();
    std::filesystem::remove(kTracePath);
  }

 private:
  tk::Engine engine_{{}, tk::ClockMode::real};
  tk::Engine::Scope scope_{engine_};
};

// The test host, answering each ping on its io_context's thread.
class TestHostPongs {
 public:
  explicit TestHostPongs(tk::Loop& loop) : host_(loop) {
    host_.setResponder([this](const testhost::Message& message) {
      std::vector<testhost::Message> replies(1);
      if (!maker_.answer(message, replies.front())) replies.clear();
      return replies;
    });
  }
  std::uint16_t port() const { return host_.port(); }
  testhost::Message firstPing() const { return maker_.firstPing(); }

 private:
  PongMaker maker_;
  testhost::TestHost host_;
};

// A plain echo server on its own thread: every message goes back as it came.
class EchoServer {
 public:
  unsigned short port() const { return server_.port(); }

 private:
  BlockingServer server_{[](auto& ws, const beast::flat_buffer& buffer) { ws.write(buffer.data()); }};
};

// The same echo as the asynchronous server that Beast's examples show (and
// that the test host is): reads and writes completing on its io_context.
class AsyncEchoServer {
 public:
  AsyncEchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    acceptor_.async_accept([this](const beast::error_code& ec, tcp::socket socket) {
      if (ec) return;
      ws_.emplace(std::move(socket));
      ws_->binary(true);
      ws_->async_accept([this](const beast::error_code& ec2) {
        if (!ec2) read();
      });
    });
    thread_ = std::thread([this] { io_.run(); });
  }
  ~AsyncEchoServer() { thread_.join(); }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  void read() {
    ws_->async_read(buffer_, [this](const beast::error_code& ec, std::size_t) {
      if (ec) return;  // the client went away
      ws_->async_write(buffer_.data(), [this](const beast::error_code& ec2, std::size_t) {
        buffer_.consume(buffer_.size());
        if (!ec2) read();
      });
    });
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::optional<websocket::stream<tcp::socket>> ws_;
  beast::flat_buffer buffer_;
  std::thread thread_;
};

// A plain Beast client of an echo server.
template <class Server>
class EchoClient {
 public:
  // Echoes `message` (a real ping, as the renderer encoded it).
  explicit EchoClient(std::vector<std::uint8_t> message) : message_(std::move(message)) {
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server_.port()));
    ws_.binary(true);
    ws_.handshake("127.0.0.1", "/");
  }
  ~EchoClient() {
    beast::error_code ignored;
    ws_.close(websocket::close_code::normal, ignored);
  }
  void roundTrip() {
    bool done = false;
    ws_.async_write(asio::buffer(message_), [&](const beast::error_code&, std::size_t) {
      ws_.async_read(buffer_, [&](const beast::error_code&, std::size_t) { done = true; });
    });
    while (!done) {
      io_.poll();
      io_.restart();
    }
    buffer_.consume(buffer_.size());
  }

 private:
  Server server_;
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_{io_};
  const std::vector<std::uint8_t> message_;
  beast::flat_buffer buffer_;
};

template <class Body>
double secondsOf(Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One renderer round trip and one echo round trip per iteration; the echo
// carries the bytes of a real ping, taken from a first round trip.
template <class Server, class Host>
void alternate(benchmark::State& state, Renderer& renderer, const Host& host) {
  if (!renderer.connect(host.port())) {
    state.SkipWithError("the renderer did not connect to its host");
    renderer.end();
    return;
  }
  renderer.roundTrip();
  const testhost::Message ping = host.firstPing();
  if (ping.empty()) {
    state.SkipWithError("the host saw no ping");
    renderer.end();
    return;
  }
  EchoClient<Server> echo(ping);
  double rendererSeconds = 0;
  double echoSeconds = 0;
  for (auto _ : state) {
    rendererSeconds += secondsOf([&] { renderer.roundTrip(); });
    echoSeconds += secondsOf([&] { echo.roundTrip(); });
  }
  renderer.end();
  state.counters["renderer_us"] = benchmark::Counter(rendererSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["echo_us"] = benchmark::Counter(echoSeconds * 1e6, benchmark::Counter::kAvgIterations);
  // A side that measured nothing gives no ratio (never a perfect 0).
  state.counters["ratio"] =
      echoSeconds > 0 && rendererSeconds > 0 ? rendererSeconds / echoSeconds : std::numeric_limits<double>::quiet_NaN();
}

void RoundTripsBlockingServers(benchmark::State& state) {
  Renderer renderer;
  BlockingPongHost host;
  alternate<EchoServer>(state, renderer, host);
}

void RoundTripsAsyncServers(benchmark::State& state) {
  Renderer renderer;
  TestHostPongs host(renderer.loop());
  alternate<AsyncEchoServer>(state, renderer, host);
}

BENCHMARK(RoundTripsBlockingServers);
BENCHMARK(RoundTripsAsyncServers);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {}, {"--benchmark_repetitions=10", "--benchmark_min_time=0.5s"});
}
