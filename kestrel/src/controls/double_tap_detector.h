// SWT's double clicks: a press continues a click chain when it comes within
// the host's double-click time of the last one, close to it and on the same
// item (key). DoubleTapDetector is the one click counter the families
// share; DoubleClickWordSelector makes a field's double click select a
// word and its triple click everything, with the host's timing, and takes
// the field's context-menu clicks away from its own editing gestures
// (SecondaryClickClaim).
//
//   DoubleTapDetector rows(5);
//   if (rows.registerTap(event.timeStamp, row) == 2) openRow(row);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/recognizer.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class DoubleTapDetector {
 public:
  // The clock of every detector (the loop's by default).
  using Clock = std::function<tk::Micros()>;
  static Clock& clock();

  explicit DoubleTapDetector(double slop, std::optional<tk::Micros> timeout = std::nullopt)
      : slop_(slop), timeout_(timeout) {}

  // The click count of a tap, 1 to 3; the fourth starts a new chain. An
  // event time stamp of 0 counts as none; keys compare by equality (two
  // missing keys are equal).
  int registerTap(std::optional<tk::Micros> at = std::nullopt, std::optional<std::int64_t> key = std::nullopt,
                  std::optional<tk::Offset> position = std::nullopt);
  void reset();
  // The own timeout, else the host's double-click time.
  tk::Micros timeout() const;
  int count() const { return count_; }

 private:
  double slop_;
  std::optional<tk::Micros> timeout_;
  int count_ = 0;
  std::optional<tk::Micros> lastTime_;
  std::optional<tk::Micros> lastAt_;
  std::optional<std::int64_t> lastKey_;
  std::optional<tk::Offset> lastPosition_;
};

// Reports every tap at once: the second of a chain as a double tap, the
// others (first and third) as taps.
class InstantDoubleTapDetector final : public tk::StatefulWidget {
 public:
  InstantDoubleTapDetector(std::function<void()> onTap, std::function<void()> onDoubleTap, tk::WidgetPtr child)
      : onTap(std::move(onTap)), onDoubleTap(std::move(onDoubleTap)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  static constexpr double kSlop = 5;

  const std::function<void()> onTap;
  const std::function<void()> onDoubleTap;
  const tk::WidgetPtr child;
};

// Wins the arena at once for a press that asks for a context menu (the
// buttons exactly primary or secondary, and that SWT button a menu
// trigger), so that the field's own gestures leave it alone; reports the
// press and the release of that pointer.
class SecondaryClickClaim final : public tk::OneSequenceGestureRecognizer {
 public:
  std::function<void(const tk::PointerEvent& press)> onSecondaryPress;
  std::function<void(const tk::PointerEvent& release)> onSecondaryClick;

  bool isPointerAllowed(const tk::PointerEvent& down) const override;
  void rejectGesture(std::int64_t pointer) override { stopTrackingPointer(pointer); }

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override;
  void handleEvent(const tk::PointerEvent& event) override;
  void didStopTrackingLastPointer(std::int64_t) override {}
};

// The text and selection of an editable field, as the word selector sees it.
struct FieldSelection {
  std::u16string text;
  std::int64_t base = 0;
  std::int64_t extent = 0;
  bool operator==(const FieldSelection&) const = default;
};
using FieldSelectionNotifier = tk::ValueNotifier<FieldSelection>;

class DoubleClickWordSelector final : public tk::StatefulWidget {
 public:
  struct Options {
    std::shared_ptr<FieldSelectionNotifier> selection;
    tk::FocusNode* focusNode = nullptr;
    std::function<void(std::int64_t start, std::int64_t end)> onWordSelected;
    // Called on a context-menu press before the field is focused (Text keeps its caret).
    std::function<void()> onSecondaryPress;
    // Text passes its own so that its click counting and the selection share one chain.
    DoubleTapDetector* sharedDetector = nullptr;
  };
  DoubleClickWordSelector(Options options, tk::WidgetPtr child)
      : options_(std::move(options)), child_(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Options& options() const { return options_; }
  const tk::WidgetPtr& child() const { return child_; }

  static constexpr double kSlop = 20;

 private:
  Options options_;
  tk::WidgetPtr child_;
};

}  // namespace kestrel
