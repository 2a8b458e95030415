#include "kestrel/src/families/browser/browser_inline_documents.h"

#include <utility>

#include "kestrel/src/families/browser/browser_frame_params_stub.h"

namespace kestrel {

InlineDocuments::InlineDocuments()
    : InlineDocuments(&browserInlineDocumentUrl, &browserRevokeInlineDocumentUrl, std::string()) {}

InlineDocuments::InlineDocuments(MakeAddress make, Revoke revoke, std::string baseFolder)
    : state_(std::make_shared<State>(State{std::move(make), std::move(revoke), std::move(baseFolder)})) {}

tk::Future<bool> InlineDocuments::make(const std::string& html) {
  ++state_->generation;
  state_->pending = true;
  return makeAs(state_, html, state_->generation);
}

tk::Future<bool> InlineDocuments::makeAs(std::shared_ptr<State> state, std::string html, std::int64_t generation) {
  std::optional<std::string> address;
  try {
    address = co_await state->makeAddress(html);
  } catch (const std::exception&) {
    address.reset();
  }
  if (generation != state->generation) {
    if (address) state->revoke(*address);
    co_return false;
  }
  state->pending = false;
  std::optional<std::string> previous = std::exchange(state->current, std::move(address));
  if (previous) state->revoke(*previous);
  co_return true;
}

void InlineDocuments::cancel() {
  ++state_->generation;
  state_->pending = false;
}

bool InlineDocuments::isDocument(const std::string& address) const {
  if (state_->current && *state_->current == address) return true;
  return !state_->baseFolder.empty() && address.rfind(state_->baseFolder + "/", 0) == 0;
}

void InlineDocuments::dispose() {
  cancel();
  if (auto previous = std::exchange(state_->current, std::nullopt)) state_->revoke(*previous);
}

}  // namespace kestrel
