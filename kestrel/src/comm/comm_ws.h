// VintraCommService: the static facade through which the renderer sends to
// the Java host and registers its receivers. It forwards to the comm object
// of the current engine, made on first use: the WebSocket comm (Boost.Beast,
// ws://127.0.0.1:<port>, binary messages) when a port is set, else NoComm.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrel/src/comm/comm_frame.h"

namespace kestrel {

class VintraCommService {
 public:
  // Stores the port; a port other than 0 starts connecting at once. A port
  // set after the comm exists changes nothing.
  static tk::Future<void> setPort(std::int64_t port);
  static tk::Future<void> firstOpen();
  static VintraCommBase& comm();

  static void sendTo(std::int64_t type, std::int64_t id, std::int64_t channel, const WirePayload& payload = {}) {
    comm().sendTo(type, id, channel, payload);
  }
  static void sendOn(std::int64_t channel, const WirePayload& payload = {}) { comm().sendOn(channel, payload); }
  static void sendWritten(const WidgetWireWriter& writer) { comm().sendWritten(writer); }
  static void holdThisTurn() { comm().holdThisTurn(); }
  static void sendAsOne(const std::function<void()>& body) { comm().sendAsOne(body); }
  static Callback onReconnect(Callback callback) { return comm().onReconnect(std::move(callback)); }

  // Handlers may return void, a Pending, or a tk::Future.
  template <class F>
  static ListenToken on(std::int64_t type, std::int64_t id, std::int64_t channel, F&& handler) {
    return comm().on(type, id, channel, adapt<const TaggedValue&>(std::forward<F>(handler)));
  }
  template <class F>
  static void onBytes(std::int64_t type, std::int64_t id, std::int64_t channel, F&& handler) {
    comm().onBytes(type, id, channel, adapt<Bytes>(std::forward<F>(handler)));
  }
  template <class F>
  static void onBytesAt(std::int64_t channel, F&& handler) {
    comm().onBytesAt(channel, adapt<Bytes, std::size_t, std::size_t>(std::forward<F>(handler)));
  }
  static void onArrival(ArrivalHook hook) { comm().onArrival(std::move(hook)); }
  static void onWidgetOp(std::int64_t type, std::int64_t channel, WidgetOp op) {
    comm().onWidgetOp(type, channel, std::move(op));
  }
  static void replayWidgetOps(std::int64_t id) { comm().replayWidgetOps(id); }
  static bool holdsWidgetOps(std::int64_t id) { return comm().holdsWidgetOps(id); }
  static std::optional<std::vector<HeldOp>> forgetWidgetOps(std::int64_t id) { return comm().forgetWidgetOps(id); }
  static void remove(std::int64_t type, std::int64_t id, std::int64_t channel, const ListenToken& token = nullptr) {
    comm().remove(type, id, channel, token);
  }
  static GcWaiter onFirstGcMessage(std::int64_t id, GcWaiter callback) {
    return comm().onFirstGcMessage(id, std::move(callback));
  }
  static void cancelFirstGcMessage(std::int64_t id, const GcWaiter& callback) {
    comm().cancelFirstGcMessage(id, callback);
  }
  static void ensureWidgetOps(const std::function<void()>& registerOps) { comm().ensureWidgetOps(registerOps); }
  static std::optional<tk::Future<void>> deliverEscape(Bytes bytes, std::size_t headerStart, std::size_t bodyStart,
                                                       std::size_t bodyEnd) {
    return comm().deliverEscape(bytes, headerStart, bodyStart, bodyEnd);
  }
  static void whenApplied(Callback callback) { VintraCommBase::whenApplied(std::move(callback)); }

 private:
  template <class... Args, class F>
  static std::function<Pending(Args...)> adapt(F&& f) {
    using R = std::invoke_result_t<F&, Args...>;
    if constexpr (std::is_void_v<R>) {
      return [f = std::forward<F>(f)](Args... args) mutable -> Pending {
        f(std::forward<Args>(args)...);
        return {};
      };
    } else {
      return
          [f = std::forward<F>(f)](Args... args) mutable -> Pending { return Pending(f(std::forward<Args>(args)...)); };
    }
  }
};

}  // namespace kestrel
