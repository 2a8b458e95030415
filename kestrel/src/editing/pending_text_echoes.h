// PendingTextEchoes: tells a stale echo from a real change of the host.
// The host applies every text that a control sends in a Modify and sends it
// back as the model's text; while the user types faster than the host
// answers, an arriving text may be an older text of the user's own, and
// showing it would wipe out the newer typing. The control appends every
// Modify text it sends and asks isStaleTextEcho before applying the host's.
//
// An echo is kept as a length and a 64-bit digest, not a copy of the text.
// A digest collision can only make a real host change look like a stale
// echo of a text of the same length that the user sent.
//
//   echoes.seedTextEchoBaseline(shown);      // on focus gain
//   echoes.append(sent);                     // for every Modify sent
//   if (!echoes.isStaleTextEcho(hostText, shown)) show(hostText);
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace kestrel {

struct TextEcho {
  std::size_t length = 0;
  std::uint64_t digest = 0;

  static TextEcho of(std::u16string_view text);
  bool operator==(const TextEcho&) const = default;
};

// A 64-bit digest of the UTF-16 units and their count, stable across runs:
// two texts of one length that differ in a single unit never share one.
std::uint64_t textDigest(std::u16string_view text);

// Copies `from` into `to` (grown as a recurring long text's buffer is) and
// answers its echo, reading the text once.
TextEcho assignWithEcho(std::u16string& to, std::u16string_view from);

class PendingTextEchoes {
 public:
  // Echoes kept, the baseline counted; appending beyond drops the oldest.
  // Once the baseline or an early echo is dropped, an echo of that text is
  // no longer known: it is taken as a change of the host's, shown, and the
  // list restarts from it. That needs over a thousand Modifies without an
  // answer, by when the host is not keeping up at all.
  static constexpr std::size_t kMaxEchoes = 1024;

  // The echoes become exactly [text].
  void seedTextEchoBaseline(std::u16string_view text);
  // The echoes become empty.
  void clearSentTextEchoes();
  // Records a text sent in a Modify; answers its echo.
  TextEcho append(std::u16string_view text);
  // The same for a text whose echo is known.
  TextEcho append(const TextEcho& echo);
  // Whether the host's incoming text is an older text of the user's own
  // that must not replace the shown one. An incoming text that was never
  // sent restarts the list from it (when the list is not empty).
  bool isStaleTextEcho(std::u16string_view incoming, std::u16string_view shown);
  // The same for a caller that has compared the incoming text with the
  // shown one, and knows the incoming text's echo when it equals a text it
  // sent and kept: a long text is then not digested again.
  bool isStaleTextEcho(std::u16string_view incoming, bool sameAsShown, const std::optional<TextEcho>& known);

  // Oldest first; the first entry is the baseline.
  const std::deque<TextEcho>& echoes() const { return echoes_; }

 private:
  // Settles the list for an incoming text; whether the user sent it.
  bool receive(std::u16string_view incoming, const std::optional<TextEcho>& known);

  std::deque<TextEcho> echoes_;
};

}  // namespace kestrel
