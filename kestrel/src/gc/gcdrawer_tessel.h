// The retained drawer of a GC. The host streams what an application draws
// with an SWT GC as frames on channel 124 "b" to (type 47, GC id); the
// drawer registered for that id decodes them under the GC state and turns
// every op into retained shapes of the current paint cycle. "gcDispose"
// ends the cycle: its shapes become the committed list that the GC's
// control paints with ScenePainter.
//
//   GCDrawer::registerOps();                 // once per comm
//   auto drawer = GCDrawer::embedded(model); // a control's GC: frames held
//                                            // for the id are replayed now
//   drawer->committed();                     // what the control paints
//
// A frame that cannot be read ends there: entries before the error stay
// applied and the next frame applies as usual.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/gc/gc_paint_cycle.h"
#include "kestrel/src/gc/gc_row_colors.h"
#include "kestrel/src/gc/gc_shapes.h"
#include "kestrel/src/models/models_fwd.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/core/theme_mode_override.h"
#include "toolkit/foundation/future.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class CanvasThemeExtension;
struct ImageGcBase;

// What the control whose GC this is shows, for the colour rules; set by the
// GC widget once it knows its control. Each answers none when it does not
// apply.
struct GcControlColors {
  // The control's SWT background as the host set it.
  std::function<std::shared_ptr<VColor>()> swtGround;
  // The plain colour the control filled its ground with at its last build
  // (none for a background image, or a control that fills none).
  std::function<std::optional<tk::Color>()> paintedGround;
  // The control paints the host's background as given.
  std::function<bool()> paintsAppBackground;
  // The image that shows through the control from its parent.
  std::function<std::shared_ptr<VImage>()> parentBackgroundImage;
  // The parent's background, else the theme's surface.
  std::function<std::optional<tk::Color>()> parentBackground;
};

// What an owner-drawn row tells its GC; all empty outside such rows.
struct GcRowColors {
  std::function<std::optional<RowTextGround>()> textGround;
  std::function<std::shared_ptr<OwnerDrawnRowFill>()> rowFill;
  // The item's host background; none where the host paints its own colours.
  std::function<std::optional<tk::Color>()> background;
  std::function<bool()> selected;
};

// The arguments of one decoded op. One record per reader is refilled by
// every op, so decoding allocates nothing for ops of plain ints.
struct GcOpArgs {
  std::array<int64_t, 9> i{};
  bool flag = false;
  std::u16string text;
  std::vector<int64_t> points;
  std::shared_ptr<VPath> path;
  std::shared_ptr<VImage> image;
};

class GCDrawer : public std::enable_shared_from_this<GCDrawer> {
 public:
  static constexpr int64_t kOpSlots = 178;
  // Host-given sizes beyond these are not drawn (a dash walk or an image of
  // a giant rectangle would cost without bound).
  static constexpr int64_t kMaxCoordinate = int64_t{1} << 24;
  static constexpr std::size_t kMaxDashesPerOp = 1 << 16;
  static constexpr std::size_t kMaxDashPointsPerOp = 1 << 18;
  static constexpr std::size_t kMaxLineDashes = 1023;
  // A custom dash pattern is copied and walked for every line it draws;
  // one longer than any drawing needs is refused and the lines drawn solid.
  static constexpr std::size_t kMaxDashEntries = 256;

  // A control's GC: entered in the live map, held frames replayed; its
  // commits are acknowledged on "GC/inFrame" at the next frame.
  static std::shared_ptr<GCDrawer> embedded(std::shared_ptr<VGC> model);
  // A GC on an image: kept by its owner; in the live map while it lives.
  static std::shared_ptr<GCDrawer> standalone(std::shared_ptr<VGC> model, std::function<void()> onDispose = {});

  // The drawer's handlers of the four GC ops; an op without one is held by
  // the comm until a drawer of the id has one.
  using OpHandler = std::function<OpResult(Bytes bytes, std::size_t start, std::size_t end)>;
  struct OpHandlers {
    OpHandler nextFrame, gcDispose, renderSnapshot, imageInit;
  };
  OpHandlers& handlers() { return handlers_; }
  ~GCDrawer();

