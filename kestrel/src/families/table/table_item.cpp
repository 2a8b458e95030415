/*
 * Builds the cells of a table row and turns presses on them into host events. The wrapper gives a
 * temporary TableItemImpl its item and context; buildCells then gathers each cell's inputs into a
 * record, compares it with the one kept for that item and column, and calls buildCell only where
 * they differ. The builder is gone by the time a press arrives, so each cell carries a CellTarget
 * with its own item pointer and context. From there a press goes to the table state for selection
 * and tap counting, and to the table model's channels as events.
 */
#include "kestrel/src/families/table/table_item.h"

#include <algorithm>
#include <cmath>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/families/table/async_image.h"
#include "kestrel/src/families/table/cell_hover_zoom.h"
#include "kestrel/src/families/table/column_order.h"
#include "kestrel/src/families/table/table_checkbox.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/models/list_entries.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "kestrel/src/theme/settings/table_theme_settings.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

// cellAlignment and textAlignOf compare these as whole values, so anything that is not exactly
// kRight or kCenter, a mix of bits included, ends up on the left.
constexpr std::int64_t kLeft = 0x4000, kRight = 0x20000, kCenter = 0x1000000;
constexpr std::int64_t kCheckDetail = 32;
constexpr double kFallbackFontSize = 16;
// Shared by centerY and buildCell, so that a cell's computed centre agrees with its drawn height
// while the table has no row height.
constexpr double kFallbackRowHeight = 20;
constexpr double kAbsentColumnWidth = 100;
// Zero alpha has two uses: buildCell adds no background box for it, and text that the overlay
// paints keeps its room in the cell without showing.
constexpr tk::Color kTransparent = 0;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// Falls back to absent without a context, without a table model, or when the model leaves enabled
// unset, so each caller picks the default for an unknown state.
bool tableEnabled(const TableItemContext* context, bool absent) {
  return context != nullptr && context->tableModel ? context->tableModel->enabled.value_or(absent) : absent;
}

// What a cell's pointer handling needs after its build is gone.
struct CellTarget {
  std::shared_ptr<VTableItem> item;
  std::optional<TableItemContext> context;
  std::int64_t column = 0;
  bool enabled = true;

  // A non-null result implies that context is set, which is why the methods below read context
  // without a further check once they have a table.
  TableImpl* table() const { return context ? context->tableState : nullptr; }

  // Works in the table's coordinates, below the header and after scrolling. With a body top of 24,
  // rows of 20 and a scroll offset of 10, row 3 gives 24 + 60 + 10 - 10 = 84.
  std::int64_t centerY() const {
    const TableImpl* t = table();
    const double h = t && t->rowHeight() ? *t->rowHeight() : kFallbackRowHeight;
    const double top = t && t->bodyTop() ? *t->bodyTop() : 0;
    const double offset = t ? t->verticalScrollOffset() : 0;
    const std::int64_t row = context ? context->rowIndex : 0;
    return roundHalfAway(top + static_cast<double>(row) * h + h / 2 - offset);
  }

  // The column is a model index. Laid-out widths are preferred, because only they come with the
  // display order; a column out of range then gives 0.
  std::int64_t centerX() const {
    TableImpl* t = table();
    if (t == nullptr) return 0;
    const auto& columns = t->getColumns();
    const auto count = static_cast<std::int64_t>(columns.size());
    if (t->columnWidths()) {
      const std::vector<double> widths = t->fixedColumnWidths(count);
      if (column < 0 || column >= count) return 0;
      // The lefts follow the display order but are looked up by model index, so a column the user
      // has moved is found where it is shown.
      const std::vector<double> lefts = column_order::columnLefts(widths, t->displayOrder());
      const auto k = static_cast<std::size_t>(column);
      return roundHalfAway(lefts[k] + widths[k] / 2);
    }
    // Before any layout, widths come from the model in model order, with 100 for a column that has
    // none. For widths 80 and unset, column 1 has its centre at 80 + 50 = 130.
    auto modelWidth = [&](std::int64_t k) {
      return k < count && columns[static_cast<std::size_t>(k)]->width
                 ? static_cast<double>(*columns[static_cast<std::size_t>(k)]->width)
                 : kAbsentColumnWidth;
    };
    double left = 0;
    for (std::int64_t k = 0; k < column && k < count; ++k) left += modelWidth(k);
    return roundHalfAway(left + modelWidth(column) / 2);
  }

