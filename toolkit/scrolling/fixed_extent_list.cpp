#include "toolkit/scrolling/fixed_extent_list.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/rendering/render_view.h"
#include "toolkit/widgets/binding.h"

namespace tk {

namespace {

struct RowParentData final : BoxParentData {
  std::int64_t index = 0;
};

bool usableExtent(double extent) { return std::isfinite(extent) && extent > 0; }

// The shown rows as children in index order, each placed at its index times
// the extent less the offset. The rows of a layout come from the element
// through onRows, called before the children are laid out.
class RenderFixedExtentList final : public RenderScrollableBox {
 public:
  std::function<void(std::int64_t first, std::int64_t end)> onRows;

  void set(std::int64_t count, double extent, const FixedExtentListSettings& settings,
           std::shared_ptr<ScrollPosition> position) {
    if (count != count_ || extent != extent_ || settings != settings_) {
      count_ = count;
      extent_ = extent;
      settings_ = settings;
      markNeedsLayout();
    }
    setPosition(std::move(position));
  }

  void setupParentData(RenderObject& child) override { ensureParentData<RowParentData>(child); }
  static void setIndex(RenderObject& child, std::int64_t index) {
    static_cast<RowParentData&>(*child.parentData()).index = index;
  }

  void paint(PaintingContext& context, Offset offset) override {
    if (childCount() == 0) return;
    context.pushClipRect(needsCompositing(), offset, paintBounds(), [this](PaintingContext& ctx, Offset o) {
      for (RenderObject* c : children()) ctx.paintChild(*c, o + static_cast<RenderBox*>(c)->offset());
    });
  }

 protected:
  void performLayout() override {
    const BoxConstraints& c = constraints();
    const std::int64_t count = rowCount();
    const double content = static_cast<double>(count) * (count > 0 ? extent_ : 0);
    const double height = std::isfinite(c.maxHeight) ? c.maxHeight : c.constrainHeight(content);
    const double maxExtent = std::max(0.0, content - height);
    const double pixels = position() ? std::clamp(position()->pixels(), 0.0, maxExtent) : 0;
    laidOutPixels_ = pixels;

    std::int64_t first = 0, end = 0;
    const double view = std::min(height, buildLimit());
    if (count > 0 && view > 0) {
      const double cache = std::isfinite(settings_.cacheExtent) ? std::max(0.0, settings_.cacheExtent) : 0;
      const double n = static_cast<double>(count);
      first = static_cast<std::int64_t>(std::clamp(std::floor((pixels - cache) / extent_), 0.0, n));
      end = static_cast<std::int64_t>(std::clamp(std::ceil((pixels + view + cache) / extent_), 0.0, n));
      end = std::max(first, end);
    }
    if (onRows) onRows(first, end);

    const bool boundedWidth = std::isfinite(c.maxWidth);
    const BoxConstraints row = boundedWidth ? BoxConstraints{c.maxWidth, c.maxWidth, extent_, extent_}
                                            : BoxConstraints{0, kInfinity, extent_, extent_};
    double widest = 0;
    for (RenderObject* object : children()) {
      auto& child = static_cast<RenderBox&>(*object);
      auto& data = child.parentDataAs<RowParentData>();
      child.layout(row, !boundedWidth);
      data.offset = Offset{0, static_cast<double>(data.index) * extent_ - pixels};
      widest = std::max(widest, child.size().width);
    }
    setSize({boundedWidth ? c.maxWidth : c.constrainWidth(widest), height});
    reportMetrics(height, maxExtent);
  }

  Size computeDryLayout(const BoxConstraints& c) override {
    const std::int64_t count = rowCount();
    const double content = static_cast<double>(count) * (count > 0 ? extent_ : 0);
    return {std::isfinite(c.maxWidth) ? c.maxWidth : c.constrainWidth(0),
            std::isfinite(c.maxHeight) ? c.maxHeight : c.constrainHeight(content)};
  }
  double computeMinIntrinsicHeight(double) override { return contentHeight(); }
  double computeMaxIntrinsicHeight(double) override { return contentHeight(); }
  double computeMinIntrinsicWidth(double) override { return 0; }
  double computeMaxIntrinsicWidth(double) override { return 0; }

