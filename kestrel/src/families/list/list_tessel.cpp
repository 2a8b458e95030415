/*
 * Shows a model's strings as rows of one fixed height and turns presses, drags and scrolling into
 * events for the host. ListImpl owns the scroll controllers, the focus node and the row height;
 * its build passes them with the shared model to StyledList, which makes ListItem rows on demand.
 * A row hands its presses and drag entries to StyledListState, which works out the new selection
 * and calls back into ListImpl to store and send it. Scroll changes are gathered in a microtask
 * and sent as one record, while a top index from the host is applied after the next frame, when
 * the layout is known.
 */
#include "kestrel/src/families/list/list_tessel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/scrolling/scroll_bar_painter.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/list_theme_extension.h"
#include "kestrel/src/theme/settings/list_theme_settings.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/scrolling/fixed_extent_list.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

// What the rows report to the List; made once per state, each call guarded
// by the state's lifetime.
struct ListCallbacks {
  std::function<void(std::vector<std::int64_t>)> selectionChanged;
  // True only on the second press of a click chain; StyledListState also checks that both presses
  // hit the same row.
  std::function<bool()> isDoubleClick;
  // Takes the action that answers a press and leaves it to the List when to run it.
  std::function<void(std::function<void()>)> answerPress;
  std::function<void()> defaultSelection;
  std::function<void()> focusIn;
  std::function<void()> focusOut;
};

namespace {

// Field numbers of the model that decide how a host change applies.
constexpr std::int64_t kVisibleTag = 1169;
// A change to this field makes the cached content width stale.
constexpr std::int64_t kItemsTag = 3200;
// A change to this field scrolls the rows, even if the value has been in the model before.
constexpr std::int64_t kTopIndexTag = 3202;
// Room beside the widest item of a list that scrolls across.
constexpr double kContentSlack = 16;

// Halves go away from zero, so 10.5 becomes 11.
std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// Lets selection() return a reference when the model has no selection.
const std::vector<std::int64_t> kNoRows;

// Whether a row is in the selection, in O(log n): the model's list itself
// when it is in ascending order (the usual case), else a sorted copy.
class SelectedRows {
 public:
  void reset(const std::vector<std::int64_t>& selection) {
    // In the sorted case only a pointer is kept, so the list passed in must outlive the lookups.
    // StyledListState resets this in every build, before it makes the rows.
    sorted_ = nullptr;
    copy_.clear();
    if (std::is_sorted(selection.begin(), selection.end())) {
      sorted_ = &selection;
      return;
    }
    // Adding row 3 to a selection of 2 and 5 with a toggling click gives 2, 5, 3, which a binary
    // search can't use as it stands.
    copy_ = selection;
    std::sort(copy_.begin(), copy_.end());
  }
  bool contains(std::int64_t row) const {
    const std::vector<std::int64_t>& rows = sorted_ != nullptr ? *sorted_ : copy_;
    return std::binary_search(rows.begin(), rows.end(), row);
  }