  // Registers the frame op and the per-GC ops on type 47.
  static void registerOps();
  static GCDrawer* live(int64_t id);
  // The frame op of (47, 124): false when no drawer has the id.
  static OpResult frameOp(int64_t id, Bytes bytes, std::size_t start, std::size_t end);
  // "[GC DrawerBase] Error in <op>: <error>".
  static void failed(std::string_view op, std::string_view error);
  // The op's name: its channel's, or "op <n>" for a number without one.
  static std::string opName(int64_t op);
  // The signature letters of an op of the table; empty for others.
  static std::string_view signatureOf(int64_t op);

  // Applies one frame's entries (exposed for the fuzz entry and the bench).
  std::optional<tk::Future<void>> applyFrame(GcWireReader& reader);

  const std::shared_ptr<VGC>& model() const { return state_; }
  int64_t id() const { return id_; }
  bool disposed() const { return disposed_; }
  void dispose();

  // ---- paint cycles
  const ShapeList& cycleShapes() const { return *cycle_; }
  // The retained scene as it is now; later commits leave it unchanged.
  std::shared_ptr<const ShapeList> committed() const;
  RetainedScene& scene() { return scene_; }
  // Ends the cycle: it is taken now and committed into the retained scene
  // once its staged shapes resolved and earlier commits ended, strictly in
  // order; pending until then.
  std::optional<tk::Future<void>> commit(const GcDispose& dispose = {});
  // Appends shapes to the cycle as they are (no GC state applies).
  void appendToCycle(ShapeList shapes);
  // Takes the cycle in progress, leaving a fresh one.
  ShapeList takeCycle();
  // The staged shapes of the cycle still resolving, taken.
  std::vector<tk::Future<void>> takeStaged();
  // Called after each commit.
  void setOnCommit(std::function<void()> listener) { onCommit_ = std::move(listener); }
  // Asked when the scene wants the control to repaint in full.
  void setOnFullRepaintWanted(std::function<void()> listener) { onFullRepaintWanted_ = std::move(listener); }
  // Replaces the retained scene (a row's kept painting).
  void adoptShapes(ShapeList shapes);
  // Hands the retained scene away, leaving it empty (a row keeps it).
  ShapeList releaseShapes();
  // The base of a GC on an image (null for a control's GC).
  ImageGcBase* imageBase() const { return imageBase_.get(); }
  void setImageBase(std::shared_ptr<ImageGcBase> base) { imageBase_ = std::move(base); }
  // The scales from GC units to the image's pixels.
  double bufferScaleX() const;
  double bufferScaleY() const;
  // The state of the control whose GC this is (its pixels are copied).
  void setControl(std::weak_ptr<tk::State> control) { control_ = std::move(control); }
  const std::weak_ptr<tk::State>& control() const { return control_; }
  // The Canvas theme record of the control (none before its first build).
  // A scene drawn in theme colours under another record asks, after the
  // frame, for one full repaint.
  void syncTheme(std::shared_ptr<const CanvasThemeExtension> theme);
  void setDark(bool dark) { dark_ = dark; }
  void setControlColors(GcControlColors colors) { controlColors_ = std::move(colors); }
  void setRowColors(GcRowColors colors) { rowColors_ = std::move(colors); }

  // ---- colours of the GC state
  bool useThemeColors() const;
  tk::Color strokeColor();
  tk::Color textColor();
  tk::Color fillColor();
  // The ground strokes keep contrast against (not the canvas's background).
  tk::Color groundColor();
  tk::Color gradientStartColor();
  tk::Color gradientEndColor();
  tk::Color lineColor();
  tk::Color pointColor();
  tk::Color focusColor();
  tk::Color textBackgroundColor();
  tk::Color applyAlpha(tk::Color color) const;
  // The colour the control under the GC shows where the GC's background is
  // the control's own; none when text backgrounds keep their own colour.
  std::optional<tk::Color> hostGround();

  // ---- text
  static std::u16string processTextFlags(std::u16string text, int64_t flags);

  // ---- dashes
  // The dash pattern of the current line style, or none for solid.
  std::optional<std::vector<double>> dashPattern();
  // Dashes of a straight line, four floats each.
  std::shared_ptr<const std::vector<float>> dashSegments(tk::Offset from, tk::Offset to,
                                                         const std::vector<double>& pattern);
  static std::size_t lineDashCacheSize();

 private:
  GCDrawer(std::shared_ptr<VGC> model, std::function<void()> onDispose, bool live);

