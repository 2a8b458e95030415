// Listenables: objects that call their listeners when they change.
//
//   ChangeNotifier     calls every listener on notifyListeners()
//   ValueNotifier<T>   holds a value; setting a different one notifies
//   mergeListenables   one listenable over several (a listener joins all)
//
// Listeners are named by the id that addListener answers. A listener removed
// while the notifier is notifying is not called afterwards in that round;
// one added meanwhile is first called in the next round.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

namespace tk {

using ListenerId = std::int64_t;

class Listenable {
 public:
  using Listener = std::function<void()>;
  virtual ~Listenable() = default;
  virtual ListenerId addListener(Listener listener) = 0;
  // Unknown ids are ignored.
  virtual void removeListener(ListenerId id) = 0;
};

class ChangeNotifier : public Listenable {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  ListenerId addListener(Listener listener) override;
  void removeListener(ListenerId id) override;
  bool hasListeners() const { return !entries_.empty(); }

  // Calls the listeners registered when the call begins, in the order they
  // were added.
  void notifyListeners();

 private:
  struct Entry {
    ListenerId id;
    Listener listener;
    bool removed = false;
  };
  // Most notifiers have one listener: held in place, also in the snapshot
  // a round takes.
  using Entries = boost::container::small_vector<std::shared_ptr<Entry>, 1>;
  Entries entries_;
  ListenerId nextId_ = 1;
};

template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T value = T{}) : value_(std::move(value)) {}

  const T& value() const { return value_; }
  // Notifies only when the new value differs from the held one.
  void setValue(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  T value_;
};

// A listenable that notifies whenever any of the parts does. The parts must
// outlive it.
std::shared_ptr<Listenable> mergeListenables(std::vector<Listenable*> parts);
// The same over parts it keeps alive as long as it lives.
std::shared_ptr<Listenable> mergeListenables(std::vector<std::shared_ptr<Listenable>> parts);

}  // namespace tk
