// Tray, tray item, task bar and task item models stay in the tree as plain
// labels of their class name, whatever the host sets on them.
#include <gtest/gtest.h>

#include "kestrel/src/families/tray/taskbar_tessel.h"
#include "kestrel/src/families/tray/taskitem_tessel.h"
#include "kestrel/src/families/tray/tray_tessel.h"
#include "kestrel/src/families/tray/trayitem_tessel.h"
#include "kestrel/src/models/widgets.h"
#include "tests/kestrel/src/live/placeholder_fixture.h"

namespace kestrel {
namespace {

class TrayPlaceholders : public testing::PlaceholderTest {};

TEST_F(TrayPlaceholders, EachShowsItsClassName) {
  expectText<VTray, TrayImpl>(testing::model<VTray>(1), u"Tray");
  auto item = testing::model<VTrayItem>(2);
  item->text = u"Backup running";
  expectText<VTrayItem, TrayItemImpl>(item, u"TrayItem");
  expectText<VTaskBar, TaskBarImpl>(testing::model<VTaskBar>(3), u"TaskBar");
  expectText<VTaskItem, TaskItemImpl>(testing::model<VTaskItem>(4), u"TaskItem");
}

}  // namespace
}  // namespace kestrel
