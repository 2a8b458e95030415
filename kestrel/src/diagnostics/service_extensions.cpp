/*
 * Keeps a table of named handlers for the current engine context and runs them on request. A bad
 * registration throws at once, while a failing call always comes back as a failed future.
 */
#include "kestrel/src/diagnostics/service_extensions.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {

ServiceExtensions& ServiceExtensions::current() { return tk::EngineContext::current().get<ServiceExtensions>(); }

void ServiceExtensions::registerExtension(const std::string& name, Handler handler) {
  // A backward search from position 0 can match only at the very start, so this tests the prefix.
  if (name.rfind("ext.", 0) != 0) throw tk::ArgumentError("service extension names begin with \"ext.\": " + name);
  if (has(name)) throw tk::ArgumentError("service extension " + name + " is already registered");
  handlers_.emplace(name, std::move(handler));
}

std::vector<std::string> ServiceExtensions::names() const {
  std::vector<std::string> out;
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

tk::Future<std::string> ServiceExtensions::call(const std::string& name, const Params& params) {
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    return tk::Future<std::string>::failed(
        std::make_exception_ptr(tk::StateError("no service extension " + name + " is registered")));
  }
  // A handler may throw before it has a future to return; that error then reaches the caller
  // through the future too.
  try {
    return it->second(name, params);
  } catch (...) {
    return tk::Future<std::string>::failed(std::current_exception());
  }
}

}  // namespace kestrel
