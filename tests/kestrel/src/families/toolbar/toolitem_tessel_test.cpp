// Tool items end to end: the host sends ToolItem models over the loopback
// socket, each shows as its ToolItemSwt (in rows of the test's own, or in a
// real tool bar), and synthetic pointer and keys drive them; the host reads
// the Selection and OpenMenu events that come back, pixels and goldens show
// how they are drawn.
#include "kestrel/src/families/toolbar/toolitem_tessel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/families/toolbar/toolbar_layout.h"
#include "kestrel/src/families/toolbar/toolbar_tessel.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/input/traversal_order.h"
#include "kestrel/src/theme/records/toolitem_theme_extension.h"
#include "kestrel/src/tooltips/tooltip_rich.h"
#include "kestrel/src/workbench/toolbar_composite.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/families/toolbar/toolbar_fixture.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel::testing {
namespace {

// Icon-font code points. The tests compare them with the text a glyph lays out, so a check, radio
// or arrow is recognised without looking at pixels.
constexpr char32_t kCheckBoxChecked = 0xE834, kCheckBoxEmpty = 0xE835, kRadioChecked = 0xE837, kArrowDropDown = 0xE5C5;

using ItemFields = ToolItemFields;

// A PNG of one colour.
RecordBytes solidImage(int width, int height, tk::Color argb) {
  // pngImage is handed four bytes per pixel in the order red, green, blue, alpha, while the colour
  // is packed alpha first: 0xFFD03030 goes in as D0 30 30 FF.
  std::vector<uint8_t> rgba;
  for (int i = 0; i < width * height; ++i)
    rgba.insert(rgba.end(), {static_cast<uint8_t>(tk::colorRed(argb)), static_cast<uint8_t>(tk::colorGreen(argb)),
                             static_cast<uint8_t>(tk::colorBlue(argb)), static_cast<uint8_t>(tk::colorAlpha(argb))});
  return pngImage(width, height, rgba);
}
// An image the renderer shows as an icon-font glyph, of the given size or none.
RecordBytes namedImage(const std::string& name, std::optional<int> side = std::nullopt) {
  RecordBytes r;
  r.field(2752).string(name);
  // One side length fills both size fields, so a sized image is square. With no side neither field
  // is written, which is the case where the item has to fall back to its own default size.
  if (side) r.field(2753).zigzag(*side).field(2757).zigzag(*side);
  return r;
}

std::u16string glyphText(char32_t codePoint) { return IconGlyph{codePoint}.text(); }

// One shown item: the model's id and, when given, the width of its box.
struct Cell {
  // A bare id in braces is enough to make a cell, which is why the rows below read {{{21}, {22}}}.
  int64_t item = 0;
  // Without a width the cell goes into the row unboxed and takes the size the item itself asks
  // for; with one, the item is held to exactly that width.
  std::optional<double> width;
};

// Shows tool items without a tool bar around them. A test may set sceneImages and the three hooks
// at the end, then calls showItems, then drives the pointer and keys and reads back the mirrored
// model, the render tree, the pixels and what the host heard. The lookups by id search the current
// tree, so they work only after something has been shown.
class ToolItemTest : public FamilyTest {
 protected:
  // The flags are process-wide, so a test that turns one on would change the tests that run after
  // it. Resetting here also covers a test that stopped early at a failed ASSERT.
  ~ToolItemTest() override { setConfigFlags(ConfigFlags{}); }

  // The host sends the models (and the scene's images); the view shows the
  // items row by row from the top left, each row 32 high, on the scene's
  // ground, inside the window's overlay (where the hover zoom draws).
  void showItems(const std::vector<SceneModel>& models, const std::vector<std::vector<Cell>>& rows,
                 const SceneLook& look = {}) {
    // The models must have arrived before the widgets are made, because the loop below looks each
    // one up by id.
    showScene(models, look);
    ThemeData theme = sceneTheme(look);
    // Restyling comes before the ground is worked out, so a restyled theme also decides the ground
    // colour.
    if (restyle) theme = restyle(std::move(theme));
    std::vector<tk::WidgetPtr> shownRows;
    for (const auto& cells : rows) {
      std::vector<tk::WidgetPtr> shown;
      for (const Cell& cell : cells) {
        tk::WidgetPtr item = mapWidgetFromValue(modelAt(type::kToolItem, cell.item));
        // The wrapper goes inside the fixed-width box, so it sees the cell's width as its
        // constraint, or the row's own constraint when the cell has none.
        if (cellAround) item = cellAround(std::move(item));
        shown.push_back(cell.width ? tk::make<tk::SizedBox>(*cell.width, std::nullopt, item) : item);
        // The 6-pixel gap follows every cell, the last one included, so neighbouring items do not
        // touch and the pointer can be over one of them alone.
        shown.push_back(tk::make<tk::SizedBox>(6.0, std::nullopt));
      }
      shownRows.push_back(tk::make<tk::SizedBox>(std::nullopt, 32.0, tk::make<tk::Row>(std::move(shown))));
    }
    tk::RenderFlex::Config column;
    column.crossAxisAlignment = tk::CrossAxisAlignment::start;
    column.mainAxisSize = tk::MainAxisSize::min;
    tk::WidgetPtr content = tk::make<tk::Column>(std::move(shownRows), column);
    if (itemsAround) content = itemsAround(std::move(content));
    // As a composite publishes its ground to what it holds.
    const tk::Color ground = sceneGround(look, theme);
    // The published ground and the ColoredBox below use the same colour. The pixel tests depend on
    // this: they count whatever differs from sceneGround as drawn by the item.
    content = tk::make<ParentBackgroundScope>(ground, nullptr, std::move(content));
    view_->setContent(
        tk::make<Theme>(theme, tk::make<tk::Overlay>(tk::make<tk::ColoredBox>(
                                   ground, tk::make<ControlOverlay>(tk::make<tk::Align>(
                                               tk::Alignment::topLeft(),
                                               tk::make<tk::Padding>(tk::EdgeInsets::all(4), std::move(content))))))));
    pump();
    // Replacement lookups and image builds answer in later turns.
    advanceMs(0);
  }

