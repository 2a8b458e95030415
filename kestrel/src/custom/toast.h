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

// The app with the toast layer over it: the placement hook that the root of
// the window provides.
class ToastOverlay final : public tk::StatefulWidget {
 public:
  explicit ToastOverlay(tk::WidgetPtr child) : child_(std::move(child)) {}
  const tk::WidgetPtr& child() const { return child_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  tk::WidgetPtr child_;
};

}  // namespace kestrel
