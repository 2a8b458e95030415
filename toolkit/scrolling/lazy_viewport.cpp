/*
 * Builds and drops a list's children while the list is being laid out. The box's range request
 * arrives through onRange at the element, which updates its map of children by index and then
 * copies the map's order into the box's render children. Rebuild requests are only recorded, in
 * askAll_ and asked_, and mark the box for layout; the next range request serves them. On the
 * scrolling side the box stores new extents in the position at once, delays the notice until after
 * the frame, and lays out again only when the offset differs from the one it used.
 */
#include "toolkit/scrolling/lazy_viewport.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_view.h"
#include "toolkit/widgets/binding.h"

namespace tk {

// ---- the box

void RenderLazyViewport::paint(PaintingContext& context, Offset offset) {
  if (childCount() == 0) return;
  // Rows at the edges and rows in the cache extent reach beyond the box, so painting is clipped to
  // its bounds.
  context.pushClipRect(needsCompositing(), offset, paintBounds(), [this](PaintingContext& ctx, Offset o) {
    for (RenderObject* c : children()) ctx.paintChild(*c, o + static_cast<RenderBox*>(c)->offset());
  });
}

double RenderLazyViewport::buildLimit(std::optional<double> limit) const {
  // A negative limit becomes 0, which builds nothing; NaN is treated like no limit and falls
  // through to the window's height.
  if (limit && !std::isnan(*limit)) return std::max(0.0, *limit);
  const RenderObject* root = this;
  while (root->parent() != nullptr) root = root->parent();
  const auto* view = dynamic_cast<const RenderView*>(root);
  return view != nullptr ? view->viewSize().height : kInfinity;
}

void RenderLazyViewport::reportMetrics(double viewport, double maxExtent) {
  const auto& p = position();
  if (!p) return;
  // Both calls run before the results are tested because each one also stores its value; joining
  // them with && could skip the second.
  const bool sameViewport = p->applyViewportDimension(viewport);
  const bool sameContent = p->applyContentDimensions(0, maxExtent);
  if (sameViewport && sameContent) return;
  // Held weakly, since the position may be gone by the time the frame ends.
  std::weak_ptr<ScrollPosition> weak = p;
  WidgetsBinding::instance().addPostFrameCallback([weak](Micros) {
    if (const auto held = weak.lock()) held->notifyListeners();
  });
}

void RenderLazyViewport::positionChanged() {
  // The notice sent after reportMetrics arrives here as well; without the comparison a change of
  // extents would cost a second layout.
  if (position()->pixels() != laidOutPixels_) markNeedsLayout();
}

// ---- the element

void LazyViewportElement::mount(Element* parent) {
  RenderObjectElement::mount(parent);
  // The callback captures this element by plain pointer, so unmount has to clear it before the
  // element goes.
  box().onRange = [this](std::int64_t first, std::int64_t end) { layoutRange(first, end); };
}

void LazyViewportElement::update(WidgetPtr newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  rebuildChildren();
}

void LazyViewportElement::unmount() {
  box().onRange = nullptr;
  RenderObjectElement::unmount();
}

void LazyViewportElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  for (const auto& [index, child] : children_) {
    if (child) visitor(*child);
  }
}

void LazyViewportElement::insertRenderObjectChild(RenderObject& child, Element& slot) {
  // While buildRange runs, children are spread over the map, the leaving set and a local slot, so
  // syncing is left to its end. At other times a descendant has brought in a new render object and
  // the order is renewed right away.
  if (!updating_) syncRenderChildren(&slot, &child);
}

void LazyViewportElement::removeRenderObjectChild(RenderObject& child) { box().removeChild(child); }

void LazyViewportElement::rebuildChild(std::int64_t index) {
  // An index that is not held needs no request: it is built afresh when it enters the range.
  // Asking twice is harmless, as rebuildAsked removes duplicates.
  if (!children_.contains(index)) return;
  asked_.push_back(index);
  box().markNeedsLayout();
}

void LazyViewportElement::rebuildChildren() {
  askAll_ = true;
  box().markNeedsLayout();
}

Element* LazyViewportElement::childElement(std::int64_t index) const {
  const auto it = children_.find(index);
  return it == children_.end() ? nullptr : it->second.get();
}

void LazyViewportElement::performRebuild() {
  // A dependency of the children's widgets changed.
  RenderObjectElement::performRebuild();
  rebuildChildren();
}

std::unique_ptr<Element> LazyViewportElement::forgetChild(Element& child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->second.get() != &child) continue;
    auto owned = std::move(it->second);
    // With the entry gone, buildMissing sees a gap and builds the index again if the range still
    // covers it.
    children_.erase(it);
    return owned;
  }
  return nullptr;
}

void LazyViewportElement::layoutRange(std::int64_t first, std::int64_t end) {
  const auto build = [this, first, end] { buildRange(first, end); };
  if (owner() != nullptr) {
    owner()->buildScope(*this, build);
  } else {
    build();
  }
}