  // Throws instead of returning null, so a wrong id ends the test with the id in its message and
  // callers can use the reference without a check.
  ToolItemImpl& item(int64_t id) {
    auto* found = stateOf<ToolItemImpl>(id);
    if (found == nullptr) throw std::runtime_error("no tool item " + std::to_string(id));
    return *found;
  }
  // The render object is the state's outermost one, so its size includes the item's padding: an
  // empty item measures 24 wide around its 20-pixel box.
  const tk::RenderBox& boxOf(int64_t id) { return *static_cast<tk::RenderBox*>(item(id).context().renderObject()); }
  tk::Rect rectOf(int64_t id) { return globalRect(boxOf(id)); }
  tk::Offset centreOf(int64_t id) { return rectOf(id).center(); }
  // Looks the model up anew at each call, so a check made after a click or a host change reads the
  // selection as it now stands.
  const VToolItem& modelOf(int64_t id) { return static_cast<const VToolItem&>(*modelAt(type::kToolItem, id)); }

  // The icon-font glyphs the item draws, by their text.
  std::vector<RenderCachedText*> glyphs(int64_t id) {
    std::vector<RenderCachedText*> found;
    const std::string family = IconGlyph{}.family();
    // Labels are RenderCachedText as well; the font family is what tells a glyph from a label. An
    // item with text and an arrow therefore gives one entry here, not two.
    for (RenderCachedText* text : renderObjectsUnder<RenderCachedText>(item(id).context()))
      if (text->style().fontFamily == family) found.push_back(text);
    return found;
  }
  bool drawsGlyph(int64_t id, char32_t codePoint) {
    for (RenderCachedText* text : glyphs(id))
      if (text->setup().text == glyphText(codePoint)) return true;
    return false;
  }
  // The size of the item's image: the box its hover zoom wraps.
  tk::Size imageSizeOf(int64_t id) {
    tk::Element* zoom = nullptr;
    // Keeps asking for more elements until the first HoverZoom is found. An item without an image
    // has none and ends in the throw below.
    item(id).context().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const HoverZoom*>(&e.widget()) != nullptr) zoom = &e;
      return zoom == nullptr;
    });
    if (zoom == nullptr) throw std::runtime_error("no image in tool item " + std::to_string(id));
    return static_cast<tk::RenderBox*>(zoom->renderObject())->size();
  }

  void hover(tk::Offset at) { pointer(tk::PointerEventType::hover, at); }
  ControlOverlayState* controlOverlay() {
    // Stays null when the tree holds no such state, as before anything is shown. The tooltip tests
    // that keep the pointer assert on it first.
    ControlOverlayState* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) found = dynamic_cast<ControlOverlayState*>(&se->state());
      return found == nullptr;
    });
    return found;
  }
  // The widgets of type W the control overlay's entries show.
  template <class W>
  int shownInOverlay() {
    int count = 0;
    // Returning true throughout makes the visit cover the whole subtree, so the result is a full
    // count and not just a sign that one exists. The overlay is used unchecked, so a scene must be
    // showing.
    controlOverlay()->context().visitDescendants([&](tk::Element& e) {
      count += dynamic_cast<const W*>(&e.widget()) != nullptr;
      return true;
    });
    return count;
  }
  // Sends one event of the given type, so a test can place a repeat between the down and the up.
  void keyEvent(tk::KeyEventType type, tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) {
    tk::KeyEvent e;
    e.type = type;
    e.logicalKey = logical;
    e.physicalKey = physical;
    // Stamped from the engine's own loop, the clock that advanceMs moves, so events stay in step
    // with the test's time.
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    // Lets the work the key started run to its end before the frame is drawn, so a caller can
    // check the host's messages right after the call.
    engine_.loop().runUntilIdle();
    pump();
  }
  // Focus as the bar's arrow keys or Tab give it (a pointer press gives none).
  void focusByKey(tk::FocusNode& node) {
    // The focus request has to happen inside keyMove, which marks it as coming from the keyboard;
    // the node is a kind that tells such a move from a pointer press.
    TabOnlyFocusNode::keyMove([&] { node.requestFocus(); });
    pump();
    // A failed ASSERT leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    ASSERT_TRUE(node.hasPrimaryFocus());
  }

  // Hooks that showItems reads at each call. Set them before calling it. They stay in force for
  // later calls in the same test until set to nullptr.
  std::function<ThemeData(ThemeData)> restyle;
  // Wraps the whole column of rows, for example in a MainToolbarScope, and sits inside the padding
  // and the published ground.
  std::function<tk::WidgetPtr(tk::WidgetPtr)> itemsAround;
  std::function<tk::WidgetPtr(tk::WidgetPtr)> cellAround;
};

// ---- presses