  void commitNow(ShapeList cycle, const GcDispose& dispose);
  void decodeOp(int64_t op, GcWireReader& reader, GcOpArgs& args);
  void readState(GcWireReader& reader, bool fresh);

  // handlers
  void onFillRectangle(const GcOpArgs& a);
  void onDrawRectangle(const GcOpArgs& a);
  void onFillRoundRectangle(const GcOpArgs& a);
  void onDrawRoundRectangle(const GcOpArgs& a);
  void onFillOval(const GcOpArgs& a);
  void onDrawOval(const GcOpArgs& a);
  void onFillPolygon(const GcOpArgs& a);
  void onDrawPolygon(const GcOpArgs& a);
  void onFillPath(const GcOpArgs& a);
  void onDrawPath(const GcOpArgs& a);
  void onFillGradientRectangle(const GcOpArgs& a);
  void onDrawLine(const GcOpArgs& a);
  void onDrawPolyline(const GcOpArgs& a);
  void onDrawPoint(const GcOpArgs& a);
  void onDrawArc(const GcOpArgs& a);
  void onFillArc(const GcOpArgs& a);
  void onDrawFocus(const GcOpArgs& a);
  void onDrawText(const GcOpArgs& a);
  void onDrawImage(const GcOpArgs& a, int kind);
  void onCopyArea(const GcOpArgs& a);
  void onCopyAreaImage(const GcOpArgs& a);

  // builders
  void addRectShape(int64_t x, int64_t y, int64_t w, int64_t h, bool fill);
  void addRoundRectShape(int64_t x, int64_t y, int64_t w, int64_t h, int64_t aw, int64_t ah, bool fill);
  void addOvalShape(int64_t x, int64_t y, int64_t w, int64_t h, bool fill);
  void addPolygonShape(bool fill, std::size_t minimum, const std::vector<int64_t>& ints);
  void addPathShape(const std::shared_ptr<VPath>& path, bool fill);
  void addArcShape(const GcOpArgs& a, bool fill);
  void addShape(ShapePtr shape);
  // Holds a place in the cycle for a shape still being made.
  void stageAsync(tk::Future<ShapePtr> pending);
  ShapePtr wrapImage(ShapePtr shape, const std::optional<std::array<double, 16>>& matrix,
                     const std::optional<tk::Rect>& clip, const std::shared_ptr<const tk::Path>& clipPath,
                     const std::shared_ptr<const ShapeList>& textMask, bool antialias,
                     std::optional<tk::FilterQuality> filter);
  ShapePtr hinted(ShapePtr shape);
  bool addPatternFill(const tk::Path& path);
  bool addDashedStroke(const tk::Path& outline, tk::Color color);
  bool addDashedPolyline(std::vector<tk::Offset> points, tk::Color color, bool close);
  void addDashPath(tk::Path dashes, tk::Color color);
  std::optional<tk::Shader> gradientShader(const VPattern& pattern);

  // state
  std::optional<tk::Rect> clipping() const;
  std::optional<tk::Rect> childClip();
  const std::optional<std::array<double, 16>>& currentTransform();
  std::shared_ptr<const tk::Path> clipShape();
  std::shared_ptr<const ShapeList> textClipMask();
  tk::PathFillType fillType() const;
  bool antialias() const;
  std::optional<tk::FilterQuality> filterQuality() const;
  ShapeList pathTexts(const VPath& path, std::optional<tk::Color> color, bool fill);
  tk::TextStyle textStyle(const std::shared_ptr<VFont>& font, tk::Color color);

  // colours
  tk::Color themed(const VColor* host, std::optional<tk::Color> themeColor, tk::Color fallback);
  // The host foreground (background) or, themed, the record's role colour.
  tk::Color foregroundRole(tk::Color CanvasThemeExtension::*role);
  tk::Color backgroundRole(tk::Color CanvasThemeExtension::*role);
  tk::Color keepingHue(tk::Color color);
  tk::Color keepingContrast(tk::Color themeFill);
  // A host colour through the app-colour remap, from a ring of the last
  // ones: a lookup per colour, not a conversion per op.
  tk::Color shownHost(const VColor& host);
  std::optional<tk::Color> controlBackground();

