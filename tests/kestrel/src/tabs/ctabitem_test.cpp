// A tab's content and its close or dirty mark: the host sends CTabItem
// models over the loopback socket, and each shows as its CTabItemSwt under
// a tab context the test gives, followed by a mark when asked; text colours
// and weights, icon sizes and tints, the mark's looks, cursors and taps.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/tabs/ctabitem_tessel.h"
#include "kestrel/src/tabs/tab_item_context.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "kestrel/src/theme/records/ctabitem_theme_extension.h"
#include "kestrel/src/theme/settings/ctabfolder_theme_settings.h"
#include "tests/kestrel/src/tabs/tabs_fixture.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/stack.h"

namespace kestrel::testing {
namespace {

// Puts tab content and marks on screen in a real view and reads the resulting render objects,
// pixels and cursor. A test first sets whatever showTabs depends on: the config flags, sceneImages
// and tabsAround. showTabs then sends the models, builds the widget tree and pumps a frame. After
// that the lookups find a tab by its model id, or a mark by its place in the tree, and the
// expectations compare colours, sizes or shapes. The four colours here differ from one another, so
// a label's colour tells which theme entry was chosen.
constexpr tk::Color kUnselected = 0xFF1A4D80, kSelected = 0xFF206020, kDisabled = 0xFF8A8A8A, kActive = 0xFF803010;

// One tab of the scene: the item shown, its context, and the mark after it.
struct ShownTab {
  // Must be the id of one of the models passed to showTabs in the same call, since the model is
  // looked up by it.
  int64_t item = 0;
  TabItemContext context;
  // When empty, both the mark and the gap before it are left out.
  std::optional<CloseOrDirty::Config> mark;
};

// Without an image id the reference field is omitted altogether, not sent as an empty value.
SceneModel tabItem(int64_t id, const std::string& text, std::optional<int64_t> imageId = std::nullopt) {
  RecordBytes fields;
  if (imageId) fields.field(2880).ref(*imageId);
  fields.field(2881).string(text);
  return {type::kCTabItem, id, fields, false};
}

// The four text colours of the item record, told apart.
ThemeData withItemColors(ThemeData theme) {
  // The theme must already hold the item extension, because the pointer is used unchecked. The
  // copy is complete before put replaces the entry it was read from.
  const auto* record = theme.extensions.get<CTabItemThemeExtension>();
  theme.extensions.put(record->copyWith({kUnselected, kSelected, kDisabled, kActive}));
  return theme;
}

// The render objects of type R at or below the element, in tree order.
template <class R>
std::vector<R*> renderBoxesUnder(tk::Element* root) {
  // The cast also accepts subclasses, so asking for tk::RenderBox lists every box. A null root
  // gives an empty list, which callers see as "nothing found".
  std::vector<R*> found;
  if (root == nullptr) return found;
  const auto take = [&](tk::Element& e) {
    // A composing element reports the render object of its descendant. Without this check the same
    // box would be listed several times, and labelOf would no longer find exactly one label.
    if (e.asRenderObjectElement() == nullptr) return;
    if (auto* hit = dynamic_cast<R*>(e.renderObject())) found.push_back(hit);
  };
  take(*root);
  root->visitDescendants([&](tk::Element& e) {
    take(e);
    return true;
  });
  return found;
}

class CTabItemTest : public FamilyTest {
 protected:
  // The flags are global to the process, so they go back to their defaults even after a failed
  // test; otherwise the next test would inherit them.
  ~CTabItemTest() override { setConfigFlags(ConfigFlags{}); }

