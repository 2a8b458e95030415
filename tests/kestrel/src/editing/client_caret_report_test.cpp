// Caret reports: what a selection change sends as "Verify/Verify", what is
// only recorded while the host's state is applied, and the caret kept on a
// secondary press.
#include "kestrel/src/editing/client_caret_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace kestrel {
namespace {

// Runs a ClientCaretReport against a fake control whose caret, mounted flag and sent events are
// plain fields, so a test sets the state directly and reads the outcome back. A selection's extent
// is the caret and its base the anchor; a report carries the caret as both start and end and the
// anchor as index. Selections handed over inside fromJava are recorded without being sent, which
// the table test also uses to give the report a known starting point.
struct Sent {
  std::int64_t start, end, index;
  bool operator==(const Sent&) const = default;
};

// The applying control's side: the model's caret, what went out, mounted.
struct Control {
  // The report reads and writes this through the callbacks below, so assigning it in a test counts
  // as the caret already recorded.
  std::optional<std::int64_t> caretPosition;
  std::vector<Sent> sent;
  bool mounted = true;
  // The callbacks capture this, so a Control must stay where it was made; a copy would still write
  // into the original.
  ClientCaretReport report{{
      .reportedCaret = [this] { return caretPosition; },
      .setReportedCaret = [this](std::int64_t caret) { caretPosition = caret; },
      .sendCaretReport =
          [this](const VEvent& event) {
            EXPECT_EQ(event.text, std::u16string());
            // -99 is no expected value in these tests, so a field left unset shows up as a
            // mismatch.
            sent.push_back({event.start.value_or(-99), event.end.value_or(-99), event.index.value_or(-99)});
          },
      .mounted = [this] { return mounted; },
  }};
};

struct CaretCase {
  const char* what;
  tk::TextSelection recorded;  // taken from the host first
  tk::TextSelection selection;
  bool editPending;
  bool mounted;
  bool fromHost;
  // Empty when nothing may go out.
  std::optional<Sent> sent;
  std::int64_t caretAfter;
};

// The anchor alone is enough for a report: {5, 2} to {4, 2} leaves the caret at 2 but still sends
// {2, 2, 4}. A blocked report leaves the recorded caret at 3, while one under fromJava moves it to
// 4 silently.
TEST(ClientCaretReport, ReportsCaretMovesOnly) {
  const std::vector<CaretCase> cases = {
      {"caret 3 -> 5", {3, 3}, {5, 5}, false, true, false, Sent{5, 5, 5}, 5},
      {"extended back to 2", {5, 5}, {5, 2}, false, true, false, Sent{2, 2, 5}, 2},
      {"anchor moved alone", {5, 2}, {4, 2}, false, true, false, Sent{2, 2, 4}, 2},
      {"unchanged (a text change around it)", {5, 5}, {5, 5}, false, true, false, std::nullopt, 5},
      {"while the host's state is applied", {3, 3}, {1, 4}, false, true, true, std::nullopt, 4},
      {"edit pending", {3, 3}, {5, 5}, true, true, false, std::nullopt, 3},
      {"not mounted", {3, 3}, {5, 5}, false, false, false, std::nullopt, 3},
      {"no selection", {3, 3}, {-1, -1}, false, true, false, std::nullopt, 3},
      {"no base", {3, 3}, {-1, 4}, false, true, false, std::nullopt, 3},
  };
  for (const CaretCase& c : cases) {
    SCOPED_TRACE(c.what);
    Control control;
    control.report.fromJava([&] { control.report.reportSelection(c.recorded); });
    ASSERT_TRUE(control.sent.empty());
    ASSERT_EQ(control.caretPosition, c.recorded.extentOffset);
    // Set after the first selection, so that one is recorded in the unmounted case too.
    control.mounted = c.mounted;
    if (c.fromHost) {
      control.report.fromJava([&] { control.report.reportSelection(c.selection, c.editPending); });
    } else {
      control.report.reportSelection(c.selection, c.editPending);
    }
    // Comparing whole vectors also catches a report sent twice.
    EXPECT_EQ(control.sent, c.sent ? std::vector<Sent>{*c.sent} : std::vector<Sent>{});
    EXPECT_EQ(control.caretPosition, c.caretAfter);
  }
}

TEST(ClientCaretReport, ReportCaretTakesTheValuesSelection) {
  Control control;
  control.report.reportCaret({u"abc", {1, 3}, {}}, false);
  // With an edit pending neither the event nor the anchor may change, so the anchor below is still
  // 1 from the first call.
  control.report.reportCaret({u"abc", {0, 0}, {}}, true);
  EXPECT_EQ(control.sent, (std::vector<Sent>{{3, 3, 1}}));
  EXPECT_EQ(control.report.reportedAnchor(), 1);
}

TEST(ClientCaretReport, FromJavaEndsAlsoWhenTheCallbackThrows) {
  Control control;
  EXPECT_THROW(control.report.fromJava([] { throw std::runtime_error("bad host state"); }), std::runtime_error);
  EXPECT_FALSE(control.report.applyingHostUpdate());
  control.report.fromJava([&] {
    control.report.fromJava([] {});
    EXPECT_TRUE(control.report.applyingHostUpdate());  // a nested application keeps the outer one
  });
  // Had either application above been left open, this would be recorded without being sent.
  control.report.reportSelection(tk::TextSelection::collapsed(2));
  EXPECT_EQ(control.sent, (std::vector<Sent>{{2, 2, 2}}));
}

TEST(ClientCaretReport, SecondaryPressWithoutSelectionKeepsTheCaret) {
  struct PressCase {
    std::optional<std::int64_t> caretPosition;
    tk::TextSelection selection;
    std::int64_t length;
    // Empty when the setter must not be called.
    std::optional<tk::TextSelection> set;
  };
  const std::vector<PressCase> cases = {
      {2, {-1, -1}, 5, tk::TextSelection::collapsed(2)},
      {9, {-1, -1}, 4, tk::TextSelection::collapsed(4)},  // clamped to the text
      {std::nullopt, {-1, -1}, 4, tk::TextSelection::collapsed(0)},
      {2, {1, 3}, 5, std::nullopt},  // a valid selection is left alone
  };
  for (const PressCase& c : cases) {
    Control control;
    control.caretPosition = c.caretPosition;
    std::optional<tk::TextSelection> set;
    // The field's listener reports what the setter changes, as a live field does.
    control.report.keepCaretOnSecondaryPress(
        c.selection,
        [&](const tk::TextSelection& s) {
          set = s;
          // Runs inside keepCaretOnSecondaryPress, which has to keep it from sending, even where
          // the caret goes from 9 to the clamped 4.
          control.report.reportSelection(s);
        },
        c.length);
    EXPECT_EQ(set, c.set);
    EXPECT_TRUE(control.sent.empty());
  }
}

TEST(ClientCaretReport, EventCarriesCaretAndAnchor) {
  const VEvent event = caretReportEvent(7, 3);
  EXPECT_EQ(event.start, 7);
  EXPECT_EQ(event.end, 7);
  EXPECT_EQ(event.index, 3);
  EXPECT_EQ(event.text, std::u16string());
}

}  // namespace
}  // namespace kestrel
