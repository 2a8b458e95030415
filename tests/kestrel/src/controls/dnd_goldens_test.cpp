// The look of drag and drop on pixels, in every look: a Label dragged onto
// a Composite that is a drop target (the source dimmed in place, the
// target's drop border), and the row hint of each feedback bit over test
// row lists (a line before, a line after, the tinted and framed row).
// Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R dnd_test
#include <gtest/gtest.h>

#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/drop_row_feedback.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/theme/records/table_theme_extension.h"
#include "kestrel/src/theme/records/tree_theme_extension.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

using namespace wire_type;

class DndLooks : public FamilyLookTest {
 protected:
  void SetUp() override {
    FamilyLookTest::SetUp();
    registerWidgetOps();
  }
};

TEST_P(DndLooks, ADraggedLabelIsDimmedAndTheTargetUnderItFramed) {
  SceneModel source{kLabel, 2, {}};
  rect(source.fields, 10, 10, 90, 20);
  source.fields.field(1157).byte(1).field(1158).byte(1).zigzag(50).field(2945).string("Drag me");
  SceneModel target{kComposite, 3, {}};
  target.fields.field(1025).varint(2).ref(4);
  rect(target.fields, 120, 20, 180, 120);
  target.fields.field(1159).byte(1).zigzag(40);
  SceneModel inside{kLabel, 4, {}, false};
  rect(inside.fields, 10, 10, 150, 20);
  inside.fields.field(2945).string("Drop here");
  SceneModel still{kLabel, 5, {}};
  rect(still.fields, 10, 40, 90, 20);
  still.fields.field(2945).string("Not dragged");
  showScene({source, target, inside, still});
  press({20, 18});
  moveTo({25, 18});
  advanceMs(400);  // no verdict: shown
  ASSERT_TRUE(DragSession::instance().shown().has_value());
  moveTo({200, 90});
  moveTo({210, 95});
  settleBlends();
  expectLookGolden("dnd_drag");
  release({210, 95});
}

// Three lists of five 20 px rows, the second row of each hovered: before,
// after, select.
TEST_P(DndLooks, RowFeedbackDrawsItsLineOrItsFramedRow) {
  const ThemeData theme = sceneTheme(look());
  const tk::Color ground = sceneGround(look(), theme);
  // The tables' selected-row line colour, the trees' row text.
  const tk::Color selected = theme.extensions.get<TableThemeExtension>()->rowSelectedBorderColor;
  tk::TextStyle style;
  style.color = theme.extensions.get<TreeThemeExtension>()->itemTextColor;
  style.fontSize = 12;
  std::vector<std::shared_ptr<DropRowFeedback>> feedbacks;
  std::vector<tk::WidgetPtr> lists;
  for (const int64_t bits : {dnd::kFeedbackInsertBefore, dnd::kFeedbackInsertAfter, dnd::kFeedbackSelect}) {
    std::vector<tk::WidgetPtr> rows;
    for (int i = 0; i < 5; ++i) {
      rows.push_back(tk::make<tk::SizedBox>(
          96.0, 20.0,
          tk::make<tk::Padding>(tk::EdgeInsets{6, 3, 0, 0},
                                tk::make<tk::Text>(u"Row " + std::u16string(1, char16_t(u'1' + i)), style))));
    }
    auto feedback = std::make_shared<DropRowFeedback>();
    feedback->hover(1);
    feedback->answer(bits);
    const auto layer = tk::make<DropRowLayer>(
        feedback, 20.0, 5, [selected](int64_t b) { return dropFeedbackDecoration(selected, b, 90, 2); });
    lists.push_back(tk::make<tk::Padding>(
        tk::EdgeInsets::all(6),
        tk::make<tk::SizedBox>(96.0, 100.0,
                               tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::Column>(std::move(rows)),
                                                                              tk::Positioned::fill(layer)}))));
    feedbacks.push_back(std::move(feedback));
  }
  view_->setContent(tk::make<Theme>(
      theme, tk::make<tk::ColoredBox>(
                 ground, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Row>(std::move(lists))))));
  pump();
  expectLookGolden("dnd_rows");
}

KESTREL_IN_EVERY_LOOK(DndLooks);

}  // namespace
}  // namespace kestrel::testing