  // x and y in the table's coordinates: the pointer's when given, else the cell centre.
  void place(VEvent& event, std::optional<tk::Offset> global) const {
    // The pointer position is global, so it goes through the inverse of the table's own transform.
    // That needs a table box that is attached and has a size, and a transform that can be
    // inverted; failing any of these, the event gets the cell centre rather than no position.
    TableImpl* t = table();
    const tk::RenderObject* object = t != nullptr && t->mounted() ? t->context().renderObject() : nullptr;
    const auto* box = dynamic_cast<const tk::RenderBox*>(object);
    if (global && box != nullptr && box->attached() && box->hasSize()) {
      if (const auto inverse = box->getTransformTo(nullptr).invert()) {
        const tk::Offset local = inverse->mapPoint(*global);
        event.x = roundHalfAway(local.dx);
        event.y = roundHalfAway(local.dy);
        return;
      }
    }
    event.x = centerX();
    event.y = centerY();
  }

  // Disabled cells and cells whose table is no longer mounted stay silent. Every event method
  // starts with this test or its equivalent, since a cell can be pressed after its table has
  // changed.
  bool reports() const { return enabled && table() != nullptr && table()->mounted(); }

  void send(std::int64_t channel, const VEvent& event) const {
    if (const TableImpl* t = table(); t != nullptr && context->tableModel)
      WidgetSwt::sendEvent(*context->tableModel, channel, &event);
  }

  // Selection comes before the event, so the row is already selected in the table state when the
  // host hears of the press. Button 2 leaves the selection as it was.
  void mouseDown(std::int64_t button, std::int64_t count, std::optional<tk::Offset> global) const {
    if (!reports()) return;
    const std::int64_t row = context->rowIndex;
    if (button == 1 || button == 3) table()->selectRowLocally(row);
    VEvent down;
    down.button = button;
    down.count = count;
    down.segments = std::vector<std::int64_t>{row};
    place(down, global);
    send(channel::kMouseMouseDown, down);
  }

  // Sends the mouse event first and then lets handleRowDoubleTap send the default selection, so
  // the host gets two events in that order.
  void doubleClick(std::int64_t button, std::optional<tk::Offset> global) const {
    if (!reports()) return;
    const std::int64_t row = context->rowIndex;
    table()->selectRowLocally(row);
    VEvent twice;
    twice.button = button;
    twice.count = 2;
    place(twice, global);
    send(channel::kMouseMouseDoubleClick, twice);
    table()->handleRowDoubleTap(row);
  }

  void menuPress(std::int64_t button, const tk::PointerEvent& press) const {
    mouseDown(button, 1, press.position);
    // mouseDown returns nothing, and it has just sent an event, so the condition is tested again
    // here before the table state is used.
    if (!reports()) return;
    table()->withholdContextMenu(press.position, press.pointer);
    VEvent detect;
    place(detect, press.position);
    send(channel::kMenuDetectMenuDetect, detect);
  }

  // Decides between middle press, menu press and primary press, in that order; any other
  // combination of buttons does nothing beyond being taken.
  void pressed(const tk::PointerEvent& press) const {
    // Taking the press comes first and happens even for a disabled cell: forwardsMouseDownOf then
    // answers false for this same press, so it is not forwarded a second time as a press on the
    // table.
    if (TableImpl* t = table(); t != nullptr) t->takePress(press);
    if (press.buttons == tk::kMiddleButton) {
      // The middle button reports at the cell centre.
      mouseDown(2, 1, std::nullopt);
      return;
    }
    const std::int64_t button = swtButtonOf(press.buttons);
    // Control turns a primary press into a menu press, and it leaves before registerRowTap, so
    // such a press never counts towards a double click.
    if (isMenuDetectTrigger(button) || tk::HardwareKeyboard::instance().isControlPressed()) {
      menuPress(button, press);
      return;
    }
    if (press.buttons != tk::kPrimaryButton) return;
    const std::int64_t row = context ? context->rowIndex : 0;
    // A disabled cell does not touch the tap counter. The row goes along with the time stamp, so
    // the counter can tell taps on different rows apart.
    const int count = enabled && table() != nullptr ? table()->registerRowTap(row, press.timeStamp) : 1;
    mouseDown(1, count, press.position);
    // The second press sends a mouse down with count 2 and then the double click. Any other count
    // ends with the mouse down.
    if (count == 2) doubleClick(1, press.position);
  }

