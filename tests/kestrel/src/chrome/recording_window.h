// A recording native side of a window channel for headless tests: it
// answers the renderer's calls on the embedder messenger as the test says
// and records each one, and it makes the native side's own calls
// ("active", "fullScreen", "maximized", "frame") to the renderer.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/src/chrome/csd_state.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"

namespace kestrel::testing {

class RecordingWindow {
 public:
  struct Call {
    std::string method;
    tk::StandardValue arguments;
    bool operator==(const Call&) const = default;
  };
  // An error answer with this code.
  struct Error {
    std::string code;
  };
  // No answer at all: the method is not implemented.
  struct NotImplemented {};
  using Answer = std::variant<tk::StandardValue, Error, NotImplemented>;

  explicit RecordingWindow(std::string channel = VintraWindow::kDefaultChannel)
      : channel_(std::move(channel), tk::EngineMessengers::instance().embedder) {
    plug();
  }
  ~RecordingWindow() { unplug(); }
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  const std::string& name() const { return channel_.name(); }

  // Methods without an answer of their own are answered with nothing.
  void answer(const std::string& method, Answer answer) { answers_[method] = std::move(answer); }

  // Without a handler the renderer's calls find nobody (a runner without
  // the window channel); nothing is recorded meanwhile.
  void unplug() { channel_.setMethodCallHandler(nullptr); }
  void plug() {
    channel_.setMethodCallHandler([this](const tk::MethodCall& call) -> tk::Future<tk::StandardValue> {
      calls_.push_back({call.method, call.arguments});
      const auto found = answers_.find(call.method);
      if (found == answers_.end()) return tk::Future<tk::StandardValue>::value(tk::StandardValue());
      if (const auto* error = std::get_if<Error>(&found->second)) throw tk::PlatformException(error->code);
      if (std::holds_alternative<NotImplemented>(found->second)) throw tk::MissingPluginException(call.method);
      return tk::Future<tk::StandardValue>::value(std::get<tk::StandardValue>(found->second));
    });
  }

  const std::vector<Call>& calls() const { return calls_; }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& call : calls_) out.push_back(call.method);
    return out;
  }
  void clear() { calls_.clear(); }

  // The native side's calls; they arrive in a later loop turn.
  void send(std::string method, tk::StandardValue arguments = {}) {
    channel_.notify(std::move(method), std::move(arguments));
  }
  void active(bool value) { send("active", value); }
  void fullScreen(bool value) { send("fullScreen", value); }
  void maximized(bool value) { send("maximized", value); }
  void frame(const WindowFrame& f) {
    send("frame", tk::StandardMap{{std::string("x"), f.x},
                                  {std::string("y"), f.y},
                                  {std::string("width"), f.width},
                                  {std::string("height"), f.height}});
  }

 private:
  tk::MethodChannel channel_;
  std::map<std::string, Answer> answers_;
  std::vector<Call> calls_;
};

}  // namespace kestrel::testing
