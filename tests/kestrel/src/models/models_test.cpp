// The generated model classes, driven through the same reader the registry
// uses: byte-level records in, visitWire out.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/models/model_reader.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/models/widgets.h"
#include "tests/kestrel/src/models/record_bytes.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

using testing::RecordBytes;

// A compact text of a visited value, so expected tables stay readable.
std::string show(const WireValue& v) {
  // One overload for each kind of value a field can hold, picked by std::visit. Texts are cut down
  // to one char per unit, so expected strings have to be ASCII.
  struct Show {
    std::string operator()(std::monostate) const { return "-"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return std::to_string(d); }
    std::string operator()(const std::u16string& s) const { return "'" + std::string(s.begin(), s.end()) + "'"; }
    std::string operator()(const std::vector<std::optional<std::u16string>>& l) const {
      std::string out = "[";
      for (const auto& s : l) out += (s ? "'" + std::string(s->begin(), s->end()) + "'" : std::string("-")) + ",";
      return out + "]";
    }
    std::string operator()(const std::vector<int64_t>& l) const {
      std::string out = "[";
      for (auto i : l) out += std::to_string(i) + ",";
      return out + "]";
    }
    std::string operator()(const std::vector<double>& l) const { return "floats" + std::to_string(l.size()); }
    std::string operator()(const std::vector<uint8_t>& l) const { return "bytes" + std::to_string(l.size()); }
    // Widgets show class and id, colours their four parts and images their id. Everything else
    // shows just its class name, so a row expecting VFont or VRectangle proves that the object was
    // read but not what is in it.
    std::string operator()(const std::shared_ptr<const WireReadable>& m) const {
      if (auto w = std::dynamic_pointer_cast<const VWidget>(m)) return w->wireClassName() + "#" + std::to_string(w->id);
      if (auto c = std::dynamic_pointer_cast<const VColor>(m))
        return "color" + std::to_string(c->alpha) + "/" + std::to_string(c->red) + "/" + std::to_string(c->green) +
               "/" + std::to_string(c->blue);
      if (auto i = std::dynamic_pointer_cast<const VImage>(m)) return "image#" + std::to_string(i->id.value_or(-1));
      return m->wireClassName();
    }
    std::string operator()(const std::vector<std::shared_ptr<const WireReadable>>& l) const {
      std::string out = "{";
      for (const auto& m : l) out += (m ? (*this)(m) : std::string("-")) + ",";
      return out + "}";
    }
  };
  return std::visit(Show{}, v);
}

// Drops the fields reported as absent and sorts the rest by tag, so the order of the visit is not
// checked here.
std::map<int64_t, std::string> presentFields(const VWidget& m) {
  std::map<int64_t, std::string> out;
  m.visitWire([&](int64_t tag, const WireValue& v) {
    if (!std::holds_alternative<std::monostate>(v)) out[tag] = show(v);
  });
  return out;
}