  // A grayed box goes to unchecked whatever its checked flag says; otherwise the flag flips, with
  // unset read as unchecked. So unset becomes true, true becomes false, and grayed with true
  // becomes false.
  void toggled() const {
    if (!enabled || item == nullptr) return;
    const bool checked = item->grayed.value_or(false) ? false : !item->checked.value_or(false);
    TableImpl* t = table();
    // With no mounted table there is nothing to rebuild and nobody to report to, but the model
    // still takes the new state.
    if (t == nullptr || !t->mounted()) {
      item->checked = checked;
      return;
    }
    // The flag changes inside the rebuild, and the new checkState then makes the record of column
    // 0 differ, which is what replaces the kept cell.
    t->rebuildTable([&] { item->checked = checked; });
    VEvent selection;
    selection.detail = kCheckDetail;
    selection.segments = std::vector<std::int64_t>{context->rowIndex};
    send(channel::kSelectionSelection, selection);
  }
};

tk::Alignment cellAlignment(std::int64_t alignment) {
  if (alignment == kCenter) return tk::Alignment::center();
  if (alignment == kRight) return tk::Alignment::centerRight();
  return tk::Alignment::centerLeft();
}

tk::TextAlign textAlignOf(std::int64_t alignment) {
  if (alignment == kCenter) return tk::TextAlign::center;
  if (alignment == kRight) return tk::TextAlign::right;
  return tk::TextAlign::left;
}

HoverZoomLook zoomLookOf(const TableThemeExtension& theme) {
  HoverZoomLook look;
  look.enabled = theme.cellHoverZoom;
  look.scale = theme.cellHoverZoomScale;
  // The look counts its duration in plain microseconds, so 150 ms becomes 150000.
  look.duration = std::chrono::duration_cast<std::chrono::microseconds>(theme.cellHoverZoomDuration).count();
  return look;
}

}  // namespace

// ---- kept cells ----

std::vector<KeptCellStore::Slot>& KeptCellStore::slotsFor(const std::shared_ptr<VTableItem>& item, std::size_t count,
                                                          std::int64_t row, RowWindow window) {
  // Rows well away from the window let go of their cells, so that scrolling
  // through a long table keeps a few windows' worth at most.
  const std::int64_t span = std::max<std::int64_t>(16, window.end - window.first);
  // Clearing out waits until more than four spans of rows are kept. For the window 100 to 130 the
  // span is 30: above 120 entries, rows 70 to 159 stay and the others go.
  if (kept.size() > static_cast<std::size_t>(4 * span)) {
    std::erase_if(kept, [&](const auto& entry) {
      const Kept& k = entry.second;
      return k.item.expired() || k.row < window.first - span || k.row >= window.end + span;
    });
  }
  // This comes after the clearing, so the entry handed out cannot be erased by the same call. The
  // reference holds until a later call drops the entry.
  Kept& entry = kept[item.get()];
  // The map key is a bare address, which a new item may reuse. Comparing ownership both ways tells
  // whether it is still the same shared object; a fresh entry has an empty pointer and fails the
  // test too.
  const bool same = !entry.item.owner_before(item) && !item.owner_before(entry.item) && !entry.item.expired();
  // Another column count empties all the slots, since a slot is found by its column index alone.
  if (!same || entry.slots.size() != count) {
    entry.item = item;
    entry.slots.assign(count, Slot{});
  }
  // Updated even when the slots are reused, because the clearing above goes by the row the item
  // was last built for.
  entry.row = row;
  return entry.slots;
}

