#include "kestrel/src/workbench/view_rail.h"

#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

class ViewRailState final : public tk::StateOf<ViewRail> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override { return tk::make<tk::Column>(widget().children); }
};

}  // namespace

std::unique_ptr<tk::State> ViewRail::createState() const { return std::make_unique<ViewRailState>(); }

}  // namespace kestrel
