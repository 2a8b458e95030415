// Toasts: small cards in the bottom-right corner that go away by
// themselves, raised by the renderer itself while the host's
// notification_popup flag is on. ToastHost keeps the queue (oldest first);
// the newest four show, each card slides in, and 4,220 ms after it first
// appeared (or at its close glyph) slides out and leaves the queue.
//
//   ToastOverlay(app)                                  // where toasts show
//   ToastHost::instance().showNew(ToastSeverity::info, u"Build");
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

enum class ToastSeverity { info, success, warning };
std::string toString(ToastSeverity severity);  // "ToastSeverity.info"

struct ToastData {
  int64_t id = 0;
  std::u16string title;
  std::u16string body;
  ToastSeverity severity = ToastSeverity::info;
  bool operator==(const ToastData&) const = default;
};

// The engine's toasts.
class ToastHost {
 public:
  static ToastHost& instance();

  void showNew(ToastSeverity severity, std::u16string title);
  // Nothing while notification_popup is off or no ToastOverlay is mounted.
  void show(ToastData toast);
  void dismiss(int64_t id);
  // Every toast goes at once, without sliding out; ids start again at 1.
  void reset();

  const std::vector<ToastData>& toasts() const { return toasts_; }
  const std::shared_ptr<tk::ChangeNotifier>& changes() const { return changes_; }

 private:
  friend class ToastOverlayState;
  std::vector<ToastData> toasts_;
  int64_t nextId_ = 1;
  int64_t overlays_ = 0;
  std::shared_ptr<tk::ChangeNotifier> changes_ = std::make_shared<tk::ChangeNotifier>();
};

// The app with the toast layer over it; the Display root puts it over
// everything it draws, its dialog cards included.
class ToastOverlay final : public tk::StatefulWidget {
 public:
  explicit ToastOverlay(tk::WidgetPtr child) : child_(std::move(child)) {}
  const tk::WidgetPtr& child() const { return child_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  tk::WidgetPtr child_;
};

// The slide-in and slide-out of a notification card: 220 and 180 ms, both
// zero when the platform turns animations off or the theme has no toast
// record.
struct NotificationSlideDurations {
  tk::Micros in = 0, out = 0;
  bool operator==(const NotificationSlideDurations&) const = default;
};
NotificationSlideDurations notificationSlideDurations(tk::BuildContext& context);

// A notification card's content that slides in when it appears and out
// while it is leaving (taking no pointer input then), with the toast look.
class NotificationSlide final : public tk::StatefulWidget {
 public:
  NotificationSlide(bool leaving, tk::WidgetPtr child) : leaving_(leaving), child_(std::move(child)) {}
  bool leaving() const { return leaving_; }
  const tk::WidgetPtr& child() const { return child_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  bool leaving_;
  tk::WidgetPtr child_;
};

// Marks the content of a notification card, for families that look
// different inside one; it carries nothing and never notifies.
class NotificationCardScope final : public tk::InheritedWidget {
 public:
  explicit NotificationCardScope(tk::WidgetPtr child) : tk::InheritedWidget(std::move(child)) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  static bool isIn(tk::BuildContext& context) {
    return context.dependOnInheritedWidgetOfExactType<NotificationCardScope>() != nullptr;
  }
};

}  // namespace kestrel
