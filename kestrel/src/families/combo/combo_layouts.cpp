// What a Combo builds: the drop-down field with its arrow and its list in
// the pop-up layer, the SIMPLE field over its list, the list rows and the
// read-only value.
#include <algorithm>

#include "kestrel/src/controls/drop_down_layout.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/families/combo/combo_tessel.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "kestrel/src/theme/settings/combo_theme_settings.h"
#include "toolkit/rendering/child_sized_box.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/tap_region.h"

namespace kestrel {

namespace {

// kBorderWidth and kArrowSize have twins in combo_layout::layoutFor(), which takes off 2 for the
// left and right border and 20 for the arrow as plain numbers. If one side changes alone, the
// computed padding no longer fits the field drawn here.
constexpr double kRadius = 4, kBorderWidth = 1, kArrowSize = 20;
constexpr tk::Micros kRowBlend = 150'000;
const tk::EdgeInsets kRowPadding{12, 8, 12, 8};
const tk::EdgeInsets kSimpleFieldPadding{12, 1.5, 12, 1.5};

tk::BoxDecoration frame(tk::Color background, tk::Color border) {
  tk::BoxDecoration d;
  d.color = background;
  d.border = tk::Border::all(border, kBorderWidth);
  d.borderRadius = tk::BorderRadius::circular(kRadius);
  return d;
}

// The decoration with its child inside the border.
tk::WidgetPtr framed(const tk::BoxDecoration& decoration, tk::WidgetPtr child) {
  // The padding is as wide as the border, so a child that fills its box, such as a highlighted
  // row, does not paint over the frame.
  return tk::make<tk::DecoratedBox>(decoration,
                                    tk::make<tk::Padding>(tk::EdgeInsets::all(kBorderWidth), std::move(child)));
}

// ---- the value that clips only when it overflows ----

class RenderClipOverflowingText final : public tk::RenderChildSizedBox {
 public:
  // Paints the text directly when it fits and through a clip when it does not. The 3 is slack on
  // the text's natural width: in a box 100 wide, text of 97 is painted as it is, while text of 98
  // is already clipped.
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* c = child();
    if (c == nullptr) return;
    if (c->getMaxIntrinsicWidth(tk::kInfinity) + 3 > size().width) {
      context.pushClipRect(needsCompositing(), offset, paintBounds(),
                           [c](tk::PaintingContext& ctx, tk::Offset o) { ctx.paintChild(*c, o + c->offset()); });
    } else {
      context.paintChild(*c, offset + c->offset());
    }
  }

 protected:
  // The text keeps its whole line; this box takes the room it is given.
  tk::BoxConstraints childConstraints(const tk::BoxConstraints& constraints) override {
    // Without an upper limit on the width the text is laid out at its full length instead of being
    // squeezed into the box; paint() then cuts off what sticks out.
    return {0, tk::kInfinity, 0, constraints.maxHeight};
  }
};

class ClipOverflowingText final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit ClipOverflowingText(tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderClipOverflowingText>();
  }
};

tk::TextOptions oneLine(tk::BuildContext& context) {
  tk::TextOptions options;
  options.softWrap = false;
  options.maxLines = 1;
  if (const auto media = tk::MediaQuery::maybeOf(context); media && media->textScaleFactor)
    options.textScaleFactor = *media->textScaleFactor;
  return options;
}

// The read-only value: the controller's text on one line.
tk::WidgetPtr comboValueText(const std::shared_ptr<tk::TextEditingController>& controller, tk::TextStyle style) {
  // The builder listens to the controller, so a new text shows without a rebuild of the whole
  // Combo. setValue() relies on this when it skips that rebuild.
  return tk::make<tk::ListenableBuilder>(controller, [controller, style](tk::BuildContext& context) {
    return tk::make<ClipOverflowingText>(tk::make<tk::Text>(controller->text(), style, oneLine(context)));
  });
}

// ---- the list's width ----

