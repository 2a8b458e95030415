/*
 * Draws a tab's content and its end mark, and lets a tab's marked boxes be found again after
 * layout. Each build reads the tab's state from TabItemContext and the item's own model, settles
 * one text colour, and uses it for the label and, unless icons keep their colours, for the image.
 * The image arrives through a future, so the tab first shows an empty square and then the picture.
 * Marker boxes and their scope hold raw pointers to each other, so whichever goes first must clear
 * the other's.
 */
#include "kestrel/src/tabs/ctabitem_tessel.h"

#include <algorithm>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/tabs/ctab_tab_compression.h"
#include "kestrel/src/tabs/tab_item_context.h"
#include "kestrel/src/theme/settings/ctabfolder_theme_settings.h"
#include "kestrel/src/theme/settings/pill_tab.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

constexpr double kMinIconSize = 16;

// ---- content

tk::Color themeTextColor(const CTabItemThemeExtension& theme, const TabItemContext& tab) {
  // The order decides when several states hold: a disabled tab that is also highlighted and
  // selected gets disabledTextColor. A selected tab whose selection is dimmed falls through to the
  // plain textColor.
  if (!tab.enabled) return theme.disabledTextColor;
  if (tab.highlighted) return theme.highlightedTextColor;
  if (tab.selected && !tab.selectionDimmed) return theme.selectedTextColor;
  return theme.textColor;
}

std::shared_ptr<VColor> hostTextColor(tk::BuildContext& context, const VCTabItem& item, bool selected) {
  // Only the selected flag chooses here, not dimming or highlight, so a dimmed selected tab still
  // takes the host's selection colour. The item's own colour goes before the one inherited from
  // the scope.
  if (selected)
    return item.selectionForeground ? item.selectionForeground : ParentForegroundScope::selectionForegroundOf(context);
  return item.foreground ? item.foreground : ParentForegroundScope::of(context);
}

// The host image at `size`, as the image service delivers it: empty at that
// size while it loads, empty of any size when it gives nothing.
class TabImage final : public tk::StatefulWidget {
 public:
  TabImage(std::shared_ptr<const VImage> image, ImageRequest request)
      : image(std::move(image)), request(std::move(request)) {}
  std::unique_ptr<tk::State> createState() const override;

  // Images compare by pointer, so a new VImage object counts as a new question even with equal
  // content. A field added to ImageRequest that can vary between builds must be compared here too,
  // or its change would not reach the image.
  bool asksSameAs(const TabImage& other) const {
    return image == other.image && request.size == other.request.size && request.color == other.request.color &&
           request.enabled == other.request.enabled;
  }

  const std::shared_ptr<const VImage> image;
  const ImageRequest request;
};

class TabImageState final : public tk::StateOf<TabImage> {
 public:
  void initState() override { ask(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    // Each build of the tab makes a new TabImage widget; asking only on a real difference keeps
    // the answer already held instead of starting again.
    if (!widget().asksSameAs(static_cast<const TabImage&>(old))) ask();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    const tk::Future<tk::WidgetPtr>& pending = image_.pending();
    // The square has the requested size, so the label keeps its place when an image of that size
    // arrives.
    if (!pending.isComplete()) return tk::make<tk::SizedBox>(widget().request.size, widget().request.size);
    // The error test must come before get(), which is only for a future that completed with a
    // value.
    if (pending.hasError() || !pending.get()) return tk::SizedBox::shrink();
    return pending.get();
  }

 private:
  void ask() { image_.ask(*this, widget().image, widget().request); }

  ImageAsk image_;
};

std::unique_ptr<tk::State> TabImage::createState() const { return std::make_unique<TabImageState>(); }

// ---- close or dirty mark

tk::WidgetPtr dirtyDot(double size, double dotSize, tk::Color color) {
  tk::BoxDecoration dot;
  dot.color = color;
  dot.shape = tk::BoxShape::circle;
  // Center loosens the outer square's tight constraints; without it the dot would be stretched
  // from dotSize to the full size.
  return tk::make<tk::SizedBox>(
      size, size, tk::make<tk::Center>(tk::make<tk::SizedBox>(dotSize, dotSize, tk::make<tk::DecoratedBox>(dot))));
}

tk::WidgetPtr spacedBelow(double inset, tk::WidgetPtr mark) {
  return tk::make<tk::Padding>(tk::EdgeInsets{0, 0, 0, inset}, std::move(mark));
}

class CloseOrDirtyState final : public tk::StateOf<CloseOrDirty> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto& config = widget().config();
    const double dotSize = themeRecordOf<CTabFolderThemeExtension>(context).dirtyMarkSize;
    const bool closeAvailable = static_cast<bool>(config.onClose);
    // With a close handler a dirty tab shows the dot until hovered, then the glyph. Without one
    // the dot stays, hovered or not, since there is nothing to click.
    const bool showsDot = config.dirty && (!closeAvailable || !hovered_);
    tk::WidgetPtr mark =
        showsDot ? dirtyDot(config.size, dotSize, config.dirtyColor) : closeGlyph(config.size, config.closeColor);
    if (!closeAvailable) return spacedBelow(config.bottomInset, std::move(mark));
    if (pillTabs()) {
      // Here the dot is handed to TabCloseIcon as its idle mark, null when the tab is not dirty,
      // and no hover callbacks are installed on the region.
      tk::WidgetPtr idle = config.dirty ? std::move(mark) : nullptr;
      return closeArea(spacedBelow(config.bottomInset, tk::make<TabCloseIcon>(config.size, config.closeColor, idle)),
                       {});
    }
    tk::MouseRegion::Callbacks hover;
    // Only a dirty mark changes its look on hover, so other tabs are spared a rebuild each time
    // the pointer crosses them.
    if (config.dirty) {
      hover.onEnter = [this](const tk::PointerEvent&) { setHovered(true); };
      hover.onExit = [this](const tk::PointerEvent&) { setHovered(false); };
    }
    return closeArea(spacedBelow(config.bottomInset, std::move(mark)), std::move(hover));
  }

 private:
  // The tap closes whatever `enabled` says: the folder decides what the host hears.
  tk::WidgetPtr closeArea(tk::WidgetPtr mark, tk::MouseRegion::Callbacks hover) const {
    const auto& config = widget().config();
    tk::GestureDetector::Callbacks taps;
    taps.onTap = config.onClose;
    // Opaque hit testing makes the whole box take the tap, including the gaps in the glyph and the
    // bottom inset, which is already inside the mark.
    tk::WidgetPtr tappable = tk::make<tk::GestureDetector>(taps, std::move(mark), tk::HitTestBehavior::opaque);
    tk::WidgetPtr marked =
        tk::make<TabMarker>(kCtabCloseButtonMarker, tk::HitTestBehavior::opaque, std::move(tappable));
    const auto cursor = config.enabled ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow;
    return tk::make<tk::MouseRegion>(std::move(hover), std::move(marked), cursor, true);
  }
  void setHovered(bool hovered) {
    if (hovered_ != hovered) setState([&] { hovered_ = hovered; });
  }

  bool hovered_ = false;
};

}  // namespace