 private:
  const std::vector<std::int64_t>* sorted_ = nullptr;
  std::vector<std::int64_t> copy_;
};

// The indices from a to b, both included, ascending, of the `count` items
// only: an anchor kept from longer items names no row now.
std::vector<std::int64_t> range(std::int64_t a, std::int64_t b, std::int64_t count) {
  // The ends may come in either order. From 7 to 3 with 6 items gives 3, 4, 5; with no items `to`
  // is -1 and the result is empty.
  const std::int64_t from = std::max<std::int64_t>(0, std::min(a, b)), to = std::min(count - 1, std::max(a, b));
  std::vector<std::int64_t> rows;
  if (to < from) return rows;
  rows.reserve(static_cast<std::size_t>(to - from + 1));
  for (std::int64_t i = from; i <= to; ++i) rows.push_back(i);
  return rows;
}

// ---- the rows' box ----

class StyledList final : public tk::StatefulWidget {
 public:
  struct Config {
    std::shared_ptr<const ListThemeExtension> theme;
    double rowHeight = 0;
    // Items and selection are read from the model, which the List has
    // given both (never copied).
    std::shared_ptr<VList> model;
    tk::TextStyle textStyle;
    ColorPlace place;
    std::shared_ptr<tk::ScrollController> vertical;
    std::shared_ptr<tk::ScrollController> horizontal;
    // Set only for a list that scrolls across; its absence also makes rows cut long texts with an
    // ellipsis.
    std::optional<double> contentWidth;
    bool enabled = false;
    bool multi = false;
    bool userScrolls = false;
    std::optional<tk::Size> size;
    // Borrowed from ListImpl, which keeps the node across rebuilds.
    tk::FocusNode* focusNode = nullptr;
    tk::GlobalKeyPtr rowsKey;
    std::shared_ptr<const ListCallbacks> callbacks;
  };
  explicit StyledList(Config config) : config(std::move(config)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Config config;
};

// What every row of one build shares.
struct RowLook {
  std::shared_ptr<const ListThemeExtension> theme;
  tk::TextStyle style;
  ColorPlace place;
  std::shared_ptr<VColor> foreground;
  tk::Color background = 0;
  double height = 0;
  bool enabled = false;
  // Rows as wide as the widest item: the text is never cut.
  bool across = false;
};

class StyledListState;

class ListItem final : public tk::StatefulWidget {
 public:
  ListItem(StyledListState* list, std::shared_ptr<const RowLook> look, std::int64_t index, std::u16string text,
           bool selected)
      : list(list), look(std::move(look)), index(index), text(std::move(text)), selected(selected) {}
  std::unique_ptr<tk::State> createState() const override;
  // The list the row is built in (an ancestor, so alive while the row is mounted).
  StyledListState* const list;
  const std::shared_ptr<const RowLook> look;
  const std::int64_t index;
  const std::u16string text;
  const bool selected;
};

// Holds what must outlive a single press: the anchor of a range, the row last pressed and the row
// where a drag began. The selection itself stays in the model and is read from there each time, so
// a change by the host takes effect at once.
class StyledListState final : public tk::StateOf<StyledList> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void dispose() override { life_.end(); }

  // A primary press on a row, answered after the List's own press handling.
  void pressRow(std::int64_t row) {
    const StyledList::Config& c = widget().config;
    c.callbacks->answerPress(life_.guard([this, row] {
      if (mounted()) handleItemPress(row);
    }));
  }
  void handleDragOver(std::int64_t row);
  void endDrag() { dragStart_.reset(); }

 private:
  const std::vector<std::int64_t>& selection() const {
    const auto& s = widget().config.model->selection;
    return s ? *s : kNoRows;
  }
  std::int64_t itemCount() const {
    const auto& items = widget().config.model->items;
    return items ? static_cast<std::int64_t>(items->size()) : 0;
  }
  void handleItemPress(std::int64_t row);
  void handleItemTap(std::int64_t row);
  tk::WidgetPtr buildRow(std::int64_t index);
  tk::WidgetPtr scrollableAcross(tk::WidgetPtr list, double contentWidth);
  void focusChanged(bool focused);

  bool focused_ = false;
  // The fixed end of a Shift range. Plain and toggling clicks move it; extending clicks and drags
  // leave it alone.
  std::optional<std::int64_t> anchor_;
  // Compared with the next press, as two quick presses on different rows are no double click.
  std::optional<std::int64_t> lastPressed_;
  // Set by a press on a row and cleared when a pointer goes up or is cancelled; without it,
  // entering a row with the button down selects nothing.
  std::optional<std::int64_t> dragStart_;
  SelectedRows selected_;
  // Shared by the rows of one build, including those made later when scrolling brings them into
  // view.
  std::shared_ptr<const RowLook> look_;
  tk::Lifetime life_;
};

class ListItemState final : public tk::StateOf<ListItem> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void dispose() override { life_.end(); }

