#include "kestrel/src/families/styledtext/styledtext_tessel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <utility>

#include "kestrel/src/config/window_drag.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/styledtext/block_selection_shape.h"
#include "kestrel/src/families/styledtext/caret_painter.h"
#include "kestrel/src/gc/gc_shapes.h"
#include "kestrel/src/marks/perf_marks.h"
#include "kestrel/src/models/caret.h"
#include "kestrel/src/models/scrollbar.h"
#include "kestrel/src/models/styledtextrenderer.h"
#include "kestrel/src/registry/style_index_change.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/styledtext_theme_extension.h"
#include "kestrel/src/theme/settings/styledtext_theme_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {
namespace {

constexpr int64_t kHScroll = 0x100, kVScroll = 0x200, kFullSelection = 0x10000, kRightToLeft = 0x4000000;
constexpr int64_t kStyleIndexTag = 4886, kStylesTag = 4887, kRendererTag = 4880, kTextTag = 4890;

// A bar is shown when the style asks for it and its model does not hide it.
bool barShown(int64_t style, int64_t bit, const std::shared_ptr<VScrollBar>& bar) {
  return (style & bit) != 0 && (!bar || bar->visible != false);
}

double hostLineHeightOf(const VStyledText& model) {
  if (!model.renderer) return 0;
  return static_cast<double>(model.renderer->ascent.value_or(0) + model.renderer->descent.value_or(0));
}

}  // namespace

StyledTextImpl::Slab StyledTextImpl::paintedSlab(double contentHeight, double viewHeight, double scrollY) {
  if (!(viewHeight > 0) || !(contentHeight > 1.5 * viewHeight)) return {0, contentHeight};
  const double quarter = viewHeight / 4;
  const double top = std::max(0.0, std::floor((scrollY - quarter) / quarter) * quarter);
  return {top, std::min(contentHeight - top, 1.5 * viewHeight)};
}

StyledTextImpl::StyledTextImpl() : shownText_(std::make_shared<const std::u16string>()) {}
StyledTextImpl::~StyledTextImpl() = default;

VStyledText& StyledTextImpl::mirror() { return static_cast<VStyledText&>(*stateModel()); }

// ---- lifecycle ----

void StyledTextImpl::initState() {
  CanvasImplOf::initState();
  focusListener_ = focusNode_.addListener(life_.guard([this] { onFocusChange(); }));
  dragListener_ = windowDraggedNotifier().addListener(life_.guard([this] { onWindowDragged(); }));
  takeStyleIndex();
}

void StyledTextImpl::didChangeDependencies() {
  CanvasImplOf::didChangeDependencies();
  shapeStale_ = true;
}

void StyledTextImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  CanvasImplOf::didUpdateWidget(oldWidget);
  if (widgetBase().key() != oldWidget.key()) shapeStale_ = true;
}

void StyledTextImpl::setValue(const VWidget& current) {
  const VStyledText& model = static_cast<const VStyledText&>(current);
  if (model.version != seenVersion_) {
    seenVersion_ = model.version;
    const bool whole = !lastChange || lastChange->count < 0;
    if (whole || lastChange->touches(kStyleIndexTag)) {
      takeStyleIndex();
      ++styleIndexRevision_;
    }
    if (whole || lastChange->touches(kStylesTag)) ++stylesRevision_;
    if (whole || lastChange->touches(kRendererTag)) ++rendererRevision_;
    if (whole || lastChange->touches(kTextTag)) ++textRevision_;
  }
  shapeStale_ = true;
  CanvasImplOf::setValue(current);
}

void StyledTextImpl::dispose() {
  if (dragListener_) windowDraggedNotifier().removeListener(*dragListener_);
  if (focusListener_) focusNode_.removeListener(*focusListener_);
  focusListener_.reset();
  if (blinkTimer_) blinkTimer_->cancel();
  life_.end();
  focusNode_.detach();
  CanvasImplOf::dispose();
}

