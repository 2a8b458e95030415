// One-shot completions with continuations that run as microtasks of the loop,
// and C++20 coroutine support: a function returning Future<T> may co_await
// other futures and co_return its value. Such a function runs synchronously
// until its first co_await, like an async function of the host language.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/loop.h"

namespace tk {

namespace detail {

struct Unit {};

// A coroutine suspended on a future, owned by its continuation: a
// continuation dropped unrun (its future abandoned, its loop gone) ends the
// coroutine's frame instead of leaking it and everything it holds.
class SuspendedCoroutine {
 public:
  explicit SuspendedCoroutine(std::coroutine_handle<> handle) : handle_(handle) {}
  ~SuspendedCoroutine() {
    if (handle_) handle_.destroy();
  }
  SuspendedCoroutine(const SuspendedCoroutine&) = delete;
  SuspendedCoroutine& operator=(const SuspendedCoroutine&) = delete;

  void resume() { std::exchange(handle_, nullptr).resume(); }
  void release() { handle_ = nullptr; }

 private:
  std::coroutine_handle<> handle_;
};

template <class T>
struct FutureState {
  using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

  Loop* loop = Loop::currentOrNull();
  std::optional<Value> value;
  std::exception_ptr error;
  std::vector<Task> continuations;

  bool isComplete() const { return value.has_value() || error != nullptr; }

  void complete() {
    Loop* target = loop != nullptr ? loop : Loop::currentOrNull();
    if (target == nullptr) throw StateError("A future completed outside any event loop");
    for (auto& c : continuations) target->scheduleMicrotask(std::move(c));
    continuations.clear();
  }

  void onComplete(Task continuation) {
    if (!isComplete()) {
      continuations.push_back(std::move(continuation));
      return;
    }
    Loop* target = loop != nullptr ? loop : Loop::currentOrNull();
    if (target == nullptr) throw StateError("A future was awaited outside any event loop");
    target->scheduleMicrotask(std::move(continuation));
  }
};

}  // namespace detail

template <class T>
class Future;

template <class T>
class Completer {
 public:
  Completer() : state_(std::make_shared<detail::FutureState<T>>()) {}

  Future<T> future() const { return Future<T>(state_); }
  bool isCompleted() const { return state_->isComplete(); }

  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  void complete(U value) {
    ensurePending();
    state_->value.emplace(std::move(value));
    state_->complete();
  }
  template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
  void complete() {
    ensurePending();
    state_->value.emplace();
    state_->complete();
  }
  void completeError(std::exception_ptr error) {
    ensurePending();
    state_->error = std::move(error);
    state_->complete();
  }
  // Drops what waits on a future that will never complete (its owner ended),
  // which may hold the future itself; no loop is needed.
  void abandon() { state_->continuations.clear(); }

 private:
  void ensurePending() const {
    if (state_->isComplete()) throw StateError("Future already completed");
  }
  std::shared_ptr<detail::FutureState<T>> state_;
};

template <class T>
class Future {
 public:
  using State = detail::FutureState<T>;

  Future() = default;
  explicit Future(std::shared_ptr<State> state) : state_(std::move(state)) {}

  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  static Future value(U v) {
    Completer<T> c;
    c.complete(std::move(v));
    return c.future();
  }
  static Future ready() requires std::is_void_v<T> {
    Completer<void> c;
    c.complete();
    return c.future();
  }
  static Future failed(std::exception_ptr error) {
    Completer<T> c;
    c.completeError(std::move(error));
    return c.future();
  }

  bool valid() const { return state_ != nullptr; }
  bool isComplete() const { return state_ && state_->isComplete(); }
  bool hasError() const { return state_ && state_->error != nullptr; }

  // Runs the callback as a microtask once this future completes.
  void onComplete(Task callback) const { state_->onComplete(std::move(callback)); }

  // The result of a completed future; rethrows its error.
  decltype(auto) get() const {
    if (!isComplete()) throw StateError("Future is not complete");
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return static_cast<const T&>(*state_->value);
    }
  }

  // co_await: always resumes in a microtask, even when already complete.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const {
    auto suspended = std::make_shared<detail::SuspendedCoroutine>(handle);
    try {
      state_->onComplete([suspended] { suspended->resume(); });
    } catch (...) {
      // The throw resumes the coroutine at its co_await; its frame lives on.
      suspended->release();
      throw;
    }
  }
  auto await_resume() const {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return T(*state_->value);
    }
  }

  struct promise_type;

 private:
  std::shared_ptr<State> state_;
};

namespace detail {

template <class T>
struct PromiseBase {
  PromiseBase() = default;
  PromiseBase(const PromiseBase&) = delete;
  PromiseBase& operator=(const PromiseBase&) = delete;
  // A frame ended before its co_return never completes its future: what
  // waits on it ends too.
  ~PromiseBase() {
    if (!completer.isCompleted()) completer.abandon();
  }

  Completer<T> completer;
  Future<T> get_return_object() { return completer.future(); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { completer.completeError(std::current_exception()); }
};

}  // namespace detail

template <class T>
struct Future<T>::promise_type : detail::PromiseBase<T> {
  template <class U>
  void return_value(U&& value) {
    this->completer.complete(T(std::forward<U>(value)));
  }
};

template <>
struct Future<void>::promise_type : detail::PromiseBase<void> {
  void return_void() { this->completer.complete(); }
};

}  // namespace tk