  // The host sends the items (and the scene's images); the view shows one
  // row per tab, top left, in the look's theme as `restyle` changes it.
  void showTabs(const std::vector<SceneModel>& items, const std::vector<ShownTab>& tabs, const SceneLook& look = {},
                const std::function<ThemeData(ThemeData)>& restyle = nullptr) {
    // The models have to arrive first: the loop below looks each one up by id to build its widget.
    showScene(items, look);
    ThemeData theme = sceneTheme(look);
    if (restyle) theme = restyle(std::move(theme));
    tk::RenderFlex::Config rows;
    rows.crossAxisAlignment = tk::CrossAxisAlignment::start;
    rows.mainAxisSize = tk::MainAxisSize::min;
    tk::RenderFlex::Config narrow;
    narrow.mainAxisSize = tk::MainAxisSize::min;
    std::vector<tk::WidgetPtr> shown;
    for (const ShownTab& tab : tabs) {
      std::vector<tk::WidgetPtr> row;
      row.reserve(3);
      // The context provider wraps the content alone. The mark stands outside it, so a state such
      // as disabled must be set in the mark's Config as well.
      row.push_back(
          tk::make<TabItemContextProvider>(tab.context, mapWidgetFromValue(modelAt(type::kCTabItem, tab.item))));
      if (tab.mark) {
        row.push_back(tk::make<tk::SizedBox>(4.0, std::nullopt));
        row.push_back(tk::make<CloseOrDirty>(*tab.mark));
      }
      // Each tab takes 28 pixels of height whatever it contains. With the padding of 4, the third
      // tab starts at 4 + 2 * 28 = 60.
      shown.push_back(tk::make<tk::SizedBox>(std::nullopt, 28.0, tk::make<tk::Row>(std::move(row), narrow)));
    }
    tk::WidgetPtr column = tk::make<tk::Column>(std::move(shown), rows);
    if (tabsAround) column = tabsAround(std::move(column));
    view_->setContent(tk::make<Theme>(
        theme, tk::make<tk::ColoredBox>(
                   sceneGround(look, theme),
                   tk::make<tk::Align>(tk::Alignment::topLeft(),
                                       tk::make<tk::Padding>(tk::EdgeInsets::all(4), std::move(column))))));
    pump();
  }

  // Null when no content is shown for the item. renderBoxesUnder accepts that, while contentWidth
  // needs an item that is on screen.
  tk::Element* contentOf(int64_t item) {
    auto* state = stateOf<CTabItemImpl>(item);
    return state ? &state->context() : nullptr;
  }
  double contentWidth(int64_t item) {
    return static_cast<tk::RenderBox*>(contentOf(item)->renderObject())->size().width;
  }
  // Throws when there is no label or more than one, since a reference must be returned; the test
  // framework reports the exception as a failure.
  RenderCachedText& labelOf(int64_t item) {
    const auto texts = renderBoxesUnder<RenderCachedText>(contentOf(item));
    if (texts.size() != 1) throw std::runtime_error("not one label in tab " + std::to_string(item));
    return *texts.front();
  }
  // The first box of the content's row: the tab's image.
  tk::RenderBox& imageOf(int64_t item) {
    // Boxes come parent first, so the one right after the first flex is that row's first child.
    // Only ask for tabs that have an image: otherwise the first child is something else. Writing
    // the bound as i + 1 also keeps an empty list from wrapping around.
    const auto boxes = renderBoxesUnder<tk::RenderBox>(contentOf(item));
    for (size_t i = 0; i + 1 < boxes.size(); ++i)
      if (dynamic_cast<tk::RenderFlex*>(boxes[i]) != nullptr) return *boxes[i + 1];
    throw std::runtime_error("no row in tab " + std::to_string(item));
  }
  // Maps only the origin and keeps the local size, which is right as long as nothing above the box
  // scales or rotates it.
  static tk::Rect globalBox(const tk::RenderBox& box) {
    const tk::Offset at = box.getTransformTo(nullptr).mapPoint({0, 0});
    return tk::Rect::fromLTWH(at.dx, at.dy, box.size().width, box.size().height);
  }