KeptCellStore& TableImpl::keptCellStore() {
  if (!keptCellsByItem_) keptCellsByItem_ = std::make_shared<KeptCellStore>();
  return *keptCellsByItem_;
}

// ---- the cells of a row ----

std::vector<tk::WidgetPtr> TableItemImpl::buildCells(tk::BuildContext& context, const TableThemeExtension& theme) {
  const VTableItem& it = item();
  const TableItemContext* table = context_ ? &*context_ : nullptr;
  const std::int64_t row = table ? table->rowIndex : 0;
  const bool textEnabled = tableEnabled(table, false);
  const VTable* tableModel = table ? table->tableModel.get() : nullptr;
  const bool selected = table && table->tableState && table->tableState->isItemSelected(it);
  const bool check = tableModel && (tableModel->style & swt::kCheck) != 0;
  std::size_t count = it.texts ? it.texts->size() : 0;
  // The table's columns overrule the item's texts: three texts under two columns give two cells. A
  // row with neither still gets one.
  if (tableModel && tableModel->columns) count = tableModel->columns->size();
  count = std::max<std::size_t>(1, count);

  // Without a table state or an item there is nowhere to keep cells, so these empty slots make
  // every cell build anew.
  std::vector<KeptCellStore::Slot> loose(count);
  std::vector<KeptCellStore::Slot>* slots = &loose;
  if (table && table->tableState && item_)
    slots = &table->tableState->keptCellStore().slotsFor(item_, count, row, table->tableState->lastRowWindow());
  // The row's colour may be translucent, so it is laid over the table's background to get the
  // ground that text is really seen on. getCellTextColor passes it on for the contrast.
  const tk::Color rowGround =
      table && table->tableState ? table->tableState->rowBackgroundColor(row, it, theme) : kTransparent;
  const tk::Color ground =
      theme_record::over(rowGround, textEnabled ? theme.backgroundColor : theme.disabledBackgroundColor);
  const auto configRecord = getConfigFlags();

  std::vector<tk::WidgetPtr> cells;
  cells.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto k = static_cast<std::int64_t>(i);
    const auto* entry = entryAt(it.texts, k);
    const std::u16string text = entry ? entry->value_or(u"") : u"";
    tk::Color textColor = getCellTextColor(context, k, theme, selected, textEnabled, ground);
    // The text stays in the cell, only invisible, so the layout is the same whether or not the
    // overlay is up.
    if (overlayDraws(it.paintedTexts, k)) textColor = kTransparent;
    // The font is the first one set among the cell's, the item's and the table's.
    std::shared_ptr<VFont> font = sharedEntryAt(it.fonts, k);
    if (!font) font = it.font;
    if (!font && table) font = table->tableFont;
    std::int64_t alignment = kLeft;
    if (tableModel && tableModel->columns && i < tableModel->columns->size())
      alignment = (*tableModel->columns)[i]->alignment.value_or(kLeft);
    // A flexible width leaves this empty. It is not passed to buildCell and matters only to the
    // record: a new fixed width forces a new cell.
    std::optional<double> fixedWidth;
    if (table && table->tableState && table->tableState->columnWidths()) {
      const auto& widths = *table->tableState->columnWidths();
      if (const auto w = widths.find(i); w != widths.end() && !w->second.isFlex()) fixedWidth = w->second.fixedWidth();
    }
    const tk::EdgeInsets padding =
        table && table->tableState ? table->tableState->columnCellPadding(k, theme) : theme.cellPadding;
    const std::shared_ptr<VImage> image = cellImageForColumn(k);

    TableCellRecord record;
    record.text = text;
    record.font = font.get();
    record.textColor = textColor;
    record.alignment = alignment;
    // The press target holds the row index, so an item that moves to another row needs a new cell
    // even when it looks the same.
    record.rowIndex = row;
    record.enabled = textEnabled;
    record.selected = selected;
    record.check = check;
    // Kept to column 0, so that toggling the box does not by itself make the records of the other
    // columns differ.
    if (check && k == 0) record.checkState = std::pair{it.checked.value_or(false), it.grayed.value_or(false)};
    record.image = image.get();
    // Records compare pointers, not contents. The data pointer stands beside the image's own, so
    // new data set on the same image object is noticed.
    record.imageData = image ? image->imageData.get() : nullptr;
    record.background = getCellBackgroundColor(k);
    record.fixedWidth = fixedWidth;
    record.padding = padding;
    record.theme = &theme;
    record.config = configRecord.get();
    record.measureEpoch = measureEpoch();
    record.table = table ? table->table : nullptr;

    KeptCellStore::Slot& slot = (*slots)[i];
    // The text style is worked out only on a miss, and the record is stored after the cell it
    // describes.
    if (!slot.record || *slot.record != record || !slot.cell) {
      const tk::TextStyle style = widget_utils::getTextStyle(theme.cellTextStyle, font.get(), textColor);
      slot.cell = buildCell(k, text, style, theme, row, check && k == 0, padding, alignment);
      slot.record = std::move(record);
    }
    cells.push_back(slot.cell);
  }
  return cells;
}

