/*
 * Turns a tool bar's model into widgets and moves the focus among its items. Each build gathers
 * the items, merges some of them into shared widgets, picks a layout from the style bits and the
 * bounds, and wraps it in focus, colours, border and shadow. Two maps, one from the last build and
 * one being filled, let an item keep its widget across rebuilds. After the frame, and when another
 * item takes the focus, the tab stop is chosen among the focus nodes below barNode_, with
 * remembered_ holding the item last focused; the arrow keys walk the same list of nodes.
 */
#include "kestrel/src/families/toolbar/toolbar_tessel.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/toolbar/toolbar_groups.h"
#include "kestrel/src/families/toolbar/toolbar_layout.h"
#include "kestrel/src/input/traversal_order.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "kestrel/src/theme/records/toolitem_theme_extension.h"
#include "kestrel/src/tooltips/u16_text.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {
namespace {

constexpr double kRowGap = 2;
// A vertical wrapping bar's items are at most this wide.
constexpr double kVerticalItemMaxWidth = 30;
// Separators where the app paints its own colours.
constexpr tk::Color kAppSeparatorColor = 0xFF808080;

// This text and the next must stay in lower case, because keyText lowers an item's text before it
// is compared with them.
const std::u16string kKeyword = u"keyword";
const std::u16string kDebug = u"debug";
// Compared in lower case with an item's text, but letter for letter with its tooltip.
const std::u16string kTestCase = u"Create new Test Case";
const std::u16string kTestCaseImage = u"new_24";

bool has(std::int64_t style, std::int64_t bit) { return (style & bit) != 0; }

bool isSeparator(const VToolItem& item) { return has(item.style, toolbar_style::kSeparator); }
// A text that is present but empty still counts as content, so such an item gets a widget of its
// own.
bool hasContent(const VToolItem& item) { return item.image != nullptr || item.text.has_value(); }

// The item's text trimmed and in lower case; none without a text.
std::optional<std::u16string> keyText(const VToolItem& item) {
  if (!item.text) return std::nullopt;
  return u16_text::lowerAscii(u16_text::trimmed(*item.text));
}

// One match out of three is enough: the text in any case, the tooltip in its exact case, or the
// image's file name. The text " create new test case " matches, while a tooltip written that way
// does not.
bool isSpecialDropdown(const VToolItem& item) {
  static const std::u16string lowered = u16_text::lowerAscii(kTestCase);
  if (keyText(item) == lowered) return true;
  if (item.toolTipText && u16_text::trimmed(*item.toolTipText) == kTestCase) return true;
  return item.image && item.image->filename == kTestCaseImage;
}

tk::Color surfaceOf(tk::BuildContext& context) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  if (theme != nullptr) return theme->data().scheme.surface();
  // Without a Theme above the bar, the global dark mode flag chooses between the two baseline
  // schemes.
  return (ThemeCore::instance().darkModeActive ? ColorScheme::baselineDark() : ColorScheme::baselineLight()).surface();
}

// ---- the columns of a vertical wrapping bar

// Fills columns top to bottom without gaps, each child centred across its
// column, a new column where the height runs out; the columns run left to
// right, or right to left.
class RenderColumnWrap final : public tk::RenderBox {
 public:
  explicit RenderColumnWrap(bool rightToLeft) : rightToLeft_(rightToLeft) {}
  void setRightToLeft(bool rightToLeft) {
    if (rightToLeft == rightToLeft_) return;
    rightToLeft_ = rightToLeft;
    // The direction only enters into the child offsets, and those are set in performLayout, so a
    // repaint alone would leave the columns where they were.
    markNeedsLayout();
  }
  std::string typeName() const override { return "RenderColumnWrap"; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override { defaultPaint(context, offset); }

 protected:
  void performLayout() override {
    std::vector<tk::Size> sizes;
    // A child may be as wide as it likes, but no higher than one full column.
    const tk::BoxConstraints each{0, tk::kInfinity, 0, constraints().maxHeight};
    for (std::size_t i = 0; i < childCount(); ++i) {
      child(i)->layout(each, true);
      sizes.push_back(child(i)->size());
    }
    const Columns columns = columnsOf(sizes, constraints().maxHeight);
    setSize(constraints().constrain(columns.extent));
    // Right to left, x starts at the right edge and a column's width is taken off before the
    // column is placed; left to right it is added afterwards. With columns 30 and 20 wide in a box
    // of 50, the first sits at 20 and the second at 0, instead of at 0 and 30.
    double x = rightToLeft_ ? size().width : 0;
    for (const Column& column : columns.columns) {
      if (rightToLeft_) x -= column.width;
      double y = 0;
      for (std::size_t i = column.first; i < column.end; ++i) {
        // Half of the spare width goes to the left: a child 10 wide in a column of 30 starts 10 to
        // the right of the column's edge.
        child(i)->parentDataAs<tk::BoxParentData>().offset = {x + (column.width - sizes[i].width) / 2, y};
        y += sizes[i].height;
      }
      if (!rightToLeft_) x += column.width;
    }
  }
  // Shares columnsOf with performLayout, so the size foretold here follows the same column breaks
  // as the real layout. The limits given to the children must stay the same in both places.
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    std::vector<tk::Size> sizes;
    const tk::BoxConstraints each{0, tk::kInfinity, 0, constraints.maxHeight};
    for (std::size_t i = 0; i < childCount(); ++i) sizes.push_back(child(i)->getDryLayout(each));
    return constraints.constrain(columnsOf(sizes, constraints.maxHeight).extent);
  }
  bool hitTestChildren(tk::HitTestResult& result, tk::Offset position) override {
    return defaultHitTestChildren(result, position);
  }

