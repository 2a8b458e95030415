/*
 * Binds an engine to a thread through a thread-local pointer and runs its life from entry task to
 * teardown. The loop runs either on a new thread or under the caller; in both cases shutdown has
 * the context bound while its items are destroyed. Items sit in slots numbered per type across the
 * process.
 */
#include "toolkit/embedder/engine.h"

#include <atomic>

#include "toolkit/foundation/errors.h"

namespace tk {
namespace {

thread_local EngineContext* currentContext = nullptr;

std::int64_t nextEngineId() {
  static std::atomic<std::int64_t> next{0};
  return ++next;
}

}  // namespace

EngineContext::~EngineContext() { clear(); }

EngineContext* EngineContext::currentOrNull() { return currentContext; }

EngineContext& EngineContext::current() {
  if (currentContext == nullptr) throw StateError("No engine is bound to this thread");
  return *currentContext;
}

std::size_t EngineContext::newSlot() {
  static std::atomic<std::size_t> slots{0};
  return slots++;
}

void EngineContext::put(std::size_t slot, std::shared_ptr<void> item) {
  if (items_.size() <= slot) items_.resize(slot + 1);
  // Only a slot that was empty joins the order; replacing an item keeps its place, so no slot is
  // listed twice.
  if (!items_[slot]) order_.push_back(slot);
  items_[slot] = std::move(item);
}

void EngineContext::clear() {
  while (!clearHooks_.empty()) {
    // Taken off the list before it runs, so a hook may add another, which then runs next.
    auto hook = std::move(clearHooks_.back());
    clearHooks_.pop_back();
    hook();
  }
  // Later items may refer to earlier ones: end them first.
  while (!order_.empty()) {
    const std::size_t slot = order_.back();
    order_.pop_back();
    // Moved out first, so find() gives null for this type while its destructor runs.
    auto item = std::move(items_[slot]);
    item.reset();
  }
}

Engine::Engine(std::vector<std::string> entryArguments, ClockMode mode)
    : arguments_(std::move(entryArguments)), id_(nextEngineId()), loop_(mode), context_(*this) {}

Engine::~Engine() { shutdown(); }

Engine::Scope::Scope(Engine& engine) : previous_(currentContext), loopScope_(engine.loop_) {
  currentContext = &engine.context_;
}

Engine::Scope::~Scope() { currentContext = previous_; }

void Engine::start(Entry entry) {
  if (started_) throw StateError("Engine already started");
  started_ = true;
  loop_.postFromAnyThread([this, entry = std::move(entry)] { entry(arguments_); });
  uiThread_ = std::thread([this] {
    Scope scope(*this);
    loop_.run();
    context_.clear();
    loop_.runUntilIdle();
  });
}

void Engine::startOnThisThread(Entry entry) {
  if (started_) throw StateError("Engine already started");
  started_ = true;
  Scope scope(*this);
  loop_.post([this, entry = std::move(entry)] { entry(arguments_); });
}

void Engine::postToUi(Task task) { loop_.postFromAnyThread(std::move(task)); }

void Engine::shutdown() {
  if (uiThread_.joinable()) {
    loop_.stopFromAnyThread();
    uiThread_.join();
  } else if (started_) {
    // With no UI thread to join, the calling thread is bound so that hooks and destructors can
    // reach current().
    Scope scope(*this);
    context_.clear();
  }
}

}  // namespace tk
