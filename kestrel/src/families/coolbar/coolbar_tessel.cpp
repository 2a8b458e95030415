/*
 * Turns the bar's model into a decorated container and chooses the arrangement inside it on every
 * build. buildComposite derives the box from the bounds, and buildContent tries the placed
 * children first, then lays out the widgets from getCoolItems in lines. Items and controls are
 * looked up in the registry before their sizes are read, since the bar may still refer to older
 * objects. followItemSize writes into item models during the build and relies on copiedSizes_ to
 * remember what it wrote. Focus runs apart from this: a listener held from initState to dispose
 * leads to one delayed report.
 */
#include "kestrel/src/families/coolbar/coolbar_tessel.h"

#include <cstddef>
#include <unordered_set>
#include <utility>

#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

constexpr std::int64_t kVertical = 0x200;

// The registry's current object for a model the bar refers to.
template <class T>
std::shared_ptr<T> current(const std::shared_ptr<T>& model) {
  if (!model) return nullptr;
  // With nothing registered under the key, or an object of another type, the model passed in is
  // used, so the result is null only for a null argument.
  if (auto held = std::dynamic_pointer_cast<T>(VRegistry::instance().valueAt(VRegistry::keyOf(*model)))) return held;
  return model;
}

bool hasBox(const std::shared_ptr<VControl>& control) {
  const auto held = current(control);
  // Both sides must be positive: a control of 80 by 0 counts as having no box, just like one
  // without bounds.
  return held && held->bounds && held->bounds->width > 0 && held->bounds->height > 0;
}

tk::RenderFlex::Config lineOf(tk::Axis axis, tk::MainAxisSize size, tk::CrossAxisAlignment across) {
  tk::RenderFlex::Config config;
  config.direction = axis;
  config.mainAxisAlignment = tk::MainAxisAlignment::start;
  config.mainAxisSize = size;
  config.crossAxisAlignment = across;
  return config;
}

// One row (column for a vertical bar) of the items from the leading edge,
// centred across; along the main axis all the space of a sized bar.
tk::WidgetPtr simpleContent(std::vector<tk::WidgetPtr> items, bool vertical, bool sized) {
  return tk::make<tk::Flex>(
      lineOf(vertical ? tk::Axis::vertical : tk::Axis::horizontal,
             sized ? tk::MainAxisSize::max : tk::MainAxisSize::min, tk::CrossAxisAlignment::center),
      std::move(items));
}

// The items broken into lines at the wrap indices: an index at or before
// the last break, or beyond the items, breaks nothing, so no line is empty.
std::vector<std::vector<tk::WidgetPtr>> wrappedLines(std::vector<tk::WidgetPtr> items,
                                                     const std::vector<std::int64_t>& wrapIndices) {
  // With five items and wrap indices 2, 2, 4, 9 the lines hold items 0-1, 2-3 and 4: the second 2
  // is not past the last break, and 9 lies beyond the items.
  std::vector<std::vector<tk::WidgetPtr>> lines;
  const auto count = static_cast<std::int64_t>(items.size());
  std::int64_t start = 0;
  const auto take = [&](std::int64_t end) {
    lines.emplace_back(std::make_move_iterator(items.begin() + start), std::make_move_iterator(items.begin() + end));
    // The widgets are moved out of `items`, so `start` must advance with each take or a later line
    // would pick up emptied pointers.
    start = end;
  };
  for (const std::int64_t w : wrapIndices) {
    if (start >= w || w > count) continue;
    take(w);
  }
  // The items after the last break form the final line; a wrap index equal to the count has
  // already taken them all.
  if (start < count) take(count);
  return lines;
}

// Rows stacked in a column (columns in a row for a vertical bar), each as
// long as its items, scrolled along the stacking axis.
tk::WidgetPtr wrappedContent(std::vector<tk::WidgetPtr> items, const std::vector<std::int64_t>& wrapIndices,
                             bool vertical) {
  const tk::Axis lineAxis = vertical ? tk::Axis::vertical : tk::Axis::horizontal;
  const tk::Axis stackAxis = vertical ? tk::Axis::horizontal : tk::Axis::vertical;
  std::vector<tk::WidgetPtr> lines;
  for (auto& line : wrappedLines(std::move(items), wrapIndices))
    lines.push_back(
        tk::make<tk::Flex>(lineOf(lineAxis, tk::MainAxisSize::min, tk::CrossAxisAlignment::start), std::move(line)));
  tk::WidgetPtr stack =
      tk::make<tk::Flex>(lineOf(stackAxis, tk::MainAxisSize::min, tk::CrossAxisAlignment::start), std::move(lines));
  return tk::make<tk::ScrollView>(stackAxis, std::move(stack));
}

}  // namespace