 private:
  void setHovered(bool hovered) {
    // Rebuilds the row only when the value really changes.
    if (hovered_ != hovered) setState([this, hovered] { hovered_ = hovered; });
  }
  bool hovered_ = false;
  // The pointer boxes may report after the row is gone.
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> StyledList::createState() const { return std::make_unique<StyledListState>(); }
std::unique_ptr<tk::State> ListItem::createState() const { return std::make_unique<ListItemState>(); }

// ---- presses, taps and drags ----

void StyledListState::handleItemPress(std::int64_t row) {
  const StyledList::Config& c = widget().config;
  // Read before lastPressed_ is overwritten. Pressing row 3 and then quickly row 4 makes a click
  // count of 2, but the rows differ, so row 4 is handled as a plain tap.
  const bool twice = c.callbacks->isDoubleClick() && lastPressed_ == row;
  lastPressed_ = row;
  // Set for a second press too, so a drag can start from a double click.
  dragStart_ = row;
  if (!twice) {
    handleItemTap(row);
    return;
  }
  // A disabled List sends nothing, not even for a double click.
  if (c.enabled) c.callbacks->defaultSelection();
}

void StyledListState::handleItemTap(std::int64_t row) {
  const StyledList::Config& c = widget().config;
  const std::int64_t count = itemCount();
  // The press is answered later than it happened, so the row is checked against the items as they
  // are now.
  if (!c.enabled || row < 0 || row >= count) return;
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  const bool toggle = c.multi && (keyboard.isControlPressed() || keyboard.isMetaPressed());
  // Shift wins over Control when both are held. Without an anchor, Shift has nothing to extend
  // from and the click counts as a toggling or plain one.
  const bool extend = c.multi && keyboard.isShiftPressed() && anchor_.has_value();
  std::vector<std::int64_t> next;
  if (extend) {
    // Replaces the whole selection and keeps the anchor: with the anchor at 2, Shift on 5 gives 2
    // to 5, and Shift on 1 after that gives 1 and 2.
    next = range(*anchor_, row, count);
  } else if (toggle) {
    // Indices that no longer name an item are dropped on the way. With 6 items and 2, 5, 9
    // selected, toggling 5 leaves 2, while toggling 3 gives 2, 5, 3.
    for (const std::int64_t i : selection()) {
      if (i >= 0 && i < count) next.push_back(i);
    }
    if (const auto found = std::find(next.begin(), next.end(), row); found != next.end()) {
      next.erase(found);
    } else {
      next.push_back(row);
    }
    anchor_ = row;
  } else {
    next = {row};
    anchor_ = row;
  }
  // Sent even when the selection stays the same, so a click on the selected row is still reported,
  // unlike a drag across it.
  c.callbacks->selectionChanged(std::move(next));
}

void StyledListState::handleDragOver(std::int64_t row) {
  const StyledList::Config& c = widget().config;
  if (!dragStart_ || !c.enabled) return;
  // With multi selection the range runs from the row first pressed to this one, so it shrinks
  // again when the pointer comes back. Otherwise the selection just follows the pointer.
  std::vector<std::int64_t> next = c.multi ? range(*dragStart_, row, itemCount()) : std::vector<std::int64_t>{row};
  // Entering a row that changes nothing sends nothing.
  if (next != selection()) c.callbacks->selectionChanged(std::move(next));
}

void StyledListState::focusChanged(bool focused) {
  if (!mounted()) return;
  // focused_ picks the frame's colour, so a focus change needs a rebuild as well as the report to
  // the host.
  setState([this, focused] { focused_ = focused; });
  const StyledList::Config& c = widget().config;
  if (focused) {
    c.callbacks->focusIn();
  } else {
    c.callbacks->focusOut();
  }
}

// ---- the build ----

tk::WidgetPtr StyledListState::buildRow(std::int64_t index) {
  const auto& items = widget().config.model->items;
  // An index outside the present items gets an empty box instead of a read past the end.
  if (!items || index < 0 || index >= static_cast<std::int64_t>(items->size())) return tk::SizedBox::shrink();
  return tk::make<ListItem>(this, look_, index, (*items)[static_cast<std::size_t>(index)], selected_.contains(index));
}

tk::WidgetPtr StyledListState::scrollableAcross(tk::WidgetPtr list, double contentWidth) {
  const StyledList::Config& c = widget().config;
  tk::WidgetPtr across = tk::make<tk::LayoutBuilder>([list = std::move(list), contentWidth, horizontal = c.horizontal](
                                                         tk::BuildContext&, const tk::BoxConstraints& constraints) {
    // Without a bound on the width there is nothing to fill, so the content's own width decides.
    const double available = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 0;
    // Rows are at least as wide as the view: content 120 wide in a list 300 wide still gives rows
    // of 300, so tint and presses reach the far edge. The list is copied, not moved, as the
    // builder may run again for new constraints.
    tk::WidgetPtr wide = tk::make<tk::SizedBox>(std::max(contentWidth, available), std::nullopt, list);
    tk::WidgetPtr view = tk::make<tk::ScrollView>(tk::Axis::horizontal, std::move(wide), horizontal);
    return tk::WidgetPtr(tk::make<SteadyScrollbar>(std::move(view), horizontal, true, tk::Axis::horizontal));
  });
  if (!c.userScrolls) return across;
  // The vertical bar goes around the horizontal view; inside it, the bar would slide away with the
  // rows.
  return tk::make<SteadyScrollbar>(std::move(across), c.vertical);
}

tk::WidgetPtr StyledListState::build(tk::BuildContext& context) {
  const StyledList::Config& c = widget().config;
  const ListThemeExtension& theme = *c.theme;
  const VList& model = *c.model;
  const tk::Color ground = c.enabled ? theme.listBackgroundColor : theme.listDisabledBackgroundColor;
  const tk::Color background = widget_utils::getBackgroundColor(model.background.get(), ground, &context);

  // A new object for each build, never a change to the old one, as rows already built still hold
  // that.
  auto look = std::make_shared<RowLook>();
  look->theme = c.theme;
  look->style = c.textStyle;
  look->place = c.place;
  look->foreground = model.foreground;
  look->background = background;
  look->height = c.rowHeight;
  look->enabled = c.enabled;
  look->across = c.contentWidth.has_value();
  look_ = std::move(look);
  // The look and the selection must be ready before any row is made, since buildRow reads both.
  selected_.reset(selection());

  tk::WidgetPtr content;
  // An empty list has no row widget under rowsKey_, so shownRows then answers 0, 0.
  if (itemCount() == 0) {
    content = tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
  } else {
    tk::FixedExtentListSettings settings;
    settings.userScrolls = c.userScrolls;
    tk::WidgetPtr list = tk::make<tk::FixedExtentList>(
        itemCount(), c.rowHeight, [this](tk::BuildContext&, std::int64_t index) { return buildRow(index); }, c.vertical,
        c.rowsKey, settings);
    if (c.contentWidth) {
      content = scrollableAcross(std::move(list), *c.contentWidth);
    } else if (c.userScrolls) {
      content = tk::make<SteadyScrollbar>(std::move(list), c.vertical);
    } else {
      content = std::move(list);
    }
  }

  tk::BoxDecoration decoration;
  decoration.color = background;
  decoration.border = tk::Border::all(getListFrameColor(theme, focused_), theme.listBorderWidth);
  if (theme.listCornerRadius > 0) decoration.borderRadius = tk::BorderRadius::circular(theme.listCornerRadius);
  tk::WidgetPtr box = tk::make<tk::DecoratedBox>(
      decoration,
      tk::make<tk::Padding>(tk::EdgeInsets::all(theme.listBorderWidth), tk::make<tk::ClipRect>(std::move(content))));
  if (c.size) box = tk::make<tk::SizedBox>(c.size->width, c.size->height, std::move(box));

  // A drag ends wherever its pointer goes up.
  tk::Listener::Callbacks release;
  // Listened for on the whole box and not on the rows, as the pointer may go up over a row other
  // than the one pressed, or over none.
  release.onPointerUp = life_.guard([this](const tk::PointerEvent&) { endDrag(); });
  release.onPointerCancel = release.onPointerUp;
  box = tk::make<tk::Listener>(std::move(release), std::move(box), tk::HitTestBehavior::translucent);

  tk::FocusOptions focus;
  focus.debugLabel = "List";
  focus.focusNode = c.focusNode;
  // Guarded because the node belongs to ListImpl and can report after this state has ended.
  focus.onFocusChange = life_.guard([this](bool focused) { focusChanged(focused); });
  return tk::make<tk::Focus>(std::move(focus), std::move(box));
}

tk::WidgetPtr ListItemState::build(tk::BuildContext&) {
  const ListItem& row = widget();
  const RowLook& look = *row.look;
  const ListThemeExtension& theme = *look.theme;

  tk::TextStyle style = look.style;
  style.color = getListItemTextColor(look.place, theme, row.selected, look.enabled, look.foreground.get());
  tk::TextOptions options;
  options.maxLines = 1;
  options.softWrap = false;
  // Rows of a list that scrolls across are wide enough for the widest text, so only the others
  // need the ellipsis.
  if (!look.across) options.ellipsis = u"\u2026";
  tk::WidgetPtr text = tk::make<tk::Text>(row.text, std::move(style), options);
  tk::WidgetPtr content = tk::make<tk::ColoredBox>(
      look.background,
      tk::make<tk::Padding>(theme.listItemPadding, tk::make<tk::Align>(tk::Alignment::centerLeft(), std::move(text))));

  QuietAnimatedContainer::Options tint;
  tint.color = getListItemTint(theme, row.selected, hovered_, look.enabled);
  tint.curve = tk::curves::easeInOut;
  // The tint lies above both ground and text, and ignores the pointer so that presses reach the
  // row beneath it.
  tk::WidgetPtr overlay =
      tk::make<tk::IgnorePointer>(tk::make<QuietAnimatedContainer>(animationMicros(theme.listTintDuration), tint));
  tk::WidgetPtr layered =
      tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(content), tk::Positioned::fill(std::move(overlay))},
                          tk::Alignment::topLeft(), tk::StackFit::expand);

  OwnPressListener::Callbacks press;
  press.onPointerDown = life_.guard([this](const tk::PointerEvent& down) {
    // Only the primary button alone counts. List and index are read at the time of the press, so a
    // row rebuilt for another index reports the current one.
    if (mounted() && down.buttons == tk::kPrimaryButton) widget().list->pressRow(widget().index);
  });
  tk::WidgetPtr pressable =
      tk::make<OwnPressListener>(std::move(press), std::move(layered), tk::HitTestBehavior::opaque);

  tk::MouseRegion::Callbacks hover;
  hover.onEnter = life_.guard([this](const tk::PointerEvent& enter) {
    if (!mounted()) return;
    setHovered(true);
    // Entering a row with the primary button held is how a drag moves on. handleDragOver ignores
    // it if the press did not begin on a row of this list.
    if ((enter.buttons & tk::kPrimaryButton) != 0) widget().list->handleDragOver(widget().index);
  });
  hover.onExit = life_.guard([this](const tk::PointerEvent&) {
    if (mounted()) setHovered(false);
  });
  return tk::make<tk::SizedBox>(std::nullopt, look.height,
                                tk::make<tk::MouseRegion>(std::move(hover), std::move(pressable), std::nullopt, false));
}

}  // namespace