// A style-index delta applies to the index taken last; one that does not
// fit puts that index back and asks the host for the whole widget.
void StyledTextImpl::takeStyleIndex() {
  VStyledText& model = mirror();
  if (model.styleIndex && !model.styleIndex->empty() && model.styleIndex->front() == kStyleIndexDeltaMarker) {
    std::optional<std::vector<int64_t>> result;
    if (acceptedStyleIndex_) result = applyStyleIndexChange(*acceptedStyleIndex_, *model.styleIndex);
    if (!result) {
      model.styleIndex = acceptedStyleIndex_;
      std::cout << "[delivery] style index change does not fit StyledText/" << model.id << ": asking for it again"
                << std::endl;
      VRegistry::sendRefreshRequest(model.id);
      return;
    }
    model.styleIndex = std::move(*result);
  }
  acceptedStyleIndex_ = model.styleIndex.toOptional();
}

// ---- the shape ----

TextShapePtr StyledTextImpl::currentTextShape() {
  if (shapeStale_ && mounted()) rebuildShape();
  return shape_;
}

void StyledTextImpl::rebuildShape() {
  perfMark("StyledText.rebuildShape", [this] { rebuildShapeNow(); });
}

void StyledTextImpl::rebuildShapeNow() {
  const auto started = std::chrono::steady_clock::now();
  shapeStale_ = false;
  const VStyledText& model = state();

  const std::u16string& text = model.text ? *model.text : std::u16string();
  if (!hostText_ || *hostText_ != text) {
    delimiters_ = Delimiters::of(text);
    hostText_ = std::make_shared<const std::u16string>(text);
    // Without a "\r" the shown text is the host's, one copy for both.
    shownText_ = !Delimiters::hasCarriageReturn(text)
                     ? hostText_
                     : std::make_shared<const std::u16string>(Delimiters::normalize(text));
  }

  const int64_t caretOffset = delimiters_.toShown(model.caretOffset.value_or(0));
  if (caretOffset != shownCaret_) {
    shownCaret_ = caretOffset;
    restartCaretBlink();
  }
  const tk::Color ink = textColor();
  CaretInfo caret;
  caret.offset = caretOffset;
  if (const std::shared_ptr<VCaret> modelCaret = currentOf(model.caret); modelCaret && modelCaret->bounds) {
    if (modelCaret->bounds->width >= 1) caret.width = static_cast<double>(modelCaret->bounds->width);
    if (modelCaret->bounds->height >= 1) caret.height = static_cast<double>(modelCaret->bounds->height);
  }
  caret.color = ink;
  caret.widgetId = model.id;

  const tk::Color selectionColor = StyledTextStyles::selectionColor(model);
  const std::optional<tk::Color> selectionForeground = StyledTextStyles::selectionForeground(model);
  std::vector<SelectionInfo> selections;
  if (model.selectionRanges) {
    const std::vector<int64_t>& ranges = *model.selectionRanges;
    const auto shown = [this](int64_t host) { return host - delimiters_.before(host); };
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
      if (ranges[i + 1] == 0) continue;
      SelectionInfo info = SelectionInfo::fromRange(shown(ranges[i]), shown(ranges[i] + ranges[i + 1]));
      info.background = selectionColor;
      info.foreground = selectionForeground.value_or(SelectionInfo::kDefaultForeground);
      selections.push_back(info);
    }
  }
  std::optional<SelectionInfo> primary;
  if (!selections.empty()) {
    primary = selections.front();
  } else if (model.selection && model.selection->x != model.selection->y) {
    primary = SelectionInfo::fromRange(delimiters_.toShown(model.selection->x), delimiters_.toShown(model.selection->y))
                  .copyWith(selectionColor, selectionForeground);
  }

  std::vector<int64_t> carets;
  if (model.caretOffsets)
    for (const int64_t offset : *model.caretOffsets) carets.push_back(delimiters_.toShown(offset));

  LineProperties lineProperties;
  lineProperties.alignment = model.alignment;
  lineProperties.indent = model.indent;
  lineProperties.justify = model.justify;
  lineProperties.wrapIndent = model.wrapIndent;

  const TextStylePtr defaultStyle = styles_.stableDefaultStyle(model, ink);
  const TextEditingStatePtr editing = styles_.editingStateFor({
      .model = model,
      .styleIndex = model.styleIndex ? &*model.styleIndex : nullptr,
      .stylesRevision = stylesRevision_,
      .styleIndexRevision = styleIndexRevision_,
      .rendererRevision = rendererRevision_,
      .textRevision = textRevision_,
      .delimiters = delimiters_,
      .shownText = *shownText_,
      .defaultStyle = defaultStyle,
      .textColor = ink,
  });

  std::optional<std::vector<int64_t>> lineSpacings;
  if (model.renderer && model.renderer->lineSpacings) lineSpacings = model.renderer->lineSpacings.toOptional();
  TextShapeConfig config{
      .text = shownText_,
      .origin = {static_cast<double>(model.leftMargin.value_or(0)), static_cast<double>(model.topMargin.value_or(0))},
      .defaultStyle = defaultStyle,
      .caret = caret,
      .wordWrap = model.wordWrap.value_or(false),
      .size = canvasSize(shape_.get()),
      .editable = model.editable.value_or(false),
      .widgetId = model.id,
      .editingState = editing,
      .selection = primary,
      .hostLineHeight = hostLineHeightOf(model),
      .tabs = model.tabs.value_or(4),
      .tabStops = model.tabStops.toOptional(),
      .lineProperties = lineProperties,
      .lineSpacing = static_cast<double>(model.lineSpacing.value_or(0)),
      .lineSpacings = std::move(lineSpacings),
      .textDirection = (model.style & kRightToLeft) != 0 ? tk::TextDirection::rtl : tk::TextDirection::ltr,
      .fullSelection = (model.style & kFullSelection) != 0,
      .carets = std::move(carets),
      .selections = std::move(selections),
      .styleToken = styles_.styleToken(),
      .fixedLineHeight = model.fixedLineHeight.value_or(false),
  };
  auto shape = std::make_shared<TextShape>(std::move(config));
  if (shape_) shape->inheritMeasurementsFrom(shape_);
  shape->setOnRowsOutgrown(life_.guard([this] {
    tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) { refitRows(); }));
  }));
  shape_ = std::move(shape);

  StyledTextCounters& counters = StyledTextCounters::current();
  counters.rebuildCalls += 1;
  counters.rebuildMicros +=
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
}