 private:
  // Holds the children from first up to, but not including, end.
  struct Column {
    std::size_t first = 0, end = 0;
    double width = 0, height = 0;
  };
  struct Columns {
    std::vector<Column> columns;
    tk::Size extent;
  };
  // Works on sizes alone and touches no child, which lets the dry layout use it too. With a height
  // of 50 and three children 20 high, the first two make a column of 40; the third would bring it
  // to 60, so it opens a second column. The extent is then the sum of the widths by the height of
  // the tallest column, here 40. An infinite height gives a single column.
  static Columns columnsOf(const std::vector<tk::Size>& sizes, double maxHeight) {
    Columns out;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // A column takes its first child whatever the height, so a child taller than maxHeight
      // stands alone in its column instead of opening one column after another.
      if (out.columns.empty() || (out.columns.back().end > out.columns.back().first &&
                                  out.columns.back().height + sizes[i].height > maxHeight)) {
        out.columns.push_back({i, i, 0, 0});
      }
      Column& column = out.columns.back();
      column.end = i + 1;
      column.width = std::max(column.width, sizes[i].width);
      column.height += sizes[i].height;
    }
    for (const Column& column : out.columns) {
      out.extent.width += column.width;
      out.extent.height = std::max(out.extent.height, column.height);
    }
    return out;
  }

  bool rightToLeft_;
};

// A changed direction reaches the existing render object through its setter, which asks for a new
// layout only if the value differs.
class ColumnWrap final : public tk::MultiChildRenderObjectWidget {
 public:
  ColumnWrap(bool rightToLeft, std::vector<tk::WidgetPtr> children)
      : MultiChildRenderObjectWidget(std::move(children)), rightToLeft_(rightToLeft) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderColumnWrap>(rightToLeft_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderColumnWrap&>(renderObject).setRightToLeft(rightToLeft_);
  }

 private:
  bool rightToLeft_;
};

tk::RenderFlex::Config itemFlexConfig(bool vertical, bool rightToLeft) {
  tk::RenderFlex::Config config;
  config.direction = vertical ? tk::Axis::vertical : tk::Axis::horizontal;
  config.mainAxisAlignment = tk::MainAxisAlignment::start;
  config.mainAxisSize = tk::MainAxisSize::min;
  config.crossAxisAlignment = tk::CrossAxisAlignment::center;
  // A vertical bar needs no text direction here, as its items run downwards and are centred
  // across.
  if (!vertical && rightToLeft) config.textDirection = tk::TextDirection::rtl;
  return config;
}

tk::Alignment alongTheStart(bool rightToLeft) {
  return rightToLeft ? tk::Alignment::centerRight() : tk::Alignment::centerLeft();
}

// The bounds' size when both sides are at least 1.
std::optional<tk::Size> usableBounds(const VToolBar& model) {
  if (!model.bounds || model.bounds->width < 1 || model.bounds->height < 1) return std::nullopt;
  return tk::Size{static_cast<double>(model.bounds->width), static_cast<double>(model.bounds->height)};
}

}  // namespace

ToolBarImpl::ToolBarImpl() = default;
ToolBarImpl::~ToolBarImpl() = default;