 private:
  std::int64_t rowCount() const { return usableExtent(extent_) ? std::max<std::int64_t>(0, count_) : 0; }
  double contentHeight() const { return static_cast<double>(rowCount()) * (rowCount() > 0 ? extent_ : 0); }

  // The tallest viewport whose rows are built: the setting, else the
  // window's height.
  double buildLimit() const {
    if (const auto& limit = settings_.maxBuildExtent; limit && !std::isnan(*limit)) return std::max(0.0, *limit);
    const RenderObject* root = this;
    while (root->parent() != nullptr) root = root->parent();
    const auto* view = dynamic_cast<const RenderView*>(root);
    return view != nullptr ? view->viewSize().height : kInfinity;
  }

  // The position takes the extents at once, so that a jump after this frame
  // is clamped to them; its listeners hear of them after the frame.
  void reportMetrics(double viewport, double maxExtent) {
    const auto& p = position();
    if (!p) return;
    const bool sameViewport = p->applyViewportDimension(viewport);
    const bool sameContent = p->applyContentDimensions(0, maxExtent);
    if (sameViewport && sameContent) return;
    std::weak_ptr<ScrollPosition> weak = p;
    WidgetsBinding::instance().addPostFrameCallback([weak](Micros) {
      if (const auto held = weak.lock()) held->notifyListeners();
    });
  }

  // A notice of the extents alone leaves the rows where they are.
  void positionChanged() override {
    if (position()->pixels() != laidOutPixels_) markNeedsLayout();
  }

  std::int64_t count_ = 0;
  double extent_ = 0;
  FixedExtentListSettings settings_;
  double laidOutPixels_ = 0;
};

class FixedExtentViewportElement;

// What the list's state reaches its rows through.
struct RowsLink {
  FixedExtentViewportElement* element = nullptr;
};

class FixedExtentViewport final : public RenderObjectWidget {
 public:
  FixedExtentViewport(const FixedExtentList& list, std::shared_ptr<ScrollPosition> position,
                      std::shared_ptr<RowsLink> link)
      : count(list.itemCount),
        extent(list.itemExtent),
        builder(list.itemBuilder),
        settings(list.settings),
        position(std::move(position)),
        link(std::move(link)) {}
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    auto box = std::make_unique<RenderFixedExtentList>();
    box->set(count, extent, settings, position);
    return box;
  }
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
    static_cast<RenderFixedExtentList&>(renderObject).set(count, extent, settings, position);
  }

  const std::int64_t count;
  const double extent;
  const FixedExtentList::ItemBuilder builder;
  const FixedExtentListSettings settings;
  const std::shared_ptr<ScrollPosition> position;
  const std::shared_ptr<RowsLink> link;
};