// ---- CTabItemImpl

tk::WidgetPtr CTabItemImpl::build(tk::BuildContext& context) {
  return buildTabItemContent(context, themeRecordOf<CTabItemThemeExtension>(context),
                             themeRecordOf<CTabFolderThemeExtension>(context));
}

tk::WidgetPtr CTabItemImpl::buildTabItemContent(tk::BuildContext& context, const CTabItemThemeExtension& itemTheme,
                                                const CTabFolderThemeExtension& folderTheme) {
  const TabItemContext tab = TabItemContext::of(context).value_or(TabItemContext{});
  const VCTabItem& item = state();
  const std::shared_ptr<VColor> host = hostTextColor(context, item, tab.selected);
  const tk::Color textColor =
      widget_utils::getForegroundColor(context, themeTextColor(itemTheme, tab), host.get(), itemTheme.minTextContrast);

  const tk::TextStyle& base = tab.selected ? folderTheme.tabSelectedTextStyle : folderTheme.tabTextStyle;
  const std::shared_ptr<VFont> font = item.font ? item.font : ParentForegroundScope::fontOf(context);
  const tk::TextStyle drawing =
      getCTabItemTextStyle(itemTheme, widget_utils::getTextStyle(base, font.get(), textColor), tab.highlighted);
  // Takes the highlight weight whatever the tab's state, so the weight used for measuring stays
  // the same when the highlight comes and goes.
  tk::TextStyle measuring = drawing;
  measuring.fontWeight = itemTheme.highlightFontWeight;

  std::vector<tk::WidgetPtr> row;
  const std::optional<tk::Color> imageColor = preserveIconColors() ? std::nullopt : std::optional(textColor);
  // An item without an image yields null, which leaves out the gap as well, so the label starts at
  // the row's edge.
  if (tk::WidgetPtr image = buildImageWidget(item.image, imageColor, tab.enabled)) {
    row.push_back(std::move(image));
    row.push_back(tk::make<tk::SizedBox>(itemTheme.imageGap, std::nullopt));
  }
  const std::u16string text = item.text.value_or(u"");
  // Compressing strips shorten labels to the room their tab gets.
  row.push_back(tab.minimumCharacters
                    ? tk::WidgetPtr(tk::make<tk::Flexible>(
                          shrinkableTabLabel(text, drawing, measuring, *tab.minimumCharacters), 1, tk::FlexFit::loose))
                    : tabLabel(text, drawing, measuring));

  tk::RenderFlex::Config narrow;
  // The row takes only the width of its content rather than all the width offered.
  narrow.mainAxisSize = tk::MainAxisSize::min;
  narrow.mainAxisAlignment = tk::MainAxisAlignment::center;
  return tk::make<tk::Padding>(tk::EdgeInsets{0, 0, itemTheme.contentRightPadding, 0},
                               tk::make<tk::Row>(std::move(row), narrow));
}