class ModelsTest : public ::testing::Test {
 protected:
  tk::Engine engine{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope{engine};
  std::map<int64_t, std::shared_ptr<VWidget>> held;
  ModelReader reader;

  void SetUp() override {
    // References find only what hold() has registered. The class the reader asks for is ignored
    // here, and an unknown id gives null, which the reader lists in missingIds.
    reader.resolve = [this](int64_t id, ModelReader::ClassTest) -> std::shared_ptr<VWidget> {
      auto it = held.find(id);
      return it == held.end() ? nullptr : it->second;
    };
  }
  template <class T>
  std::shared_ptr<T> hold(int64_t id) {
    auto m = std::make_shared<T>();
    m->id = id;
    held[id] = m;
    return m;
  }
  // The position check catches a reader that stops early and leaves bytes over.
  void read(WireReadable& model, const std::vector<uint8_t>& bytes) {
    reader.resetMessage(bytes, 0, bytes.size());
    reader.readFields(model);
    EXPECT_EQ(reader.position(), bytes.size());
  }
};

struct RecordCase {
  const char* name;
  const char* swtClass;
  std::function<void(RecordBytes&)> body;
  std::map<int64_t, std::string> expected;
};

class RecordTable : public ModelsTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTable, ReadsTheFieldsThatVisitWireReports) {
  hold<VMenu>(40);
  hold<VScrollBar>(41);
  hold<VTreeItem>(50);
  hold<VShell>(60);
  const RecordCase& c = GetParam();
  auto model = newWidgetValue(c.swtClass);
  ASSERT_TRUE(model);
  RecordBytes b;
  c.body(b);
  b.endNested();
  read(*model, b.out);
  auto expected = c.expected;
  // emplace adds the default style only where the row has none: Button keeps its 8, the other rows
  // get 0.
  expected.emplace(6208, "0");
  EXPECT_EQ(presentFields(*model), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, RecordTable,
    ::testing::Values(
        // a control: own fields, VControl's colour and bounds, a menu reference, the style
        RecordCase{"Button",
                   "Button",
                   [](RecordBytes& b) {
                     b.field(320).zigzag(0x4000).field(324).byte(0).field(325).string("OK");
                     b.field(1152).bytes({1, 0x33, 0x22, 0x11, 0xFF}).field(1154).bytes({1, 2, 4, 0xC8, 1, 0x64});
                     b.field(1160).byte(2).field(1165).ref(40);
                     b.field(6208).zigzag(8);
                   },
                   {{320, "16384"},
                    {324, "false"},
                    {325, "'OK'"},
                    {1152, "color255/17/34/51"},
                    {1154, "VRectangle"},
                    {1160, "true"},
                    {1165, "VMenu#40"},
                    {6208, "8"}}},
        // an item: texts with an absent entry, a list of colours keeping its absent slot, child items
        RecordCase{"TreeItem",
                   "TreeItem",
                   [](RecordBytes& b) {
                     // Both lists with a count of 3 have two entries, the first of them absent and
                     // kept as a slot. The child list has a count of 2, so one entry, and its 2 *
                     // 100 + 1 = 201 is 4 * 50 + 1, the held item 50.
                     b.field(2881).string("row").field(6145).varint(3).bytes({0, 1, 1, 2, 3, 0xFF});
                     b.field(6146).byte(1).field(6154).zigzag(5).field(6155).varint(2).varint(2 * 100 + 1);
                     b.field(6157).varint(3).byte(0).string("b");
                   },
                   {{2881, "'row'"},
                    {6145, "{-,color255/3/2/1,}"},
                    {6146, "true"},
                    {6154, "5"},
                    {6155, "{VTreeItem#50,}"},
                    {6157, "[-,'b',]"}}},
        // a resource inside a control: a font with an absent slot in its list keeps the present one
        RecordCase{"Label with font",
                   "Label",
                   [](RecordBytes& b) {
                     b.field(2945).string("x").field(1161).byte(1);
                     // The font is built apart and its bytes are put behind the marker byte of
                     // field 1161. Its two endNested calls close the record in the list and the
                     // font; the label itself is closed by the test.
                     RecordBytes font;
                     font.field(2112)
                         .varint(3)
                         .byte(0)
                         .byte(1)
                         .restartFields()
                         .field(2176)
                         .zigzag(9)
                         .field(2177)
                         .string("Inter")
                         .endNested();
                     font.endNested();
                     b.out.insert(b.out.end(), font.out.begin(), font.out.end());
                   },
                   {{2945, "'x'"}, {1161, "VFont"}}},
        // list changes are read against the held list; plain lists of texts turn absent into ""
        RecordCase{"Combo",
                   "Combo",
                   [](RecordBytes& b) { b.field(961).varint(3).byte(0).string("b").field(964).zigzag(-1); },
                   {{961, "['','b',]"}, {964, "-1"}}}),
    [](const auto& info) {
      // googletest allows only letters, digits and underscores here, so "Label with font" becomes
      // Labelwithfont. The cast keeps isalnum defined for negative chars.
      std::string n = info.param.name;
      std::erase_if(n, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
      return n;
    });

TEST_F(ModelsTest, ReferenceListForms) {
  hold<VButton>(1);
  hold<VButton>(5);
  hold<VButton>(6);
  hold<VButton>(7);
  hold<VButton>(8);
  auto refsOf = [&](std::vector<uint8_t> bytes, const std::optional<std::vector<std::shared_ptr<VControl>>>& held) {
    reader.resetMessage(bytes, 0, bytes.size());
    return reader.refs<VControl>(held);
  };
  auto ids = [](const std::optional<std::vector<std::shared_ptr<VControl>>>& list) {
    std::vector<int64_t> out;
    for (const auto& m : *list) out.push_back(m->id);
    return out;
  };
  // A count of 0 means no list and 1 an empty list; larger counts announce one entry fewer.
  // Entries that are empty or cannot be resolved are left out of the result, and an id that is not
  // held, such as 9, goes to missingIds rather than failing the read.
  EXPECT_FALSE(refsOf({0x00}, std::nullopt));
  EXPECT_TRUE(refsOf({0x01}, std::nullopt)->empty());
  EXPECT_EQ(ids(refsOf({0x03, 0x03, 0x00}, std::nullopt)), std::vector<int64_t>{1});
  EXPECT_EQ(ids(refsOf({0x02, 0x13}, std::nullopt)), std::vector<int64_t>{});  // id 9 is not held
  EXPECT_EQ(reader.missingIds, std::vector<int64_t>{9});

  // Hides the fixture's map of the same name, hence this->held. The change below puts 8 in place
  // of the middle entry, so 5, 6, 7 becomes 5, 8, 7.
  std::vector<std::shared_ptr<VControl>> held;
  for (int64_t id : {5, 6, 7}) held.push_back(std::dynamic_pointer_cast<VControl>(this->held[id]));
  const std::vector<uint8_t> change = {0x81, 0x80, 0x80, 0x80, 0x08, 0xE1, 0xE1, 0x05, 0x01, 0x01, 0x01, 0x11};
  EXPECT_EQ(ids(refsOf(change, held)), (std::vector<int64_t>{5, 8, 7}));
  const std::vector<uint8_t> past = {0x81, 0x80, 0x80, 0x80, 0x08, 0xE1, 0xE1, 0x05, 0x02, 0x02, 0x01, 0x11};
  try {
    refsOf(past, held);
    FAIL();
  } catch (const tk::FormatError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("a list change past the end of the ", 0), 0u);
  }
  // A change fits only the list it was made against. The held list is still 5, 6, 7, but this
  // change does not belong to it and is refused before it can give a wrong result.
  const std::vector<uint8_t> other = {0x81, 0x80, 0x80, 0x80, 0x08, 0x05, 0x01, 0x01, 0x01, 0x11};
  try {
    refsOf(other, held);
    FAIL();
  } catch (const tk::FormatError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("a list change made against another list, at ", 0), 0u);
  }
  EXPECT_EQ(wireListChecksum(std::vector<std::shared_ptr<VControl>>{}), 0);
  EXPECT_EQ(
      wireListChecksum(std::vector<std::shared_ptr<VControl>>{std::dynamic_pointer_cast<VControl>(this->held[1])}), 32);
}

