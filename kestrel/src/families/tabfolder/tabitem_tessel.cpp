/*
 * Builds the label of one tab as a padded row of an optional image and the item's mnemonic text.
 * build() reads the tab's state from TabItemContext, settles colour and font from it, and asks
 * buildImageWidget() for the picture. That picture is wrapped in a small stateful widget which
 * follows the image service's future and rebuilds itself when it completes, so the label need not
 * be built again when loading ends. The key given to that widget decides whether its state carries
 * over from one build of the label to the next.
 */
#include "kestrel/src/families/tabfolder/tabitem_tessel.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/tabs/tab_item_context.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

constexpr double kImageSize = 16;

// A pending image of the image service: the widget it resolved to, else an
// empty box of the image's size while it loads.
class PendingImage final : public tk::StatefulWidget {
 public:
  PendingImage(tk::Future<tk::WidgetPtr> pending, double size, tk::KeyPtr key)
      : StatefulWidget(std::move(key)), pending(std::move(pending)), size(size) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::Future<tk::WidgetPtr> pending;
  const double size;
};

class PendingImageState final : public tk::StateOf<PendingImage> {
 public:
  void initState() override { follow(); }
  // Each update follows the widget's current future without comparing it with the old one; if it
  // is still pending, resolved_ becomes null and the gap comes back until it completes.
  void didUpdateWidget(const tk::StatefulWidget&) override { follow(); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    // Null stands for loading, for a failed load and for a future that gave no widget; all three
    // show the square gap.
    if (resolved_) return resolved_;
    return tk::make<tk::SizedBox>(widget().size, widget().size);
  }

 private:
  // A future that is already complete is taken at once, without setState(), because initState()
  // and didUpdateWidget() are both followed by a build.
  void follow() {
    const tk::Future<tk::WidgetPtr> pending = widget().pending;
    resolved_ = resolvedOf(pending);
    if (pending.isComplete()) return;
    const std::uint64_t asked = ++asked_;
    // The callback may run after this state is gone, so it holds a weak pointer and does not keep
    // the state alive.
    std::weak_ptr<tk::State> self = weak_from_this();
    pending.onComplete([self, pending, asked] {
      const auto state = std::static_pointer_cast<PendingImageState>(self.lock());
      // An answer for an image since replaced changes nothing.
      if (!state || !state->mounted() || state->asked_ != asked) return;
      state->setState([&] { state->resolved_ = resolvedOf(pending); });
    });
  }
  static tk::WidgetPtr resolvedOf(const tk::Future<tk::WidgetPtr>& pending) {
    if (!pending.isComplete() || pending.hasError()) return nullptr;
    return pending.get();
  }

  tk::WidgetPtr resolved_;
  std::uint64_t asked_ = 0;
};

std::unique_ptr<tk::State> PendingImage::createState() const { return std::make_unique<PendingImageState>(); }

// Disabled is tested first, so a selected tab that is disabled still gets the disabled colour.
tk::Color baseTextColor(const TabItemThemeExtension& theme, bool enabled, bool selected) {
  if (!enabled) return theme.disabledTextColor;
  return selected ? theme.selectedTextColor : theme.textColor;
}

// A size as a real number with one decimal ("16.0").
std::string realText(double value) {
  char text[32];
  // Sizes that round to the same decimal share a text: 16.02 and 16.04 both give "16.0", and so
  // the same key in buildImageWidget().
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

tk::MainAxisAlignment rowAlignment(tk::TextAlign align) {
  if (align == tk::TextAlign::right) return tk::MainAxisAlignment::end;
  if (align == tk::TextAlign::center) return tk::MainAxisAlignment::center;
  return tk::MainAxisAlignment::start;
}

}  // namespace

tk::WidgetPtr TabItemImpl::build(tk::BuildContext& context) {
  const TabItemThemeExtension& theme = themeRecordOf<TabItemThemeExtension>(context);
  tk::WidgetPtr image = buildImageWidget(theme);
  const std::optional<TabItemContext> tab = TabItemContext::of(context);
  const bool enabled = tab ? tab->enabled : true;
  const bool selected = tab ? tab->selected : false;

  // The selected label keeps the theme's colour whatever the folder's foreground.
  const std::shared_ptr<VColor> host = selected ? nullptr : ParentForegroundScope::of(context);
  // The local shared pointer keeps the folder's colour alive while its raw pointer is in use.
  const tk::Color color = widget_utils::getForegroundColor(context, baseTextColor(theme, enabled, selected), host.get(),
                                                           theme.minTextContrast);
  const tk::TextStyle style =
      widget_utils::getTextStyle(theme.textStyle, ParentForegroundScope::fontOf(context).get(), color);

  const VTabItem& item = state();
  std::vector<tk::WidgetPtr> row;
  if (image) row.push_back(tk::make<tk::Padding>(theme.imagePadding, std::move(image)));
  // A missing text becomes an empty one, so the row has at least this child, with its padding.
  row.push_back(tk::make<tk::Padding>(theme.textPadding, tk::make<MnemonicText>(item.text.value_or(u""), style)));
  tk::RenderFlex::Config narrow;
  // The row shrinks to its children; the alignment shows only where the constraints make the row
  // wider than they are.
  narrow.mainAxisSize = tk::MainAxisSize::min;
  narrow.mainAxisAlignment = rowAlignment(widget_utils::getTextAlignFromStyle(item.style, tk::TextAlign::start));
  narrow.crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::make<tk::Padding>(theme.contentPadding, tk::make<tk::Row>(std::move(row), narrow));
}

tk::WidgetPtr TabItemImpl::buildImageWidget(const TabItemThemeExtension& theme) {
  const std::shared_ptr<VImage>& image = state().image;
  if (!image) return nullptr;
  // A theme size of zero or less counts as unset and falls back to kImageSize.
  const double size = theme.imageSize > 0 ? theme.imageSize : kImageSize;
  ImageRequest request;
  request.enabled = true;
  request.renderAsIcon = true;
  request.size = size;
  tk::Future<tk::WidgetPtr> pending = ImageUtils::buildVImageAsync(image, request);
  // A new image, or the same at another size, starts from its own gap.
  const std::string key = ImageUtils::stableImageKey(image.get()) + "_" + realText(size);
  // An equal key lets the present PendingImageState live on and take the new future in
  // didUpdateWidget(). A change from 16 to 20 turns the ending "_16.0" into "_20.0" and so makes a
  // fresh state.
  return tk::make<PendingImage>(std::move(pending), size, tk::make<tk::ValueKey<std::string>>(key));
}

}  // namespace kestrel
