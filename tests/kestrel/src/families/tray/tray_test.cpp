// Tray, tray item, task bar and task item models stay in the tree as plain
// labels of their class name, whatever the host sets on them.
#include <gtest/gtest.h>

#include <string>

#include "kestrel/src/families/tray/taskbar_tessel.h"
#include "kestrel/src/families/tray/taskitem_tessel.h"
#include "kestrel/src/families/tray/tray_tessel.h"
#include "kestrel/src/families/tray/trayitem_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/widgets.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "toolkit/rendering/paragraph.h"

namespace kestrel {
namespace {

class TrayPlaceholders : public testing::LiveTest {
 protected:
  std::u16string shownText() {
    std::u16string text;
    view().rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject())) {
        text = p->textPainter().text()->toPlainText();
        return false;
      }
      return true;
    });
    return text;
  }
  template <class M, class S>
  void expectLabel(std::shared_ptr<M> m, const std::u16string& label) {
    registry().registerModel(m);
    show(mapWidgetFromValue(m));
    EXPECT_NE(stateOf<S>(m->id), nullptr);
    EXPECT_EQ(shownText(), label);
  }
};

TEST_F(TrayPlaceholders, EachShowsItsClassName) {
  expectLabel<VTray, TrayImpl>(testing::model<VTray>(1), u"Tray");
  auto item = testing::model<VTrayItem>(2);
  item->text = u"Backup running";
  expectLabel<VTrayItem, TrayItemImpl>(item, u"TrayItem");
  expectLabel<VTaskBar, TaskBarImpl>(testing::model<VTaskBar>(3), u"TaskBar");
  expectLabel<VTaskItem, TaskItemImpl>(testing::model<VTaskItem>(4), u"TaskItem");
}

}  // namespace
}  // namespace kestrel
