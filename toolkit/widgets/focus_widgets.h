// Focus and FocusScope: a focus node (or scope) for a subtree, kept in the
// focus tree under the nearest enclosing Focus or FocusScope (else the
// manager's root scope) as the element tree changes, and detached when the
// element goes. The node's rectangle for directional and reading-order
// traversal is its child's box in the view.
//
//   make<Focus>(Focus::Options{.debugLabel = "name", .autofocus = true}, child)
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace tk {

struct FocusOptions {
  std::string debugLabel;
  // A node the caller owns; absent: the widget makes its own.
  FocusNode* focusNode = nullptr;
  bool autofocus = false;
  bool canRequestFocus = true;
  bool skipTraversal = false;
  bool descendantsAreFocusable = true;
  bool descendantsAreTraversable = true;
  FocusNode::KeyHandler onKeyEvent;
  // Actions the node's subtree overrides (absent: the node's own stay).
  std::optional<Actions> actions;
  std::function<void(bool hasFocus)> onFocusChange;
};

class Focus : public StatefulWidget {
 public:
  using Options = FocusOptions;
  Focus(Options options, WidgetPtr child, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), options_(std::move(options)), child_(std::move(child)) {}
  const Options& options() const { return options_; }
  const WidgetPtr& child() const { return child_; }
  std::unique_ptr<State> createState() const override;

  // The node of the nearest enclosing Focus or FocusScope, if any.
  static FocusNode* of(const BuildContext& context);

 private:
  Options options_;
  WidgetPtr child_;
};

// A Focus whose node is a scope: traversal inside stays inside, and the
// scope remembers its last focused descendant.
class FocusScope final : public Focus {
 public:
  using Focus::Focus;
  std::unique_ptr<State> createState() const override;
};

}  // namespace tk
