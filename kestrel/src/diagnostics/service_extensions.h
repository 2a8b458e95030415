// The engine's diagnostics entry: named service extensions that a profiling
// tool or the test harness calls in process, on the engine's thread.
//
//   ServiceExtensions::current().registerExtension("ext.tessel.paintStats", handler);
//   tk::Future<std::string> json =
//       ServiceExtensions::current().call("ext.tessel.paintStats", {{"samples", "5"}});
//
// A handler gets the extension's name and its text parameters and answers
// the JSON text of its result. A call of a name nobody registered, or a
// handler that fails, fails the call's future with the error.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "toolkit/foundation/future.h"

namespace kestrel {

class ServiceExtensions {
 public:
  using Params = std::map<std::string, std::string>;
  using Handler = std::function<tk::Future<std::string>(const std::string& method, const Params& params)>;

  static ServiceExtensions& current();

  // Names begin with "ext."; a name can be registered once
  // (tk::ArgumentError otherwise).
  void registerExtension(const std::string& name, Handler handler);
  bool has(const std::string& name) const { return handlers_.count(name) != 0; }
  std::vector<std::string> names() const;
  tk::Future<std::string> call(const std::string& name, const Params& params = {});

 private:
  std::map<std::string, Handler> handlers_;
};

}  // namespace kestrel
