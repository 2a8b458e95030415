// ListenableBuilder: rebuilds its builder's result whenever the listenable
// notifies. The listenable must outlive the widget's state.
#pragma once

#include <functional>
#include <memory>

#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"

namespace tk {

class ListenableBuilder final : public StatefulWidget {
 public:
  using Build = std::function<WidgetPtr(BuildContext&)>;
  ListenableBuilder(std::shared_ptr<Listenable> listenable, Build builder, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), listenable_(std::move(listenable)), builder_(std::move(builder)) {}
  std::unique_ptr<State> createState() const override;
  const std::shared_ptr<Listenable>& listenable() const { return listenable_; }
  const Build& builder() const { return builder_; }

 private:
  std::shared_ptr<Listenable> listenable_;
  Build builder_;
};

// A listenable that someone else owns, for ListenableBuilder.
inline std::shared_ptr<Listenable> borrowed(Listenable& listenable) {
  return std::shared_ptr<Listenable>(std::shared_ptr<Listenable>(), &listenable);
}

}  // namespace tk