TEST_F(ToolItemTest, CheckItemIsDrawnCheckedAtThePressAndSendsAnEmptySelection) {
  // The selection starts as an explicit false, not unset, so the empty box is expected from the
  // first frame.
  showItems({toolItem(21, {.style = kCheck, .text = "Bold", .selection = false})}, {{{21}}});
  ASSERT_TRUE(drawsGlyph(21, kCheckBoxEmpty));

  click(centreOf(21));
  // The mirror holds the new selection and the item shows it before any echo.
  EXPECT_EQ(modelOf(21).selection, true);
  EXPECT_TRUE(drawsGlyph(21, kCheckBoxChecked));
  // Exactly one message, with no fields in it: the event says that the item was pressed, and the
  // new state is not sent along.
  EXPECT_EQ(heard(kSelection), std::vector<testhost::Message>{testhost::Message{}});

  // A second press clears it; the host's next model wins over the mirror.
  click(centreOf(21));
  EXPECT_EQ(modelOf(21).selection, false);
  EXPECT_EQ(heard(kSelection).size(), 2u);
  // After two presses the mirror holds false, so a checked box here can only come from the value
  // the host has just sent.
  change(type::kToolItem, 21, RecordBytes().boolean(5638, true));
  EXPECT_TRUE(drawsGlyph(21, kCheckBoxChecked));
}

TEST_F(ToolItemTest, RadioItemOutsideAToolBarAlwaysSelectsItself) {
  showItems({toolItem(21, {.style = kRadio, .text = "Left", .selection = false})}, {{{21}}});
  // The second press finds the item already selected. A check item would clear itself; a radio
  // item stays selected and still sends its event, so the count equals the number of presses.
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    click(centreOf(21));
    EXPECT_EQ(modelOf(21).selection, true);
    EXPECT_TRUE(drawsGlyph(21, kRadioChecked));
    EXPECT_EQ(heard(kSelection).size(), static_cast<size_t>(press));
  }
}

TEST_F(ToolItemTest, PushItemSendsSelectionAndADisabledOneNothing) {
  // Item 23's model leaves the enabled field out altogether. It has to behave like the disabled
  // one, so a missing value does not count as enabled.
  showItems({toolItem(21, {.text = "Run"}), toolItem(22, {.text = "Stop", .enabled = false}),
             toolItem(23, {.text = "Never said", .enabled = std::nullopt})},
            {{{21}, {22}, {23}}});
  // The items that must stay silent are pressed first, while the list of heard events is still
  // empty, so the later count of one belongs to item 21 alone.
  click(centreOf(22));
  click(centreOf(23));
  hover(centreOf(22));
  EXPECT_FALSE(item(22).hovering());
  EXPECT_TRUE(heard(kSelection).empty());

  hover(centreOf(21));
  EXPECT_TRUE(item(21).hovering());
  click(centreOf(21));
  EXPECT_EQ(heard(kSelection).size(), 1u);
  // The press takes the glow away until the pointer comes again.
  EXPECT_FALSE(item(21).hovering());
  // A push item has no selection to keep: the press must not write even a false into the mirror.
  EXPECT_EQ(modelOf(21).selection, std::nullopt);
}