// Lays its child out as wide as the child would like to be, within the
// constraints, so that stretched rows all take the widest row's width.
class RenderWidestRow final : public tk::RenderChildSizedBox {
 protected:
  tk::BoxConstraints childConstraints(const tk::BoxConstraints& c) override {
    // The child's wish is kept within the incoming limits: with a minimum of 120, rows wishing for
    // 80 and 90 all become 120 wide, and rows wishing for 80 and 150 become 150. This also gives
    // the stretched rows a finite width when the maximum is unbounded.
    return c.tighten(c.constrainWidth(child()->getMaxIntrinsicWidth(tk::kInfinity)), std::nullopt);
  }
};

class WidestRow final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit WidestRow(tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderWidestRow>();
  }
};

// ---- a row of the list ----

struct RowLook {
  tk::Color highlight = 0;
  tk::Color hover = 0;
  tk::TextStyle style;
  tk::TextStyle highlightedStyle;  // legible on the highlight
};

// One row of either list. The owner decides which row is highlighted and passes it in; the state
// below keeps just whether the pointer is over the row.
class ComboItem final : public tk::StatefulWidget {
 public:
  ComboItem(std::u16string text, bool highlighted, RowLook look, std::function<void()> onSelect,
            std::function<void()> onHover, tk::GlobalKeyPtr rowKey, tk::KeyPtr key)
      : StatefulWidget(std::move(key)),
        text(std::move(text)),
        highlighted(highlighted),
        look(std::move(look)),
        onSelect(std::move(onSelect)),
        onHover(std::move(onHover)),
        rowKey(std::move(rowKey)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::u16string text;
  const bool highlighted;
  const RowLook look;
  const std::function<void()> onSelect;
  const std::function<void()> onHover;  // none: the row shows its own hover
  const tk::GlobalKeyPtr rowKey;        // the highlighted row's, to scroll it into view
};

class ComboItemState final : public tk::StateOf<ComboItem> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    const ComboItem& w = widget();
    // With an onHover, pointing at a row moves the owner's highlight to it, so a hover colour on
    // top of that could show two marked rows at once.
    const bool hovered = hovered_ && !w.onHover;
    QuietAnimatedContainer::Options box;
    box.color = w.highlighted ? w.look.highlight : hovered ? w.look.hover : tk::colors::transparent;
    box.padding = kRowPadding;
    box.child = tk::make<tk::Text>(w.text, w.highlighted ? w.look.highlightedStyle : w.look.style, oneLine(context));
    tk::WidgetPtr row = tk::make<QuietAnimatedContainer>(kRowBlend, std::move(box));
    // The key sits on the painted box, inside the gesture and mouse wrappers, where
    // revealHighlight() measures the row.
    if (w.rowKey) row = tk::make<tk::KeyedSubtree>(std::move(row), w.rowKey);
    tk::GestureDetector::Callbacks tap;
    // Reads widget() when the tap comes, not the w of this build, so a row rebuilt in between uses
    // its current callback.
    tap.onTap = [this] {
      if (widget().onSelect) widget().onSelect();
    };
    row = tk::make<tk::GestureDetector>(std::move(tap), std::move(row), tk::HitTestBehavior::opaque);
    tk::MouseRegion::Callbacks hover;
    hover.onEnter = [this](const tk::PointerEvent&) { setHovered(true); };
    hover.onExit = [this](const tk::PointerEvent&) { setHovered(false); };
    // Entering a row does not move the highlight; movement on it does. A row that is already
    // highlighted reports nothing.
    hover.onHover = [this](const tk::PointerEvent&) {
      if (!widget().highlighted && widget().onHover) widget().onHover();
    };
    return tk::make<tk::MouseRegion>(std::move(hover), std::move(row), std::nullopt, false);
  }

 private:
  void setHovered(bool on) {
    // An exit that arrives after the row is gone is dropped, since setState needs a mounted state.
    if (on == hovered_ || !mounted()) return;
    setState([&] { hovered_ = on; });
  }
  bool hovered_ = false;
};

