// An engine: one isolated renderer instance with its entry arguments, its own
// event loop on its UI thread and a context holding everything the renderer
// keeps "process-wide". Several engines may live in one process; each reaches
// only its own context, through EngineContext::current() on its UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/foundation/loop.h"

namespace tk {

class Engine;

class EngineContext {
 public:
  explicit EngineContext(Engine& engine) : engine_(engine) {}
  ~EngineContext();
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  static EngineContext* currentOrNull();
  static EngineContext& current();  // throws StateError off an engine's thread

  Engine& engine() { return engine_; }

  // The engine's one instance of T, made on first use. Instances are destroyed
  // in reverse order of creation when the engine ends.
  template <class T>
  T& get() {
    if (T* found = find<T>()) return *found;
    auto owned = std::make_shared<T>();
    T& ref = *owned;
    put(slotOf<T>(), std::move(owned));
    return ref;
  }
  template <class T>
  T* find() {
    const std::size_t slot = slotOf<T>();
    return slot < items_.size() ? static_cast<T*>(items_[slot].get()) : nullptr;
  }
  template <class T>
  void set(std::shared_ptr<T> item) {
    put(slotOf<T>(), std::move(item));
  }

  // Runs when the context starts ending, before any instance is destroyed
  // (latest first): for teardown that needs everything still alive.
  void addClearHook(std::function<void()> hook) { clearHooks_.push_back(std::move(hook)); }

  void clear();

 private:
  // Every type kept in a context gets a small number of its own on first
  // use, so that a lookup is an index instead of a hash of the type's name.
  static std::size_t newSlot();
  template <class T>
  static std::size_t slotOf() {
    static const std::size_t slot = newSlot();
    return slot;
  }
  void put(std::size_t slot, std::shared_ptr<void> item);

  Engine& engine_;
  std::vector<std::shared_ptr<void>> items_;  // by slot
  std::vector<std::size_t> order_;            // slots in order of creation
  std::vector<std::function<void()>> clearHooks_;
};

class Engine {
 public:
  using Entry = std::function<void(const std::vector<std::string>&)>;

  explicit Engine(std::vector<std::string> entryArguments, ClockMode mode = ClockMode::real);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const std::vector<std::string>& entryArguments() const { return arguments_; }
  // Unique among the engines of this process.
  std::int64_t id() const { return id_; }
  EngineContext& context() { return context_; }
  Loop& loop() { return loop_; }

  // Binds this engine (context and loop) to the calling thread.
  class Scope {
   public:
    explicit Scope(Engine& engine);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    EngineContext* previous_;
    Loop::Scope loopScope_;
  };

  // Runs the entry with the arguments as the first task of the loop. With
  // start() the loop runs on a new UI thread until shutdown(); with
  // startOnThisThread() the caller drives the loop (headless tests).
  void start(Entry entry);
  void startOnThisThread(Entry entry);

  // Thread-safe.
  void postToUi(Task task);
  // Ends the loop, destroys the context on the UI thread and joins it.
  void shutdown();

 private:
  std::vector<std::string> arguments_;
  std::int64_t id_;
  Loop loop_;
  EngineContext context_;
  std::thread uiThread_;
  bool started_ = false;
};

}  // namespace tk