void StyledTextImpl::refitRows() {
  if (!mounted() || !shape_ || !shape_->rowsOutgrown()) return;
  rebuildWith([this] { shapeStale_ = true; });
}

tk::Offset StyledTextImpl::scrollOffset() {
  const VStyledText& model = state();
  return {static_cast<double>(model.horizontalPixel.value_or(0)), static_cast<double>(model.topPixel.value_or(0))};
}

// While a window is dragged by its edge, wrapped text keeps the width it had.
tk::Size StyledTextImpl::canvasSize(const TextShape* previous) {
  const tk::Size bounds = getBounds();
  if (state().wordWrap == true && windowDragged()) {
    if (!frozenWrapWidth_) frozenWrapWidth_ = previous ? previous->config().size.width : bounds.width;
    return {*frozenWrapWidth_, bounds.height};
  }
  frozenWrapWidth_.reset();
  return bounds;
}

// The line count and the longest line come from the shape's split of the
// text, so the text is not walked for them again.
void StyledTextImpl::ensureTextMetrics() {
  if (!shape_ || metricsText_ == shape_->config().text) return;
  metricsText_ = shape_->config().text;
  const std::vector<int64_t>& starts = shape_->lineStarts();
  const auto length = static_cast<int64_t>(shape_->text().size());
  lineCount_ = std::max<int64_t>(1, static_cast<int64_t>(starts.size()));
  longestLine_ = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const int64_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : length;
    longestLine_ = std::max(longestLine_, end - starts[i]);
  }
}

tk::Size StyledTextImpl::computeContentSize() {
  const tk::Size bounds = getBounds();
  const VStyledText& model = state();
  if (shownText_->empty()) return bounds;
  const double fontSize =
      shape_ && shape_->config().defaultStyle ? shape_->config().defaultStyle->fontSize.value_or(12) : 12;
  const double host = hostLineHeightOf(model);
  const double lineHeight = host >= 1 ? host : 1.4 * fontSize;
  ensureTextMetrics();
  double height = static_cast<double>(lineCount_) * lineHeight;
  if (shape_) {
    height = static_cast<double>(model.topMargin.value_or(0)) + shape_->textHeight() +
             static_cast<double>(model.bottomMargin.value_or(0));
  }
  height = std::max(height, bounds.height);
  const double width = model.wordWrap == true
                           ? bounds.width
                           : std::max(bounds.width, fontSize * 0.6 * static_cast<double>(longestLine_) + 20);
  return {width, height};
}