std::unique_ptr<tk::State> ComboItem::createState() const { return std::make_unique<ComboItemState>(); }

// WidestRow gives the rows one common width, so a highlight runs across the whole list. The column
// is as tall as its rows, and the ScrollView scrolls it when there is less room.
tk::WidgetPtr verticalList(std::vector<tk::WidgetPtr> rows) {
  tk::RenderFlex::Config column;
  column.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column.mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::ScrollView>(tk::Axis::vertical,
                                  tk::make<WidestRow>(tk::make<tk::Column>(std::move(rows), column)));
}

}  // namespace

// ---- the build ----

tk::WidgetPtr ComboImpl::build(tk::BuildContext& context) {
  // Collects colours and text style in a Look, measures the layout from that style, then builds
  // one of the two layouts at the measured size. layout_ must be set before dropDownLayout() runs,
  // which reads its padding and arrow inset.
  const VCombo& m = model();
  if (m.visible == false) return tk::make<tk::SizedBox>(0.0, 0.0);
  builtAtBounds();
  const auto& theme = themeRecordOf<ComboThemeExtension>(context);
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  Look look;
  // An absent enabled looks disabled (typing still goes in, see takesTyping).
  look.enabled = enabledOf(m, AbsentEnabled::disabled);
  look.background = getComboBackgroundColor(place, m, theme, look.enabled);
  look.style = textStyle(context, theme, look.enabled);
  look.border = getComboFrameColor(theme, look.enabled, focused_);
  look.arrow = look.enabled ? theme.comboArrowColor : theme.comboDisabledTextColor;
  look.listBackground = getBackgroundColor(m.background.get(), theme.comboBackgroundColor, &place);
  look.outline = theme.comboBorderColor;
  look.rowHighlight = theme.comboItemSelectedColor;
  look.rowHover = theme.comboItemHoverColor;
  look.minContrast = theme.minTextContrast;
  look.textColor = theme.comboTextColor;
  // Selected text is marked with the primary colour of the nearest Theme at 0.4 opacity; with no
  // Theme above, the focused border colour takes its place.
  const auto* shown = context.dependOnInheritedWidgetOfExactType<Theme>();
  look.selection = tk::colorWithOpacity(shown ? shown->data().scheme.primary() : theme.comboFocusedBorderColor, 0.4);
  layout_ = layoutOf(look.style);
  // setValue() lays out again with this style and compares the result with layout_, to tell
  // whether a new text or new items can do without a rebuild.
  builtStyle_ = look.style;

  tk::WidgetPtr content = simple() ? simpleLayout(look) : dropDownLayout(look);
  // The height is unset for a SIMPLE Combo without bounds; the content then finds its own.
  content = tk::make<tk::SizedBox>(layout_->width, layout_->height, std::move(content));
  content = trackPointer(context, std::move(content));
  DoubleClickWordSelector::Options words;
  // wordField_ runs both ways: reportCaret() writes the field's text and selection into it, and a
  // word chosen by double click comes back through the listener set in initState().
  words.selection = wordField_;
  words.focusNode = focusNode_.get();
  words.onWordSelected = life_.guard([this](std::int64_t, std::int64_t) {
    if (mounted()) focusNode_->requestFocus();
  });
  words.onSecondaryPress = life_.guard([this] {
    caret_.keepCaretOnSecondaryPress(
        controller_->selection(), [this](const tk::TextSelection& s) { controller_->setSelection(s); },
        static_cast<std::int64_t>(controller_->text().size()));
  });
  return inOwnLayer(tk::make<DoubleClickWordSelector>(std::move(words), std::move(content)));
}