TEST_F(ModelsTest, HolderRecordsReadOnlyTheirTwoTags) {
  hold<VMenu>(40);
  hold<VShell>(60);
  VShellPopups popups;
  read(popups, RecordBytes().field(1796).varint(2).ref(40).endNested().out);
  ASSERT_TRUE(popups.popups);
  EXPECT_EQ((*popups.popups)[0]->id, 40);

  // A holder knows its own tags only, so a neighbouring tag such as 1799 is refused with the class
  // name in the message instead of being skipped.
  VWindowShells shells;
  const auto bad = RecordBytes().field(1799).varint(1).endNested().out;
  reader.resetMessage(bad, 0, bad.size());
  try {
    reader.readFields(shells);
    FAIL();
  } catch (const WireUnknownProperty& e) {
    EXPECT_STREQ(e.what(), "VWindowShells has no property 1799");
  }

  // The Display reads its pop-up menus and drops them; the popups view keeps them.
  VDisplay display;
  read(display, RecordBytes().field(1796).varint(2).ref(40).field(1797).varint(2).ref(60).endNested().out);
  ASSERT_TRUE(display.shells);
  EXPECT_EQ((*display.shells)[0]->id, 60);
}

TEST_F(ModelsTest, UnknownTagsAndTruncatedValuesFail) {
  VButton button;
  // Tag 2880 exists, a table column has it, but neither a button nor a drop target does, so both
  // reads have to stop at it.
  const auto foreign = RecordBytes().field(2880).ref(0).endNested().out;
  reader.resetMessage(foreign, 0, foreign.size());
  EXPECT_THROW(reader.readFields(button), WireUnknownProperty);

  VDropTarget target;
  reader.resetMessage(foreign, 0, foreign.size());
  try {
    reader.readFields(target);
    FAIL();
  } catch (const WireUnknownProperty& e) {
    EXPECT_STREQ(e.what(), "VDropTarget has no property 2880");
  }

  // A text whose length runs past the end of the record.
  const auto cut = RecordBytes().field(325).varint(2 * 50 + 1).bytes({'a', 'b'}).out;
  // The length 2 * 50 + 1 announces 50 characters where only two follow.
  reader.resetMessage(cut, 0, cut.size());
  EXPECT_THROW(reader.readFields(button), tk::FormatError);
}