tk::WidgetPtr TableItemImpl::buildCell(std::int64_t column, const std::u16string& text, const tk::TextStyle& style,
                                       const TableThemeExtension& theme, std::int64_t rowIndex, bool checkColumn,
                                       const tk::EdgeInsets& padding, std::int64_t alignment) {
  (void)rowIndex;
  const TableItemContext* table = context_ ? &*context_ : nullptr;
  const std::shared_ptr<VImage> image = cellImageForColumn(column);
  // An unset enabled counts as true here, where it decides on presses, the check box and the icon.
  const bool enabled = tableEnabled(table, true);
  const tk::Color background = getCellBackgroundColor(column);
  const double height = table && table->tableState && table->tableState->rowHeight() ? *table->tableState->rowHeight()
                                                                                     : kFallbackRowHeight;
  // A lone check box or image has no text beside it that could take the column's alignment, so the
  // content itself is aligned. In every other case the text fills the remaining room and aligns
  // within it.
  const bool checkOnly = checkColumn && text.empty() && !image;
  const bool imageOnly = !checkColumn && text.empty() && image;
  tk::Alignment aligned = cellAlignment(alignment);

  tk::TextOptions options;
  options.maxLines = 1;
  options.ellipsis = u"\u2026";
  options.softWrap = false;
  options.textAlign = textAlignOf(alignment);
  tk::WidgetPtr content;
  if (checkOnly) {
    content = buildCheckbox(theme, enabled);
  } else if (imageOnly) {
    content = buildImageIcon(image, enabled, style, theme);
  } else {
    std::vector<tk::WidgetPtr> parts;
    if (checkColumn) parts.push_back(buildCheckbox(theme, enabled));
    if (image) {
      parts.push_back(buildImageIcon(image, enabled, style, theme));
    } else if (keepsEmptyImageSlot(column)) {
      // As wide as a square icon plus its gap, so texts line up between rows with and without an
      // image: font size 14 and padding 8 give 22.
      parts.push_back(tk::make<tk::SizedBox>(style.fontSize.value_or(kFallbackFontSize) + theme.cellPadding.left, 0.0));
    }
    parts.push_back(tk::make<tk::Expanded>(tk::make<tk::Text>(text, style, options)));
    tk::RenderFlex::Config row;
    row.crossAxisAlignment = tk::CrossAxisAlignment::center;
    content = tk::make<tk::Row>(std::move(parts), row);
    // The text aligns inside its room; the row itself starts at the left.
    aligned = tk::Alignment::centerLeft();
  }
  content = tk::make<CellHoverZoom>(zoomLookOf(theme), aligned, std::move(content));
  // The colour goes around the padding, so it fills the cell to its edges, and the fixed height
  // goes around both.
  tk::WidgetPtr cell = tk::make<tk::Padding>(padding, tk::make<tk::Align>(aligned, std::move(content)));
  if (tk::colorAlpha(background) != 0) cell = tk::make<tk::ColoredBox>(background, std::move(cell));
  cell = tk::make<tk::SizedBox>(std::nullopt, height, std::move(cell));

  // The listener shares ownership of this target instead of capturing the builder, which for table
  // rows is a local object in the wrapper.
  auto target = std::make_shared<CellTarget>();
  target->item = item_;
  target->context = context_;
  target->column = column;
  target->enabled = enabled;
  OwnPressListener::Callbacks press;
  press.onPointerDown = [target](const tk::PointerEvent& down) { target->pressed(down); };
  // Opaque hit testing lets the blank parts of the cell take presses as well.
  return tk::make<OwnPressListener>(std::move(press), std::move(cell), tk::HitTestBehavior::opaque);
}

