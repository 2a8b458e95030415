// The widget factory: one live widget class per SWT class name, keys, the
// made cache, awaited keys and its errors; every live widget mounts.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/widgets.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::LiveTest;
using testing::model;

// Names the dynamic type of w: typeid on a reference to a polymorphic class looks at the object
// itself, so a ButtonSwt held as a tk::Widget gives "kestrel::ButtonSwt", namespaces included.
std::string className(const tk::Widget& w) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status);
  // A nonzero status means demangling failed and name is null, so the raw type name is used
  // instead. The text is copied here because the buffer is released on the next line.
  std::string out = status == 0 ? name : typeid(w).name();
  // __cxa_demangle allocates its result with malloc and leaves it to the caller; after a failure
  // this frees null, which does nothing.
  std::free(name);
  return out;
}

// Every SWT class name of the factory table; the custom composite names of
// start-up's own factory get a plain composite here.
const std::vector<std::string> kNames = {"Shell",       "AnimatedProgress",
                                         "CLabel",      "Decorations",
                                         "GLCanvas",    "StyledText",
                                         "TableCursor", "TreeCursor",
                                         "Browser",     "CBanner",
                                         "CCombo",      "CTabFolder",
                                         "Canvas",      "Combo",
                                         "CoolBar",     "DateTime",
                                         "ExpandBar",   "Group",
                                         "SashForm",    "ScrolledComposite",
                                         "Spinner",     "TabFolder",
                                         "Table",       "ToolBar",
                                         "Tree",        "ViewForm",
                                         "Composite",   "List",
                                         "Text",        "Button",
                                         "Label",       "Link",
                                         "ProgressBar", "Sash",
                                         "Scale",       "Slider",
                                         "CTabItem",    "CoolItem",
                                         "ExpandItem",  "MenuItem",
                                         "TabItem",     "TableColumn",
                                         "TableItem",   "TaskItem",
                                         "ToolItem",    "TrayItem",
                                         "TreeColumn",  "TreeItem",
                                         "Caret",       "DragSource",
                                         "DropTarget",  "GC",
                                         "IME",         "Menu",
                                         "ScrollBar",   "TableEditor",
                                         "TaskBar",     "ToolTip",
                                         "Tracker",     "Tray",
                                         "TreeEditor",  "ControlEditor"};

using FactoryTest = LiveTest;

// Both loops start from id 100 and walk kNames in the same order, so the second loop finds each
// state by the id the first one gave out: "Shell" is 101, "AnimatedProgress" 102, and so on.
// Changing the order or the start of one loop alone would pair names with the wrong states.
TEST_F(FactoryTest, EveryClassNameGetsItsOwnLiveWidgetAndMounts) {
  // Only the counts are compared. A row added to the factory table without a name in kNames stops
  // the test here instead of going untested.
  ASSERT_EQ(kNames.size(), liveWidgetRows().size());
  std::vector<tk::WidgetPtr> all;
  int64_t id = 100;
  for (const std::string& name : kNames) {
    tk::WidgetPtr w = mapWidget(name, ++id);
    EXPECT_EQ(className(*w), "kestrel::" + name + "Swt");
    // The 1 by 1 box gives every widget the same small size, whatever it would ask for, so that
    // they can all mount together in one Stack.
    all.push_back(tk::make<tk::SizedBox>(1.0, 1.0, w));
  }
  // A name outside the table falls back to the plain composite. This widget is only inspected and
  // is not added to the stack.
  EXPECT_EQ(className(*mapWidget("MainComposite", 1)), "kestrel::CompositeSwt");
  show(tk::make<tk::Stack>(all));
  id = 100;
  for (const std::string& name : kNames) {
    WidgetSwtState* s = stateOf(++id);
    ASSERT_NE(s, nullptr) << name;
    // The widget was made from a name and an id alone, so its model must have been created by
    // mapWidget and must carry that name.
    EXPECT_EQ(s->stateModel()->widgetName, name);
    EXPECT_TRUE(s->mountedKey().has_value());
  }
}

// These models arrive without a name string, so the row is chosen by the type of the object. If
// the row of a base class were tried first, it would accept the derived model too and build the
// base's widget.
TEST_F(FactoryTest, SubclassRowsComeBeforeTheirBase) {
  // The cast also accepts a class derived from ShellSwt, while the checks below compare the exact
  // class name.
  EXPECT_NE(dynamic_cast<const ShellSwt*>(mapWidgetFromValue(model<VShell>(1)).get()), nullptr);
  EXPECT_EQ(className(*mapWidgetFromValue(model<VDecorations>(2))), "kestrel::DecorationsSwt");
  EXPECT_EQ(className(*mapWidgetFromValue(model<VTableEditor>(3))), "kestrel::TableEditorSwt");
  EXPECT_EQ(className(*mapWidgetFromValue(model<VControlEditor>(4))), "kestrel::ControlEditorSwt");
  EXPECT_EQ(className(*mapWidgetFromValue(model<VCLabel>(5))), "kestrel::CLabelSwt");
}

