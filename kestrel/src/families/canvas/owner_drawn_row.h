// Owner-drawn rows: over each row of a Tree or Table that the host paints
// itself, an OwnerDrawnRowOverlay holds the GC widget whose id is the row
// item's id. The overlay stays offstage until the host has painted the row,
// then shows the drawing without taking pointers. The rows that subscribe
// in one turn are asked of the host in one "PaintItem/PaintItem" (77) event
// per control, [row id, 0xRRGGBB, ...]. A row's drawing is kept when its
// overlay goes while the item lives, so that the row shows again at once.
//
//   tk::make<OwnerDrawnRowOverlay>(OwnerDrawnRowOverlay::Row{itemId, rowColor, ...})
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "kestrel/src/gc/gc_row_colors.h"
#include "kestrel/src/gc/gc_shapes.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class OwnerDrawnRowOverlay final : public tk::StatefulWidget {
 public:
  static constexpr std::size_t kKeptPaintings = 1024;
  using ShownListener = std::shared_ptr<const std::function<void(std::int64_t rowId)>>;

  struct Row {
    std::int64_t rowId = 0;
    tk::Color rowColor = 0;
    tk::Color hostRowColor = 0xFFFFFFFF;
    double rowHeight = 0;
    std::optional<tk::Color> itemBackground;
    std::shared_ptr<OwnerDrawnRowFill> rowFill;
    bool selected = false;
    bool clip = true;
  };
  explicit OwnerDrawnRowOverlay(Row row) : StatefulWidget(nullptr), row(std::move(row)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Row row;

  static bool isShown(std::int64_t rowId);
  static void addShownListener(const ShownListener& listener);
  static void removeShownListener(const ShownListener& listener);
  // The painting kept for the row, taken; none (and the kept one dropped)
  // when the host's drawing for it is on its way.
  static std::optional<ShapeList> takePainting(std::int64_t rowId);
  static void keepPainting(std::int64_t rowId, ShapeList shapes);
  // A TreeItem or TableItem of that id is in the registry.
  static bool isLiveRow(std::int64_t rowId);
  static std::size_t keptPaintings();
};

class OwnerDrawnRowOverlayState final : public tk::StateOf<OwnerDrawnRowOverlay> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

  // Called by the row's GC widget.
  void onGCSubscribed();
  void onGCReady();
  const tk::GlobalKeyPtr& gcKey() const { return gcKey_; }
  bool painted() const { return painted_; }

  // What the row tells its GC's colours (none where the host paints its own).
  std::optional<tk::Color> background();
  std::shared_ptr<OwnerDrawnRowFill> rowFill();
  // The ground under the row's drawing; none only where the host paints its
  // own colours and no ground remap is in force.
  std::optional<RowTextGround> textGround();
  bool selected() const { return widget().row.selected; }

 private:
  void count();
  void request();
  void listenTo(const std::shared_ptr<OwnerDrawnRowFill>& fill);

  bool painted_ = false;
  bool subscribed_ = false;
  bool counted_ = false;
  tk::GlobalKeyPtr gcKey_ = std::make_shared<const tk::GlobalKey>();
  std::shared_ptr<OwnerDrawnRowFill> listened_;
  std::optional<tk::ListenerId> fillListener_;
};

}  // namespace kestrel
