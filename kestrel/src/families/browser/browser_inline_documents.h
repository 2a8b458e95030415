// Addresses for the Browser's `text` documents. Each make() starts a new
// generation, so an older make that answers late answers false and its
// address is revoked; the current address is revoked when replaced and on
// dispose. On this platform no address is ever made and the Browser loads
// the text as an HTML string.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/foundation/future.h"

namespace kestrel {

class InlineDocuments {
 public:
  using MakeAddress = std::function<tk::Future<std::optional<std::string>>(const std::string& html)>;
  using Revoke = std::function<void(const std::string& address)>;

  // The platform's address maker and revoker, and no base folder.
  InlineDocuments();
  InlineDocuments(MakeAddress make, Revoke revoke, std::string baseFolder);

  // True when this text's address (or none) became current; false when a
  // newer make or a cancel came first.
  tk::Future<bool> make(const std::string& html);
  void cancel();
  bool isDocument(const std::string& address) const;
  void dispose();

  bool pending() const { return state_->pending; }
  const std::optional<std::string>& current() const { return state_->current; }

 private:
  // Shared with the makes under way, which may outlive this object.
  struct State {
    MakeAddress makeAddress;
    Revoke revoke;
    std::string baseFolder;
    std::int64_t generation = 0;
    bool pending = false;
    std::optional<std::string> current;
  };
  static tk::Future<bool> makeAs(std::shared_ptr<State> state, std::string html, std::int64_t generation);

  std::shared_ptr<State> state_;
};

}  // namespace kestrel
