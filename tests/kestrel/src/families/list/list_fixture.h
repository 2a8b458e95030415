// End-to-end fixture of the List: the test host sends a List (id 11) in the
// family scene, the renderer shows it headless, synthetic presses, drags
// and wheels go through the toolkit's dispatcher, and the host reads the
// Selection, DefaultSelection, Scroll and focus events that come back.
//
//   ListShape s;
//   s.items = texts(5);
//   s.style = swt::kListMulti;
//   showList(s);
//   click(rowPoint(2));
//   EXPECT_EQ(eventIn(heard(channel::kSelectionSelection)[0]).segments, Rows{2});
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/families/list/list_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {

inline constexpr int64_t kListId = 11;

using Rows = std::vector<int64_t>;

// "item0", "item1", ...
inline std::vector<std::string> texts(int64_t count) {
  std::vector<std::string> out;
  for (int64_t i = 0; i < count; ++i) out.push_back("item" + std::to_string(i));
  return out;
}

// The fields a test sets; the rest stays absent, as a host that never sent it.
struct ListShape {
  int64_t x = 10, y = 10, width = 200, height = 122;
  std::optional<bool> enabled = true;
  std::optional<bool> visible;
  std::vector<std::string> items;
  bool sendsItems = true;
  std::optional<Rows> selection;
  std::optional<int64_t> topIndex;
  int64_t style = 0;
  int64_t id = kListId;
};

inline RecordBytes& itemsField(RecordBytes& r, const std::vector<std::string>& items) {
  r.field(3200).varint(items.size() + 1);
  for (const auto& item : items) r.string(item);
  return r;
}

inline RecordBytes& rowsField(RecordBytes& r, int64_t tag, const Rows& rows) {
  r.field(tag).varint(rows.size() + 1);
  for (const int64_t row : rows) r.zigzag(row);
  return r;
}

inline SceneModel listModel(const ListShape& s) {
  SceneModel m{type::kList, s.id, {}};
  rect(m.fields, s.x, s.y, s.width, s.height);
  if (s.enabled) m.fields.boxedBoolean(1160, *s.enabled);
  if (s.visible) m.fields.boxedBoolean(1169, *s.visible);
  if (s.sendsItems) itemsField(m.fields, s.items);
  if (s.selection) rowsField(m.fields, 3201, *s.selection);
  if (s.topIndex) m.fields.field(3202).zigzag(*s.topIndex);
  if (s.style != 0) m.fields.field(6208).zigzag(s.style);
  return m;
}

// The event a frame carries.
inline VEvent eventIn(const testhost::Frame& frame) {
  WidgetWireReader reader(frame.body);
  VEvent event;
  reader.fields(event);
  return event;
}

class ListTest : public FamilyTest {
 protected:
  ListImpl* list(int64_t id = kListId) { return stateOf<ListImpl>(id); }

  void showList(const ListShape& s) {
    shape_ = s;
    showScene({listModel(s)});
    ASSERT_NE(list(s.id), nullptr);
    pump();
  }
  void changeList(const RecordBytes& fields) { change(type::kList, kListId, fields); }

  double rowHeight() { return list()->rowHeight().value_or(0); }
  // The middle of a row of the list (at offset 0), 1 px of border above.
  tk::Offset rowPoint(int64_t row) {
    return {static_cast<double>(shape_.x) + 40,
            static_cast<double>(shape_.y) + 1 + (static_cast<double>(row) + 0.5) * rowHeight()};
  }
  double offset() { return list()->verticalController()->offset(); }

  void holdKey(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, bool down) {
    tk::KeyEvent e;
    e.type = down ? tk::KeyEventType::down : tk::KeyEventType::up;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().handleKeyEvent(e);
  }
  void wheel(tk::Offset at, double dy) {
    HostTest::pointer(tk::PointerEventType::scroll, at, 0, dy);
    pump();
  }

  ListShape shape_;
};

}  // namespace kestrel::testing