  // The marks' render boxes, in row order.
  std::vector<tk::Element*> marks() {
    // The index counts marks, not tabs: a tab without a mark has no entry, so the second tab's
    // mark may be at 0.
    std::vector<tk::Element*> found;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const CloseOrDirty*>(&e.widget()) != nullptr) found.push_back(&e);
      return true;
    });
    return found;
  }
  static const tk::RenderBox& boxOfElement(tk::Element* e) { return *static_cast<tk::RenderBox*>(e->renderObject()); }
  bool showsDot(tk::Element* mark) {
    for (auto* box : renderBoxesUnder<tk::RenderDecoratedBox>(mark))
      if (box->decoration().shape == tk::BoxShape::circle) return true;
    return false;
  }
  bool showsGlyph(tk::Element* mark) { return !renderBoxesUnder<RenderCachedText>(mark).empty(); }
  // A ground that is not fully transparent: the hovered close icon's.
  bool showsHoverGround(tk::Element* mark) {
    // The rectangle check keeps the round dirty dot out, and the colour is tested for presence
    // before its alpha is read.
    for (auto* box : renderBoxesUnder<tk::RenderDecoratedBox>(mark))
      if (box->decoration().shape == tk::BoxShape::rectangle && box->decoration().color &&
          tk::colorAlpha(*box->decoration().color) != 0)
        return true;
    return false;
  }
  std::vector<RenderTabMarker*> closeMarkers(tk::Element* mark) {
    std::vector<RenderTabMarker*> found;
    for (auto* marker : renderBoxesUnder<RenderTabMarker>(mark))
      if (marker->value() == kCtabCloseButtonMarker) found.push_back(marker);
    return found;
  }
  // What the tabs are shown inside (the folder's published values).
  std::function<tk::WidgetPtr(tk::WidgetPtr)> tabsAround;

  // The result is dereferenced unchecked, so send a pointer event before asking.
  tk::SystemMouseCursor cursor() { return *tk::PointerDispatcher::instance().mouseTracker().cursorOf(0); }
};

// ---- content

TEST_F(CTabItemTest, TextColourAndWeightFollowTheTabsState) {
  struct Case {
    const char* name;
    TabItemContext context;
    tk::Color color;
    bool bold;
  };
  // Selected alone gives the selected colour, highlighted on top gives the active colour in bold,
  // and dimming returns to the unselected one. Disabled wins over selected.
  const std::vector<Case> cases{
      {"active highlight", {.selected = true, .highlighted = true}, kActive, true},
      {"highlighting folder not active", {.selected = true, .selectionDimmed = true}, kUnselected, false},
      {"highlighting off", {.selected = true}, kSelected, false},
      {"unselected", {}, kUnselected, false},
      {"disabled folder", {.selected = true, .enabled = false}, kDisabled, false},
  };
  std::vector<SceneModel> items;
  std::vector<ShownTab> tabs;
  for (size_t i = 0; i < cases.size(); ++i) {
    items.push_back(tabItem(21 + static_cast<int64_t>(i), "Tab"));
    tabs.push_back({21 + static_cast<int64_t>(i), cases[i].context});
  }
  showTabs(items, tabs, {}, withItemColors);

  // Tab 21 is the bold case, so its width is the reference for the regular ones.
  const double width = contentWidth(21);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int64_t item = 21 + static_cast<int64_t>(i);
    const tk::TextStyle& style = labelOf(item).style();
    EXPECT_EQ(style.color, cases[i].color);
    EXPECT_EQ(style.fontWeight == tk::FontWeight::w700, cases[i].bold);
    // Every label reserves the width of its bold form.
    EXPECT_DOUBLE_EQ(contentWidth(item), width);
  }
  // Equal widths would also hold if all five were empty; this rules that out.
  EXPECT_GT(width, 2.0);
}

TEST_F(CTabItemTest, HostColoursComeFromTheItemElseFromTheFolder) {
  ConfigFlags flags;
  // Lets colours sent by the host take part; it has to be set before the tabs are built.
  flags.use_swt_font_colors = true;
  setConfigFlags(flags);
  constexpr uint32_t kItemInk = 0xFF800000, kFolderSelection = 0xFF000080;
  // What the folder publishes of its model: a selection foreground only.
  auto selection = std::make_shared<VColor>();
  // Only alpha and blue are set, which makes 0xFF000080, the value of kFolderSelection.
  selection->alpha = 0xFF, selection->blue = 0x80;
  tabsAround = [selection](tk::WidgetPtr tabs) {
    return tk::make<ParentForegroundScope>(nullptr, nullptr, selection, std::move(tabs));
  };
  SceneModel own{type::kCTabItem, 21, {}, false};
  color(own.fields, 578, kItemInk).field(2881).string("Own");
  // Tab 21 carries its own colour and uses it. Tab 22 has none but is selected, so the folder's
  // selection foreground applies. Tab 23 is unselected, for which the folder publishes nothing, so
  // the theme's colour remains.
  showTabs({own, tabItem(22, "Folder's"), tabItem(23, "Theme's")}, {{21, {}}, {22, {.selected = true}}, {23, {}}}, {},
           withItemColors);
  EXPECT_EQ(labelOf(21).style().color, kItemInk);
  EXPECT_EQ(labelOf(22).style().color, kFolderSelection);
  EXPECT_EQ(labelOf(23).style().color, kUnselected);
}

