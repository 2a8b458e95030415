#include "kestrel/src/dialogs/messagebox_layout.h"

#include <array>

namespace kestrel {

namespace {

constexpr int64_t kOk = 32, kCancel = 256, kYes = 64, kNo = 128, kAbort = 512, kRetry = 1024, kIgnore = 2048;

struct ButtonName {
  int64_t id;
  const char16_t* label;
};
// The index in this table is the index in the host's label list.
constexpr std::array<ButtonName, 7> kButtons{{{kOk, u"OK"},
                                              {kCancel, u"Cancel"},
                                              {kYes, u"Yes"},
                                              {kNo, u"No"},
                                              {kAbort, u"Abort"},
                                              {kRetry, u"Retry"},
                                              {kIgnore, u"Ignore"}}};

}  // namespace

MessageBoxLayout messageBoxLayout(int64_t style) {
  switch (style & 0xFE0) {
    case kCancel: return {kCancel, kCancel, {kCancel}};
    case kYes: return {kYes, std::nullopt, {kYes}};
    case kNo: return {kNo, std::nullopt, {kNo}};
    case kOk | kCancel: return {kOk, kCancel, {kCancel, kOk}};
    case kYes | kNo: return {kYes, std::nullopt, {kNo, kYes}};
    case kYes | kNo | kCancel: return {kYes, kCancel, {kCancel, kNo, kYes}};
    case kRetry | kCancel: return {kRetry, kCancel, {kCancel, kRetry}};
    case kAbort | kRetry | kIgnore: return {kAbort, std::nullopt, {kIgnore, kRetry, kAbort}};
    default: return {kOk, std::nullopt, {kOk}};
  }
}

std::vector<MessageBoxButton> messageBoxButtons(
    int64_t style, const std::optional<std::vector<std::optional<std::u16string>>>& labels) {
  const MessageBoxLayout layout = messageBoxLayout(style);
  std::vector<MessageBoxButton> out;
  for (const int64_t id : layout.order) {
    for (std::size_t index = 0; index < kButtons.size(); ++index) {
      if (kButtons[index].id != id) continue;
      std::u16string label = kButtons[index].label;
      if (labels && index < labels->size() && (*labels)[index]) label = *(*labels)[index];
      out.push_back({id, std::move(label), id == layout.defaultId});
    }
  }
  return out;
}

MessageBoxIcon messageBoxIcon(int64_t style) {
  switch (style & 0x1F) {
    case 1: return MessageBoxIcon::error;
    case 4: return MessageBoxIcon::question;
    case 8: return MessageBoxIcon::warning;
    case 16: return MessageBoxIcon::working;
    default: return MessageBoxIcon::information;
  }
}

}  // namespace kestrel