void LazyViewportElement::buildRange(std::int64_t first, std::int64_t end) {
  // Even when a build throws, the leaving children go and the render
  // children follow what is held.
  struct Done {
    LazyViewportElement* self;
    Children leaving;
    ~Done() {
      // The order matters: leaving children are deactivated while updating_ still holds back
      // syncing, and the one sync comes last, when the map is final.
      for (auto& [index, child] : leaving) {
        if (child) self->deactivateChild(std::move(child));
      }
      self->updating_ = false;
      self->syncRenderChildren();
    }
  } done{this, {}};
  updating_ = true;
  if (askAll_) {
    askAll_ = false;
    asked_.clear();
    // All children start out as leaving; rebuildAll takes back those it can match, and Done
    // deactivates the rest.
    done.leaving = std::exchange(children_, {});
    rebuildAll(first, end, done.leaving);
  } else {
    // Going from [2, 8) to [4, 10) drops 2 and 3, keeps 4 to 7 and builds 8 and 9. Dropping comes
    // first so that a requested child that has just left is not rebuilt.
    dropOutside(first, end, done.leaving);
    rebuildAsked();
    buildMissing(first, end);
  }
  first_ = first;
  end_ = end;
}

// Every shown child asks for its widget again; an element follows its
// widget's key (or, unkeyed, stays at its index).
void LazyViewportElement::rebuildAll(std::int64_t first, std::int64_t end, Children& old) {
  struct KeyHash {
    std::size_t operator()(const Key* k) const { return k->hash(); }
  };
  struct KeyEq {
    bool operator()(const Key* a, const Key* b) const { return a->equals(*b); }
  };
  // The map holds pointers to keys owned by the old children's widgets. Where two old children
  // have equal keys, the first index wins.
  std::unordered_map<const Key*, std::int64_t, KeyHash, KeyEq> keyed;
  for (const auto& [index, child] : old) {
    if (child && child->widget().key()) keyed.emplace(child->widget().key().get(), index);
  }
  for (std::int64_t i = first; i < end; ++i) {
    const WidgetPtr widget = childWidget(i);
    std::unique_ptr<Element> slot;
    if (widget && widget->key()) {
      if (const auto it = keyed.find(widget->key().get()); it != keyed.end()) {
        slot = std::move(old[it->second]);
        // Erased before updateChild, which may replace the widget that owns this key. A second new
        // widget with an equal key therefore finds nothing and gets a new element.
        keyed.erase(it);
      }
    } else if (widget) {
      // An unkeyed widget takes over only an unkeyed element at its own index; a keyed one stays
      // available for its key.
      if (const auto it = old.find(i); it != old.end() && it->second && !it->second->widget().key()) {
        slot = std::move(it->second);
      }
    }
    updateChild(slot, widget);
    // Stored even when the index shows nothing, so that buildMissing does not ask for it again at
    // each layout.
    children_.emplace(i, std::move(slot));
  }
}

void LazyViewportElement::dropOutside(std::int64_t first, std::int64_t end, Children& leaving) {
  const auto takeRange = [&](Children::iterator from, Children::iterator to) {
    for (auto it = from; it != to; ++it) leaving.emplace(it->first, std::move(it->second));
    children_.erase(from, to);
  };
  // For a disjoint jump from [2, 8) to [20, 26), this call takes nothing and the next takes all
  // six.
  takeRange(children_.lower_bound(end), children_.end());
  takeRange(children_.begin(), children_.lower_bound(first));
}

void LazyViewportElement::rebuildAsked() {
  std::sort(asked_.begin(), asked_.end());
  asked_.erase(std::unique(asked_.begin(), asked_.end()), asked_.end());
  // The list is emptied before any widget is asked for, so a request made meanwhile is kept for
  // the next layout.
  for (const std::int64_t index : std::exchange(asked_, {})) {
    if (const auto it = children_.find(index); it != children_.end()) updateChild(it->second, childWidget(index));
  }
}

void LazyViewportElement::buildMissing(std::int64_t first, std::int64_t end) {
  // The hint walks the map alongside i, so held indexes are skipped without a search; after an
  // insertion it again points at the next held index.
  auto hint = children_.lower_bound(first);
  for (std::int64_t i = first; i < end; ++i) {
    if (hint != children_.end() && hint->first == i) {
      ++hint;
      continue;
    }
    std::unique_ptr<Element> slot;
    updateChild(slot, childWidget(i));
    hint = std::next(children_.emplace_hint(hint, i, std::move(slot)));
  }
}

// The render children follow the indexes' order. A child rebuilding below a
// component attaches its new render object before the component holds the
// new element: `inserted` stands for what `slot` holds then.
void LazyViewportElement::syncRenderChildren(const Element* slot, RenderObject* inserted) {
  RenderChildren list;
  std::vector<std::int64_t> indices;
  list.reserve(children_.size());
  indices.reserve(children_.size());
  for (const auto& [index, child] : children_) {
    if (!child) continue;
    RenderObject* r = child.get() == slot ? inserted : child->renderObject();
    if (r == nullptr) continue;
    list.push_back(r);
    indices.push_back(index);
  }
  RenderLazyViewport& target = box();
  // Comes before the loop because the indexes live in the parent data that the box sets up for its
  // children.
  target.setChildren(list);
  bool moved = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    moved = moved || RenderLazyViewport::indexOf(*list[i]) != indices[i];
    RenderLazyViewport::setIndex(*list[i], indices[i]);
  }
  if (moved) target.markNeedsLayout();
}

}  // namespace tk