// ---- colours ----

tk::Color StyledTextImpl::bg() {
  tk::BuildContext& context = this->context();
  if (const std::optional<tk::Color> parent = ParentBackgroundScope::backgroundOf(context)) return *parent;
  const VStyledText& model = state();
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  if (const auto* theme = context.getInheritedWidgetOfExactType<Theme>())
    place.surface = theme->data().scheme.surface();
  return getStyledTextBackgroundColor(place, model, themeRecordOf<StyledTextThemeExtension>(context),
                                      model.editable == true, std::nullopt);
}

tk::Color StyledTextImpl::textColor() {
  tk::BuildContext& context = this->context();
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  return getStyledTextColor(place, state(), themeRecordOf<StyledTextThemeExtension>(context), bg());
}

// ---- focus and blink ----

void StyledTextImpl::onFocusChange() {
  if (!mounted()) return;
  const bool focused = focusNode_.hasFocus();
  if (focused == focused_) return;
  focused_ = focused;
  if (focused) {
    WidgetSwt::sendEvent(*stateModel(), channel::kFocusFocusIn);
    restartCaretBlink();
  } else {
    if (blinkTimer_) blinkTimer_->cancel();
    WidgetSwt::sendEvent(*stateModel(), channel::kFocusFocusOut);
  }
  rebuildWith({});
}

void StyledTextImpl::restartCaretBlink() {
  if (blinkTimer_) blinkTimer_->cancel();
  blinkTimer_.reset();
  caretOn_ = true;
  if (!focusNode_.hasFocus()) return;
  blinkTimer_ = tk::Loop::current().startPeriodic(CaretInfo::kBlinkPeriodMs * 1000, life_.guard([this] {
    if (mounted()) rebuildWith([this] { caretOn_ = !caretOn_; });
  }));
}

void StyledTextImpl::onWindowDragged() {
  if (windowDragged() || !frozenWrapWidth_ || !mounted()) return;
  rebuildWith([this] { shapeStale_ = true; });
}

bool StyledTextImpl::forwardsWheelFromWrap() const {
  return (liveWidget().widgetValue()->style & (kHScroll | kVScroll)) == 0;
}

void StyledTextImpl::takeFocusOnPress() { focusNode_.requestFocus(); }

// ---- build ----

tk::WidgetPtr StyledTextImpl::marginStrips(double rightInset, double bottomInset) {
  const VStyledText& model = state();
  if (!model.marginColor) return nullptr;
  const tk::Color color = widget_utils::getBackgroundColor(model.marginColor.get(), tk::colors::transparent);
  const double left = static_cast<double>(model.leftMargin.value_or(0));
  const double top = static_cast<double>(model.topMargin.value_or(0));
  const double right = static_cast<double>(model.rightMargin.value_or(0));
  const double bottom = static_cast<double>(model.bottomMargin.value_or(0));
  std::vector<tk::WidgetPtr> strips;
  const auto strip = [&](tk::Positioned::Edges edges) {
    strips.push_back(tk::make<tk::Positioned>(edges, tk::make<tk::ColoredBox>(color)));
  };
  if (left > 0) strip({0.0, 0.0, std::nullopt, bottomInset, left, std::nullopt});
  if (top > 0) strip({0.0, 0.0, rightInset, std::nullopt, std::nullopt, top});
  if (right > 0) strip({std::nullopt, 0.0, rightInset, bottomInset, right, std::nullopt});
  if (bottom > 0) strip({0.0, std::nullopt, rightInset, bottomInset, std::nullopt, bottom});
  if (strips.empty()) return nullptr;
  return tk::Positioned::fill(tk::make<tk::IgnorePointer>(tk::make<tk::Stack>(std::move(strips))));
}

