// The round trip of "swt.tessel.timing.ping" to "swt.tessel.timing.pong"
// over loopback: the renderer's probe against the test host, which answers
// every ping at once, next to a plain Boost.Beast WebSocket echo of a
// message of the same size in the same run. Both clients poll without
// blocking, so their CPU time is the round trip's wall time, and a round
// trip ends when the answer has been handled: the pong applied, the echo read. The echo
// runs twice: with a blocking server thread, and with an asynchronous
// server like the test host.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/impl/utils/perf_marks_stub.h"
#include "kestrel/src/impl/utils/round_trip_timing.h"
#include "kestrel/src/testing/trace_events.h"
#include "tests/host/test_host.h"
#include "toolkit/embedder/engine.h"

namespace {

using namespace kestrel;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

const std::string kTracePath = (std::filesystem::temp_directory_path() / "kestrel-timing-bench.json").string();

void PingPongOverTestHost(benchmark::State& state) {
  tk::Engine engine({}, tk::ClockMode::real);
  tk::Engine::Scope scope(engine);
  PerfFlags::current().setEnvironment([](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "VINTRA_SWT_PERF") return "true";
    return std::nullopt;
  });
  TraceEvents::current().setPath(kTracePath);

  // The host encodes its pongs with tables of its own.
  tk::Engine hostEngine({}, tk::ClockMode::real);
  testhost::TestHost host(engine.loop());
  const testhost::Message pingHeader = testhost::varint(RoundTripTiming::kPingChannel * 2);
  const testhost::Message pongHeader = testhost::varint(RoundTripTiming::kPongChannel * 2);
  const std::int64_t seqKey = [&] {
    tk::Engine::Scope hostScope(hostEngine);
    return TaggedValues::keyNumber("seq");
  }();
  // The host's pong is kept and its seq set for each answer, as a host
  // that answers often would do.
  TaggedValue pongValue = TaggedMap{{"seq", std::int64_t{0}}, {"javaMs", 0.0}};
  host.setResponder([&](const testhost::Message& message) {
    std::vector<testhost::Message> replies;
    if (message.size() < pingHeader.size() || !std::equal(pingHeader.begin(), pingHeader.end(), message.begin())) {
      return replies;
    }
    tk::Engine::Scope hostScope(hostEngine);
    // The host reads the one field it answers with.
    const auto seq = TaggedValues::intField(message, pingHeader.size(), seqKey);
    if (!seq) return replies;
    *pongValue.asMap().find("seq") = *seq;
    TaggedValues::encodeShared(pongValue);
    const auto body = TaggedValues::sharedBytes();
    testhost::Message& pong = replies.emplace_back();
    pong.reserve(pongHeader.size() + body.size());
    pong.insert(pong.end(), pongHeader.begin(), pongHeader.end());
    pong.insert(pong.end(), body.begin(), body.end());
    return replies;
  });
  VintraCommService::setPort(host.port());
  if (!host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); })) {
    state.SkipWithError("no connection to the test host");
    return;
  }
  for (auto _ : state) {
    RoundTripTiming::trace();
    while (RoundTripTiming::pendingCount() != 0) engine.loop().pollOne();
  }
  engine.context().clear();
  std::filesystem::remove(kTracePath);
}

// A plain echo server on its own thread: every message goes back as it came.
class EchoServer {
 public:
  EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    thread_ = std::thread([this] {
      try {
        websocket::stream<tcp::socket> ws(acceptor_.accept());
        ws.binary(true);
        ws.accept();
        beast::flat_buffer buffer;
        for (;;) {
          ws.read(buffer);
          ws.write(buffer.data());
          buffer.consume(buffer.size());
        }
      } catch (const std::exception&) {
        // The client went away.
      }
    });
  }
  ~EchoServer() { thread_.join(); }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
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

template <class Server>
void PlainBeastEcho(benchmark::State& state) {
  Server server;
  {
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server.port()));
    ws.binary(true);
    ws.handshake("127.0.0.1", "/");
    // A ping's size: header, tag mark, a two-entry map.
    const std::vector<std::uint8_t> message(24, 0x5a);
    beast::flat_buffer buffer;
    for (auto _ : state) {
      bool done = false;
      ws.async_write(asio::buffer(message), [&](const beast::error_code&, std::size_t) {
        ws.async_read(buffer, [&](const beast::error_code&, std::size_t) { done = true; });
      });
      while (!done) {
        io.poll();
        io.restart();
      }
      buffer.consume(buffer.size());
    }
    ws.close(websocket::close_code::normal);
  }
}

BENCHMARK(PingPongOverTestHost);
BENCHMARK_TEMPLATE(PlainBeastEcho, EchoServer)->Name("PlainBeastEcho");
BENCHMARK_TEMPLATE(PlainBeastEcho, AsyncEchoServer)->Name("PlainBeastEchoAsyncServer");

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"PingPongOverTestHost", "PlainBeastEcho"},
                               {"PingPongOverTestHost", "PlainBeastEchoAsyncServer"}},
                              {"--benchmark_repetitions=10", "--benchmark_enable_random_interleaving=true",
                               "--benchmark_min_time=0.5s", "--benchmark_report_aggregates_only=true"});
}