// The cache goes by the model object together with its id: the same object with the same id
// returns the identical widget pointer, and a change of either gives a new widget.
TEST_F(FactoryTest, TheSameModelObjectGivesTheSameWidgetUntilItsIdChanges) {
  auto m = model<VButton>(1);
  const tk::WidgetPtr first = mapWidgetFromValue(m);
  EXPECT_EQ(mapWidgetFromValue(m), first);
  // The id changes in place, so the object's address stays the same. A cache that looked only at
  // the address would return the stale widget with the key of id 1.
  m->id = 2;
  const tk::WidgetPtr second = mapWidgetFromValue(m);
  EXPECT_NE(second, first);
  EXPECT_EQ(mapWidgetFromValue(m), second);

  // Two objects of one id: two widgets with equal value keys.
  const tk::WidgetPtr other = mapWidgetFromValue(model<VButton>(2));
  EXPECT_NE(other, second);
  // The pointers differ but the keys compare by value, so the toolkit can match a widget built
  // from a replacement model to the element that is already mounted.
  EXPECT_TRUE(tk::keysEqual(other->key(), second->key()));
  EXPECT_NE(dynamic_cast<const tk::ValueKey<int64_t>*>(second->key().get()), nullptr);

  // The browser is keyed by a global key on the id.
  const tk::WidgetPtr browser = mapWidgetFromValue(model<VBrowser>(9));
  ASSERT_TRUE(browser->key() && browser->key()->isGlobal());
  // Two separate VBrowser objects of id 9 must give equal global keys, so the key depends on the
  // id and not on the object.
  EXPECT_TRUE(tk::keysEqual(browser->key(), mapWidgetFromValue(model<VBrowser>(9))->key()));
}

// The inner block drops the last outside references to the model and its widget. If the cache held
// either strongly, and through the widget the model, the weak pointer would not expire.
TEST_F(FactoryTest, TheCacheKeepsNoModelAlive) {
  std::weak_ptr<VWidget> weak;
  {
    auto m = model<VLabel>(3);
    weak = m;
    const tk::WidgetPtr w = mapWidgetFromValue(m);
    EXPECT_EQ(mapWidgetFromValue(m), w);
  }
  EXPECT_TRUE(weak.expired());
}

// Being awaited takes precedence over the cache: a widget was already made for this model, yet the
// empty box is returned while the key is awaited.
TEST_F(FactoryTest, AnAwaitedKeyGivesAnEmptyBoxUntilTheModelArrives) {
  auto m = model<VButton>(5);
  const tk::WidgetPtr made = mapWidgetFromValue(m);
  const Listener l = makeListener([](const VChange&) {});
  // The model has not been registered, so watching its key marks that key as awaited.
  registry().watchAt(VRegistry::keyOf(*m), l);
  ASSERT_TRUE(registry().isAwaitingAt(VRegistry::keyOf(*m)));
  const tk::WidgetPtr empty = mapWidgetFromValue(m);
  EXPECT_EQ(className(*empty), "tk::SizedBox");
  EXPECT_EQ(className(*mapWidgetFromValue(m)), "tk::SizedBox");
  registry().registerModel(m);
  // Registration ends the wait and brings back the very widget made at the start, which shows that
  // the empty box never replaced it in the cache.
  EXPECT_EQ(mapWidgetFromValue(m), made);
}

TEST_F(FactoryTest, NamesAndModelsWithoutALiveWidgetFail) {
  // Returns the text of the ArgumentError that f throws, or "no error" if f returns normally. Any
  // other exception type passes through and fails the test.
  const auto message = [](const auto& f) {
    try {
      f();
    } catch (const tk::ArgumentError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([] { mapWidget("Display", 1); }), "Unknown Widget Value Display");
  EXPECT_EQ(message([] { mapWidget("NoSuchWidget", 1); }), "Unknown Widget Value NoSuchWidget");
  // A model without a row is reported with different wording from an unknown name, and under its
  // class name without the leading V.
  EXPECT_EQ(message([] { mapWidgetFromValue(model<VWidget>(1)); }), "No widget for Value Widget");
  EXPECT_EQ(message([] { mapWidgetFromValue(model<VScrollable>(1)); }), "No widget for Value Scrollable");
}

TEST_F(FactoryTest, TheDisplayRootTakesTheConfigurationOfEachDisplayRecord) {
  auto display = std::make_shared<VDisplay>();
  display->id = 1;
  show(tk::make<DisplaySwt>(display, std::make_shared<const tk::ValueKey<int64_t>>(1)));
  // The flag is unset at first, so the value read at the end can only come from the record applied
  // below.
  EXPECT_FALSE(getConfigFlags()->disable_control_gc_overlay.has_value());
  // A Display holder record whose configuration (field 1793) sets one flag.
  testing::RecordBytes fields;
  fields.field(1793).byte(1);
  const auto config = testhost::Record().boolean(1099, true).bytes();
  // The configuration is encoded as a record of its own, and its raw bytes go directly behind the
  // byte 1 written for the field.
  fields.out.insert(fields.out.end(), config.begin(), config.end());
  const auto message = testing::WireMessage().holder(31, 1, 1, fields).bytes();
  registry().applyWire(message);
  // No frame is pumped between applying the message and this read, so the configuration must take
  // effect during applyWire itself.
  EXPECT_EQ(getConfigFlags()->disable_control_gc_overlay, true);
}

}  // namespace
}  // namespace kestrel