void CoolBarImpl::initState() {
  CompositeImplOf::initState();
  focusListener_ = surfaceFocusNode().addListener([this] { focusMoved(); });
}

void CoolBarImpl::dispose() {
  // The listener captures this object, so it goes before the base class is disposed; ending life_
  // does the same for a focus check still waiting for its frame.
  if (focusListener_) surfaceFocusNode().removeListener(*focusListener_);
  focusListener_.reset();
  life_.end();
  CompositeImplOf::dispose();
}

// A control that hands its focus from its at-rest look to its live field
// does so after the next frame, the focus passing the root meanwhile: the
// bar looks once that frame's callbacks have run.
void CoolBarImpl::focusMoved() {
  // Several focus changes before the check runs share one check, which reads only where the focus
  // ended up: leaving and coming back in between is not seen as a loss.
  if (focusCheckPending_) return;
  focusCheckPending_ = true;
  widget_utils::afterNextFrame(life_.guard([this] {
    tk::Loop::current().scheduleMicrotask(life_.guard([this] {
      // Cleared before the report, so that a focus change the report itself causes can schedule a
      // new check.
      focusCheckPending_ = false;
      onFocusChange(surfaceFocusNode().hasFocus());
    }));
  }));
}

void CoolBarImpl::onFocusChange(bool focused) {
  if (mounted()) focus_.report(*stateModel(), focused);
}

tk::WidgetPtr CoolBarImpl::buildComposite(tk::BuildContext& context) {
  const VCoolBar& model = state();
  const auto& theme = themeRecordOf<CoolBarThemeExtension>(context);
  const bool vertical = (model.style & kVertical) != 0;
  // The same test as in getCrossAxisSize, so a cross size exists exactly when the bar is sized;
  // keep the two in step. Bounds of 200 by 0 leave the bar to fit its content.
  const bool sized = model.bounds && model.bounds->width >= 1 && model.bounds->height >= 1;
  const std::optional<double> cross = getCrossAxisSize(vertical);

  QuietAnimatedContainer::Options box;
  tk::BoxDecoration decoration;
  decoration.color = getBackgroundColor(context, theme);
  decoration.border = tk::Border::all(theme.borderColor, theme.borderWidth);
  decoration.borderRadius = tk::BorderRadius::circular(theme.borderRadius);
  box.decoration = decoration;
  box.padding = theme.padding;
  (vertical ? box.width : box.height) = cross;
  // Only the cross size is taken from the bounds; along its length the bar fills what its parent
  // allows. A horizontal bar of 300 by 40 gets height 40 and an infinite width.
  if (sized) (vertical ? box.height : box.width) = tk::kInfinity;
  box.child = buildContent(vertical, sized);
  tk::WidgetPtr container = tk::make<QuietAnimatedContainer>(animationMicros(theme.resizeDuration), std::move(box));
  return wrap(context, wrapSurfaceFocus(std::move(container), false));
}

tk::WidgetPtr CoolBarImpl::buildContent(bool vertical, bool sized) {
  const VCoolBar& model = state();
  if (sized) {
    auto placedItems = getPlacedItems();
    // One item with a boxed control is enough for the placed arrangement; items without one then
    // do not appear. With none at all, the sized bar falls through to the lines below.
    if (!placedItems.empty()) {
      std::unordered_set<std::int64_t> placed;
      for (const auto& child : getPlacedChildren()) placed.insert(VRegistry::keyOf(*child));
      // The closure owns both collections because it is handed to the layout and used after this
      // function has returned. Children and items are matched by registry key, so differing object
      // instances of one control still meet.
      auto showChild = [placed = std::move(placed),
                        items = std::move(placedItems)](const std::shared_ptr<VControl>& child) -> tk::WidgetPtr {
        const std::int64_t key = VRegistry::keyOf(*child);
        if (placed.count(key) == 0) return tk::SizedBox::shrink();
        // The item around its control takes the control's taps.
        if (const auto it = items.find(key); it != items.end()) return mapWidgetFromValue(it->second);
        // A boxed child that belongs to no item gets null, as distinct from the empty box given to
        // a child without bounds.
        return nullptr;
      };
      return tk::make<SashPanelMarker>(
          false, tk::make<NoLayout>(std::static_pointer_cast<const VComposite>(stateModel()), std::move(showChild)));
    }
  }
  std::vector<tk::WidgetPtr> items = getCoolItems();
  if (model.wrapIndices && !model.wrapIndices->empty())
    return wrappedContent(std::move(items), *model.wrapIndices, vertical);
  return simpleContent(std::move(items), vertical, sized);
}

