/*
 * Answers what a control needs to know about the bar around it, read from inherited scopes. Each
 * lookup makes the asking context depend on the nearest scope, so it is built again when
 * updateShouldNotify reports a change. controlBackground rests on showsBarGround and drops a
 * background that matches the bar's.
 */
#include "kestrel/src/controls/toolbar_area_marker.h"

namespace kestrel {
namespace {

bool sameColor(const VColor* a, const VColor* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->alpha == b->alpha && a->blue == b->blue && a->green == b->green && a->red == b->red;
}

}  // namespace

// Colours are compared by component, so a new VColor record with the same values does not rebuild
// the dependents.
bool ToolbarAreaMarker::updateShouldNotify(const tk::InheritedWidget& old) const {
  const auto& before = static_cast<const ToolbarAreaMarker&>(old);
  return before.ground != ground || !sameColor(before.barBackground.get(), barBackground.get());
}

bool ToolbarAreaMarker::of(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<ToolbarAreaMarker>() != nullptr;
}

std::optional<tk::Color> ToolbarAreaMarker::backgroundOf(tk::BuildContext& context) {
  const auto* area = context.dependOnInheritedWidgetOfExactType<ToolbarAreaMarker>();
  return area == nullptr ? std::nullopt : area->ground;
}

bool ToolbarAreaMarker::showsBarGround(tk::BuildContext& context, const std::shared_ptr<VColor>& background) {
  const auto* area = context.dependOnInheritedWidgetOfExactType<ToolbarAreaMarker>();
  // Both records must be present: sameColor alone would take two missing backgrounds for a match.
  return area != nullptr && background && area->barBackground && sameColor(background.get(), area->barBackground.get());
}

std::shared_ptr<VColor> ToolbarAreaMarker::controlBackground(tk::BuildContext& context,
                                                             const std::shared_ptr<VColor>& background) {
  return showsBarGround(context, background) ? nullptr : background;
}

ChipAddonImages::Images ChipAddonImages::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ChipAddonImages>();
  return scope == nullptr ? nullptr : scope->images;
}

}  // namespace kestrel