TEST_F(CTabItemTest, IconSizesFollowTheImageUnlessReplaced) {
  struct Case {
    const char* name;
    RecordBytes image;
    double size;
  };
  const std::vector<uint8_t> red24(24 * 24 * 4, 0xFF), red12(12 * 12 * 4, 0xFF);
  // A height of 24 is kept while 12 is raised to 16. The third image carries 24 in its record and
  // still shows at 16, because the replacement decides its size.
  const std::vector<Case> cases{
      {"24 pixels high", pngImage(24, 24, red24), 24},
      {"12 pixels high", pngImage(12, 12, red12), 16},
      {"replaced by name",
       RecordBytes().field(2752).string("save_edit.png").field(2753).zigzag(24).field(2757).zigzag(24), 16},
  };
  std::vector<SceneModel> items;
  std::vector<ShownTab> tabs;
  for (size_t i = 0; i < cases.size(); ++i) {
    const int64_t id = 21 + static_cast<int64_t>(i);
    // Image ids are the tab ids plus 500, so tab 21 refers to image 521.
    sceneImages.emplace_back(500 + id, cases[i].image);
    items.push_back(tabItem(id, "Tab", 500 + id));
    tabs.push_back({id, {}});
  }
  showTabs(items, tabs);
  pump();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(imageOf(21 + static_cast<int64_t>(i)).size(), (tk::Size{cases[i].size, cases[i].size}));
  }
}

TEST_F(CTabItemTest, ImagesTakeTheTextColourUnlessIconsKeepTheirColours) {
  for (const bool preserve : {false, true}) {
    SCOPED_TRACE(preserve ? "preserve_icon_colors" : "tinted");
    ConfigFlags flags;
    flags.preserve_icon_colors = preserve;
    setConfigFlags(flags);
    // A black glyph: the image service tints one-colour icons.
    std::vector<uint8_t> black(16 * 16 * 4, 0);
    // Pixels take four bytes with alpha last: setting bytes 3, 7, 11 and so on leaves the colour
    // at zero, giving opaque black.
    for (size_t p = 3; p < black.size(); p += 4) black[p] = 0xFF;
    // Assigned, not appended, so the second round does not add another image 521.
    sceneImages = {{521, pngImage(16, 16, black)}};
    showTabs({tabItem(21, "Tab", 521)}, {{21, {}}}, {}, withItemColors);
    const tk::Rect box = globalBox(imageOf(21));
    // Pixels can be read only once the pending frame is painted. The centre is sampled to stay
    // clear of the icon's edges.
    headless().flushPaint();
    const tk::Color centre = headless().pixel(static_cast<int>(box.center().dx), static_cast<int>(box.center().dy));
    EXPECT_EQ(centre, preserve ? 0xFF000000u : kUnselected);
  }
}

// ---- close or dirty mark