// ---- ListImpl ----

ListImpl::ListImpl()
    : vertical_(std::make_shared<tk::ScrollController>()),
      horizontal_(std::make_shared<tk::ScrollController>()),
      rowsKey_(std::make_shared<const tk::GlobalKey>()) {}

ListImpl::~ListImpl() = default;

void ListImpl::initState() {
  ScrollableImpl::initState();
  // One handler for both axes; scrollChanged merges their notices into a single report.
  verticalListener_ = vertical_->addListener(life_.guard([this] { scrollChanged(); }));
  horizontalListener_ = horizontal_->addListener(life_.guard([this] { scrollChanged(); }));
  // Made once and shared by every build, so rebuilding the list makes no new closures. The rows'
  // side can hold it longer than this state lives, hence the guards.
  auto callbacks = std::make_shared<ListCallbacks>();
  callbacks->selectionChanged = life_.guard([this](std::vector<std::int64_t> rows) {
    if (mounted()) selectionChanged(std::move(rows));
  });
  // This one must return a value, so it checks the watch itself and answers false once the state
  // is gone.
  callbacks->isDoubleClick = [this, watch = life_.watch()] { return watch.alive() && clickCount() == 2; };
  callbacks->answerPress = life_.guard([this](std::function<void()> answer) { answerPress(std::move(answer)); });
  callbacks->defaultSelection = life_.guard([this] {
    if (mounted()) sendDefaultSelection();
  });
  callbacks->focusIn = life_.guard([this] {
    if (mounted()) widget().sendFocusFocusIn(state());
  });
  callbacks->focusOut = life_.guard([this] {
    if (mounted()) widget().sendFocusFocusOut(state());
  });
  callbacks_ = std::move(callbacks);
  // A top index already in the first model is no change that setValue would see, so it is applied
  // from here.
  if (state().topIndex) scrollToTopIndexAfterLayout();
}

