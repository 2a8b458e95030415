// Actions and intents. An intent says what the user wants ("activate",
// "next field"); an action does it in a context. Each focus node may map
// intent types to actions for its subtree; the innermost mapping on the
// path from a node to the root wins, then the focus manager's defaults.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

namespace tk {

class FocusNode;

class Intent {
 public:
  virtual ~Intent() = default;
};

class Action {
 public:
  virtual ~Action() = default;
  virtual bool isEnabled(const Intent&) const { return true; }
  // Whether a key that triggered this action counts as handled.
  virtual bool consumesKey(const Intent&) const { return true; }
  virtual std::any invoke(const Intent& intent) = 0;
};

template <class T>
class CallbackAction : public Action {
 public:
  explicit CallbackAction(std::function<std::any(const T&)> onInvoke) : onInvoke_(std::move(onInvoke)) {}
  std::any invoke(const Intent& intent) override { return onInvoke_(static_cast<const T&>(intent)); }

 private:
  std::function<std::any(const T&)> onInvoke_;
};

class Actions {
 public:
  template <class T>
  void set(std::shared_ptr<Action> action) {
    map_[std::type_index(typeid(T))] = std::move(action);
  }
  template <class T>
  void remove() {
    map_.erase(std::type_index(typeid(T)));
  }
  std::shared_ptr<Action> get(std::type_index type) const {
    const auto it = map_.find(type);
    return it == map_.end() ? nullptr : it->second;
  }

  // The action for the intent's type seen from the context node (null for
  // the defaults alone), whether or not it is enabled.
  static std::shared_ptr<Action> find(const FocusNode* context, const Intent& intent);
  // Invokes the enabled action; absent when there is none.
  static std::optional<std::any> maybeInvoke(const FocusNode* context, const Intent& intent);

 private:
  std::map<std::type_index, std::shared_ptr<Action>> map_;
};

}  // namespace tk
