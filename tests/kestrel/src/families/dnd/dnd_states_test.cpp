// DragSource, DropTarget and Tracker models stay in the tree as one line of
// their class name, through the factory's own lookup.
#include <gtest/gtest.h>

#include "kestrel/src/families/dnd/dragsource_tessel.h"
#include "kestrel/src/families/dnd/droptarget_tessel.h"
#include "kestrel/src/families/dnd/tracker_tessel.h"
#include "kestrel/src/models/widgets.h"
#include "tests/kestrel/src/live/placeholder_fixture.h"

namespace kestrel {
namespace {

class DndStates : public testing::PlaceholderTest {};

TEST_F(DndStates, EachShowsItsClassNameAsOneLine) {
  expectText<VDragSource, DragSourceImpl>(testing::model<VDragSource>(1), u"DragSource");
  expectText<VDropTarget, DropTargetImpl>(testing::model<VDropTarget>(2), u"DropTarget");
  expectText<VTracker, TrackerImpl>(testing::model<VTracker>(3), u"Tracker");
}

}  // namespace
}  // namespace kestrel
