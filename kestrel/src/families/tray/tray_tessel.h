// SWT's Tray, TrayItem, TaskBar and TaskItem have nothing to show in the
// drawn interface; their states keep the models in the tree and show their
// class name as a plain label, reading no field and sending nothing.
#pragma once

#include <string>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace detail {

template <class W, class V>
class NamedPlaceholder : public WidgetSwtStateOf<W, V> {
 public:
  explicit NamedPlaceholder(std::u16string name) : name_(std::move(name)) {}
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::TextOptions oneLine;
    oneLine.maxLines = 1;
    return tk::make<tk::Text>(name_, tk::TextStyle{}, oneLine);
  }

 private:
  std::u16string name_;
};

}  // namespace detail

class TrayImpl : public detail::NamedPlaceholder<TraySwt, VTray> {
 public:
  TrayImpl() : NamedPlaceholder(u"Tray") {}
};

}  // namespace kestrel