tk::WidgetPtr TableItemImpl::buildImageIcon(const std::shared_ptr<VImage>& image, bool enabled,
                                            const tk::TextStyle& style, const TableThemeExtension& theme) {
  // Icons follow the font size: at 14 an image may be up to 84 wide and 14 high, with a square
  // placeholder until it is there.
  const double size = style.fontSize.value_or(kFallbackFontSize);
  ImageRequest request;
  request.enabled = enabled;
  request.renderAsIcon = true;
  request.height = size;
  request.constraints = tk::BoxConstraints{0, 6 * size, 0, size};
  tk::WidgetPtr placeholder = tk::make<tk::SizedBox>(size, size);
  return tk::make<tk::Padding>(tk::EdgeInsets{0, 0, theme.cellPadding.left, 0},
                               tk::make<AsyncImage>(image, request, placeholder));
}

tk::WidgetPtr TableItemImpl::buildCheckbox(const TableThemeExtension& theme, bool enabled) {
  const VTableItem& it = item();
  // The column stays at 0, the only one that gets a check box; toggled does not read it.
  auto target = std::make_shared<CellTarget>();
  target->item = item_;
  target->context = context_;
  target->enabled = enabled;
  return tk::make<tk::Padding>(
      tk::EdgeInsets{0, 0, theme.cellPadding.left, 0},
      tk::make<TableCheckboxButtonWrapper>(it.id, it.checked.value_or(false), it.grayed.value_or(false), enabled,
                                           [target] { target->toggled(); }));
}

// ---- images and colours ----

bool TableItemImpl::overlayDraws(const OptionalList<std::int64_t>& columns, std::int64_t column) {
  // Being listed is not enough: the item's overlay must be shown too, and until then the cell
  // draws its own text or image.
  return columns && std::find(columns->begin(), columns->end(), column) != columns->end() &&
         OwnerDrawnRowOverlay::isShown(item().id);
}

bool TableItemImpl::keepsEmptyImageSlot(std::int64_t column) {
  const TableItemContext* table = context_ ? &*context_ : nullptr;
  return column == 0 && table && table->tableModel && table->tableModel->firstColumnImage.value_or(false) &&
         !overlayDraws(item().paintedImages, 0);
}

std::shared_ptr<VImage> TableItemImpl::cellImageForColumn(std::int64_t column) {
  const VTableItem& it = item();
  if (overlayDraws(it.paintedImages, column)) return nullptr;
  // Once the item has an image list, the list alone decides, even for column 0; the single image
  // serves only items without one.
  if (it.images) return sharedEntryAt(it.images, column);
  return column == 0 ? it.image : nullptr;
}

std::optional<tk::Color> TableItemImpl::getCellBackground(std::int64_t column) {
  const auto colour = sharedEntryAt(item().backgrounds, column);
  if (!colour) return std::nullopt;
  return widget_utils::colorOf(*colour);
}

tk::Color TableItemImpl::getCellBackgroundColor(std::int64_t column) {
  const VTableItem& it = item();
  // The mere presence of the painted list clears the background of every cell in the row, not just
  // of the columns it names.
  if (it.paintedTexts) return kTransparent;
  const TableItemContext* table = context_ ? &*context_ : nullptr;
  const bool selected = table && table->tableState && table->tableState->isItemSelected(it);
  if (const auto cell = widget_utils::cellDataBackground(sharedEntryAt(it.backgrounds, column).get(), selected))
    return *cell;
  return widget_utils::getBackgroundColor(it.background.get(), kTransparent);
}