TEST_F(ToolItemTest, DropDownArrowAndArrowDownOpenTheMenuWithoutGeometryOutsideABar) {
  showItems({toolItem(21, {.style = kDropDown, .text = "Run"}),
             toolItem(22, {.style = kDropDown, .text = "Off", .enabled = false})},
            {{{21}, {22}}});
  // A drop-down without an image draws a single icon-font glyph, its arrow, so the glyph's
  // rectangle gives the place to click for the menu.
  const std::vector<RenderCachedText*> arrows = glyphs(21);
  ASSERT_EQ(arrows.size(), 1u);
  const tk::Rect arrow = globalRect(*arrows.front());

  click(arrow.center());
  // Outside a bar there is no box to measure against, so the event has no geometry fields. The
  // same click inside a bar carries four of them.
  EXPECT_EQ(heard(kOpenMenu), std::vector<testhost::Message>{testhost::Message{}});
  EXPECT_TRUE(heard(kSelection).empty());
  // The main part is a press of the item.
  click({rectOf(21).left + 8, centreOf(21).dy});
  EXPECT_EQ(heard(kSelection).size(), 1u);
  EXPECT_EQ(heard(kOpenMenu).size(), 1u);

  // Arrow Down on the focused item opens it once: a key repeat does not.
  focusByKey(item(21).mainNode());
  keyEvent(tk::KeyEventType::down, tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
  EXPECT_EQ(heard(kOpenMenu).size(), 2u);
  keyEvent(tk::KeyEventType::repeat, tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
  keyEvent(tk::KeyEventType::up, tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
  EXPECT_EQ(heard(kOpenMenu).size(), 2u);

  // A disabled drop-down neither opens nor takes focus.
  click(globalRect(*glyphs(22).front()).center());
  EXPECT_FALSE(item(22).mainNode().canRequestFocus());
  EXPECT_EQ(heard(kOpenMenu).size(), 2u);
}

TEST_F(ToolItemTest, SpaceOnTheFocusedItemPressesItAndEnterDoesNot) {
  showItems({toolItem(21, {.style = kCheck, .text = "Wrap", .selection = false})}, {{{21}}});
  focusByKey(item(21).mainNode());
  // Enter goes first, while nothing has been heard, so a press wrongly made by it shows up by
  // itself and not mixed with the one from Space.
  key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter);
  EXPECT_TRUE(heard(kSelection).empty());
  key(tk::LogicalKeyboardKey::space, tk::PhysicalKeyboardKey::space, u" ");
  EXPECT_EQ(heard(kSelection).size(), 1u);
  EXPECT_EQ(modelOf(21).selection, true);
}

// ---- kinds and sizes

TEST_F(ToolItemTest, SeparatorsShowTheirControlAtTheirWidthOrADivider) {
  SceneModel label{type::kLabel, 40, {}, false};
  // The label's own bounds are 80 wide and the separator says 30. The two differ so that the
  // checks below show which of them decides the control's width.
  rect(label.fields, 0, 0, 80, 20);
  label.fields.field(1160).byte(2).field(2945).string("wide label text");
  showItems(
      {label, toolItem(21, {.style = kSeparator, .control = 40, .width = 30}), toolItem(22, {.style = kSeparator})},
      {{{21}, {22}}});
  EXPECT_DOUBLE_EQ(boxOf(21).size().width, 30);
  const auto* control = stateOf<WidgetSwtState>(40);
  ASSERT_NE(control, nullptr);
  EXPECT_DOUBLE_EQ(static_cast<const tk::RenderBox*>(control->context().renderObject())->size().width, 30);

  // The divider: 20 wide, as high as its row, a 1-pixel line inset 8 at top and bottom.
  const tk::Rect divider = rectOf(22);
  EXPECT_DOUBLE_EQ(divider.width(), 20);
  EXPECT_DOUBLE_EQ(divider.height(), 32);
  const tk::Color ground = sceneGround({}, sceneTheme({}));
  const int left = static_cast<int>(divider.left), top = static_cast<int>(divider.top);
  std::vector<int> inked;
  // Scans one pixel row at mid-height across the 20-pixel box. A single hit means that the line is
  // one pixel wide.
  for (int x = left; x < left + 20; ++x)
    if (headless().pixel(x, top + 16) != ground) inked.push_back(x);
  ASSERT_EQ(inked.size(), 1u);
  // The middle of 20 pixels falls between columns 9 and 10, so the tolerance accepts either one.
  EXPECT_NEAR(inked.front(), left + 9.5, 0.5);
  const int x = inked.front();
  // Rows 7 and 24 are ground and rows 8 and 23 are inked, so the line fills rows 8 to 23: 16 of
  // the 32 pixels, with 8 left free at each end.
  EXPECT_EQ(headless().pixel(x, top + 7), ground);
  EXPECT_NE(headless().pixel(x, top + 8), ground);
  EXPECT_NE(headless().pixel(x, top + 23), ground);
  EXPECT_EQ(headless().pixel(x, top + 24), ground);
}

TEST_F(ToolItemTest, IconSizesFollowTheImageAndTheMainToolBar) {
  // Image 501 has real pixels and so a size of its own, 24 by 24. Image 502 is a name without a
  // size.
  sceneImages = {{501, solidImage(24, 24, 0xFFD03030)}, {502, namedImage("save_edit.png")}};
  const std::vector<SceneModel> items{toolItem(21, {.image = 501}), toolItem(22, {.image = 502})};
  showItems(items, {{{21}, {22}}});
  EXPECT_EQ(imageSizeOf(21), (tk::Size{24, 24}));
  // An image that gives no size is drawn at 30.
  EXPECT_EQ(imageSizeOf(22), (tk::Size{30, 30}));

  // The same items once more inside the main tool bar's scope: the 24-pixel image is brought down
  // to 16, while the one without a size keeps its 30.
  itemsAround = [](tk::WidgetPtr content) { return tk::make<MainToolbarScope>(std::move(content)); };
  showItems(items, {{{21}, {22}}});
  EXPECT_EQ(imageSizeOf(21), (tk::Size{16, 16}));
  EXPECT_EQ(imageSizeOf(22), (tk::Size{30, 30}));
}

TEST_F(ToolItemTest, NeitherImageNorTextIsAnEmptyTwentyPixelButton) {
  showItems({toolItem(21, {})}, {{{21}}});
  // 2 pixels of padding on each side of the 20 x 20 box.
  EXPECT_EQ(boxOf(21).size(), (tk::Size{24, 20}));
}

TEST_F(ToolItemTest, DropDownArrowIsTwentyEightHundredthsOfTheWidthBetweenTenAndSixteen) {
  showItems({toolItem(21, {.style = kDropDown, .text = "A"}), toolItem(22, {.style = kDropDown, .text = "B"}),
             toolItem(23, {.style = kDropDown, .text = "C"}), toolItem(24, {.style = kDropDown, .text = "D"})},
            {{{21, 20}, {22, 50}, {23, 100}, {24}}});
  // 20 * 0.28 is 5.6 and is raised to 10; 50 * 0.28 is 14 and stays; 100 * 0.28 is 28 and is cut
  // to 16. Item 24 has no fixed width and gets the largest arrow.
  const std::vector<std::pair<int64_t, double>> cases{{21, 10}, {22, 14}, {23, 16}, {24, 16}};
  for (const auto& [id, size] : cases) {
    SCOPED_TRACE(id);
    const std::vector<RenderCachedText*> arrows = glyphs(id);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows.front()->setup().text, glyphText(kArrowDropDown));
    // A style without a font size reads as 0, which matches no case and fails the check.
    EXPECT_DOUBLE_EQ(arrows.front()->style().fontSize.value_or(0), size);
  }
}

TEST_F(ToolItemTest, APendingImageSpinsInItsPlaceAndAFailedOneLeavesItEmpty) {
  // A host render that never arrives: the image service waits for it, then gives up.
  sceneImages = {{501, RecordBytes().field(2753).zigzag(24).field(2755).zigzag(77).field(2757).zigzag(24)}};
  showItems({toolItem(21, {.image = 501})}, {{{21}}});
  const auto spinners = [&] {
    std::vector<const SpinningArc*> found;
    item(21).context().visitDescendants([&](tk::Element& e) {
      if (const auto* arc = dynamic_cast<const SpinningArc*>(&e.widget())) found.push_back(arc);
      return true;
    });
    return found;
  };
  ASSERT_EQ(spinners().size(), 1u);
  EXPECT_DOUBLE_EQ(spinners().front()->extent, 12);
  EXPECT_DOUBLE_EQ(spinners().front()->stroke, 2);
  EXPECT_EQ(imageSizeOf(21), (tk::Size{24, 24}));
  // Counts the pixels inside the item's rectangle that differ from the ground. With no text and no
  // hover, whatever is counted comes from the image's place.
  const auto inked = [&] {
    const tk::Rect r = rectOf(21);
    int count = 0;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
      for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x)
        count += headless().pixel(x, y) != sceneGround({}, sceneTheme({}));
    return count;
  };
  // The widget checks above show that a spinner is in the tree; this one shows that it also
  // paints.
  EXPECT_GT(inked(), 10) << "the ring is drawn";

  // advanceMs takes milliseconds, hence the division by 1000. The extra turn after it lets the
  // item rebuild once the wait has run out.
  advanceMs(static_cast<int>(ImageUtils::kRenderWait / 1000));
  advanceMs(0);
  EXPECT_TRUE(spinners().empty());
  // The box keeps its 24 by 24 although it is now empty, so giving up on an image does not shift
  // the items beside it.
  EXPECT_EQ(imageSizeOf(21), (tk::Size{24, 24}));
  EXPECT_EQ(inked(), 0);
}

