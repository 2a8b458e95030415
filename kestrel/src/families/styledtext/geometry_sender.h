// The geometry sending of one StyledText state: computes a table when the
// shape's line tops or the band moved, and sends what the host does not hold
// yet. Owed on every build, so the geometry of a frame reaches the host
// before any later message.
//
//   GeometrySender sender(99, id, [this] { return geometryView(); });
//   sender.adopt(model);     // continue the chain an earlier state left
//   sender.owe();            // on every build
//   sender.resend();         // ResendGeometry (82)
//   sender.dispose(model);   // leave the chain to the next state
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/families/styledtext/editing_state.h"
#include "kestrel/src/families/styledtext/geometry_table.h"
#include "kestrel/src/families/styledtext/geometry_wire.h"
#include "kestrel/src/families/styledtext/text_shape.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

class GeometrySender {
 public:
  // What the widget shows now; no shape: nothing to send.
  struct View {
    TextShapePtr shape;
    double scrollY = 0;
    Delimiters delimiters;
    bool mounted = true;
  };
  using ViewSource = std::function<View()>;
  using Send = std::function<void(const WidgetWireWriter&)>;

  // send defaults to the comm service's sendWritten.
  GeometrySender(int64_t type, int64_t id, ViewSource view, Send send = nullptr);
  ~GeometrySender();
  GeometrySender(const GeometrySender&) = delete;
  GeometrySender& operator=(const GeometrySender&) = delete;

  // Takes over the chain a disposed state of the same model object left.
  void adopt(const std::shared_ptr<const void>& model);
  // Pushes the geometry before the next frame and on a zero-delay timer.
  void owe();
  // beforePaint of the current view when mounted.
  void pushOwed();
  // Computes, compares and sends; true when a message went out.
  bool beforePaint(const View& view);
  // The next message is a whole table.
  void resend();
  // Leaves (table, sequence) for the next state of the model object.
  void dispose(const std::shared_ptr<const void>& model);

  const GeometryChain& chain() const { return state_->chain; }
  // The band of a view: units of 20 host line heights around it.
  static std::pair<double, double> bandOf(const TextShape& shape, double scrollY);

 private:
  struct State {
    int64_t type = 0;
    int64_t id = 0;
    ViewSource view;
    Send send;
    GeometryChain chain;
    std::shared_ptr<LineTopsCache> sentLineTops;
    std::optional<double> sentBandTop;
    std::optional<double> sentBandBottom;
    tk::TimerHandle owedTimer;
    SharedCallback owed;
    bool disposed = false;
  };
  static void pushOwedOf(State& state);
  static bool beforePaintOf(State& state, const View& view);
  std::shared_ptr<State> state_;
};

}  // namespace kestrel