tk::WidgetPtr ComboImpl::hitArea(std::function<void()> press, std::function<void()> tap, tk::WidgetPtr child) {
  // Without a press the area answers to a tap, which may itself be empty: a disabled Combo still
  // takes the hit but does nothing. An area built this way is outside the list's tap group, so
  // pressing the text of an editable Combo closes an open list.
  if (!press) {
    tk::GestureDetector::Callbacks callbacks;
    callbacks.onTap = std::move(tap);
    return tk::make<tk::GestureDetector>(std::move(callbacks), std::move(child), tk::HitTestBehavior::opaque);
  }
  OwnPressListener::Callbacks callbacks;
  // Acts when the button goes down, not on release. A press with anything but the primary button
  // alone closes the list, and does nothing if it is closed.
  callbacks.onPointerDown = [this, press = std::move(press)](const tk::PointerEvent& down) {
    if (down.buttons == tk::kPrimaryButton) {
      press();
    } else {
      setListOpen(false);
    }
  };
  // The list's own group: a press here is no press outside the list.
  return tk::make<tk::TapRegion>(
      tk::TapRegion::Options{.group = overlay_.get()},
      tk::make<OwnPressListener>(std::move(callbacks), std::move(child), tk::HitTestBehavior::opaque));
}

tk::WidgetPtr ComboImpl::editableField(const Look& look, bool readOnlyField) {
  tk::TextField::Options o;
  o.controller = controller_;
  o.focusNode = focusNode_.get();
  o.style = look.style;
  o.readOnly = readOnlyField;
  // Disabled only when the host says so: an absent enabled takes typing.
  o.enabled = model().enabled.value_or(true);
  o.cursorColor = look.style.color.value_or(look.textColor);
  o.selectionColor = look.selection;
  o.decoration = std::nullopt;
  if (std::optional<tk::TextInputFilter> limit = limitTo(model().textLimit)) o.inputFilter = std::move(*limit);
  o.onChanged = life_.guard([this](const std::u16string& text) { handleTextChanged(text); });
  // The field takes Enter itself; what it means is the Combo's.
  o.onSubmitted = life_.guard([this](const std::u16string&) { pressEnter(); });
  tk::WidgetPtr field = tk::make<tk::TextField>(std::move(o));
  // The Combo's keys come after the field's own handling (which leaves the
  // arrows, Escape and F4 of a one-line field alone) and before the
  // traversal keys further out.
  return tk::make<tk::Focus>(tk::FocusOptions{.debugLabel = "Combo keys",
                                              .canRequestFocus = false,
                                              .skipTraversal = true,
                                              .onKeyEvent =
                                                  [this, watch = life_.watch()](tk::FocusNode&, const tk::KeyEvent& e) {
                                                    // After dispose() has ended life_, a late key is
                                                    // ignored instead of reaching this object. This
                                                    // Focus cannot take the focus itself, so the focus
                                                    // stays with focusNode_ in the TextField.
                                                    return watch.alive() ? handleKey(e) : tk::KeyEventResult::ignored;
                                                  }},
                             std::move(field));
}

