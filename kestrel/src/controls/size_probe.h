// SizeProbe: marks a box whose size the widget size bridge reports under a
// name ("namedSizes"). The box itself lays out and paints as its child.
#pragma once

#include <string>

#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class RenderSizeProbe final : public tk::RenderProxyBox {
 public:
  explicit RenderSizeProbe(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

class SizeProbe final : public tk::SingleChildRenderObjectWidget {
 public:
  static constexpr const char* kHeader = "header";

  SizeProbe(std::string name, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), name_(std::move(name)) {}
  // The child under a probe named "header".
  static tk::WidgetPtr wrap(tk::WidgetPtr child) { return tk::make<SizeProbe>(kHeader, std::move(child)); }

  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSizeProbe>(name_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderSizeProbe&>(renderObject).setName(name_);
  }

 private:
  std::string name_;
};

}  // namespace kestrel