void ListImpl::dispose() {
  // The controllers are shared with the widgets and may outlive this state, so the listeners are
  // taken off explicitly.
  if (verticalListener_) vertical_->removeListener(*verticalListener_);
  if (horizontalListener_) horizontal_->removeListener(*horizontalListener_);
  verticalListener_.reset();
  horizontalListener_.reset();
  life_.end();
  ScrollableImpl::dispose();
}

void ListImpl::setValue(const VWidget& current) {
  // Without a record of what changed, the items are taken as changed: an extra measuring costs
  // time, a stale width would cut texts.
  if (!lastChange || lastChange->touches(kItemsTag)) ++itemsChanges_;
  ScrollableImpl::setValue(current);
  if (!mounted() || !state().topIndex) return;
  // Scrolls only when the top index itself came in, or when the List is shown again, as a hidden
  // one builds no rows to scroll. Reacting to every update would undo the user's own scrolling
  // whenever the host changed something else.
  if (!lastChange || lastChange->touches(kTopIndexTag) ||
      (lastChange->touches(kVisibleTag) && state().visible != false))
    scrollToTopIndexAfterLayout();
}

std::pair<std::int64_t, std::int64_t> ListImpl::shownRows() const {
  const auto* rows = rowsKey_->currentStateAs<tk::FixedExtentListState>();
  return rows != nullptr ? rows->shownRows() : std::pair<std::int64_t, std::int64_t>{0, 0};
}

