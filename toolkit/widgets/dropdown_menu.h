// DropdownMenu: a one-line text field with a trailing arrow, and a menu of
// entries that opens below the field in the nearest overlay.
//
//   auto menu = std::make_shared<DropdownMenuController>();
//   make<DropdownMenu>(DropdownMenu::Options{.controller = text, .focusNode = &fieldNode,
//                                            .arrowFocusNode = &arrowNode, .menuController = menu,
//                                            .trailingIcon = arrow, .entries = entries,
//                                            .onSelected = [](const std::u16string& value) { ... }})
//   menu->open();
//
// The menu controller opens and closes the menu; a tap on the field or the
// arrow toggles it, a press outside the field, the arrow and the menu closes
// it (they are one tap group, whose key is the menu controller: an owner's
// TapRegion with that group counts as part of the drop-down). A tap on an
// enabled entry writes its label into the field, reports its value to
// onSelected and closes the menu. While the menu is open, Arrow Down and
// Arrow Up reaching the field or the arrow move a highlight over the enabled
// entries (scrolled into view, scrollPadding away from the menu's edges) and
// Enter chooses the highlighted entry as a tap would.
//
// The menu is as wide as the field, offset below it by menuOffset, and
// scrolls (with the wheel) when its entries do not fit below the field;
// the scrolling is its own, as the scroll views sit in a layer above this one.
// The field's frame is the owner's: decorationBuilder is called at every
// build of the drop-down, which includes every opening and closing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/services/focus.h"
#include "toolkit/text/paragraph.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/input_decorator.h"
#include "toolkit/widgets/text_field.h"

namespace tk {

// Whether a drop-down's menu is open. open() is virtual so that an owner
// can refuse to open at times.
class DropdownMenuController : public ChangeNotifier {
 public:
  ~DropdownMenuController() override = default;
  virtual void open() { set(true); }
  void close() { set(false); }
  bool isOpen() const { return open_; }

 private:
  void set(bool open) {
    if (open == open_) return;
    open_ = open;
    notifyListeners();
  }
  bool open_ = false;
};

// How one entry of the menu is drawn: exactly `height` high, at least
// `minWidth` wide, its label inside the padding, over the background of
// the moment (asked at every build, told whether the entry is highlighted).
struct DropdownEntryStyle {
  double height = 32;
  double minWidth = 0;
  EdgeInsets padding;
  std::function<Color(bool highlighted)> background;
};

struct DropdownMenuEntry {
  std::u16string value;
  // Written into the field when the entry is chosen.
  std::u16string label;
  // Shown in the menu; none: the label as plain text.
  WidgetPtr labelWidget;
  bool enabled = true;
  DropdownEntryStyle style;
};

struct DropdownMenuOptions {
  std::shared_ptr<TextEditingController> controller;       // required
  FocusNode* focusNode = nullptr;                          // the field's, required, owned by the caller
  FocusNode* arrowFocusNode = nullptr;                     // the arrow's, required, owned by the caller
  std::shared_ptr<DropdownMenuController> menuController;  // required
  bool enabled = true;
  // False: the field is read-only and never takes the focus.
  bool requestFocusOnTap = true;
  TextStyle textStyle;
  TextAlign textAlign = TextAlign::start;
  Color cursorColor = colors::black;
  // Applied in order to every user edit of the field.
  std::vector<TextInputFilter> inputFormatters;
  // The field's frame; none: no frame.
  std::function<std::optional<InputDecoration>()> decorationBuilder;
  // The arrow, centred in a box of this width and height (the field's
  // height when none) at the field's end.
  WidgetPtr trailingIcon;
  double trailingIconWidth = 24;
  std::optional<double> trailingIconHeight;
  // Keys that reach the arrow's node and that the menu leaves alone.
  FocusNode::KeyHandler arrowKeyHandler;
  bool arrowSkipsTraversal = false;
  std::vector<DropdownMenuEntry> entries;
  std::function<void(const std::u16string& value)> onSelected;
  // Downwards from the field's bottom edge.
  double menuOffset = 0;
  Color menuBackground = colors::white;
  // The room a highlighted entry keeps from the menu's edges.
  EdgeInsets scrollPadding = EdgeInsets::all(20);
};

class DropdownMenu final : public StatefulWidget {
 public:
  using Options = DropdownMenuOptions;
  explicit DropdownMenu(Options options, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), options_(std::move(options)) {}
  const Options& options() const { return options_; }
  std::unique_ptr<State> createState() const override;

 private:
  Options options_;
};

}  // namespace tk
