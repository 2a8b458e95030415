/*
 * Shows a host image once its asynchronous build completes. request() starts a build for the
 * widget's current image and passes the result to take(), at once or from a callback; build()
 * shows what take() stored, else the placeholder or an empty box.
 */
#include "kestrel/src/families/table/async_image.h"

#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

class AsyncImageState final : public tk::StateOf<AsyncImage> {
 public:
  void initState() override { request(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const auto& before = static_cast<const AsyncImage&>(old);
    // Images are compared by pointer, so a rebuild with the same image object keeps the picture
    // and asks for nothing.
    if (before.image != widget().image) request();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    if (shown_) return shown_;
    return widget().placeholder ? widget().placeholder : tk::SizedBox::shrink();
  }

 private:
  void request() {
    shown_.reset();
    // Counted before the completion test, so an older pending answer is outdated even when the new
    // one is ready at once.
    const uint64_t asked = ++asked_;
    tk::Future<tk::WidgetPtr> pending = ImageUtils::buildVImageAsync(widget().image, widget().request);
    if (pending.isComplete()) {
      take(pending);
      return;
    }
    std::weak_ptr<tk::State> self = weak_from_this();
    pending.onComplete([self, pending, asked] {
      const auto state = std::static_pointer_cast<AsyncImageState>(self.lock());
      // An answer for an image since replaced is dropped.
      if (!state || !state->mounted() || state->asked_ != asked) return;
      state->setState([&] { state->take(pending); });
    });
  }
  void take(const tk::Future<tk::WidgetPtr>& done) {
    // get() throws for a failed build; the placeholder then stays.
    try {
      shown_ = done.get();
    } catch (const std::exception&) {
      shown_.reset();
    }
  }

  tk::WidgetPtr shown_;
  uint64_t asked_ = 0;
};

}  // namespace

std::unique_ptr<tk::State> AsyncImage::createState() const { return std::make_unique<AsyncImageState>(); }

}  // namespace kestrel
