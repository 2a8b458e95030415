// The SWT StyledText: the host owns the text, the styles, the caret and the
// selection; this state turns each model into one immutable TextShape and
// paints it through the scene painter behind a repaint boundary of its own,
// as a slab of at most 1.5 view heights that moves in quarter steps. The
// carets paint in a layer above it, so that the 560 ms blink repaints only
// them. Margin strips, a block selection, the host's GC drawing over the
// text and the canvas's own scroll bars complete it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/families/canvas/canvas_tessel.h"
#include "kestrel/src/families/styledtext/editing_state.h"
#include "kestrel/src/families/styledtext/style_resolution.h"
#include "kestrel/src/families/styledtext/text_shape.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/focus.h"

namespace kestrel {

class StyledTextImpl : public CanvasImplOf<StyledTextSwt, VStyledText> {
 public:
  static constexpr double kBarInset = 8;  // the focus target and strips stop short of a bar
  static constexpr tk::Color kDefaultSelection = 0xFF3399FF;

  // The part of the content the text layer paints: all of it, or a slab
  // of 1.5 view heights whose top moves in quarter view heights.
  struct Slab {
    double top = 0;
    double height = 0;
    bool operator==(const Slab&) const = default;
  };
  static Slab paintedSlab(double contentHeight, double viewHeight, double scrollY);

  StyledTextImpl();
  ~StyledTextImpl() override;

  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void setValue(const VWidget& current) override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  LiveMap* liveOfKind() override { return &liveMapOf<StyledTextImpl>(); }

  tk::FocusNode* swtFocusNode() override { return &focusNode_; }
  void takeFocusOnPress() override;
  // Without scroll bars the control's wrap reports the wheel.
  bool forwardsWheelFromWrap() const override;
  // The host's GC surface over the text, never waiting for its first message.
  tk::WidgetPtr wrapWithGCOverlay(tk::WidgetPtr child) override;

  // ---- read by tests and diagnostics
  // The current model's shape, rebuilt first when stale (while mounted).
  TextShapePtr currentTextShape();
  const TextShapePtr& paintedShape() const { return paintedShape_; }
  const Slab& paintedSlabNow() const { return slab_; }
  bool caretOn() const { return caretOn_; }
  const Delimiters& delimiters() const { return delimiters_; }
  const std::u16string& shownText() const { return *shownText_; }
  tk::Color bg();

 private:
  VStyledText& mirror();
  void rebuildShape();
  void rebuildShapeNow();
  void takeStyleIndex();
  tk::Offset scrollOffset();
  tk::Size canvasSize(const TextShape* previous);
  tk::Size computeContentSize();
  void ensureTextMetrics();
  tk::Color textColor();
  tk::WidgetPtr marginStrips(double rightInset, double bottomInset);
  void restartCaretBlink();
  void onFocusChange();
  void onWindowDragged();
  void refitRows();

  tk::FocusNode focusNode_{"StyledText"};
  std::optional<tk::FocusNode::ListenerId> focusListener_;
  bool focused_ = false;
  std::optional<tk::ListenerId> dragListener_;

  TextShapePtr shape_;
  bool shapeStale_ = true;
  Delimiters delimiters_;
  SharedText hostText_;
  SharedText shownText_;
  tk::TimerHandle blinkTimer_;
  bool caretOn_ = true;
  std::optional<int64_t> shownCaret_;
  SharedText metricsText_;
  int64_t lineCount_ = 1;
  int64_t longestLine_ = 0;
  std::optional<double> frozenWrapWidth_;
  std::optional<std::vector<int64_t>> acceptedStyleIndex_;
  std::optional<int64_t> seenVersion_;
  TextShapePtr paintedShape_;
  Slab slab_;
  StyledTextStyles styles_;
  // The model's lists keep their address when the registry writes them, so
  // the editing-state memo is told of changes by these.
  uint64_t stylesRevision_ = 0, styleIndexRevision_ = 0, rendererRevision_ = 0, textRevision_ = 0;
  tk::Lifetime life_;
};

}  // namespace kestrel
