// What the tool bar tests share: the item kinds, a ToolItem model from its
// fields, finding render objects and their global boxes, and the look test
// whose bars stand on the colour scheme's surface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {

inline constexpr int64_t kPush = 0x8, kCheck = 0x20, kRadio = 0x10, kDropDown = 0x4, kSeparator = 0x2;
inline constexpr int64_t kSelection = channel::kSelectionSelection, kOpenMenu = channel::kSelectionOpenMenu;

struct ToolItemFields {
  int64_t style = kPush;
  std::optional<int64_t> image;
  std::optional<std::string> text;
  std::optional<int64_t> control;
  std::optional<int64_t> disabledImage;
  std::optional<bool> enabled = true;
  std::optional<int64_t> hotImage;
  std::optional<bool> selection;
  std::optional<std::string> toolTipText;
  std::optional<int64_t> width;
};

// A ToolItem model that no composite lists: a tool bar, or the test, shows it.
inline SceneModel toolItem(int64_t id, const ToolItemFields& f) {
  SceneModel m{type::kToolItem, id, {}, false};
  RecordBytes& r = m.fields;
  if (f.image) r.field(2880).ref(*f.image);
  if (f.text) r.field(2881).string(*f.text);
  if (f.control) r.field(5633).ref(*f.control);
  if (f.disabledImage) r.field(5634).ref(*f.disabledImage);
  if (f.enabled) r.boolean(5635, *f.enabled);
  if (f.hotImage) r.field(5637).ref(*f.hotImage);
  if (f.selection) r.boolean(5638, *f.selection);
  if (f.toolTipText) r.field(5639).string(*f.toolTipText);
  if (f.width) r.field(5640).zigzag(*f.width);
  r.field(6208).zigzag(f.style);
  return m;
}

// The render objects of type R at or below the element, in tree order.
template <class R>
std::vector<R*> renderObjectsUnder(tk::Element& root) {
  std::vector<R*> found;
  const auto take = [&](tk::Element& e) {
    if (e.asRenderObjectElement() == nullptr) return;
    if (auto* hit = dynamic_cast<R*>(e.renderObject());
        hit && std::find(found.begin(), found.end(), hit) == found.end())
      found.push_back(hit);
  };
  take(root);
  root.visitDescendants([&](tk::Element& e) {
    take(e);
    return true;
  });
  return found;
}

inline tk::Rect globalRect(const tk::RenderBox& box) {
  const tk::Matrix toGlobal = box.getTransformTo(nullptr);
  return tk::Rect::fromPoints(toGlobal.mapPoint({0, 0}), toGlobal.mapPoint({box.size().width, box.size().height}));
}

// Goldens of bars on the colour scheme's surface.
class ToolBarLookTest : public FamilyLookTest {
 protected:
  void SetUp() override {
    sceneAround = [look = look()](tk::WidgetPtr scene) {
      return tk::make<Theme>(sceneThemeWithScheme(look), std::move(scene));
    };
  }
};

}  // namespace kestrel::testing