// ---- images by state

TEST_F(ToolItemTest, TheImageFollowsTheStateUnlessOnlyTheMainImageIsReplaced) {
  constexpr tk::Color kRed = 0xFFE00000, kGreen = 0xFF00C000, kBlue = 0xFF0000E0;
  // Images 501 to 503 are plain colours and come without a replacement; 504 is a named image,
  // which is drawn by its replacement. Pairing 504 with a plain disabled or hot image gives the
  // mixed case the test's name speaks of.
  sceneImages = {{501, solidImage(16, 16, kRed)},
                 {502, solidImage(16, 16, kGreen)},
                 {503, solidImage(16, 16, kBlue)},
                 {504, namedImage("save_edit.png", 16)}};
  showItems({toolItem(21, {.image = 501, .disabledImage = 503, .enabled = false}),
             toolItem(22, {.image = 504, .disabledImage = 503, .enabled = false}),
             toolItem(23, {.image = 501, .hotImage = 502}), toolItem(24, {.image = 504, .hotImage = 502}),
             toolItem(25, {.image = 501, .enabled = false, .hotImage = 502})},
            {{{21}, {22}, {23}, {24}, {25}}});
  // One channel must lead both others by more than 40 to count as a hue. Pure red, E0 00 00, gives
  // 'r'; a grey, with its channels close together, gives '?'.
  const auto dominantOf = [](tk::Color p) {
    if (tk::colorRed(p) > tk::colorGreen(p) + 40 && tk::colorRed(p) > tk::colorBlue(p) + 40) return 'r';
    if (tk::colorGreen(p) > tk::colorRed(p) + 40 && tk::colorGreen(p) > tk::colorBlue(p) + 40) return 'g';
    if (tk::colorBlue(p) > tk::colorRed(p) + 40 && tk::colorBlue(p) > tk::colorGreen(p) + 40) return 'b';
    return '?';
  };
  // The hues of the pixels the item's image leaves on its centre square.
  const auto hues = [&](int64_t id) {
    const tk::Offset c = centreOf(id);
    std::string seen;
    // From -6 to 6 is 13 pixels each way, which stays inside a 16-pixel image centred on the item,
    // so its edges are not sampled.
    for (int y = static_cast<int>(c.dy) - 6; y <= static_cast<int>(c.dy) + 6; ++y) {
      for (int x = static_cast<int>(c.dx) - 6; x <= static_cast<int>(c.dx) + 6; ++x) {
        const tk::Color p = headless().pixel(x, y);
        // Ground pixels are skipped, so gaps in a drawing add nothing. The result lists each hue
        // once, in the order met.
        if (p == sceneGround({}, sceneTheme({}))) continue;
        if (const char hue = dominantOf(p); seen.find(hue) == std::string::npos) seen += hue;
      }
    }
    return seen;
  };
  EXPECT_EQ(hues(21), "b");
  // The main image has a replacement and the disabled one has not: the main
  // image's replacement (a grey drawing) shows.
  EXPECT_EQ(hues(22), "?");
  EXPECT_EQ(hues(23), "r");
  // Item 25 has no disabled image, so the main one stands in for it and is still clearly red.
  EXPECT_EQ(hues(25), "r");

  hover(centreOf(23));
  // The change of image is blended over time; reading pixels before it settles would find a
  // mixture of both colours.
  settleBlends();
  EXPECT_TRUE(item(23).hovering());
  // Only the presence of green and the absence of red are checked, not the exact string, so other
  // hues among the sampled pixels do not matter.
  EXPECT_EQ(hues(23).find('g') != std::string::npos, true);
  EXPECT_EQ(hues(23).find('r'), std::string::npos);
  hover(centreOf(24));
  settleBlends();
  EXPECT_TRUE(item(24).hovering());
  // Item 24 is the hover side of the rule: its main image has a replacement and its hot image has
  // none, so the green must not appear even under the pointer.
  EXPECT_EQ(hues(24).find('g'), std::string::npos);
  // A disabled item never hovers and never shows its hot image.
  hover(centreOf(25));
  settleBlends();
  EXPECT_FALSE(item(25).hovering());
  EXPECT_EQ(hues(25), "r");
}

