// Whether an object is still alive, for callbacks that may outlive it.
//
// The owner keeps a Lifetime member; a callback that may run after the owner
// is gone is wrapped with guard(fn), or keeps a Watch and asks alive():
//
//   timer = loop.after(ms, life_.guard([this] { fire(); }));
//
// The token ends with its owner or earlier through end() (a dispose that
// comes before the destructor). It is neither copied nor moved, because a
// copy would outlive the owner it speaks for.
#pragma once

#include <memory>
#include <utility>

namespace tk {

class Lifetime {
 public:
  // A cheap copyable view of a lifetime.
  class Watch {
   public:
    Watch() = default;
    bool alive() const { return !flag_.expired(); }

   private:
    friend class Lifetime;
    explicit Watch(std::weak_ptr<const int> flag) : flag_(std::move(flag)) {}
    std::weak_ptr<const int> flag_;
  };

  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  bool alive() const { return flag_ != nullptr; }
  void end() { flag_.reset(); }
  Watch watch() const { return Watch(flag_); }

  // fn, doing nothing once this lifetime has ended.
  template <class F>
  auto guard(F fn) const {
    return [watch = watch(), fn = std::move(fn)](auto&&... args) mutable {
      if (watch.alive()) fn(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<const int> flag_ = std::make_shared<const int>(0);
};

}  // namespace tk
