// The SWT StyledText: the host owns the text, the styles, the caret and the
// selection; this state turns each model into one immutable TextShape and
// paints it through the scene painter behind a repaint boundary of its own,
// as a slab of at most 1.5 view heights that moves in quarter steps. The
// carets paint in a layer above it, so that the 560 ms blink repaints only
// them. Margin strips, a block selection, the host's GC drawing over the
// text and the canvas's own scroll bars complete it.
//
// The host edits the text: it sends each edit as a TextChange, which is
// spliced into the mirror together with the caret, the carets, the
// selections and the style runs until its next model arrives; keys, wheel
// turns and input-method compositions go back to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/controls/wheel_input.h"
#include "kestrel/src/families/canvas/canvas_tessel.h"
#include "kestrel/src/families/styledtext/composed_text_input.h"
#include "kestrel/src/families/styledtext/editing_state.h"
#include "kestrel/src/families/styledtext/geometry_sender.h"
#include "kestrel/src/families/styledtext/style_resolution.h"
#include "kestrel/src/families/styledtext/text_shape.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/focus.h"

namespace kestrel {

// ---- an edit that replaces `replaced` units at `at` by `inserted` units
// (movedStart and movedEnd, editing_state.h, move single positions)

// (start, length) pairs moved by the edit; none is dropped.
std::vector<int64_t> spliceRangePairs(const std::vector<int64_t>& pairs, int64_t at, int64_t replaced,
                                      int64_t inserted);
// A style index (head, then palette entry, start, length per run) moved by
// the edit; a run left empty is dropped.
std::vector<int64_t> spliceStyleIndex(const std::vector<int64_t>& index, int64_t at, int64_t replaced,
                                      int64_t inserted);
void spliceStyleIndexInPlace(std::vector<int64_t>& index, int64_t at, int64_t replaced, int64_t inserted);
// Holds the line split of the new text, derived from the one held for the
// old text object by splitting again only the lines the edit touched.
void noteTextEdit(const SharedText& oldText, const SharedText& newText, int64_t at, int64_t replaced,
                  const std::u16string& insertedText);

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

  // The StyledText widget operations (TextChange, ResendGeometry).
  static void registerOps();
  // A TextChange for the id: false while no StyledText of the id is live,
  // so that the comm holds it until one is.
  static OpResult textChangeOp(int64_t id, Bytes bytes, std::size_t start, std::size_t end);
  // ResendGeometry: the next geometry message is a whole table, sent now.
  static OpResult resendGeometryOp(int64_t id, Bytes bytes, std::size_t start, std::size_t end);

  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void setValue(const VWidget& current) override;
  void dispose() override;
  // Before the host is asked to paint: the geometry it will read first.
  void beforePaintRequest() override;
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
  const std::optional<int64_t>& editedCaret() const { return editedCaret_; }
  const std::optional<std::vector<int64_t>>& editedCarets() const { return editedCarets_; }
  const std::optional<std::vector<int64_t>>& editedSelectionRanges() const { return editedSelectionRanges_; }
  const std::optional<std::vector<int64_t>>& editedStyleIndex() { return editedStyleIndexNow(); }
  double wheelFraction() const { return wheelFraction_; }
  // Null until the text first took focus.
  ComposedTextInput* composedInputIfAny() { return composedInput_.get(); }

  // ---- diagnostics
  // What the test query reports of this control (styledtext_diagnostics.h).
  TaggedMap debugRenderFacts();

 private:
  VStyledText& mirror();
  void rebuildShape();
  void rebuildShapeNow();
  // The delta it applied, as an edit of the style index in force.
  std::optional<StyleIndexEdit> takeStyleIndex();
  // Whether hostText_ holds the model's text.
  bool hostTextHoldsModelText();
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
  void onTextChange(const VEvent& edit);
  void requestText();
  tk::KeyEventResult onKeyEvent(const tk::KeyEvent& event);
  void onWheel(const tk::PointerEvent& event);
  ComposedTextInput& composedInput();
  void sendComposition(const std::u16string& text, int64_t caret, int64_t replaced, bool committed);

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
  std::optional<int64_t> acceptedChecksum_;  // of acceptedStyleIndex_, once known
  // Moved by local edits; preferred over the model's until its next version.
  // The style index takes its edits when it is read: typing makes no pass
  // over the runs until something needs the index (a delta, a build of the
  // editing state from the index, a test).
  std::optional<std::vector<int64_t>> editedStyleIndex_;
  std::vector<StyleIndexEdit> unappliedIndexEdits_;  // on editedStyleIndex_, else on the model's index
  static constexpr std::size_t kMaxUnappliedIndexEdits = 64;
  bool styleIndexEdited() const { return editedStyleIndex_ || !unappliedIndexEdits_.empty(); }
  const std::optional<std::vector<int64_t>>& editedStyleIndexNow();
  std::optional<int64_t> editedCaret_;
  std::optional<std::vector<int64_t>> editedCarets_;
  std::optional<std::vector<int64_t>> editedSelectionRanges_;
  std::unique_ptr<ComposedTextInput> composedInput_;
  double wheelFraction_ = 0;
  WheelGesture wheelGesture_;
  std::optional<int64_t> seenVersion_;
  TextShapePtr paintedShape_;
  Slab slab_;
  StyledTextStyles styles_;
  // The model's lists keep their address when the registry writes them, so
  // the editing-state memo is told of changes by these.
  uint64_t stylesRevision_ = 0, styleIndexRevision_ = 0, rendererRevision_ = 0, textRevision_ = 0;
  // How the text and the style index changed since the last editing state,
  // while nothing else did: the next state is made from the last one.
  std::vector<StyleIndexEdit> runEdits_;
  bool runEditsKnown_ = true;
  // hostText_ holds the text of this model object, and no model change
  // touched the text since: it is not compared again.
  bool hostTextSynced_ = false;
  std::weak_ptr<const VWidget> syncedModel_;
  // The units the shown text shares with the shape's at its start and its
  // end (moved by each edit), for the next shape to match its lines with.
  std::optional<std::pair<int64_t, int64_t>> alike_;
  SharedText alikeFrom_;
  // The geometry table the host reads positions from; owed on every build.
  std::unique_ptr<GeometrySender> geometry_;
  tk::Lifetime life_;
};

}  // namespace kestrel
