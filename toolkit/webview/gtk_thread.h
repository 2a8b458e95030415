// The GTK thread: one per process, like the platform's main thread. It opens
// the display that DISPLAY names, runs gtk_init_check there and then
// iterates GLib's default main context for the rest of the process. Every
// GTK and WebKit call happens on it; other threads hand it closures.
//
// Answers go back to an engine through a Mailbox: the controller that owns
// it closes it in its destructor, and an answer that comes later is dropped.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "toolkit/foundation/loop.h"

namespace tk {

class GtkThread {
 public:
  // Starts the thread on first use and waits until GTK is up (or failed).
  static GtkThread& instance();

  bool available() const { return failure_.empty(); }
  // Why the engine could not start; empty when it did.
  const std::string& failure() const { return failure_; }
  // Runs `task` on the GTK thread (thread-safe; dropped when unavailable).
  void post(std::function<void()> task) const;

 private:
  GtkThread();
  std::string failure_;
};

// A one-way channel from the GTK thread to one owner on an engine loop.
template <class Owner>
class Mailbox : public std::enable_shared_from_this<Mailbox<Owner>> {
 public:
  Mailbox(Loop& loop, Owner& owner) : loop_(&loop), owner_(&owner) {}

  // Thread-safe: runs `fn` with the owner on its loop, unless the box was
  // closed before it runs.
  void send(std::function<void(Owner&)> fn) {
    const std::lock_guard lock(mutex_);
    if (loop_ == nullptr) return;
    loop_->postFromAnyThread([self = this->shared_from_this(), fn = std::move(fn)] {
      if (Owner* owner = self->ownerOnLoop()) fn(*owner);
    });
  }
  // On the owner's loop: no later answer reaches the owner.
  void close() {
    const std::lock_guard lock(mutex_);
    loop_ = nullptr;
    owner_ = nullptr;
  }

 private:
  Owner* ownerOnLoop() {
    const std::lock_guard lock(mutex_);
    return owner_;
  }
  std::mutex mutex_;
  Loop* loop_;
  Owner* owner_;
};

}  // namespace tk