// ---- tooltip

TEST_F(ToolItemTest, TooltipShowsBelowTheItemAfterASecond) {
  // After a wide item, so that the tip has room to centre under its item.
  showItems({toolItem(20, {.text = "A first item with a long label"}),
             toolItem(21, {.text = "Save", .toolTipText = "Save the &file"})},
            {{{20}, {21}}});
  ControlOverlayState* overlay = controlOverlay();
  ASSERT_NE(overlay, nullptr);
  hover(centreOf(21));
  // 999 ms and then 1 more pin the delay to exactly one second: at 999 there must be no entry yet.
  advanceMs(999);
  EXPECT_EQ(overlay->entryCount(), 0u);
  advanceMs(1);
  ASSERT_EQ(overlay->entryCount(), 1u);
  // The overlay's subtree holds the items too, but their labels are RenderCachedText, so the one
  // RenderParagraph found is the tip's text.
  const std::vector<tk::RenderParagraph*> texts = renderObjectsUnder<tk::RenderParagraph>(overlay->context());
  ASSERT_EQ(texts.size(), 1u);
  const tk::Rect tip = globalRect(*texts.front());
  const tk::Rect at = rectOf(21);
  EXPECT_GE(tip.top, at.bottom);
  EXPECT_NEAR(tip.center().dx, at.center().dx, 1);

  // A press takes it away, and it stays away while the pointer stays.
  click(centreOf(21));
  EXPECT_EQ(overlay->entryCount(), 0u);
  // Longer than the one-second delay, so a timer started again by the press would have shown the
  // tip by now.
  advanceMs(1500);
  EXPECT_EQ(overlay->entryCount(), 0u);
}

TEST_F(ToolItemTest, InsideTheMainToolBarCustomTooltipsAreRichCards) {
  ConfigFlags flags;
  // The flag alone does not give a rich card. It stays on for the second half of the test, where
  // only the scope is gone and the plain tip comes back.
  flags.custom_tooltip = true;
  setConfigFlags(flags);
  itemsAround = [](tk::WidgetPtr content) { return tk::make<MainToolbarScope>(std::move(content)); };
  showItems({toolItem(21, {.text = "&Save", .toolTipText = "Save all (Ctrl+S)"})}, {{{21}}});
  hover(centreOf(21));
  advanceMs(1000);
  EXPECT_EQ(shownInOverlay<RichToolTipCard>(), 1);

  // Elsewhere the same item has the plain tip.
  itemsAround = nullptr;
  showItems({toolItem(31, {.text = "&Save", .toolTipText = "Save all (Ctrl+S)"})}, {{{31}}});
  hover(centreOf(31));
  advanceMs(1000);
  EXPECT_EQ(shownInOverlay<RichToolTipCard>(), 0);
  EXPECT_EQ(renderObjectsUnder<tk::RenderParagraph>(controlOverlay()->context()).size(), 1u);
}

// ---- layout

TEST_F(ToolItemTest, AnotherWidthOfTheSameShapeKeepsTheButton) {
  auto width = std::make_shared<tk::ValueNotifier<double>>(200.0);
  // The builder makes a new SizedBox at each change but puts the same item widget into it, so the
  // item gets other constraints without being given a new widget.
  cellAround = [width](tk::WidgetPtr item) {
    return tk::make<tk::ListenableBuilder>(width, [width, item](tk::BuildContext&) -> tk::WidgetPtr {
      return tk::make<tk::SizedBox>(width->value(), std::nullopt, item);
    });
  };
  showItems({toolItem(21, {.style = kDropDown, .text = "Run"})}, {{{21}}});
  const auto arrowWidget = [&]() -> const tk::Widget* {
    const tk::Widget* found = nullptr;
    item(21).context().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const CachedIcon*>(&e.widget()) != nullptr) found = &e.widget();
      return found == nullptr;
    });
    return found;
  };
  const std::int64_t builds = item(21).buildCount();
  // Compared by address: the same widget object after a new layout means that the button's subtree
  // was kept and not built again.
  const tk::Widget* before = arrowWidget();
  ASSERT_NE(before, nullptr);
  // 200 * 0.28 is 56 and 300 * 0.28 is 84. Both are cut to 16, so the arrow is the same and
  // nothing needs building.
  width->setValue(300);
  pump();
  EXPECT_EQ(item(21).buildCount(), builds);
  EXPECT_EQ(arrowWidget(), before) << "a bounded width and the largest arrow again";
  // 40 * 0.28 is 11.2, inside the range of 10 to 16, so the arrow differs from the 16-pixel one
  // and the button has to be made again.
  width->setValue(40);
  pump();
  EXPECT_NE(arrowWidget(), before) << "a narrower arrow";
  EXPECT_DOUBLE_EQ(glyphs(21).front()->style().fontSize.value_or(0), 0.28 * 40);
}

// ---- in a tool bar

constexpr int64_t kBarId = 10, kNoRadioGroup = 0x400000, kTextBeside = 0x20000;

