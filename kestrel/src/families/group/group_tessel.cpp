/*
 * Draws the group as a stack, painted in order: ground fill, frame, children, then the title tag.
 * Each build first works out the colours and the title's height, since the height decides where
 * the frame's top edge and the children's area begin. That height stays in titleSpace_, and the
 * children's placement in placed_, which build hands to NoLayout and hitsChild reads later.
 */
#include "kestrel/src/families/group/group_tessel.h"

#include "kestrel/src/controls/composite_tessel.h"

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/settings/group_theme_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {
namespace {

constexpr double kTitlePadding = 4;  // above and below the reserved title line, and beside the tag
// Stands in when the title style carries no font size.
constexpr double kDefaultTitleSize = 12;

}  // namespace

// Answers from the boxes in placed_, so the point must count from the children's area, titleSpace_
// below the group's top.
bool GroupImpl::hitsChild(tk::Offset point) { return hitsAnyChild(state(), point, false, placed_.get()); }

// The node goes before the base is disposed; the focus callback in build therefore tests
// focusNode_ before asking it anything.
void GroupImpl::dispose() {
  focusNode_.reset();
  GroupBase::dispose();
}

tk::WidgetPtr GroupImpl::build(tk::BuildContext& context) {
  const VGroup& model = state();
  if (!model.visible.value_or(true)) return wrap(context, tk::SizedBox::shrink());
  const auto& theme = themeRecordOf<GroupThemeExtension>(context);
  const int64_t style = model.style;
  const std::optional<tk::Color> hostGround = backgroundColor(model.background, std::nullopt);
  tk::Color ground = hostGround.value_or(theme.groupBackgroundColor);
  // A host colour wins; without one the ground depends on the style bits.
  if (!hostGround) ground = getGroupBackgroundColor(theme, style);
  const tk::Color titleColor = foregroundColor(theme.groupTitleColor, model.foreground, theme.minTextContrast);
  const tk::TextStyle titleStyle = hostTextStyle(theme.groupTitleTextStyle, model.font, titleColor);
  const std::u16string title = model.text.value_or(u"");
  // Tested on the stripped text: a title with nothing left after the strip gets no tag and takes
  // no room.
  const bool titled = !stripAccelerators(title).empty();
  // Lowers the frame's top edge so that it runs behind the title: font size 14 gives 7, no title
  // gives 0.
  const double half = titled ? titleStyle.fontSize.value_or(kDefaultTitleSize) / 2 : 0;
  titleSpace_ = titled ? singleLineTextSize(stripAccelerators(title), titleStyle).height + 2 * kTitlePadding : 0;

  const auto size = positiveSize(model);
  const double width = size ? size->width : 0, height = size ? size->height : 0;
  std::vector<tk::WidgetPtr> layers;
  const bool framed = (style & group_style::kNoFrame) == 0;
  tk::Positioned::Edges area{0.0, half, 0.0, 0.0, std::nullopt, std::nullopt};
  // kNoFrame drops this fill and the tag's border, while the decoration below is still asked for
  // with the same style.
  if (framed) {
    tk::BoxDecoration fill;
    fill.color = ground;
    fill.borderRadius = tk::BorderRadius::circular(theme.cornerRadius);
    layers.push_back(tk::make<tk::Positioned>(area, tk::make<tk::IgnorePointer>(tk::make<tk::DecoratedBox>(fill))));
  }
  layers.push_back(tk::make<tk::Positioned>(
      area, tk::make<tk::IgnorePointer>(tk::make<tk::DecoratedBox>(getGroupFrameDecoration(theme, style)))));
  // NoLayout places the children again when only their bounds change, and
  // leaves their boxes where a hit test finds them without a scan; the
  // children inherit the group's ground.
  tk::WidgetPtr children = tk::make<tk::SizedBox>(
      width, std::max(0.0, height - titleSpace_),
      tk::make<ParentBackgroundScope>(
          ground, nullptr,
          tk::make<NoLayout>(std::static_pointer_cast<const VComposite>(stateModel()), nullptr, placed_)));
  layers.push_back(tk::make<tk::Positioned>(
      tk::Positioned::Edges{0.0, titleSpace_, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      std::move(children)));
  if (titled) {
    tk::BoxDecoration tag;
    tag.color = ground;
    if (framed) tag.border = tk::Border::all(getGroupBorderColor(theme, style), theme.borderWidth);
    tag.borderRadius = tk::BorderRadius::circular(theme.cornerRadius);
    TextSetup setup;
    setup.softWrap = false;
    setup.maxLines = 1;
    // Comes last so that the tag's fill covers the frame line running behind the title.
    layers.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{theme.titleLeftOffset, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        tk::make<tk::IgnorePointer>(tk::make<tk::DecoratedBox>(
            tag, tk::make<tk::Padding>(tk::EdgeInsets{theme.titleHorizontalPadding, 0, theme.titleHorizontalPadding, 0},
                                       tk::make<MnemonicText>(title, titleStyle, setup))))));
  }
  tk::WidgetPtr stack = tk::make<tk::SizedBox>(width, height, tk::make<tk::Stack>(std::move(layers)));
  tk::Focus::Options focus;
  focus.debugLabel = "Group";
  focus.focusNode = focusNode_.get();
  focus.skipTraversal = true;
  // The flag passed in is ignored: it also turns true when a child gains focus, whereas
  // hasPrimaryFocus holds for the group's own node alone.
  focus.onFocusChange = [this](bool) { focus_.report(*stateModel(), focusNode_ && focusNode_->hasPrimaryFocus()); };
  return wrap(context, tk::make<tk::Focus>(std::move(focus), std::move(stack)));
}

}  // namespace kestrel