// ---- events ----

void ListImpl::selectionChanged(std::vector<std::int64_t> selection) {
  // The model is changed first, so the rows show the new selection without waiting for the host,
  // and the event then carries what the model holds.
  rebuildWith([this, &selection] { mutableModel().selection = std::move(selection); });
  VEvent event;
  event.segments = *state().selection;
  widget().sendSelectionSelection(state(), event);
}

void ListImpl::sendDefaultSelection() {
  VEvent event;
  // An absent selection is sent as an empty list.
  event.segments = state().selection ? *state().selection : std::vector<std::int64_t>{};
  event.stateMask = swtStateMask(true, 0);
  widget().sendSelectionDefaultSelection(state(), event);
}

// ---- scrolling ----

void ListImpl::scrollChanged() {
  // A layout tells of both axes one after the other: the host hears of them
  // together, once the task that moved them is done.
  if (reportPending_) return;
  reportPending_ = true;
  tk::Loop::current().scheduleMicrotask(life_.guard([this] {
    // Cleared before the report, so that a scroll caused by the report itself schedules another
    // one.
    reportPending_ = false;
    reportScrollOffset();
  }));
}

void ListImpl::reportScrollOffset() {
  if (!mounted() || !rowHeight_) return;
  const tk::ScrollPosition* v = vertical_->position();
  // A position without both dimensions has not been laid out yet, and its numbers would mean
  // nothing to the host.
  if (v == nullptr || !v->hasContentDimensions() || !v->hasViewportDimension()) return;
  ListScrollRecord record;
  record.top = rounded(v->pixels());
  record.viewport = rounded(v->viewportDimension());
  // The full height of the content: 20 rows of 24 in a view of 200 scroll by at most 280, and 280
  // + 200 is 480.
  record.extent = rounded(v->maxScrollExtent() + v->viewportDimension());
  // The horizontal controller has a position only while the list is built to scroll across;
  // otherwise these fields stay unset.
  if (const tk::ScrollPosition* h = horizontal_->position();
      h != nullptr && h->hasContentDimensions() && h->hasViewportDimension()) {
    record.left = rounded(h->pixels());
    record.width = rounded(h->viewportDimension());
    record.end = rounded(h->maxScrollExtent() + h->viewportDimension());
  }
  // Compared after rounding, so movements too small to change a whole number are not sent.
  if (lastScrollRecord_ == record) return;
  lastScrollRecord_ = record;
  VEvent event;
  event.y = record.top;
  event.height = rounded(*rowHeight_);
  event.detail = record.viewport;
  event.count = record.extent;
  if (record.left) {
    event.x = record.left;
    event.width = record.width;
    event.end = record.end;
  }
  WidgetSwt::sendEvent(state(), channel::kScrollScroll, &event);
}

