// Focus: a tree of focus nodes (kept by the nodes' owners through
// adoptChild and detach), scopes that remember their most recently focused
// descendants, one primary focus per engine, next and previous traversal in
// reading order and directional traversal by the rectangles the owners
// supply. Key events go from the primary focus up through its ancestors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "toolkit/services/actions.h"
#include "toolkit/services/hardware_keyboard.h"

namespace tk {

struct FocusRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  double centerX() const { return (left + right) / 2; }
  double centerY() const { return (top + bottom) / 2; }
  bool operator==(const FocusRect&) const = default;
};

enum class KeyEventResult { handled, ignored, skipRemainingHandlers };
enum class TraversalDirection { up, right, down, left };
enum class UnfocusDisposition { scope, previouslyFocusedChild };

class FocusManager;
class FocusScopeNode;

class FocusNode {
 public:
  using KeyHandler = std::function<KeyEventResult(FocusNode& node, const KeyEvent& event)>;
  using ListenerId = std::uint64_t;

  explicit FocusNode(std::string debugLabel = {});
  FocusNode(FocusManager& manager, std::string debugLabel);
  virtual ~FocusNode();
  FocusNode(const FocusNode&) = delete;
  FocusNode& operator=(const FocusNode&) = delete;

  std::string debugLabel;
  KeyHandler onKeyEvent;
  // Where the node is on screen (global logical pixels), for traversal.
  std::function<std::optional<FocusRect>()> rectSupplier;
  // The actions that this node's subtree overrides.
  Actions actions;

  // Whether this node may get the focus: its own flag, its own rule and
  // every ancestor letting its descendants be focusable.
  bool canRequestFocus() const;
  // A kind of node's own rule on top of the flags (always yes here).
  virtual bool acceptsFocusNow() const { return true; }
  void setCanRequestFocus(bool value);
  bool skipTraversal() const { return skipTraversal_; }
  void setSkipTraversal(bool value) { skipTraversal_ = value; }
  bool descendantsAreFocusable() const { return descendantsAreFocusable_; }
  void setDescendantsAreFocusable(bool value);
  bool descendantsAreTraversable() const { return descendantsAreTraversable_; }
  void setDescendantsAreTraversable(bool value) { descendantsAreTraversable_ = value; }

  // Tree. A child already elsewhere moves; detach keeps the subtree.
  void adoptChild(FocusNode& child);
  void detach();
  FocusNode* parent() const { return parent_; }
  const std::vector<FocusNode*>& children() const { return children_; }
  std::vector<FocusNode*> ancestors() const;
  std::vector<FocusNode*> descendants() const;  // depth first, pre-order
  // Descendants that traversal may visit, in tree order.
  std::vector<FocusNode*> traversalDescendants() const;
  FocusScopeNode* enclosingScope() const;
  virtual bool isScope() const { return false; }

  bool hasFocus() const;
  bool hasPrimaryFocus() const;
  std::optional<FocusRect> rect() const { return rectSupplier ? rectSupplier() : std::nullopt; }

  virtual void requestFocus();
  void unfocus(UnfocusDisposition disposition = UnfocusDisposition::scope);
  bool nextFocus();
  bool previousFocus();
  bool focusInDirection(TraversalDirection direction);

  // Called when hasFocus or hasPrimaryFocus changes.
  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);

 protected:
  FocusManager& manager() const { return manager_; }

 private:
  friend class FocusManager;
  friend class FocusScopeNode;
  void notify();
  void collectTraversable(std::vector<FocusNode*>& out) const;
  bool isAttached() const;

  FocusManager& manager_;
  FocusNode* parent_ = nullptr;
  std::vector<FocusNode*> children_;
  bool canRequestFocus_ = true;
  bool skipTraversal_ = false;
  bool descendantsAreFocusable_ = true;
  bool descendantsAreTraversable_ = true;
  // Most nodes have one listener (the widget that owns them): held in place.
  boost::container::small_vector<std::pair<ListenerId, std::function<void()>>, 1> listeners_;
  ListenerId nextListener_ = 1;
  bool hadFocus_ = false;
  bool hadPrimaryFocus_ = false;
};

class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  ~FocusScopeNode() override;

  bool isScope() const override { return true; }
  // The most recently focused descendant still in this scope, or null.
  FocusNode* focusedChild() const { return history_.empty() ? nullptr : history_.back(); }
  // Focuses the most recently focused descendant, or the scope itself.
  void requestFocus() override;
  // Focuses another scope's remembered child (or that scope).
  void setFirstFocus(FocusScopeNode& scope);

 private:
  friend class FocusManager;
  friend class FocusNode;
  std::vector<FocusNode*> history_;
};

class FocusManager {
 public:
  FocusManager();
  ~FocusManager();
  FocusManager(const FocusManager&) = delete;
  FocusManager& operator=(const FocusManager&) = delete;

  static FocusManager& instance();

  FocusScopeNode& rootScope() { return *rootScope_; }
  FocusNode* primaryFocus() const { return primaryFocus_; }
  // The focus path's key handling: primary focus first, then its ancestors.
  bool handleKeyEvent(const KeyEvent& event);

  // Default actions, below every node's overrides.
  Actions& actions() { return actions_; }

  FocusNode::ListenerId addListener(std::function<void()> listener);
  void removeListener(FocusNode::ListenerId id);

 private:
  friend class FocusNode;
  friend class FocusScopeNode;
  void setPrimaryFocus(FocusNode* node);
  void leave(FocusNode& node, UnfocusDisposition disposition);
  void forgetInHistories(const FocusNode& subtree);
  bool moveFocus(FocusNode& from, bool forward);
  bool moveInDirection(FocusNode& from, TraversalDirection direction);
  static std::vector<FocusNode*> traversalOrder(const FocusScopeNode& scope);

  Actions actions_;
  std::unique_ptr<FocusScopeNode> rootScope_;
  FocusNode* primaryFocus_ = nullptr;
  HardwareKeyboard* keyboard_ = nullptr;
  std::vector<std::pair<FocusNode::ListenerId, std::function<void()>>> listeners_;
  FocusNode::ListenerId nextListener_ = 1;
};

}  // namespace tk
