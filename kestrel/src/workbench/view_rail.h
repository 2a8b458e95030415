// A view rail: the narrow strip that a side bar becomes when the view rails
// name it. It shows one button per view of each docked tab folder, in a top
// and a bottom group, with separators between folders, the active view's
// indicator, tooltips and context menus; views are dragged between rails
// and folders onto buttons, group ends and the free middle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kestrel/src/models/models.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ViewRail final : public tk::StatefulWidget {
 public:
  // side: the SWT side from the rails' record (131072 for a right rail);
  // model: the side bar's, to which the rail menu goes; children: the side
  // bar's own shown controls, already built.
  ViewRail(int64_t side, std::shared_ptr<const VComposite> model, std::vector<tk::WidgetPtr> children)
      : side(side), model(std::move(model)), children(std::move(children)) {}
  std::unique_ptr<tk::State> createState() const override;

  const int64_t side;
  const std::shared_ptr<const VComposite> model;
  const std::vector<tk::WidgetPtr> children;
};

}  // namespace kestrel
