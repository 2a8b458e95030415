// Two boxes that keep a tree's rows and cells in line.
//
// TreeRowWidth gives every row of a tree the same width: the tree's content
// width (a notifier all rows share), else the row's own column sum, else as
// wide as allowed. A new content width lays the rows out again without
// building them again.
//
// TreeCellBox is one column cell: exactly the column's width, with its
// content laid out at least `leadWidth` + 64 wide (the first column's prefix
// plus room for some text) and cut at the column's edge when the column is
// narrower than that, so that a narrow column clips instead of squeezing.
#pragma once

#include <memory>
#include <optional>

#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The tree's content width: none while the tree has no columns.
using TreeContentWidth = tk::ValueNotifier<std::optional<double>>;
using TreeContentWidthPtr = std::shared_ptr<TreeContentWidth>;

class RenderTreeRowWidth final : public tk::RenderProxyBox {
 public:
  RenderTreeRowWidth(TreeContentWidthPtr width, std::optional<double> fallback);
  ~RenderTreeRowWidth() override;

  const TreeContentWidthPtr& width() const { return width_; }
  std::optional<double> fallback() const { return fallback_; }
  // Another source moves the listener to it and lays out again; the same
  // source does nothing.
  void setWidth(TreeContentWidthPtr width);
  void setFallback(std::optional<double> fallback);

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;

 private:
  tk::BoxConstraints childConstraints(const tk::BoxConstraints& incoming) const;
  void listen();
  void stopListening();

  TreeContentWidthPtr width_;
  std::optional<double> fallback_;
  std::optional<tk::ListenerId> listener_;
};

class TreeRowWidth final : public tk::SingleChildRenderObjectWidget {
 public:
  TreeRowWidth(TreeContentWidthPtr width, std::optional<double> fallback, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        width_(std::move(width)),
        fallback_(fallback) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  // The source first, then the fallback.
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;

 private:
  TreeContentWidthPtr width_;
  std::optional<double> fallback_;
};

class RenderTreeCellBox final : public tk::RenderProxyBox {
 public:
  RenderTreeCellBox(double width, double leadWidth) : width_(width), leadWidth_(leadWidth) {}
  void set(double width, double leadWidth);
  // The width the content is laid out at.
  double innerWidth() const;
  bool clips() const { return innerWidth() > width_; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override;

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;

 private:
  double width_;
  double leadWidth_;
};

class TreeCellBox final : public tk::SingleChildRenderObjectWidget {
 public:
  // Room the content keeps for its text beside the lead.
  static constexpr double kTextRoom = 64;

  TreeCellBox(double width, double leadWidth, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), width_(width), leadWidth_(leadWidth) {}
  double width() const { return width_; }
  double leadWidth() const { return leadWidth_; }
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;

 private:
  double width_;
  double leadWidth_;
};

}  // namespace kestrel
