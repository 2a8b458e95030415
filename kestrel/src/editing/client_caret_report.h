// ClientCaretReport: reports the caret and the selection's anchor to the
// host whenever the user moves them, as "Verify/Verify" (107) with
// start = end = caret, index = anchor and an empty text; keeps quiet while
// the control applies something that came from the host (fromJava).
//
// The applying control hands in its side as a struct of hooks:
//   - reportedCaret / setReportedCaret: the caret last recorded (the Text
//     and the Combo keep it as their model's caretPosition);
//   - sendCaretReport: sends the ready event on the control's own widget
//     (caretReportEvent builds it, so this helper stays off the live layer);
//   - mounted: reports are made only while the control is mounted.
//
//   ClientCaretReport caret{{
//       .reportedCaret = [this] { return model().caretPosition; },
//       .setReportedCaret = [this](std::int64_t c) { model().caretPosition = c; },
//       .sendCaretReport = [this](const VEvent& e) { widget().sendVerifyVerify(state(), e); },
//       .mounted = [this] { return mounted(); }}};
//   caret.fromJava([&] { applyHostSelection(); });   // recorded, not sent
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "kestrel/src/models/event.h"
#include "toolkit/services/text_editing.h"

namespace kestrel {

// The caret report event: start = end = caret, index = anchor, text "".
VEvent caretReportEvent(std::int64_t caret, std::int64_t anchor);

class ClientCaretReport {
 public:
  struct Hooks {
    std::function<std::optional<std::int64_t>()> reportedCaret;
    std::function<void(std::int64_t)> setReportedCaret;
    std::function<void(const VEvent&)> sendCaretReport;
    std::function<bool()> mounted;
  };

  explicit ClientCaretReport(Hooks hooks);

  // Runs the callback as an application of the host's state: selections
  // reported meanwhile are recorded, not sent. The flag is restored
  // afterwards, also when the callback throws.
  void fromJava(const std::function<void()>& callback);
  bool applyingHostUpdate() const { return hostUpdate_; }

  // Records the selection's caret (extent) and anchor (base) when they
  // changed and sends them, unless unmounted, an edit is pending, there is
  // no selection, or the host's state is being applied (recorded only).
  void reportSelection(const tk::TextSelection& selection, bool editPending = false);
  // reportSelection of an editing value's selection.
  void reportCaret(const tk::TextEditingValue& value, bool editPending);

  // A secondary press in a field without a selection would leave it with no
  // caret: put the caret back at the recorded caret (0 when none), clamped
  // to [0, length], without a report. A valid selection is left alone.
  void keepCaretOnSecondaryPress(const tk::TextSelection& selection,
                                 const std::function<void(const tk::TextSelection&)>& setSelection,
                                 std::int64_t length);

  std::optional<std::int64_t> reportedAnchor() const { return reportedAnchor_; }

 private:
  Hooks hooks_;
  bool hostUpdate_ = false;
  std::optional<std::int64_t> reportedAnchor_;
};

}  // namespace kestrel