// Holds the elements of the shown rows by index and builds them during the
// list's layout, once the window of rows is known.
class FixedExtentViewportElement final : public RenderObjectElement {
 public:
  void mount(Element* parent) override {
    RenderObjectElement::mount(parent);
    link_ = config().link;
    if (link_) link_->element = this;
    box().onRows = [this](std::int64_t first, std::int64_t end) { layoutRows(first, end); };
  }
  void update(WidgetPtr newWidget) override {
    RenderObjectElement::update(std::move(newWidget));
    if (link_ != config().link) {
      if (link_ && link_->element == this) link_->element = nullptr;
      link_ = config().link;
      if (link_) link_->element = this;
    }
    rebuildRows();
  }
  void unmount() override {
    box().onRows = nullptr;
    if (link_ && link_->element == this) link_->element = nullptr;
    RenderObjectElement::unmount();
  }
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    for (const auto& [index, row] : rows_) {
      if (row) visitor(*row);
    }
  }
  void insertRenderObjectChild(RenderObject& child, Element& slot) override {
    if (!updating_) syncRenderChildren(&slot, &child);
  }
  void removeRenderObjectChild(RenderObject& child) override { box().removeChild(child); }

  void rebuildRow(std::int64_t index) {
    if (!rows_.contains(index)) return;
    asked_.push_back(index);
    box().markNeedsLayout();
  }
  void rebuildRows() {
    askAll_ = true;
    box().markNeedsLayout();
  }
  std::pair<std::int64_t, std::int64_t> shownRows() const { return {first_, end_}; }
  Element* rowElement(std::int64_t index) const {
    const auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second.get();
  }

 protected:
  void performRebuild() override {
    // A dependency of the rows' builder changed.
    RenderObjectElement::performRebuild();
    rebuildRows();
  }
  std::unique_ptr<Element> forgetChild(Element& child) override {
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
      if (it->second.get() != &child) continue;
      auto owned = std::move(it->second);
      rows_.erase(it);
      return owned;
    }
    return nullptr;
  }

 private:
  using Rows = std::map<std::int64_t, std::unique_ptr<Element>>;

  const FixedExtentViewport& config() const { return static_cast<const FixedExtentViewport&>(widget()); }
  RenderFixedExtentList& box() const { return static_cast<RenderFixedExtentList&>(*renderObject()); }

  void layoutRows(std::int64_t first, std::int64_t end) {
    const auto build = [this, first, end] { buildRows(first, end); };
    if (owner() != nullptr) {
      owner()->buildScope(*this, build);
    } else {
      build();
    }
  }

  void buildRows(std::int64_t first, std::int64_t end) {
    struct Done {
      FixedExtentViewportElement* self;
      Rows leaving;
      ~Done() {
        for (auto& [index, row] : leaving) {
          if (row) self->deactivateChild(std::move(row));
        }
        self->updating_ = false;
        self->syncRenderChildren();
      }
    } done{this, {}};
    updating_ = true;
    if (askAll_) {
      askAll_ = false;
      asked_.clear();
      done.leaving = std::exchange(rows_, {});
      rebuildAll(first, end, done.leaving);
    } else {
      dropOutside(first, end, done.leaving);
      rebuildAsked();
      buildMissing(first, end);
    }
    first_ = first;
    end_ = end;
  }

  WidgetPtr rowWidget(std::int64_t index) {
    const auto& builder = config().builder;
    return builder ? builder(*this, index) : nullptr;
  }

  // Every shown row asks the builder again; an element follows its row's
  // key (or, unkeyed, stays at its index).
  void rebuildAll(std::int64_t first, std::int64_t end, Rows& old) {
    struct KeyHash {
      std::size_t operator()(const Key* k) const { return k->hash(); }
    };
    struct KeyEq {
      bool operator()(const Key* a, const Key* b) const { return a->equals(*b); }
    };
    std::unordered_map<const Key*, std::int64_t, KeyHash, KeyEq> keyed;
    for (const auto& [index, row] : old) {
      if (row && row->widget().key()) keyed.emplace(row->widget().key().get(), index);
    }
    for (std::int64_t i = first; i < end; ++i) {
      const WidgetPtr widget = rowWidget(i);
      std::unique_ptr<Element> slot;
      if (widget && widget->key()) {
        if (const auto it = keyed.find(widget->key().get()); it != keyed.end()) {
          slot = std::move(old[it->second]);
          keyed.erase(it);
        }
      } else if (widget) {
        if (const auto it = old.find(i); it != old.end() && it->second && !it->second->widget().key()) {
          slot = std::move(it->second);
        }
      }
      updateChild(slot, widget);
      rows_.emplace(i, std::move(slot));
    }
  }

  void dropOutside(std::int64_t first, std::int64_t end, Rows& leaving) {
    const auto takeRange = [&](Rows::iterator from, Rows::iterator to) {
      for (auto it = from; it != to; ++it) leaving.emplace(it->first, std::move(it->second));
      rows_.erase(from, to);
    };
    takeRange(rows_.lower_bound(end), rows_.end());
    takeRange(rows_.begin(), rows_.lower_bound(first));
  }

  void rebuildAsked() {
    std::sort(asked_.begin(), asked_.end());
    asked_.erase(std::unique(asked_.begin(), asked_.end()), asked_.end());
    for (const std::int64_t index : std::exchange(asked_, {})) {
      if (const auto it = rows_.find(index); it != rows_.end()) updateChild(it->second, rowWidget(index));
    }
  }

  void buildMissing(std::int64_t first, std::int64_t end) {
    auto hint = rows_.lower_bound(first);
    for (std::int64_t i = first; i < end; ++i) {
      if (hint != rows_.end() && hint->first == i) {
        ++hint;
        continue;
      }
      std::unique_ptr<Element> slot;
      updateChild(slot, rowWidget(i));
      hint = std::next(rows_.emplace_hint(hint, i, std::move(slot)));
    }
  }

  // The render children follow the rows' order. A row rebuilding below a
  // component attaches its new render object before the component holds the
  // new element: `inserted` stands for what `slot` holds then.
  void syncRenderChildren(const Element* slot = nullptr, RenderObject* inserted = nullptr) {
    RenderChildren list;
    std::vector<std::int64_t> indices;
    list.reserve(rows_.size());
    indices.reserve(rows_.size());
    for (const auto& [index, row] : rows_) {
      if (!row) continue;
      RenderObject* r = row.get() == slot ? inserted : row->renderObject();
      if (r == nullptr) continue;
      list.push_back(r);
      indices.push_back(index);
    }
    RenderFixedExtentList& target = box();
    target.setChildren(list);
    bool moved = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto& data = list[i]->parentDataAs<RowParentData>();
      moved = moved || data.index != indices[i];
      RenderFixedExtentList::setIndex(*list[i], indices[i]);
    }
    if (moved) target.markNeedsLayout();
  }

  Rows rows_;
  std::vector<std::int64_t> asked_;
  bool askAll_ = true;
  bool updating_ = false;
  std::int64_t first_ = 0, end_ = 0;
  std::shared_ptr<RowsLink> link_;
};