tk::WidgetPtr StyledTextImpl::build(tk::BuildContext& context) {
  if (shapeStale_) rebuildShape();
  const VStyledText& model = state();
  if (model.visible == false) return tk::make<tk::SizedBox>(0.0, 0.0);
  builtAtBounds();
  const tk::Size bounds = getBounds();
  const bool hBar = barShown(model.style, kHScroll, currentOf(model.horizontalBar));
  const bool vBar = barShown(model.style, kVScroll, currentOf(model.verticalBar));
  const tk::Size content = computeContentSize();
  const tk::Offset scroll = scrollOffset();
  slab_ = paintedSlab(content.height, bounds.height, scroll.dy);
  paintedShape_ = shape_;

  auto shapes = std::make_shared<ShapeList>();
  if (shape_) shapes->push_back(shape_);
  if (model.blockSelection == true && model.blockSelectionBounds && model.blockSelectionBounds->width != 0) {
    const VRectangle& r = *model.blockSelectionBounds;
    shapes->push_back(std::make_shared<BlockSelectionShape>(
        tk::Rect::fromLTRB(static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.x + r.width),
                           static_cast<double>(r.y + r.height)),
        StyledTextStyles::selectionColor(model)));
  }
  const std::optional<tk::MediaQueryData> media = tk::MediaQuery::maybeOf(context);
  const double ratio = media ? media->devicePixelRatio : 1.0;

  tk::WidgetPtr text = tk::make<tk::RepaintBoundary>(
      tk::make<tk::CustomPaint>(std::make_shared<ScenePainter>(bg(), std::move(shapes), ratio, slab_.top), nullptr,
                                nullptr, tk::Size{content.width, slab_.height}));
  text = tk::make<tk::Positioned>(
      tk::Positioned::Edges{-scroll.dx, slab_.top - scroll.dy, std::nullopt, std::nullopt, content.width, slab_.height},
      std::move(text));
  tk::WidgetPtr carets = tk::make<tk::Positioned>(
      tk::Positioned::Edges{-scroll.dx, -scroll.dy, std::nullopt, std::nullopt, content.width, content.height},
      tk::make<tk::CustomPaint>(nullptr, nullptr, std::make_shared<CaretPainter>(shape_, focused_ && caretOn_),
                                content));
  tk::WidgetPtr layers =
      tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::SizedBox>(bounds.width, bounds.height),
                                                     std::move(text), std::move(carets)},
                          tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge);
  if ((model.style & (kHScroll | kVScroll)) != 0) layers = wrapWithScrollbars(std::move(layers));

  const double rightInset = vBar ? kBarInset : 0, bottomInset = hBar ? kBarInset : 0;
  tk::FocusOptions options;
  options.debugLabel = "StyledText";
  options.focusNode = &focusNode_;
  options.skipTraversal = model.tabStop == false;
  options.onKeyEvent = [watch = life_.watch(), this](tk::FocusNode&, const tk::KeyEvent& event) {
    return watch.alive() ? sendKeyOf(focusNode_, event) : tk::KeyEventResult::ignored;
  };
  tk::WidgetPtr focusTarget = tk::make<tk::Focus>(
      std::move(options), tk::make<tk::Padding>(tk::EdgeInsets{0, 0, rightInset, bottomInset}, tk::SizedBox::expand()));

  std::vector<tk::WidgetPtr> stack{tk::Positioned::fill(std::move(layers))};
  if (tk::WidgetPtr strips = marginStrips(rightInset, bottomInset)) stack.push_back(std::move(strips));
  stack.push_back(tk::Positioned::fill(std::move(focusTarget)));
  tk::WidgetPtr body = tk::make<tk::SizedBox>(
      bounds.width, bounds.height,
      tk::make<tk::Stack>(std::move(stack), tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge));
  if (model.dropTargetId) body = wrapControlDropTarget(std::move(body));
  return tk::make<tk::RepaintBoundary>(wrap(context, std::move(body), 1.0, false));
}

tk::WidgetPtr StyledTextImpl::wrapWithGCOverlay(tk::WidgetPtr child) { return wrapWithHeldGCOverlay(std::move(child)); }

}  // namespace kestrel