std::vector<tk::WidgetPtr> CoolBarImpl::getCoolItems() {
  const VCoolBar& model = state();
  if (!model.items) return {};
  const auto& items = *model.items;
  std::vector<std::shared_ptr<VCoolItem>> shown;
  if (model.itemOrder && !model.itemOrder->empty()) {
    for (const std::int64_t position : *model.itemOrder) {
      // Positions outside the list are skipped, and items the order does not name are left out: of
      // items A, B, C the order 2, 0, 7 shows C, then A.
      if (position >= 0 && position < static_cast<std::int64_t>(items.size()))
        shown.push_back(items[static_cast<std::size_t>(position)]);
    }
  } else {
    shown = items;
  }
  std::vector<tk::WidgetPtr> widgets;
  widgets.reserve(shown.size());
  for (std::size_t p = 0; p < shown.size(); ++p) {
    const std::shared_ptr<VCoolItem> item = current(shown[p]);
    if (!item) continue;
    std::shared_ptr<VPoint> entry;
    // Sizes go by display position, not by model index: with the order 2, 0 the first entry
    // belongs to item 2. Display positions past the end of itemSizes have no entry.
    if (model.itemSizes && p < model.itemSizes->size()) entry = (*model.itemSizes)[p];
    tk::WidgetPtr made = mapWidgetFromValue(item);
    // The factory hands out the same widget for the same model, which would
    // not build the item again for its new size.
    if (followItemSize(*item, entry) && !VRegistry::instance().isAwaitingAt(VRegistry::keyOf(*item)))
      made = tk::make<CoolItemSwt>(item, tk::make<tk::ValueKey<std::int64_t>>(item->id));
    widgets.push_back(std::move(made));
  }
  return widgets;
}

bool CoolBarImpl::followItemSize(VCoolItem& item, const std::shared_ptr<VPoint>& entry) {
  // Sizes are compared as pointers, not by value: what matters is whether the item still holds the
  // very object the bar gave it. An item seen for the first time starts with a null record.
  std::shared_ptr<VPoint>& copied = copiedSizes_[item.id];
  // A size other than the one copied last came from the host.
  if (item.preferredSize && item.preferredSize != copied) {
    // With the record dropped, the item's own size differs from it on later builds too, so it
    // stays until the model has no size again.
    copied.reset();
    return false;
  }
  // If E1 was written last and the entry is now E2, the item still holds E1, so it takes E2 and
  // the result is true; the next build finds E2 in place and returns false. A null entry clears a
  // copied size in the same way.
  copied = entry;
  if (item.preferredSize == entry) return false;
  item.preferredSize = entry;
  return true;
}

std::vector<std::shared_ptr<VControl>> CoolBarImpl::getPlacedChildren() {
  std::vector<std::shared_ptr<VControl>> placed;
  const VCoolBar& model = state();
  if (!model.children) return placed;
  for (const auto& entry : *model.children) {
    auto control = std::dynamic_pointer_cast<VControl>(entry);
    // The box is judged on the registered object, though the entry returned is the bar's own
    // reference.
    if (control && hasBox(control)) placed.push_back(std::move(control));
  }
  return placed;
}

std::unordered_map<std::int64_t, std::shared_ptr<VCoolItem>> CoolBarImpl::getPlacedItems() {
  std::unordered_map<std::int64_t, std::shared_ptr<VCoolItem>> placed;
  const VCoolBar& model = state();
  if (!model.items) return placed;
  for (const auto& entry : *model.items) {
    const std::shared_ptr<VCoolItem> item = current(entry);
    // Keyed by the control rather than the item, because the lookup in buildContent starts from a
    // child; if two items share a control, the later one wins.
    if (item && hasBox(item->control)) placed[VRegistry::keyOf(*item->control)] = item;
  }
  return placed;
}

tk::Color CoolBarImpl::getBackgroundColor(tk::BuildContext& context, const CoolBarThemeExtension& theme) {
  return widget_utils::getBackgroundColor(state().background.get(), theme.backgroundColor, &context);
}

std::optional<double> CoolBarImpl::getCrossAxisSize(bool vertical) {
  const VCoolBar& model = state();
  // No value lets the container take its cross size from its content.
  if (!model.bounds || model.bounds->width < 1 || model.bounds->height < 1) return std::nullopt;
  return static_cast<double>(vertical ? model.bounds->width : model.bounds->height);
}

}  // namespace kestrel
