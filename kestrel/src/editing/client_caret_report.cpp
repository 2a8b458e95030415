/*
 * Turns selection changes into caret reports for the host without echoing what the host itself
 * applied. Every reported selection is compared with the caret and anchor recorded last, and the
 * record moves on before the host-update flag decides whether an event goes out. A selection
 * applied by the host is thus recorded silently, and reporting it again afterwards compares equal.
 */
#include "kestrel/src/editing/client_caret_report.h"

#include <algorithm>
#include <utility>

namespace kestrel {

VEvent caretReportEvent(std::int64_t caret, std::int64_t anchor) {
  VEvent event;
  event.start = caret;
  event.end = caret;
  event.index = anchor;
  event.text = std::u16string();
  return event;
}

ClientCaretReport::ClientCaretReport(Hooks hooks) : hooks_(std::move(hooks)) {}

void ClientCaretReport::fromJava(const std::function<void()>& callback) {
  // Restores rather than clears, so that a nested application does not end
  // the outer one early.
  struct Restore {
    bool& flag;
    bool was;
    ~Restore() { flag = was; }
  } const restore{hostUpdate_, hostUpdate_};
  // The guard must have copied the old value by now; setting the flag first would make it restore
  // true.
  hostUpdate_ = true;
  callback();
}

void ClientCaretReport::reportSelection(const tk::TextSelection& selection, bool editPending) {
  if (editPending || !hooks_.mounted()) return;
  if (selection.extentOffset < 0 || selection.baseOffset < 0) return;
  const std::int64_t caret = selection.extentOffset;
  const std::int64_t anchor = selection.baseOffset;
  // The anchor counts too: going from 2..5 to a bare caret at 5 leaves the caret alone but changes
  // the selection.
  if (hooks_.reportedCaret() == caret && reportedAnchor_ == anchor) return;
  hooks_.setReportedCaret(caret);
  reportedAnchor_ = anchor;
  if (hostUpdate_) return;
  hooks_.sendCaretReport(caretReportEvent(caret, anchor));
}

void ClientCaretReport::reportCaret(const tk::TextEditingValue& value, bool editPending) {
  reportSelection(value.selection, editPending);
}

void ClientCaretReport::keepCaretOnSecondaryPress(const tk::TextSelection& selection,
                                                  const std::function<void(const tk::TextSelection&)>& setSelection,
                                                  std::int64_t length) {
  if (selection.start() >= 0 && selection.end() >= 0) return;
  const std::int64_t caret =
      std::clamp<std::int64_t>(hooks_.reportedCaret().value_or(0), 0, std::max<std::int64_t>(length, 0));
  fromJava([&] { setSelection(tk::TextSelection::collapsed(caret)); });
}

}  // namespace kestrel
