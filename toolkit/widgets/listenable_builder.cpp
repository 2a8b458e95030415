/*
 * Turns notifications of a listenable into rebuilds: the state subscribes when it starts, moves
 * its subscription when the widget brings another listenable, and ends it on disposal.
 */
#include "toolkit/widgets/listenable_builder.h"

namespace tk {

namespace {

class ListenableBuilderState final : public StateOf<ListenableBuilder> {
 public:
  void initState() override { subscribe(); }
  void didUpdateWidget(const StatefulWidget& old) override {
    if (static_cast<const ListenableBuilder&>(old).listenable() != widget().listenable()) {
      unsubscribe();
      subscribe();
    }
  }
  void dispose() override { unsubscribe(); }
  WidgetPtr build(BuildContext& context) override { return widget().builder()(context); }

 private:
  void subscribe() {
    // Kept apart from the widget's pointer: in didUpdateWidget() widget() is already the new one,
    // and the listener id belongs to the old listenable. The listenable must not be null.
    listening_ = widget().listenable();
    id_ = listening_->addListener([this] { setState(); });
  }
  void unsubscribe() {
    if (listening_) listening_->removeListener(id_);
    listening_.reset();
  }

  std::shared_ptr<Listenable> listening_;
  ListenerId id_ = 0;
};

}  // namespace

std::unique_ptr<State> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }

}  // namespace tk