std::int64_t ToolBarImpl::style() { return state().style; }

const tk::RenderBox* ToolBarImpl::barBox() const {
  if (!mounted()) return nullptr;
  const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject());
  return box != nullptr && box->hasSize() ? box : nullptr;
}

void ToolBarImpl::itemChanged() {
  // The segment and dropdown widgets are made anew in each build, so a rebuild is enough to show a
  // change in their items; itemWidget, by contrast, hands back the widget it kept.
  if (mounted()) setState([] {});
}

void ToolBarImpl::initState() {
  CompositeImplOf::initState();
  // The guard ties the callback to life_, which dispose ends.
  focusListener_ = tk::FocusManager::instance().addListener(life_.guard([this] { onFocusChange(); }));
}

// The listener goes first, so a focus change set off by detaching the node no longer reaches
// onFocusChange. remembered_ points to a node that the bar does not own and has to be dropped as
// well.
void ToolBarImpl::dispose() {
  if (focusListener_) tk::FocusManager::instance().removeListener(*focusListener_);
  focusListener_.reset();
  life_.end();
  barNode_.detach();
  remembered_ = nullptr;
  previousItemWidgets_.clear();
  currentItemWidgets_.clear();
  CompositeImplOf::dispose();
}

// ---- the build

tk::WidgetPtr ToolBarImpl::buildComposite(tk::BuildContext& context) {
  // Must come before toolItemEntries, which looks items up in the previous map and fills the
  // current one. An item missing from this build drops out of the maps with the next one.
  previousItemWidgets_ = std::move(currentItemWidgets_);
  currentItemWidgets_.clear();
  // The tab stop is chosen from the nodes below barNode_, and nodes for new items join it only
  // once this build's widgets are in the tree.
  widget_utils::afterNextFrame(life_.guard([this] { updateTabStops(); }));

  const VToolBar& model = state();
  const std::int64_t style = model.style;
  const bool vertical = has(style, toolbar_style::kVertical);
  const bool rightToLeft = has(style, toolbar_style::kRightToLeft);
  const std::vector<ItemEntry> entries = toolItemEntries(context);
  std::vector<tk::WidgetPtr> widgets;
  for (const ItemEntry& entry : entries)
    if (entry.widget) widgets.push_back(entry.widget);
  std::optional<std::vector<std::vector<tk::WidgetPtr>>> rows;
  // The rows get their own copies of the widget pointers, so the flat list is still whole if the
  // wrap turns out to need just one row.
  if (has(style, toolbar_style::kWrap) && !vertical) rows = wrappedRows(entries);

  const auto& barTheme = themeRecordOf<ToolBarThemeExtension>(context);
  // The parent's image shows through a bar that has no ground of its own.
  const bool inArea = ToolbarAreaMarker::of(context);
  std::shared_ptr<VImage> shownImage;
  tk::Color ground = tk::colors::transparent;
  const std::shared_ptr<VImage> parentImage = ParentBackgroundScope::backgroundImageOf(context);
  // An unset hasOwnBackground counts as no ground of its own, since only an explicit true stops
  // the parent's image.
  if (!inArea && !model.backgroundImage() && model.hasOwnBackground != true && parentImage) {
    shownImage = parentImage;
  } else {
    // Without a colour from the parent the parent's own ground shows through,
    // unless a raised bar needs a fill that its shadow stays under.
    const tk::Color unset = has(style, toolbar_style::kShadowOut) ? surfaceOf(context) : tk::colors::transparent;
    // Inside a toolbar area the area's colour comes first and the theme's colour second; elsewhere
    // it is the parent's colour and then the unset one above. All of them give way to a background
    // the control itself has.
    const tk::Color fallback =
        inArea ? ToolbarAreaMarker::backgroundOf(context).value_or(barTheme.toolbarAreaBackgroundColor)
               : ParentBackgroundScope::backgroundOf(context).value_or(unset);
    ground = widget_utils::getBackgroundColor(ToolbarAreaMarker::controlBackground(context, model.background).get(),
                                              fallback, &context);
  }

  const std::optional<tk::Size> bounds = usableBounds(model);
  tk::WidgetPtr layout;
  if (has(style, toolbar_style::kWrap) && vertical) {
    std::vector<tk::WidgetPtr> cells;
    for (tk::WidgetPtr& widget : widgets) {
      tk::WidgetPtr capped = tk::make<tk::ConstrainedBox>(
          tk::BoxConstraints{0, kVerticalItemMaxWidth, 0, tk::kInfinity}, std::move(widget));
      // With bounds each cell is as wide as the bar and the item is centred in it. Without bounds
      // the width factor of 1.0 shrinks the cell to its item, and ColumnWrap does the centring.
      // The height factor keeps a cell as high as its item in both cases.
      cells.push_back(
          tk::make<tk::SizedBox>(bounds ? std::optional<double>(bounds->width) : std::nullopt, std::nullopt,
                                 tk::make<tk::Align>(tk::Alignment::center(), std::move(capped),
                                                     bounds ? std::nullopt : std::optional<double>(1.0), 1.0)));
    }
    tk::WidgetPtr wrap = tk::make<ColumnWrap>(rightToLeft, std::move(cells));
    // With bounds the items stay in one column, scaled down to fit them.
    layout = tk::make<tk::LayoutBuilder>([wrap, bounds](tk::BuildContext&, const tk::BoxConstraints& constraints) {
      // Without usable bounds, or with no width to scale into, the wrap is laid out directly and
      // breaks into columns at the height it is given.
      if (!bounds || !(constraints.maxWidth > 0)) return wrap;
      return tk::WidgetPtr(tk::make<tk::ConstrainedBox>(tk::BoxConstraints{0, constraints.maxWidth, 0, bounds->height},
                                                        tk::make<ScaleDown>(tk::Alignment::topCenter(), wrap)));
    });
  } else if (rows && rows->size() >= 2) {
    // Rows exist only when wrappedRows found usable bounds, so bounds holds a value here.
    const double width = bounds->width;
    const double count = static_cast<double>(rows->size());
    // The gaps come off before the rows share the height: two rows in a height of 50 get (50 - 2)
    // / 2 = 24 each. With many rows in a low bar the gaps alone can exceed the height, and the
    // lower limit of 0 keeps the row height from going negative.
    const double rowHeight = std::max(0.0, (bounds->height - kRowGap * (count - 1)) / count);
    std::vector<tk::WidgetPtr> shown;
    for (std::vector<tk::WidgetPtr>& row : *rows) {
      shown.push_back(tk::make<tk::SizedBox>(
          width, rowHeight,
          tk::make<ScaleDown>(alongTheStart(rightToLeft),
                              tk::make<ItemFlex>(itemFlexConfig(false, rightToLeft), std::move(row)))));
    }
    tk::RenderFlex::Config column;
    column.direction = tk::Axis::vertical;
    column.mainAxisSize = tk::MainAxisSize::min;
    column.crossAxisAlignment = tk::CrossAxisAlignment::start;
    column.spacing = kRowGap;
    layout = tk::make<tk::Column>(std::move(shown), column);
  } else {
    // Also serves a horizontal wrapping bar that has no usable bounds or whose items fit in one
    // row.
    layout = tk::make<CapUnbounded>(
        widget_utils::getConstraintsFromBounds(model.bounds.get()),
        tk::make<ScaleDown>(alongTheStart(rightToLeft),
                            tk::make<ItemFlex>(itemFlexConfig(vertical, rightToLeft), std::move(widgets))));
  }

  tk::Focus::Options focus;
  focus.debugLabel = "ToolBar";
  // ownsItem compares against the address of this node, so the bar has to pass its own member
  // here.
  focus.focusNode = &barNode_;
  focus.canRequestFocus = false;
  focus.skipTraversal = true;
  focus.onKeyEvent = [this](tk::FocusNode& node, const tk::KeyEvent& event) { return onItemKey(node, event); };
  tk::WidgetPtr content = tk::make<tk::Focus>(std::move(focus), std::move(layout));
  // A bar that shows its parent's ground tells its items no colour of its own.
  const std::optional<tk::Color> scopeGround =
      !shownImage && tk::colorAlpha(ground) == 0 ? std::nullopt : std::optional<tk::Color>(ground);
  content =
      tk::make<ParentForegroundScope>(model.foreground, model.font, nullptr,
                                      tk::make<ParentBackgroundScope>(scopeGround, shownImage, std::move(content)));
  tk::BoxDecoration box;
  box.color = ground;
  if (has(style, toolbar_style::kBorder)) {
    box.border = tk::Border::all(barTheme.borderColor, barTheme.borderWidth);
    // The padding matches the border's width, which keeps the items from covering the border.
    content = tk::make<tk::Padding>(tk::EdgeInsets::all(barTheme.borderWidth), std::move(content));
  }
  if (has(style, toolbar_style::kShadowOut)) {
    box.boxShadow.push_back({tk::colorWithOpacity(barTheme.shadowColor, barTheme.shadowOpacity), barTheme.shadowOffset,
                             barTheme.shadowBlurRadius, 0});
  }
  content = tk::make<tk::DecoratedBox>(std::move(box), std::move(content));
  content = tk::make<tk::Align>(tk::Alignment::centerLeft(), std::move(content));
  const bool textBesideImage = has(style, toolbar_style::kRight);
  // Held by reference, so the builder below reads the current value whenever the notifier fires.
  tk::ValueNotifier<bool>& tracking = TrackerSession::instance().tracking();
  // Only the record follows the Tracker; the bar below it is built once.
  return tk::make<tk::ListenableBuilder>(
      tk::borrowed(tracking),
      [textBesideImage, &tracking, shown = wrap(context, std::move(content))](tk::BuildContext&) {
        return tk::make<ToolBarConfig>(textBesideImage, tracking.value(), shown);
      });
}

