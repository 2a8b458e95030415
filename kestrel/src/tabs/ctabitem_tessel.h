// The content of one CTabFolder tab: the item's image and label, in the
// colours and weight its tab's state gives (TabItemContext). The item's own
// state rebuilds it when the host changes the item's text, image, font or
// colours; the folder rebuilds only for close, dirty and control changes.
//
// CloseOrDirty is the mark at a tab's end: a close button, or a dirty dot
// that gives way to the close glyph while hovered.
//
// TabMarker names a box of a tab's subtree ("ctabCloseButton" around the
// close area) so that the strip report can find it among the render boxes.
// A laid-out marker registers with the TabMarkerScope around its tab, so
// that finding a tab's markers does not walk the tab.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "kestrel/src/theme/records/ctabitem_theme_extension.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/pointer_boxes.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class CTabItemImpl : public WidgetSwtStateOf<CTabItemSwt, VCTabItem> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  tk::WidgetPtr buildTabItemContent(tk::BuildContext& context, const CTabItemThemeExtension& itemTheme,
                                    const CTabFolderThemeExtension& folderTheme);
  tk::WidgetPtr buildImageWidget(const std::shared_ptr<VImage>& image, std::optional<tk::Color> color, bool enabled);
  // Whether the image shows as a named replacement; an unknown answer is
  // looked up, and a late yes rebuilds the item.
  bool isReplaced(const VImage& image);

  std::optional<std::u16string> lookingUp_;
};

// The size a tab draws its image at: 16 when replaced, else the image's
// logical height, never less than 16.
double ctabIconSize(const VImage& image, bool replaced);

class CloseOrDirty final : public tk::StatefulWidget {
 public:
  struct Config {
    bool dirty = false;
    std::function<void()> onClose;  // none: the tab shows no close button
    bool enabled = true;            // the folder is enabled
    double size = 16;
    tk::Color closeColor = 0;
    tk::Color dirtyColor = 0;
    double bottomInset = 1;
  };
  explicit CloseOrDirty(Config config, tk::KeyPtr key = nullptr);
  std::unique_ptr<tk::State> createState() const override;
  const Config& config() const { return config_; }

 private:
  Config config_;
};

inline constexpr const char* kCtabCloseButtonMarker = "ctabCloseButton";

class RenderTabMarkerScope;

class RenderTabMarker final : public tk::RenderProxyBoxWithHitTestBehavior {
 public:
  // The two values the strip report looks for.
  enum class Kind { other, close, shortened };
  RenderTabMarker(std::string value, tk::HitTestBehavior behavior)
      : RenderProxyBoxWithHitTestBehavior(behavior), value_(std::move(value)), kind_(kindOf(value_)) {}
  ~RenderTabMarker() override;
  const std::string& value() const { return value_; }
  Kind kind() const { return kind_; }
  void setValue(std::string value) {
    value_ = std::move(value);
    kind_ = kindOf(value_);
  }
  void dispose() override;

 protected:
  void performLayout() override;

 private:
  friend class RenderTabMarkerScope;
  void leaveScope();
  static Kind kindOf(const std::string& value);
  std::string value_;
  Kind kind_;
  RenderTabMarkerScope* scope_ = nullptr;
};

// The markers laid out below it, in the order they registered.
class RenderTabMarkerScope final : public tk::RenderProxyBox {
 public:
  ~RenderTabMarkerScope() override;
  void dispose() override;
  // The first laid-out marker of the kind that still lies below the scope.
  const RenderTabMarker* marker(RenderTabMarker::Kind kind) const;
  // Whether any marker registered: most tabs have none.
  bool hasMarkers() const { return !markers_.empty(); }

 private:
  friend class RenderTabMarker;
  void forgetAll();
  std::vector<RenderTabMarker*> markers_;
};

class TabMarkerScope final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit TabMarkerScope(tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderTabMarkerScope>();
  }
};

class TabMarker final : public tk::SingleChildRenderObjectWidget {
 public:
  TabMarker(std::string value, tk::HitTestBehavior behavior, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        value_(std::move(value)),
        behavior_(behavior) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  std::string value_;
  tk::HitTestBehavior behavior_;
};

}  // namespace kestrel
