// A small HTTP server on the loopback interface for web view tests: one
// thread, one request per connection. It remembers every request it got and
// answers by path: "/set?name=value" sets that cookie, anything else gives a
// small page.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::testing {

namespace http = boost::beast::http;

// Records what a web engine sends and gives every parsed request a small reply. Accepting, reading
// and writing run on one background thread inside io_, while tests call url() and requests() from
// their own thread, so the mutex guards the list they share. A request is recorded before its
// reply is written, so once a page has loaded its request is already in the list.
struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string body;
  std::string cookie;  // the Cookie header
  std::string header(const std::string& name) const;
  std::vector<std::pair<std::string, std::string>> headers;
};

inline std::string ReceivedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (boost::beast::iequals(n, name)) return v;
  }
  return {};
}

class LoopbackServer {
 public:
  // Port 0 lets the system pick a free port, which url() reads back. The first accept must be
  // queued before the thread starts, since run() returns at once when it has no work.
  LoopbackServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LoopbackServer() {
    // Stopping makes run() return, and the join then keeps handlers from touching members that are
    // being destroyed.
    io_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  std::vector<ReceivedRequest> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  using tcp = boost::asio::ip::tcp;

  // One connection; the engine may open some that it never sends on.
  struct Session {
    explicit Session(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
  };

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (error) return;
      auto session = std::make_shared<Session>(std::move(socket));
      // The handler's copy of the session keeps socket, buffer and request alive during the read;
      // on an error the last copy goes and the socket closes.
      http::async_read(session->socket, session->buffer, session->request,
                       [this, session](boost::system::error_code e, std::size_t) {
                         if (!e) answer(session);
                       });
      accept();
    });
  }

  void answer(const std::shared_ptr<Session>& session) {
    const auto& request = session->request;
    ReceivedRequest got{std::string(request.method_string()),
                        std::string(request.target()),
                        request.body(),
                        std::string(request[http::field::cookie]),
                        {}};
    for (const auto& field : request) got.headers.emplace_back(field.name_string(), field.value());
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(got);
    }
    auto& response = session->response;
    response.version(request.version());
    response.result(http::status::ok);
    response.set(http::field::content_type, "text/html");
    response.set(http::field::connection, "close");
    // Drops the five characters of the prefix: "/set?served=yes" sets "served=yes; Path=/".
    if (got.target.rfind("/set?", 0) == 0) response.set(http::field::set_cookie, got.target.substr(5) + "; Path=/");
    response.body() = "<!DOCTYPE html><html><head><title>served</title></head><body>" + got.target + "</body></html>";
    // Derives Content-Length from the body, so it has to follow the assignment above.
    response.prepare_payload();
    http::async_write(session->socket, response, [session](boost::system::error_code, std::size_t) {
      boost::system::error_code ignored;
      session->socket.shutdown(tcp::socket::shutdown_both, ignored);
    });
  }

  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace tk::testing