TEST_F(ModelsTest, FactoryNamesAndWireTypes) {
  // MainComposite is read into a VComposite that keeps the requested name, and its wire type
  // follows that name. The C++ class alone therefore does not tell the wire type.
  auto main = newWidgetValue("MainComposite");
  ASSERT_TRUE(std::dynamic_pointer_cast<VComposite>(main));
  EXPECT_EQ(main->widgetName, "MainComposite");
  EXPECT_EQ(main->wireType(), WidgetKey::typeOf("MainComposite"));
  EXPECT_NE(main->wireType(), WidgetKey::typeOf("Composite"));
  EXPECT_EQ(newWidgetValue("TreeItem")->wireType(), 130);
  EXPECT_EQ(newWidgetValue("Control"), nullptr);
  EXPECT_EQ(newWidgetValue("Color"), nullptr);

  auto dialog = newDialogValue("Dialog");
  EXPECT_EQ(dialog->wireClassName(), "VDialog");
  EXPECT_EQ(dialog->swt, u"");
  EXPECT_EQ(dialog->id, 0);
  EXPECT_EQ(newDialogValue("FileDialog")->wireClassName(), "VFileDialog");
}

// copyFrom copies the fields of the classes that source and target have in common. The tool tip
// and style move from label to button; text does not, because each of the two classes has its own
// text field. The id and the widget name belong to the target and stay.
TEST_F(ModelsTest, CopyFromTakesSharedClassesAndResetsFromAFreshModel) {
  VButton button;
  button.text = u"a";
  button.selection = true;
  button.style = 3;
  button.id = 9;
  VLabel label;
  label.toolTipText = u"tip";
  label.text = u"label";
  label.style = 5;
  button.copyFrom(label);
  EXPECT_EQ(button.toolTipText, u"tip");
  EXPECT_EQ(button.text, u"a");
  EXPECT_EQ(button.style, 5);

  // A fresh button shares every class with the target, so copying it resets text, selection, tool
  // tip and style: absent source fields are copied as absent.
  button.copyFrom(VButton());
  EXPECT_FALSE(button.text);
  EXPECT_FALSE(button.selection);
  EXPECT_FALSE(button.toolTipText);
  EXPECT_EQ(button.style, 0);
  EXPECT_EQ(button.id, 9);
  EXPECT_EQ(button.widgetName, "Button");

  // A composite's fields reach a shell; the shell's own stay.
  VShell shell;
  shell.text = u"title";
  VComposite composite;
  composite.backgroundMode = 2;
  shell.copyFrom(composite);
  EXPECT_EQ(shell.backgroundMode, 2);
  EXPECT_EQ(shell.text, u"title");
}