// A bar listing the items, at (10, 10) and each further id 50 lower.
SceneModel toolBar(const std::vector<int64_t>& items, int64_t style, int64_t width = 300, int64_t height = 32,
                   int64_t id = kBarId) {
  SceneModel m{type::kToolBar, id, {}};
  // Bar 10 lies at y 10 and bar 11 at y 60, so two bars up to 50 high can share a scene without
  // overlapping.
  rect(m.fields, 10, 10 + (id - kBarId) * 50, width, height);
  // The list is written as its length plus one, followed by the references: two items give 3.
  m.fields.field(5568).varint(items.size() + 1);
  for (const int64_t item : items) m.fields.ref(item);
  m.fields.field(6208).zigzag(style);
  return m;
}

// Shows the items through a real bar, so the bar's style, layout and scaling act on them. The
// helpers of ToolItemTest work as before; showBar takes the place of showItems, and the hooks have
// no effect here.
class ToolItemInBarTest : public ToolItemTest {
 protected:
  void showBar(std::vector<SceneModel> models) {
    showScene(models);
    advanceMs(0);
  }
  const tk::RenderBox& barBox() {
    auto* bar = stateOf<ToolBarImpl>(kBarId);
    // The bar's box may be missing even when its state exists, so both are checked before the box
    // is handed out.
    if (bar == nullptr || bar->barBox() == nullptr) throw std::runtime_error("no laid-out bar");
    return *bar->barBox();
  }
};

TEST_F(ToolItemInBarTest, RadioItemsSelectThemselvesUnlessTheBarSaysNoRadioGroup) {
  // The two bars differ in the style bit alone, and each item starts unselected, so any difference
  // after the clicks comes from that bit.
  showBar({toolItem(21, {.style = kRadio, .text = "Grouped", .selection = false}),
           toolItem(31, {.style = kRadio, .text = "Alone", .selection = false}), toolBar({21}, 0, 300, 32, 10),
           toolBar({31}, kNoRadioGroup, 300, 32, 11)});
  click(centreOf(21));
  click(centreOf(31));
  EXPECT_EQ(modelOf(21).selection, true);
  EXPECT_TRUE(drawsGlyph(21, kRadioChecked));
  // The host decides; until it answers the item shows what it had.
  EXPECT_EQ(modelOf(31).selection, false);
  EXPECT_FALSE(drawsGlyph(31, kRadioChecked));
  // Both presses are reported, including the one that changed nothing on screen: that event is
  // what the host bases its answer on.
  EXPECT_EQ(heard(kSelection).size(), 2u);
}

TEST_F(ToolItemInBarTest, OpenMenuCarriesTheItemsBoxInTheBarRounded) {
  // A squeezed bar scales its row down: the drop-down lands off the pixel grid.
  showBar({toolItem(20, {.text = "A label"}), toolItem(21, {.style = kDropDown, .text = "Run"}),
           toolItem(22, {.text = "Another label"}), toolBar({20, 21, 22}, 0, 150, 27)});
  // Mapping through the transform takes the row's scaling into account; the item's own size would
  // give its box before scaling.
  const tk::Matrix toBar = boxOf(21).getTransformTo(&barBox());
  const tk::Offset topLeft = toBar.mapPoint({0, 0});
  const tk::Offset bottomRight = toBar.mapPoint({boxOf(21).size().width, boxOf(21).size().height});
  // At a whole-pixel position rounding would do nothing and the check would prove little, so the
  // test stops here if the layout gives one.
  ASSERT_NE(topLeft.dx, std::floor(topLeft.dx)) << "the case needs a fractional position";
  testhost::Record expected;
  // Height and width are the rounded differences of the corners, not the differences of rounded
  // corners. An item from 10.4 to 30.6 is 20.2 wide and is sent as 20; rounding the corners first
  // would give 31 - 10 = 21.
  expected.zigzag(1866, std::lround(bottomRight.dy - topLeft.dy))
      .zigzag(1884, std::lround(bottomRight.dx - topLeft.dx))
      .zigzag(1885, std::lround(topLeft.dx))
      .zigzag(1887, std::lround(topLeft.dy));

  click(globalRect(*glyphs(21).front()).center());
  // The hover that the press brought made the button anew: its focus stays.
  ASSERT_NE(item(21).mainNode().parent(), nullptr);
  focusByKey(item(21).mainNode());
  keyEvent(tk::KeyEventType::down, tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
  // The click on the arrow and the Arrow Down key must send the same bytes, so both ways of
  // opening place the menu alike.
  EXPECT_EQ(heard(kOpenMenu), (std::vector<testhost::Message>{expected.bytes(), expected.bytes()}));
}

TEST_F(ToolItemInBarTest, WhileATrackerRunsTheBarsTooltipsStayHidden) {
  showBar({toolItem(21, {.text = "Save", .toolTipText = "Save the file"}), toolBar({21}, 0)});
  ControlOverlayState* overlay = controlOverlay();
  ASSERT_NE(overlay, nullptr);
  tk::ValueNotifier<bool>& tracking = TrackerSession::instance().tracking();
  // The tracker session is a singleton that outlives the test. The destructor clears the flag on
  // every way out, also when an ASSERT returns early.
  struct Reset {
    tk::ValueNotifier<bool>& flag;
    ~Reset() { flag.setValue(false); }
  } reset{tracking};
  tracking.setValue(true);
  pump();
  hover(centreOf(21));
  advanceMs(1500);
  EXPECT_EQ(overlay->entryCount(), 0u);

  // A tip already showing goes when a Tracker opens; after it the tips come back.
  tracking.setValue(false);
  pump();
  // The pointer is already over the item from the first half. It leaves to a point outside the
  // bar, which ends at (310, 42), so that coming back counts as a new entry and starts the delay.
  hover({400, 300});
  hover(centreOf(21));
  advanceMs(1000);
  ASSERT_EQ(overlay->entryCount(), 1u);
  tracking.setValue(true);
  pump();
  EXPECT_EQ(overlay->entryCount(), 0u);
}

TEST_F(ToolItemInBarTest, TextGoesUnderTheImageUnlessTheBarSaysRight) {
  sceneImages = {{501, solidImage(16, 16, 0xFFE00000)}};
  // Both items have the same image, and both bars are 48 high, which leaves room for a label under
  // a 16-pixel image.
  showBar({toolItem(21, {.image = 501, .text = "Under"}), toolItem(31, {.image = 501, .text = "Beside"}),
           toolBar({21}, 0, 300, 48, 10), toolBar({31}, kTextBeside, 300, 48, 11)});
  const auto imageAndLabel = [&](int64_t id) {
    tk::Element* zoom = nullptr;
    item(id).context().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const HoverZoom*>(&e.widget()) != nullptr) zoom = &e;
      return zoom == nullptr;
    });
    const std::vector<RenderCachedText*> labels = renderObjectsUnder<RenderCachedText>(item(id).context());
    // Exactly one label is needed for the pair to mean anything. The image is plain pixels, so no
    // icon glyph adds a second RenderCachedText.
    if (zoom == nullptr || labels.size() != 1) throw std::runtime_error("not one image and one label");
    return std::pair{globalRect(*static_cast<tk::RenderBox*>(zoom->renderObject())), globalRect(*labels.front())};
  };
  const auto [image, label] = imageAndLabel(21);
  EXPECT_GE(label.top, image.bottom);
  EXPECT_NEAR(label.center().dx, image.center().dx, 0.5);
  const auto [besideImage, besideLabel] = imageAndLabel(31);
  // At least 4 pixels lie between image and text when they stand side by side.
  EXPECT_GE(besideLabel.left, besideImage.right + 4);
  EXPECT_NEAR(besideLabel.center().dy, besideImage.center().dy, 1);
}