// ---- items

tk::WidgetPtr ToolBarImpl::itemWidget(const std::shared_ptr<VToolItem>& item) {
  // The key is the item's address: the same item object gets the same widget back, while a new
  // object with equal contents gets a new one.
  const auto kept = previousItemWidgets_.find(item.get());
  // A hover or a new state of one item lays out and repaints that item alone.
  tk::WidgetPtr widget =
      kept != previousItemWidgets_.end() ? kept->second : tk::make<ItemBoundary>(tk::make<ToolItemSwt>(item, nullptr));
  currentItemWidgets_[item.get()] = widget;
  return widget;
}

tk::WidgetPtr ToolBarImpl::getWidgetForToolItem(const std::shared_ptr<VToolItem>& item) {
  tk::WidgetPtr widget = itemWidget(item);
  if (!item->width || *item->width < 1) return widget;
  // The minimum width is 0, so the width acts as a cap: with 40, an item that needs 60 is scaled
  // down, and one that needs 25 is not stretched.
  return tk::make<tk::ConstrainedBox>(tk::BoxConstraints{0, static_cast<double>(*item->width), 0, tk::kInfinity},
                                      tk::make<ScaleDown>(tk::Alignment::center(), std::move(widget)));
}

std::vector<ToolBarImpl::ItemEntry> ToolBarImpl::toolItemEntries(tk::BuildContext& context) {
  const VToolBar& model = state();
  std::vector<ItemEntry> entries;
  if (!model.items) return entries;
  std::vector<std::shared_ptr<VToolItem>> items;
  for (const auto& item : *model.items)
    if (item) items.push_back(item);
  std::vector<std::shared_ptr<VToolItem>> content;
  // This filter has to agree with the test in the loop below, which hands out the grouped widgets
  // by counting the same items.
  for (const auto& item : items)
    if (!isSeparator(*item) && hasContent(*item)) content.push_back(item);
  const std::vector<tk::WidgetPtr> grouped = buildGroupedItems(content, context);

  const bool vertical = has(model.style, toolbar_style::kVertical);
  const tk::Color separatorColor = widget_utils::appPaintsColors(&context)
                                       ? kAppSeparatorColor
                                       : themeRecordOf<ToolItemThemeExtension>(context).separatorColor;
  std::size_t next = 0;
  for (const auto& item : items) {
    if (!isSeparator(*item)) {
      // The second item of a group shows in the first one's widget.
      tk::WidgetPtr widget = hasContent(*item) && next < grouped.size() ? grouped[next++] : nullptr;
      entries.push_back({item, std::move(widget)});
    } else if (!item->control) {
      entries.push_back(
          {item, tk::make<ToolBarSeparator>(vertical ? tk::Axis::vertical : tk::Axis::horizontal, separatorColor)});
    } else {
      // A separator that holds a control is shown as an item, without the width cap that
      // getWidgetForToolItem would add.
      entries.push_back({item, itemWidget(item)});
    }
  }
  return entries;
}