tk::WidgetPtr ComboImpl::dropDownLayout(const Look& look) {
  const bool ro = readOnly(), enabled = look.enabled;
  tk::WidgetPtr field;
  if (ro) {
    // A read-only value has no text field, so this Focus carries focusNode_ itself and its keys
    // come straight to handleKey().
    field =
        tk::make<tk::Focus>(tk::FocusOptions{.debugLabel = "Combo",
                                             .focusNode = focusNode_.get(),
                                             .onKeyEvent =
                                                 [this, watch = life_.watch()](tk::FocusNode&, const tk::KeyEvent& e) {
                                                   return watch.alive() ? handleKey(e) : tk::KeyEventResult::ignored;
                                                 }},
                            comboValueText(controller_, look.style));
  } else {
    field = editableField(look, false);
  }
  field = tk::make<tk::Padding>(layout_->textPadding, tk::make<tk::Align>(tk::Alignment::centerLeft(), field));
  // Read-only: a press anywhere on the value toggles the list. Editable: a tap on the text area
  // gives the field focus, and the arrow toggles the list. Disabled: both functions stay empty.
  std::function<void()> press, tap;
  if (enabled && ro) press = [this] { toggleOverlay(); };
  if (enabled && !ro) tap = [this] { focusNode_->requestFocus(); };
  field = hitArea(std::move(press), std::move(tap), std::move(field));

  const IconGlyph arrowGlyph{material_glyph::kArrowDropDown};
  tk::TextStyle glyphStyle;
  glyphStyle.fontFamily = arrowGlyph.family();
  glyphStyle.fontSize = kArrowSize;
  glyphStyle.height = 1.0;
  glyphStyle.color = look.arrow;
  tk::WidgetPtr arrow = tk::make<tk::Padding>(
      tk::EdgeInsets{0, 0, layout_->arrowInset, 0},
      tk::make<tk::Center>(tk::make<tk::SizedBox>(
          kArrowSize, kArrowSize, tk::make<tk::Center>(tk::make<tk::Text>(arrowGlyph.text(), glyphStyle)))));
  std::function<void()> toggle;
  if (enabled) toggle = [this] { toggleOverlay(); };
  arrow = hitArea(std::move(toggle), nullptr, std::move(arrow));

  tk::RenderFlex::Config row;
  row.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  tk::WidgetPtr anchor =
      framed(frame(look.background, look.border),
             tk::make<tk::Row>(std::vector<tk::WidgetPtr>{tk::make<tk::Expanded>(field), arrow}, row));
  // The key wraps the frame, so anchorInOverlay() measures the field with its border and the list
  // lines up with the outer edge.
  anchor = tk::make<tk::KeyedSubtree>(std::move(anchor), anchorKey_);
  return tk::make<tk::OverlayPortal>(
      overlay_,
      [this, look](tk::BuildContext&) -> tk::WidgetPtr {
        // overlayList() needs the field's position and size, which may not be known yet while the
        // portal's builder runs, so the LayoutBuilder puts the work off until layout. look is
        // captured by value because the build() that owns it has returned by then.
        return tk::make<tk::LayoutBuilder>(
            [this, look, watch = life_.watch()](tk::BuildContext& context, const tk::BoxConstraints&) -> tk::WidgetPtr {
              if (!watch.alive()) return tk::make<tk::SizedBox>(0.0, 0.0);
              return overlayList(context, look);
            });
      },
      std::move(anchor));
}

// The field's rectangle in the overlay's own coordinates, with any scrolling or scaling between
// the two counted in. Gives nothing while either side has no render object or the field has no
// size; overlayList() then shows an empty box.
std::optional<tk::Rect> ComboImpl::anchorInOverlay(tk::BuildContext& overlayContext) const {
  tk::OverlayState* overlay = tk::Overlay::of(overlayContext);
  tk::RenderObject* theater = overlay != nullptr ? overlay->context().renderObject() : nullptr;
  auto* anchor = dynamic_cast<tk::RenderBox*>(anchorKey_->currentRenderObject());
  if (theater == nullptr || anchor == nullptr || !anchor->attached() || !anchor->hasSize()) return std::nullopt;
  return anchor->getTransformTo(theater).mapRect(anchor->paintBounds());
}