// List fields are a pointer wide: a copy owns its own list, and an empty
// list is not an absent one.
TEST_F(ModelsTest, ListFieldsCopyTheirListAndTellEmptyFromAbsent) {
  VTreeItem a;
  a.paintedTexts = std::vector<int64_t>{1, 2};
  VTreeItem b;
  b.copyFrom(a);
  // The write through b must not show up in a, since both would change if the copy shared the
  // list.
  ASSERT_TRUE(b.paintedTexts);
  (*b.paintedTexts)[0] = 7;
  EXPECT_EQ(a.paintedTexts, (std::vector<int64_t>{1, 2}));
  EXPECT_FALSE(a.paintedTexts == b.paintedTexts);

  b.paintedTexts = std::vector<int64_t>{};
  EXPECT_TRUE(b.paintedTexts.has_value());
  EXPECT_FALSE(b.paintedTexts == VTreeItem().paintedTexts);
  b.copyFrom(VTreeItem());
  EXPECT_FALSE(b.paintedTexts);
  EXPECT_TRUE(b.paintedTexts == std::nullopt);
  EXPECT_THROW((void)b.paintedTexts.value(), std::bad_optional_access);
  EXPECT_EQ(b.paintedTexts.toOptional(), std::nullopt);
}

// The visit names each tag the class has, absent or not, and the style is the one field with a
// value even in a fresh model. The tags come in a fixed order that is not numeric: 6208 comes
// first, and 5252 stands before 5251.
TEST_F(ModelsTest, VisitOfAFreshModelReportsEveryTagAbsent) {
  std::vector<int64_t> tags;
  VTableColumn column;
  column.visitWire([&](int64_t tag, const WireValue& v) {
    tags.push_back(tag);
    if (tag != 6208) {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(v));
    }
  });
  EXPECT_EQ(tags, (std::vector<int64_t>{6208, 2880, 2881, 5248, 5249, 5250, 5252, 5251}));

  int calls = 0;
  VEvent().visitWire([&](int64_t, const WireValue& v) {
    ++calls;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v));
  });
  EXPECT_EQ(calls, 22);
}

TEST_F(ModelsTest, SharedFieldsReadUnderTwoTags) {
  auto image = std::make_shared<VImage>();
  // Answers for the image cache: 7 gives the image and 3 gives null. Both tags of the label set
  // the same field and the later one wins, so it ends with image 7 and reports it under 1153 and
  // 449 alike.
  reader.imageCache = [&](const std::shared_ptr<VImage>& pending) { return pending->id == 7 ? image : nullptr; };
  VCLabel label;
  read(label, RecordBytes().field(1153).ref(3).field(449).ref(7).endNested().out);
  EXPECT_EQ(label.backgroundImage(), image);
  const auto fields = presentFields(label);
  EXPECT_EQ(fields.at(1153), fields.at(449));

  // A single value read under 2455 is also reported as the style, 6208; the editor below does the
  // same with 6081 and 1216.
  VGC gc;
  read(gc, RecordBytes().field(2455).zigzag(4).endNested().out);
  EXPECT_EQ(presentFields(gc).at(6208), "4");
  EXPECT_EQ(presentFields(gc).at(2455), "4");

  hold<VText>(12);
  VTreeEditor editor;
  read(editor, RecordBytes().field(6081).ref(12).endNested().out);
  EXPECT_EQ(presentFields(editor).at(1216), "VText#12");
  EXPECT_EQ(presentFields(editor).at(6081), "VText#12");
}

