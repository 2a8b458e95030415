// Calls into the page for the Browser: a controller call whose synchronous
// throw becomes a failed future (safely), a call that answers within a
// time or with the error "timed out" (within), and a void call as a bool.
//
//   const auto outcome = co_await within(safely([&] { return c.title(); }), 10'000'000);
//   if (outcome.error) ...
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/foundation/future.h"
#include "toolkit/foundation/loop.h"

namespace kestrel::browser_calls {

template <class F>
auto safely(F&& call) -> decltype(call()) {
  using Result = decltype(call());
  try {
    return call();
  } catch (...) {
    return Result::failed(std::current_exception());
  }
}

inline tk::Future<bool> done(tk::Future<void> call) {
  co_await call;
  co_return true;
}

template <class T>
struct Timed {
  std::optional<T> value;
  std::optional<std::string> error;
};

// The timer holds the race, not the call: a page that never answers (its
// controller gone) still gets its time-out. The call's own continuation
// holds the race weakly, so a call that never completes keeps nothing.
template <class T>
tk::Future<Timed<T>> within(tk::Future<T> call, tk::Micros timeout) {
  struct Race {
    tk::Completer<Timed<T>> done;
    tk::Future<T> call;
    tk::TimerHandle timer;
  };
  auto race = std::make_shared<Race>();
  race->call = call;
  race->timer = tk::Loop::current().startTimer(timeout, [race] {
    if (!race->done.isCompleted()) race->done.complete(Timed<T>{std::nullopt, "timed out"});
    // Breaks the race's cycle with its timer once the timer is done with it.
    tk::Loop::current().scheduleMicrotask([race] { race->timer.reset(); });
  });
  call.onComplete([weak = std::weak_ptr<Race>(race)] {
    const std::shared_ptr<Race> race = weak.lock();
    if (race == nullptr || race->done.isCompleted()) return;
    race->timer->cancel();
    race->timer.reset();
    Timed<T> out;
    try {
      out.value = race->call.get();
    } catch (const std::exception& e) {
      out.error = e.what();
    } catch (...) {
      out.error = "unknown error";
    }
    race->done.complete(std::move(out));
  });
  return race->done.future();
}

}  // namespace kestrel::browser_calls
