#include "kestrel/src/impl/gc_tessel.h"

#include "kestrel/src/theme/theme_core.h"
#include "kestrel/src/theme/theme_extensions/canvas_theme_extension.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

void GCImpl::initState() {
  WidgetSwtStateOf<GCSwt, VGC>::initState();
  drawer_ = GCDrawer::embedded(stateShared());
  std::weak_ptr<tk::State> weak = weak_from_this();
  drawer_->setOnCommit([weak] {
    const auto self = weak.lock();
    if (!self || !self->mounted()) return;
    auto& gc = static_cast<GCImpl&>(*self);
    // The control shows its drawing once there is something to show.
    if (auto* owner = gc.context().findAncestorStateOfType<WidgetSwtState>();
        owner && !owner->gcValue && !gc.drawer_->committed()->empty())
      owner->notifyGCReady(gc.stateShared());
    gc.setState();
  });
}

void GCImpl::dispose() {
  if (drawer_) drawer_->dispose();
  WidgetSwtStateOf<GCSwt, VGC>::dispose();
}

tk::WidgetPtr GCImpl::build(tk::BuildContext& context) {
  if (const auto theme = Theme::maybeOf(context)) {
    drawer_->syncTheme(theme->extensions.share<CanvasThemeExtension>());
    drawer_->setDark(theme->dark);
  }
  // The control under the GC paints its own ground: the scene is clear.
  auto painter = std::make_shared<ScenePainter>(tk::colors::transparent, drawer_->committed(), 1.0);
  return tk::make<tk::CustomPaint>(std::move(painter));
}

}  // namespace kestrel
