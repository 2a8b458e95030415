/*
 * Gives ZyraWidgetSwt its state, a class that adds nothing to CompositeImpl.
 */
#include "kestrel/src/families/custom/zyra_tessel.h"

#include "kestrel/src/families/custom/custom_composites.h"

namespace kestrel {

std::unique_ptr<tk::State> ZyraWidgetSwt::createState() const { return std::make_unique<ZyraWidgetImpl>(); }

}  // namespace kestrel