TEST_F(CTabItemTest, MarksShowTheDotUntilTheCloseAreaIsHovered) {
  struct Case {
    const char* name;
    bool pills;
    bool dirty;
    bool close;
    bool dotIdle, dotHovered, hoverGround;
  };
  // The idle dot follows dirty. Hovering removes it only where there is a close action, and the
  // hover ground needs both a close action and pills.
  const std::vector<Case> cases{
      {"dirty with close, pills", true, true, true, true, false, true},
      {"dirty with close, no pills", false, true, true, true, false, false},
      {"clean with close, pills", true, false, true, false, false, true},
      {"clean with close, no pills", false, false, true, false, false, false},
      {"dirty without close, pills", true, true, false, true, true, false},
      {"dirty without close, no pills", false, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFlags flags;
    flags.disable_pill_tabs = !c.pills;
    setConfigFlags(flags);
    int closes = 0;
    CloseOrDirty::Config mark;
    mark.dirty = c.dirty;
    // Leaving the callback empty is what makes a mark without a close area: no close marker is
    // found and the click below counts nothing.
    if (c.close) mark.onClose = [&closes] { ++closes; };
    mark.closeColor = 0xFF404040;
    mark.dirtyColor = 0xBE404040;
    showTabs({tabItem(21, "Tab")}, {{21, {}, mark}});
    tk::Element* shown = marks().at(0);
    const tk::Rect box = globalBox(boxOfElement(shown));
    EXPECT_EQ(box.width(), 16);
    EXPECT_EQ(box.height(), 17);  // 1 pixel of space below the mark
    EXPECT_EQ(showsDot(shown), c.dotIdle);
    EXPECT_EQ(showsGlyph(shown), !c.dotIdle);
    EXPECT_EQ(closeMarkers(shown).size(), c.close ? 1u : 0u);

    pointer(tk::PointerEventType::hover, box.center());
    // Looked up again because hovering can rebuild the tree.
    shown = marks().at(0);
    EXPECT_EQ(showsDot(shown), c.dotHovered);
    EXPECT_EQ(showsGlyph(shown), !c.dotHovered);
    EXPECT_EQ(showsHoverGround(shown), c.hoverGround);

    // A point well away from the mark, so the idle look must return.
    pointer(tk::PointerEventType::hover, {300, 190});
    EXPECT_EQ(showsDot(marks().at(0)), c.dotIdle);

    click(box.center());
    EXPECT_EQ(closes, c.close ? 1 : 0);
  }
}

// A disabled mark loses only the hand cursor; its callback still runs, hence one close in both
// rounds.
TEST_F(CTabItemTest, TheCloseAreaShowsTheClickCursorOnlyWhileEnabledAndClosesEitherWay) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    int closes = 0;
    CloseOrDirty::Config mark;
    mark.onClose = [&closes] { ++closes; };
    mark.enabled = enabled;
    showTabs({tabItem(21, "Tab")}, {{21, {.enabled = enabled}, mark}});
    const tk::Rect box = globalBox(boxOfElement(marks().at(0)));
    pointer(tk::PointerEventType::hover, box.center());
    EXPECT_EQ(cursor(), enabled ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow);
    click(box.center());
    EXPECT_EQ(closes, 1);
  }
}

// ---- looks

class CTabItemLooks : public CTabItemTest, public ::testing::WithParamInterface<SceneLook> {};

TEST_P(CTabItemLooks, ContentsAndMarks) {
  std::vector<uint8_t> square(16 * 16 * 4, 0xFF);
  sceneImages = {{521, pngImage(16, 16, square)}};
  // The marks in the colours the bar gives an unselected tab.
  const ThemeData theme = sceneTheme(GetParam());
  const auto& folderTheme = *theme.extensions.get<CTabFolderThemeExtension>();
  const auto& itemTheme = *theme.extensions.get<CTabItemThemeExtension>();
  CloseOrDirty::Config dirty;
  dirty.dirty = true;
  // Alpha 140 of 255 is about 55 percent opacity.
  dirty.dirtyColor = tk::colorWithAlpha(itemTheme.textColor, 140);
  CloseOrDirty::Config close;
  // Nothing is clicked here; a callback that does nothing is enough to make the close glyph
  // appear.
  close.onClose = [] {};
  close.closeColor = getCTabCloseButtonColor(folderTheme, false);
  showTabs({tabItem(21, "Selected", 521), tabItem(22, "Plain"), tabItem(23, "Dirty"), tabItem(24, "Closable"),
            tabItem(25, "Disabled", 521)},
           {{21, {.selected = true, .highlighted = true}},
            {22, {}},
            {23, {}, dirty},
            {24, {}, close},
            {25, {.enabled = false}}},
           GetParam());
  // The look's name is part of the golden's name, so each look is compared with its own picture.
  expectGolden("ctabitem_contents_" + GetParam().name());
}

// Supplies the looks that GetParam returns; a parameterised test has no cases to run until it is
// instantiated.
KESTREL_IN_EVERY_LOOK(CTabItemLooks);

}  // namespace
}  // namespace kestrel::testing