std::shared_ptr<VColor> TableItemImpl::getCellForeground(std::int64_t column) {
  return sharedEntryAt(item().foregrounds, column);
}

tk::Color TableItemImpl::getCellTextColor(tk::BuildContext& context, std::int64_t column,
                                          const TableThemeExtension& theme, bool selected, bool enabled,
                                          tk::Color ground) {
  const VTableItem& it = item();
  // The host's colour is looked for in the cell, then the item, then the table. The theme's colour
  // is worked out separately, and there disabled wins over selected.
  std::shared_ptr<VColor> model = getCellForeground(column);
  if (!model) model = it.foreground;
  if (!model && context_) model = context_->tableForeground;
  const tk::Color themeColor =
      enabled ? (selected ? theme.rowSelectedTextColor : theme.rowTextColor) : theme.rowDisabledTextColor;
  return widget_utils::cellTextColor(context, sharedEntryAt(it.backgrounds, column).get(), themeColor, model.get(),
                                     ground, selected, theme.minTextContrast);
}

std::int64_t TableItemImpl::computeCellCenterX(std::int64_t column) {
  CellTarget target;
  target.context = context_;
  target.column = column;
  return target.centerX();
}

std::int64_t TableItemImpl::computeCellCenterY(std::int64_t row) {
  CellTarget target;
  target.context = context_;
  // The target has its own copy of the context, so changing the row here leaves this item's own
  // row alone.
  if (target.context) target.context->rowIndex = row;
  return target.centerY();
}

// ---- a TableItem mounted on its own ----

tk::WidgetPtr TableItemImpl::build(tk::BuildContext& context) {
  const auto* shown = context.dependOnInheritedWidgetOfExactType<Theme>();
  const tk::ThemeExtensions& records = shown == nullptr ? baselineRecords() : shown->data().extensions;
  const auto* record = records.get<TableThemeExtension>();
  // Without a table record in the theme there are no sizes or colours to build with, so the item
  // takes no room.
  if (record == nullptr) return tk::SizedBox::shrink();
  const TableThemeExtension& theme = *record;
  const VTableItem& it = item();
  std::u16string text;
  if (it.texts && !it.texts->empty()) text = (*it.texts)[0].value_or(u"");
  const tk::TextStyle style =
      widget_utils::getTextStyle(theme.cellTextStyle, it.font.get(), theme.cellTextStyle.color.value_or(0xFF000000));
  // A list that has entries decides by its first one, even if that is null; the item's single
  // image is used only when the list is missing or empty.
  std::shared_ptr<VImage> image = it.images && !it.images->empty() ? (*it.images)[0] : nullptr;
  if (!it.images || it.images->empty()) image = it.image;
  std::vector<tk::WidgetPtr> parts;
  if (image) parts.push_back(buildImageIcon(image, true, style, theme));
  tk::TextOptions options;
  options.maxLines = 1;
  parts.push_back(tk::make<tk::Text>(text, style, options));
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  row.crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::make<tk::SizedBox>(std::nullopt, TableImpl::calculateRowHeight(style, theme),
                                tk::make<tk::Padding>(theme.cellPadding, tk::make<tk::Row>(std::move(parts), row)));
}

// ---- the wrapper ----

TableItemSwtWrapper::TableItemSwtWrapper(std::shared_ptr<VTableItem> item, std::int64_t rowIndex, TableImpl& tableState,
                                         const TableSwt& table, std::shared_ptr<VTable> tableModel,
                                         std::shared_ptr<VFont> tableFont, std::shared_ptr<VColor> tableForeground)
    : item_(std::move(item)),
      context_{rowIndex, &table, std::move(tableModel), &tableState, std::move(tableFont), std::move(tableForeground)} {
}

// The item and context must be set before the call, since buildCells reads both. The context is
// copied, so the wrapper can build again.
std::vector<tk::WidgetPtr> TableItemSwtWrapper::buildCells(tk::BuildContext& context,
                                                           const TableThemeExtension& theme) const {
  TableItemImpl impl;
  impl.setItem(item_);
  impl.setContext(context_);
  return impl.buildCells(context, theme);
}

}  // namespace kestrel