TEST_F(ModelsTest, AdoptionPassesTheAdoptedFieldsAndReferencesNameThemAll) {
  auto count = [](VWidget& m) {
    int calls = 0;
    m.adoptChildren([&](const std::shared_ptr<VWidget>& child) {
      ++calls;
      return child;
    });
    return calls;
  };
  auto refs = [](const VWidget& m) {
    int n = 0;
    m.visitReferences([&](const std::shared_ptr<VWidget>&) { ++n; });
    return n;
  };
  VShell shell;
  EXPECT_EQ(count(shell), 0);
  shell.menu = std::make_shared<VMenu>();
  shell.horizontalBar = std::make_shared<VScrollBar>();
  shell.verticalBar = std::make_shared<VScrollBar>();
  shell.children = std::vector<std::shared_ptr<VControl>>{std::make_shared<VButton>(), std::make_shared<VLabel>()};
  shell.caret = std::make_shared<VCaret>();
  shell.menuBar = std::make_shared<VMenu>();
  shell.pageOwner = std::make_shared<VShell>();
  // One menu, two scroll bars, two children, a caret and a menu bar make 7. pageOwner is referred
  // to but not adopted, so only visitReferences counts it, which gives 8.
  EXPECT_EQ(count(shell), 7);  // not pageOwner
  EXPECT_EQ(refs(shell), 8);   // pageOwner still keeps its shell alive

  VTable table;
  // The callback runs once for each slot, even when slots share one object: 3 columns, 2 editors,
  // 5 items and the sort column make 11.
  table.columns = std::vector<std::shared_ptr<VTableColumn>>(3, std::make_shared<VTableColumn>());
  table.editors = std::vector<std::shared_ptr<VTableEditor>>(2, std::make_shared<VTableEditor>());
  table.items = std::vector<std::shared_ptr<VTableItem>>(5, std::make_shared<VTableItem>());
  table.sortColumn = std::make_shared<VTableColumn>();
  EXPECT_EQ(count(table), 11);

  VCTabItem tab;
  tab.control = std::make_shared<VButton>();
  EXPECT_EQ(count(tab), 0);
  EXPECT_EQ(refs(tab), 1);

  VTreeEditor editor;
  editor.editor = std::make_shared<VText>();
  EXPECT_EQ(count(editor), 2);  // the one field, once per level

  // An adopted model of the wrong class fails the adoption.
  VMenuItem item;
  item.menu = std::make_shared<VMenu>();
  // The callback may hand back another model, but the field takes only its own class: a button for
  // a menu field is an error, not a null.
  EXPECT_THROW(item.adoptChildren([](const std::shared_ptr<VWidget>&) { return std::make_shared<VButton>(); }),
               tk::StateError);
}

TEST_F(ModelsTest, EventRecordWritesOnlyPresentFields) {
  WidgetWireWriter w;
  VEvent event;
  // Absent fields cost nothing: only x and y are written, then the closing 0, which is also all
  // that an empty event consists of.
  event.x = 5;
  event.y = 7;
  const auto body = w.encode(event);
  EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.end()), (std::vector<uint8_t>{0xBA, 0x1D, 0x0A, 0x04, 0x0E, 0x00}));

  EXPECT_EQ(std::vector<uint8_t>(w.encode(VEvent()).begin(), w.encode(VEvent()).end()), std::vector<uint8_t>{0});

  VEvent full;
  // These values are easy to lose: false and an empty text must not turn into absent, 1 << 40 does
  // not fit in 32 bits, and -3 and -2 need their sign. y is left unset to see that it stays
  // absent.
  full.doit = false;
  full.text = u"";
  full.itemId = int64_t{1} << 40;
  full.x = -3;
  full.character = 65;
  full.segments = std::vector<int64_t>{1, -2};
  const auto bytes = w.encode(full);
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  VEvent back;
  read(back, copy);
  EXPECT_EQ(back.doit, false);
  EXPECT_EQ(back.text, u"");
  EXPECT_EQ(back.itemId, int64_t{1} << 40);
  EXPECT_EQ(back.x, -3);
  EXPECT_EQ(back.character, 65);
  EXPECT_EQ(back.segments, full.segments);
  EXPECT_FALSE(back.y);

  const auto bad = RecordBytes().field(1862).zigzag(1).endNested().out;
  reader.resetMessage(bad, 0, bad.size());
  EXPECT_THROW(reader.readFields(back), WireUnknownProperty);
}

// The parts of a rectangle are written out even when they are zero, unlike the unset fields of an
// event.
TEST_F(ModelsTest, RectangleWritesAllFourKeys) {
  WidgetWireWriter w;
  const auto bytes = w.encode(VRectangle());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
            (std::vector<uint8_t>{0x80, 0x40, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00}));
}

}  // namespace
}  // namespace kestrel
