// The state of an SWT object that is no control and draws nothing (the
// tray's and task bar's objects, drag sources, drop targets, trackers): it
// keeps its model in the tree and shows a fixed name as one line of text,
// reading no field and sending nothing. What such an object does lives in
// services of its own.
#pragma once

#include <string>
#include <utility>

#include "kestrel/src/live/widget_swt.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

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

}  // namespace kestrel