tk::WidgetPtr CTabItemImpl::buildImageWidget(const std::shared_ptr<VImage>& image, std::optional<tk::Color> color,
                                             bool enabled) {
  if (!image) return nullptr;
  ImageRequest request;
  request.enabled = enabled;
  request.renderAsIcon = true;
  request.size = ctabIconSize(*image, isReplaced(*image));
  request.color = color;
  return tk::make<TabImage>(image, request);
}

// Answers at once from what ImageUtils knows. For an unknown name it starts a lookup and says
// false for now, so the tab is first sized by the image's own height.
bool CTabItemImpl::isReplaced(const VImage& image) {
  if (!image.filename || image.filename->empty()) return false;
  if (const std::optional<bool> known = ImageUtils::replacedByName(image.filename)) return *known;
  // Builds can repeat while the lookup runs; remembering the name keeps each of them from starting
  // another one for the same file.
  if (lookingUp_ == image.filename) return false;
  lookingUp_ = image.filename;
  // The callback may outlive the tab, so it holds the state weakly and checks that it is still
  // mounted before touching it.
  std::weak_ptr<tk::State> self = weak_from_this();
  const tk::Future<bool> answer = ImageUtils::resolveReplacedByName(*image.filename);
  answer.onComplete([self, answer] {
    const auto state = std::static_pointer_cast<CTabItemImpl>(self.lock());
    // A no needs no rebuild, because false is what the build already used.
    if (!state || !state->mounted() || answer.hasError() || !answer.get()) return;
    // Nothing is stored here: the rebuild calls isReplaced again, which asks replacedByName
    // afresh.
    state->setState([] {});
  });
  return false;
}

double ctabIconSize(const VImage& image, bool replaced) {
  if (replaced) return kMinIconSize;
  const std::optional<tk::Size> size = ImageUtils::logicalSize(&image);
  // A logical height of 24 gives 24, a height of 12 gives 16, and an unknown size counts as 0 and
  // gives 16. The width plays no part.
  return std::max(kMinIconSize, size ? size->height : 0.0);
}

// ---- CloseOrDirty and TabMarker

CloseOrDirty::CloseOrDirty(Config config, tk::KeyPtr key)
    : StatefulWidget(std::move(key)), config_(std::move(config)) {}

std::unique_ptr<tk::State> CloseOrDirty::createState() const { return std::make_unique<CloseOrDirtyState>(); }

RenderTabMarker::~RenderTabMarker() { leaveScope(); }

void RenderTabMarker::dispose() {
  leaveScope();
  RenderProxyBoxWithHitTestBehavior::dispose();
}

// Runs from both dispose and the destructor; clearing scope_ makes the second call do nothing.
void RenderTabMarker::leaveScope() {
  if (scope_ != nullptr) std::erase(scope_->markers_, this);
  scope_ = nullptr;
}

void RenderTabMarker::performLayout() {
  RenderProxyBoxWithHitTestBehavior::performLayout();
  // Registration happens once, with the nearest scope above, so later layouts skip the climb. A
  // marker that has found no scope climbs again at its next layout.
  if (scope_ != nullptr) return;
  for (tk::RenderObject* up = parent(); up != nullptr; up = up->parent()) {
    if (auto* scope = dynamic_cast<RenderTabMarkerScope*>(up)) {
      scope_ = scope;
      scope->markers_.push_back(this);
      return;
    }
  }
}

RenderTabMarkerScope::~RenderTabMarkerScope() { forgetAll(); }

void RenderTabMarkerScope::dispose() {
  forgetAll();
  RenderProxyBox::dispose();
}

void RenderTabMarkerScope::forgetAll() {
  // Clearing the back pointers keeps a marker that outlives the scope from reaching into it in
  // leaveScope.
  for (RenderTabMarker* marker : markers_) marker->scope_ = nullptr;
  markers_.clear();
}

// Done when the value is set, so that searches compare an enum instead of strings.
RenderTabMarker::Kind RenderTabMarker::kindOf(const std::string& value) {
  if (value == kCtabCloseButtonMarker) return Kind::close;
  if (value == kCtabShortenedLabelMarker) return Kind::shortened;
  return Kind::other;
}

const RenderTabMarker* RenderTabMarkerScope::marker(RenderTabMarker::Kind kind) const {
  for (const RenderTabMarker* marker : markers_) {
    // A marker without a size or outside the tree has no rectangle to report, so the search goes
    // on to the next one.
    if (marker->kind() != kind || !marker->hasSize() || !marker->attached()) continue;
    // A marker moved out from under the scope since it registered.
    const tk::RenderObject* up = marker->parent();
    while (up != nullptr && up != this) up = up->parent();
    // The climb ends at this scope or at null. A marker that moved away is passed over but stays
    // in the list, so hasMarkers() can be true while this finds nothing.
    if (up == this) return marker;
  }
  return nullptr;
}

std::unique_ptr<tk::RenderObject> TabMarker::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderTabMarker>(value_, behavior_);
}

void TabMarker::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& marker = static_cast<RenderTabMarker&>(renderObject);
  // The scope keeps pointers and reads the kind at each search, so a changed value needs no new
  // registration.
  marker.setValue(value_);
  marker.setBehavior(behavior_);
}

}  // namespace kestrel
