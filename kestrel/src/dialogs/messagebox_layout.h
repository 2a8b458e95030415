// Which buttons a message box shows for its SWT style bits, in which order,
// which one Enter answers and which one Escape answers, and their labels
// (the host's own where it sent them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

struct MessageBoxLayout {
  int64_t defaultId = 32;
  std::optional<int64_t> escapeId;
  std::vector<int64_t> order;
  bool operator==(const MessageBoxLayout&) const = default;
};

struct MessageBoxButton {
  int64_t id = 0;
  std::u16string label;
  bool primary = false;
  bool operator==(const MessageBoxButton&) const = default;
};

// SWT's icon glyphs of a message box, by style & 0x1F.
enum class MessageBoxIcon { error, question, warning, working, information };

MessageBoxLayout messageBoxLayout(int64_t style);
std::vector<MessageBoxButton> messageBoxButtons(
    int64_t style, const std::optional<std::vector<std::optional<std::u16string>>>& labels);
MessageBoxIcon messageBoxIcon(int64_t style);

}  // namespace kestrel