// ---- the glow

TEST(HoverGradientTest, FadesOutFromTheCentreInAnEllipseThatFillsTheBox) {
  const HoverGradient glow = hoverGradient(0x80204060);
  // The colour channels stay at 204060 while alpha goes 80, 80, 40, 00, so the glow thins out
  // without changing hue. It is at full strength up to 0.2 and at half by 0.6.
  EXPECT_EQ(glow.gradient.colors, (std::vector<tk::Color>{0x80204060, 0x80204060, 0x40204060, 0x00204060}));
  EXPECT_EQ(glow.gradient.stops, (std::vector<double>{0.0, 0.2, 0.6, 1.0}));
  const tk::Shader shader = glow.createShader(tk::Rect::fromLTWH(10, 20, 60, 20));
  const auto& radial = std::get<tk::RadialGradient>(shader.kind());
  EXPECT_EQ(radial.center, (tk::Offset{40, 30}));
  // The radius is half the shorter side, 20 / 2. The matrix then stretches the circle along the
  // longer side.
  EXPECT_DOUBLE_EQ(radial.radius, 10);
  ASSERT_TRUE(radial.matrix);
  // Three times as wide as the shorter side: the circle becomes a 60 x 20 ellipse.
  EXPECT_EQ(radial.matrix->mapPoint({50, 30}), (tk::Offset{70, 30}));
  EXPECT_EQ(radial.matrix->mapPoint({40, 40}), (tk::Offset{40, 40}));
  // An empty box leaves the gradient as it is.
  EXPECT_FALSE(std::get<tk::RadialGradient>(glow.createShader(tk::Rect::fromLTWH(0, 0, 0, 10)).kind()).matrix);
}

// ---- goldens

class ToolItemLookTest : public ToolItemTest, public ::testing::WithParamInterface<SceneLook> {};

TEST_P(ToolItemLookTest, EveryKindAtRestHoveredSelectedAndDisabled) {
  sceneImages = {{501, namedImage("save_edit.png", 16)}, {502, namedImage("run_exc.png", 16)}};
  // Three rows that mix the kinds with image, text or both. Item 26 is a separator without a
  // control, so it shows the divider.
  showItems(
      {toolItem(21, {.image = 501, .text = "Save"}), toolItem(22, {.style = kCheck, .text = "Bold", .selection = true}),
       toolItem(23, {.style = kRadio, .text = "Left", .selection = true}),
       toolItem(24, {.style = kRadio, .text = "Right", .selection = false}),
       toolItem(25, {.style = kDropDown, .image = 502, .text = "Run"}), toolItem(26, {.style = kSeparator}),
       toolItem(27, {.image = 501, .text = "Off", .enabled = false}),
       toolItem(28, {.style = kCheck, .image = 502, .selection = true}),
       toolItem(29, {.style = kDropDown, .image = 502}), toolItem(30, {.image = 501})},
      {{{21}, {22}, {23}, {24}}, {{25}, {26}, {27}, {28}}, {{29}, {30}}}, GetParam());
  // The drop-down under the pointer: its glow, its divider, its zoomed image.
  hover(centreOf(25));
  // The glow and the zoom have to come to rest first; a picture taken halfway through would depend
  // on timing.
  settleBlends();
  // The look's name is part of the file name, so each look is compared with a picture of its own.
  expectGolden("toolitem_kinds_" + GetParam().name());
}

// A TEST_P body runs only for the parameters it is instantiated with; this line supplies the
// looks.
KESTREL_IN_EVERY_LOOK(ToolItemLookTest);

}  // namespace
}  // namespace kestrel::testing