tk::WidgetPtr ComboImpl::overlayList(tk::BuildContext& overlayContext, const Look& look) {
  const std::optional<tk::Rect> anchor = anchorInOverlay(overlayContext);
  if (!anchor || !mounted()) return tk::make<tk::SizedBox>(0.0, 0.0);
  // The list's box takes the pointer everywhere: the overlay entry lies
  // above the content, so nothing below sees its presses.
  tk::WidgetPtr list =
      tk::make<tk::Listener>(tk::Listener::Callbacks{}, listRows(look, true), tk::HitTestBehavior::opaque);
  // The radius inside the border is 4 - 1 = 3. The clip keeps the square corners of the first and
  // last row within the rounded frame.
  list = tk::make<tk::ClipRRect>(tk::BorderRadius::circular(kRadius - kBorderWidth), std::move(list));
  list = framed(frame(look.listBackground, look.outline), std::move(list));
  // Shares its group with the press areas made by hitArea(). Otherwise a press on the arrow of an
  // open list would count as outside and close it, and toggleOverlay() would then open it again.
  list = tk::make<tk::TapRegion>(
      tk::TapRegion::Options{.group = overlay_.get(),
                             .onTapOutside = life_.guard([this](const tk::PointerEvent&) { setListOpen(false); })},
      std::move(list));
  // The list is at least as wide as the field but may be wider: under a field of 120, rows needing
  // 90 give a list of 120, while rows needing 200 ask for 202 with the border.
  list = tk::make<tk::ConstrainedBox>(tk::BoxConstraints{layout_ ? layout_->width : 0, tk::kInfinity, 0, tk::kInfinity},
                                      std::move(list));
  return tk::make<DropDownLayout>(*anchor, true, std::move(list));
}

tk::WidgetPtr ComboImpl::listRows(const Look& look, bool dropDown) {
  RowLook rowLook{look.rowHighlight, look.rowHover, look.style, look.style};
  // The highlight is a strong colour: the text on it is kept legible.
  if (look.style.color) {
    // The text is judged against what it stands on: the highlight laid over the background below
    // it. A SIMPLE list is drawn inside the field's frame, hence look.background there. Without a
    // text colour both row styles stay the same.
    const tk::Color ground = theme_record::over(look.rowHighlight, dropDown ? look.listBackground : look.background);
    rowLook.highlightedStyle.color = theme_record::legibleOn(*look.style.color, ground, look.minContrast);
  }
  const std::vector<std::u16string>& all = items();
  const std::u16string text = modelText();
  std::vector<tk::WidgetPtr> rows;
  rows.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::u16string& item = all[i];
    const auto index = static_cast<std::int64_t>(i);
    // In the drop-down the highlight is an index that keys and pointer move, so among equal items
    // a single row shows it. A SIMPLE list goes by the text and marks each item equal to it,
    // duplicates included.
    const bool highlighted = dropDown ? index == highlighted_ : item == text;
    std::function<void()> select, hover;
    if (dropDown) {
      // item is captured by value, because the model's list can be replaced before the row is
      // tapped.
      select = life_.guard([this, item] { onItemSelected(item); });
      hover = life_.guard([this, index] { setHighlighted(index); });
    } else if (look.enabled) {
      select = life_.guard([this, item] { onItemSelected(item); });
    } else {
      select = [] {};
    }
    // highlightKey_ is a global key and may sit on one row at a time, which the index comparison
    // ensures. The rows are keyed by index, not by text, so equal items do not clash.
    rows.push_back(tk::make<ComboItem>(item, highlighted, rowLook, std::move(select), std::move(hover),
                                       dropDown && highlighted ? highlightKey_ : nullptr,
                                       tk::make<tk::ValueKey<std::int64_t>>(index)));
  }
  return verticalList(std::move(rows));
}

tk::WidgetPtr ComboImpl::simpleLayout(const Look& look) {
  tk::WidgetPtr field = tk::make<tk::Padding>(kSimpleFieldPadding, editableField(look, readOnly()));
  tk::BoxDecoration divider;
  divider.color = look.outline;
  tk::WidgetPtr list = listRows(look, false);
  // With bounds the height is fixed and the list takes what the field and the divider leave.
  // Without them there is no spare height for an Expanded child to fill, so the list keeps its
  // own.
  if (positiveSize(model())) list = tk::make<tk::Expanded>(std::move(list));
  tk::RenderFlex::Config column;
  column.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column.mainAxisSize = tk::MainAxisSize::min;
  return framed(
      frame(look.background, look.border),
      tk::make<tk::Column>(
          std::vector<tk::WidgetPtr>{
              field, tk::make<tk::SizedBox>(std::nullopt, kBorderWidth, tk::make<tk::DecoratedBox>(divider)), list},
          column));
}

}  // namespace kestrel