// The result has one slot per content item, so positions stay in step with the input. With "debug"
// at 1 and "keyword" at 4, slot 1 gets the segment control and slot 4 stays null.
std::vector<tk::WidgetPtr> ToolBarImpl::buildGroupedItems(const std::vector<std::shared_ptr<VToolItem>>& contentItems,
                                                          tk::BuildContext&) {
  const std::size_t n = contentItems.size();
  std::vector<tk::WidgetPtr> grouped(n);
  std::vector<bool> used(n, false);
  // An unset flag means the special dropdown is on.
  const bool specialDropdown = getConfigFlags()->use_special_dropdown_button.value_or(true);
  for (std::size_t i = 0; i < n; ++i) {
    if (used[i]) continue;
    const std::shared_ptr<VToolItem>& item = contentItems[i];
    // Tested before the pairing, so an item that matches here becomes a dropdown even if its text
    // is "debug" or "keyword".
    if (specialDropdown && isSpecialDropdown(*item)) {
      grouped[i] = tk::make<SpecialDropdownWidget>(item);
      used[i] = true;
      continue;
    }
    const std::optional<std::u16string> key = keyText(*item);
    // An item without a text has no key and equals neither word.
    if (key == kKeyword || key == kDebug) {
      const std::u16string& other = *key == kKeyword ? kDebug : kKeyword;
      std::optional<std::size_t> partner;
      for (std::size_t j = i + 1; j < n && !partner; ++j)
        if (keyText(*contentItems[j]) == other) partner = j;
      if (partner) {
        const bool keywordFirst = *key == kKeyword;
        // The keyword item is passed first whichever of the two comes first in the bar.
        grouped[i] = tk::make<SegmentControlWidget>(keywordFirst ? item : contentItems[*partner],
                                                    keywordFirst ? contentItems[*partner] : item);
        grouped[*partner] = nullptr;
        used[i] = used[*partner] = true;
        continue;
      }
    }
    grouped[i] = getWidgetForToolItem(item);
    used[i] = true;
  }
  return grouped;
}