void ListImpl::scrollToTopIndexAfterLayout() {
  widget_utils::afterNextFrame(life_.guard([this] {
    if (!mounted()) return;
    // Read when the frame is done and not when the call was made, so of several changes before it
    // the latest counts.
    const std::optional<std::int64_t> top = state().topIndex;
    tk::ScrollPosition* position = vertical_->position();
    if (!top || position == nullptr || !rowHeight_ || !(*rowHeight_ > 0)) return;
    const double h = *rowHeight_;
    // A row partly scrolled out still counts as the top one: at 60 pixels with rows of 24 the top
    // row is 2, and asking for 2 leaves the position as it is.
    if (static_cast<std::int64_t>(std::floor(position->pixels() / h)) == *top) return;
    position->jumpTo(
        std::clamp(static_cast<double>(*top) * h, position->minScrollExtent(), position->maxScrollExtent()));
  }));
}

// ---- the build ----

double ListImpl::measuredContentWidth(const tk::TextStyle& style) {
  const std::shared_ptr<VWidget>& model = stateModel();
  const std::int64_t epoch = measureEpoch();
  // The width is reused only while the model object, its items, the style and the measuring epoch
  // are all the same. The items are tracked by a counter, which saves comparing every string in
  // each build.
  if (measured_ && measured_->model.lock() == model && measured_->itemsChanges == itemsChanges_ &&
      measured_->style == style && measured_->measureEpoch == epoch)
    return measured_->width;
  ++itemMeasures_;
  const auto measure = singleLineTextSizes(style);
  double widest = 0;
  // Needs the items to be present; build fills in an empty list before it calls this. The cost
  // grows with the number of items, which is why the result is kept.
  for (const std::u16string& item : *state().items) widest = std::max(widest, measure(item).width);
  measured_ = Measured{model, itemsChanges_, style, epoch, widest + kContentSlack};
  return measured_->width;
}

tk::WidgetPtr ListImpl::build(tk::BuildContext& context) {
  builtAtBounds();
  // Returns before the row height is set, so a List that has never been shown has none, and the
  // scroll functions then do nothing.
  if (hidden()) return tk::make<tk::SizedBox>(0.0, 0.0);
  const auto& record = themeRecordOf<ListThemeExtension>(context);
  auto theme = std::static_pointer_cast<const ListThemeExtension>(record.shared_from_this());
  VList& model = mutableModel();
  const tk::TextStyle style =
      widget_utils::getTextStyle(theme->listTextStyle, model.font.get(), theme->listItemTextColor);
  rowHeight_ = listItemExtent(*theme, style);
  // Absent lists are made empty in the model itself, so that the code below can read them without
  // further checks.
  if (!model.items) model.items = std::vector<std::u16string>{};
  if (!model.selection) model.selection = std::vector<std::int64_t>{};
  contentWidth_.reset();
  if ((model.style & swt::kHScroll) != 0) contentWidth_ = measuredContentWidth(style);

  StyledList::Config config;
  config.theme = std::move(theme);
  config.rowHeight = *rowHeight_;
  // The model is shared, not copied, so the rows see later changes to its selection in place.
  config.model = std::static_pointer_cast<VList>(stateModel());
  config.textStyle = style;
  config.place.controlClass = SwtControlScope::nameOf(context);
  config.place.insideColorScope = SwtColorScope::isActive(context);
  if (const auto* shown = context.dependOnInheritedWidgetOfExactType<Theme>())
    config.place.surface = shown->data().scheme.surface();
  config.vertical = vertical_;
  config.horizontal = horizontal_;
  config.contentWidth = contentWidth_;
  // An absent `enabled` counts as disabled here.
  config.enabled = model.enabled.value_or(false);
  config.multi = (model.style & swt::kListMulti) != 0;
  config.userScrolls = (model.style & swt::kVScroll) != 0;
  config.size = positiveSize(model);
  config.focusNode = &focusNode_;
  config.rowsKey = rowsKey_;
  config.callbacks = callbacks_;
  tk::WidgetPtr list = trackPointer(context, tk::make<StyledList>(std::move(config)));
  return tk::make<SwtControlScope>(model.widgetName, std::move(list));
}

}  // namespace kestrel