std::unique_ptr<Element> FixedExtentViewport::createElement() const {
  return std::make_unique<FixedExtentViewportElement>();
}

class FixedExtentListStateImpl final : public FixedExtentListState {
 public:
  WidgetPtr build(BuildContext&) override {
    WidgetPtr viewport = make<FixedExtentViewport>(widget(), position_, link_);
    if (!widget().settings.userScrolls) return make<PrimaryScrollController>(nullptr, std::move(viewport));
    return scrollable(std::move(viewport));
  }

  void rebuildRow(std::int64_t index) override {
    if (link_->element != nullptr) link_->element->rebuildRow(index);
  }
  void rebuildRows() override {
    if (link_->element != nullptr) link_->element->rebuildRows();
  }
  std::pair<std::int64_t, std::int64_t> shownRows() const override {
    return link_->element != nullptr ? link_->element->shownRows() : std::pair<std::int64_t, std::int64_t>{0, 0};
  }
  Element* rowElement(std::int64_t index) const override {
    return link_->element != nullptr ? link_->element->rowElement(index) : nullptr;
  }

 protected:
  std::shared_ptr<ScrollController> widgetController() const override { return widget().controller; }

 private:
  const std::shared_ptr<RowsLink> link_ = std::make_shared<RowsLink>();
};

}  // namespace

std::unique_ptr<State> FixedExtentList::createState() const { return std::make_unique<FixedExtentListStateImpl>(); }

}  // namespace tk