// Breaks the rows by the widths in the model, not by measured ones. In a bar 100 wide, items of
// 40, 40 and 30 give a first row of 80; the third would make 110, so it starts the second row. An
// item without a width counts as 0, and a separator below 1 counts with the theme's width.
std::optional<std::vector<std::vector<tk::WidgetPtr>>> ToolBarImpl::wrappedRows(const std::vector<ItemEntry>& entries) {
  const std::optional<tk::Size> bounds = usableBounds(state());
  if (!bounds) return std::nullopt;
  const double separatorWidth = themeRecordOf<ToolBarThemeExtension>(context()).separatorWrapWidth;
  std::vector<std::vector<tk::WidgetPtr>> rows(1);
  double sum = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const VToolItem& item = *entries[i].item;
    double width = item.width ? static_cast<double>(*item.width) : 0;
    if (isSeparator(item) && width < 1) width = separatorWidth;
    // The first item stays in the first row even when it is wider than the bar; otherwise that row
    // would be left empty.
    if (i > 0 && sum + width > bounds->width) {
      rows.emplace_back();
      sum = 0;
    }
    // An entry without a widget adds nothing to the row, but its width is still summed below.
    if (entries[i].widget) rows.back().push_back(entries[i].widget);
    sum += width;
  }
  return rows;
}

// ---- keys and focus

bool ToolBarImpl::ownsItem(const tk::FocusNode* node) const {
  if (dynamic_cast<const ToolItemFocusNode*>(node) == nullptr) return false;
  for (const tk::FocusNode* up = node->parent(); up != nullptr; up = up->parent())
    if (dynamic_cast<const ToolBarFocusNode*>(up) != nullptr) return up == &barNode_;
  return false;
}

// Keeps the order of descendants(), which both the arrow keys and the choice of the first tab stop
// follow. The cast rests on the type test in ownsItem.
std::vector<ToolItemFocusNode*> ToolBarImpl::ownedItemNodes() const {
  std::vector<ToolItemFocusNode*> owned;
  for (tk::FocusNode* node : barNode_.descendants())
    if (ownsItem(node)) owned.push_back(static_cast<ToolItemFocusNode*>(node));
  return owned;
}