  // owner-drawn rows
  struct RowFillRecord {
    tk::Rect rect;
    tk::Color shown;
    tk::Color host;
  };
  static constexpr std::size_t kRowFillRecords = 256;
  // The shown colour of a rectangle fill, recorded as a row fill in rows.
  tk::Color filledOnRow(const tk::Rect& rect);
  tk::Color asRowFill(const tk::Rect& rect, tk::Color color);
  tk::Color rowGroundOf(const tk::Rect& rect, const VColor* host, tk::Color color);
  bool coversCell(const tk::Rect& rect, std::optional<double> width);
  void recordRowFill(const tk::Rect& rect, tk::Color shown, tk::Color host);
  std::pair<tk::Color, tk::Color> groundAt(tk::Offset point, const RowTextGround& ground) const;
  tk::Rect onRow(const tk::Rect& rect);
  tk::Color legibleOnRow(tk::Color color, const tk::Rect& rect);
  std::shared_ptr<GcTextShape> legiblePathText(std::shared_ptr<GcTextShape> text);
  // A mark drawn straight on the control's ground, kept legible on what
  // shows around the control.
  template <class Build>
  void addMark(tk::Color color, Build&& build) {
    if (markOnGround())
      addMarkOnGround(color, std::forward<Build>(build));
    else
      addShape(build(color));
  }
  bool markOnGround();
  void addMarkOnGround(tk::Color color, std::function<ShapePtr(tk::Color)> build);
  tk::Color defaultForeground() const;
  tk::Color defaultBackground() const;

  std::shared_ptr<VGC> state_;
  int64_t id_;
  bool live_;
  bool disposed_ = false;
  std::function<void()> onDispose_;
  std::function<void()> onCommit_;
  std::function<void()> onFullRepaintWanted_;
  OpHandlers handlers_;
  bool acknowledges_ = false;
  std::weak_ptr<tk::State> control_;
  std::shared_ptr<ImageGcBase> imageBase_;
  RetainedScene scene_;
  tk::Future<void> lastCommit_ = tk::Future<void>::ready();
  int commitsInFlight_ = 0;
  std::shared_ptr<const CanvasThemeExtension> theme_;
  std::shared_ptr<const CanvasThemeExtension> themeAtFull_;
  bool dark_ = false;

  std::shared_ptr<ShapeList> cycle_ = std::make_shared<ShapeList>();
  ShapeList late_;
  std::vector<tk::Future<void>> staged_;
  std::weak_ptr<TransformShape> lastTransform_;

  // Derived state, rebuilt when the state's objects change (by identity).
  const void* transformSource_ = nullptr;
  bool transformKnown_ = false;
  std::optional<std::array<double, 16>> transform_;
  const void* clipSource_ = nullptr;
  const void* clipRectsSource_ = nullptr;
  int64_t clipFillRule_ = -1;
  bool clipKnown_ = false;
  std::shared_ptr<const tk::Path> clipPath_;
  const void* textClipSource_ = nullptr;
  bool textClipKnown_ = false;
  std::shared_ptr<const ShapeList> textClipMask_;

  // The app colour state of the cycle in progress (taken at its first
  // shape), of the commits still waiting, and of the last full repaint.
  AppColorState cycleColorState_;
  std::deque<AppColorState> committingStates_;
  AppColorState colorStateAtFull_;
  GcControlColors controlColors_;
  GcRowColors rowColors_;
  std::vector<RowFillRecord> rowFills_;

  // The shown host colours, eight in a ring, for the remap they were made
  // under.
  struct HostColorSlot {
    tk::Color host = 0;
    tk::Color shown = 0;
  };
  std::array<HostColorSlot, 8> hostColors_{};
  std::size_t hostColorsHeld_ = 0;
  std::size_t nextHostColor_ = 0;
  std::optional<AnchorPair> hostColorsFrom_, hostColorsTo_;
  // Colour memos: host colours and the fill counts of the normal fill.
  std::map<std::pair<tk::Color, tk::Color>, tk::Color> hueMemo_;
  std::map<std::array<tk::Color, 5>, tk::Color> contrastMemo_;
  std::map<tk::Color, int64_t> fillCounts_;
  // The length of the last dash pattern refused, logged once while it stays.
  std::size_t refusedDashEntries_ = 0;
  std::optional<tk::Color> runningFill_;
  std::optional<tk::Color> settledFill_;

  // The last text style asked for.
  const VFont* lastFont_ = nullptr;
  std::optional<tk::Color> lastTextColor_;
  tk::TextStyle lastStyle_;
};

}  // namespace kestrel