// Handles keys only while one of the bar's own items has the focus. Up and Down are consumed
// without moving anything. Left and Right move on a press or a repeat, and their release is
// consumed too, so it does not travel further up.
tk::KeyEventResult ToolBarImpl::onItemKey(tk::FocusNode&, const tk::KeyEvent& event) {
  if (!ownsItem(tk::FocusManager::instance().primaryFocus())) return tk::KeyEventResult::ignored;
  using Key = tk::LogicalKeyboardKey;
  const Key key = event.logicalKey;
  if (key == Key::arrowUp || key == Key::arrowDown) return tk::KeyEventResult::handled;
  if (key != Key::arrowRight && key != Key::arrowLeft) return tk::KeyEventResult::ignored;
  int step = key == Key::arrowRight ? 1 : -1;
  if (event.type == tk::KeyEventType::up) return tk::KeyEventResult::handled;
  // In a right to left bar the next item lies to the left, so Left steps forward through the
  // nodes.
  if (has(style(), toolbar_style::kRightToLeft)) step = -step;
  // The move has to run inside keyMove, because moveFocus asks canRequestFocus, whose answer for
  // an item node depends on it.
  TabOnlyFocusNode::keyMove([&] { moveFocus(step); });
  return tk::KeyEventResult::handled;
}

// Goes round the nodes in the given direction to the first one that is no arrow and can take the
// focus. If there is none, the focus stays where it is.
void ToolBarImpl::moveFocus(int step) {
  const std::vector<ToolItemFocusNode*> nodes = ownedItemNodes();
  const auto n = static_cast<std::ptrdiff_t>(nodes.size());
  const auto focused = std::find(nodes.begin(), nodes.end(), tk::FocusManager::instance().primaryFocus());
  if (focused == nodes.end()) return;
  const std::ptrdiff_t k = focused - nodes.begin();
  // From an arrow node the walk starts at the node before it. With nodes item A, its arrow and
  // item B, and the focus on the arrow, a step back starts at 0 and wraps to B; starting at 1 it
  // would stop at A.
  const std::ptrdiff_t start = (*focused)->isArrow && k > 0 ? k - 1 : k;
  for (std::ptrdiff_t i = 1; i < n; ++i) {
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again: with 3 nodes, start 0 and step -1, -1 becomes 2. As i runs from 1 to n - 1, each
    // other node is tried once and the start not at all.
    ToolItemFocusNode* candidate = nodes[static_cast<std::size_t>((((start + i * step) % n) + n) % n)];
    if (candidate->isArrow || !candidate->canRequestFocus()) continue;
    candidate->requestFocus();
    return;
  }
}

// Leaves at most one node open to Tab: the remembered item if it can take the focus, otherwise the
// first that can. If tabStop is unset or false, stop stays null and the loop at the end closes all
// of them.
void ToolBarImpl::updateTabStops() {
  if (!mounted()) return;
  const std::vector<ToolItemFocusNode*> nodes = ownedItemNodes();
  // Compares the pointer without following it, since the node may have gone with its item since
  // the last call.
  if (std::find(nodes.begin(), nodes.end(), remembered_) == nodes.end()) remembered_ = nullptr;
  ToolItemFocusNode* stop = nullptr;
  if (state().tabStop == true) {
    std::vector<ToolItemFocusNode*> candidates;
    // Inside a key move an item node may take focus as far as its own flags
    // and its ancestors allow.
    TabOnlyFocusNode::keyMove([&] {
      for (ToolItemFocusNode* node : nodes)
        if (!node->isArrow && node->canRequestFocus()) candidates.push_back(node);
    });
    if (std::find(candidates.begin(), candidates.end(), remembered_) != candidates.end()) {
      stop = remembered_;
    } else if (!candidates.empty()) {
      stop = candidates.front();
    }
  }
  for (ToolItemFocusNode* node : nodes) {
    const bool skip = node != stop;
    // Written only on a change, so a call that picks the same stop touches no node.
    if (node->skipTraversal() != skip) node->setSkipTraversal(skip);
  }
}

void ToolBarImpl::onFocusChange() {
  if (!mounted()) return;
  tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus();
  const bool owned = ownsItem(primary);
  if (owned) {
    auto* item = static_cast<ToolItemFocusNode*>(primary);
    // An arrow node is not remembered, so after focus on an arrow the tab stop stays with the item
    // chosen before.
    if (!item->isArrow && item != remembered_) {
      remembered_ = item;
      // Run at once rather than after a frame, because a focus move need not cause a build, and
      // Tab should come back to this item.
      updateTabStops();
    }
  }
  // Also called for moves inside the bar, with owned still true; telling an entry or a leave from
  // such a move is up to focusReport_.
  focusReport_.report(state(), owned);
}

}  // namespace kestrel
