// The look of labels, links, CLabels, groups, scales, sliders, spinners and
// progress bars on pixels, in the baseline scheme and the shipped theme,
// light and dark: enabled, disabled, hovered, pressed and focused.
// Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R families_test
#include <gtest/gtest.h>

#include "kestrel/src/families/values/spinner_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

using namespace wire_type;

// The fields are split around the bounds so that the record keeps ascending tags: before writes
// the lower ones, after the higher. An enabled value is sent as 2 for true and 1 for false, and
// nullopt leaves the field out.
SceneModel at(int64_t type, int64_t id, int64_t x, int64_t y, int64_t w, int64_t h,
              const std::function<void(RecordBytes&)>& before = {}, const std::function<void(RecordBytes&)>& after = {},
              std::optional<bool> enabled = true) {
  SceneModel m{type, id, {}};
  if (before) before(m.fields);  // fields below the bounds' tag
  rect(m.fields, x, y, w, h);
  if (enabled) m.fields.field(1160).byte(*enabled ? 2 : 1);
  if (after) after(m.fields);
  return m;
}

class FamilyLooks : public FamilyLookTest {};

TEST_P(FamilyLooks, MatchTheirGoldens) {
  // Both helpers return a writer that runs later inside at(), so they capture their values by
  // copy. List the pairs for ints in ascending tag order.
  const auto text = [](int64_t tag, const char* t) { return [tag, t](RecordBytes& r) { r.field(tag).string(t); }; };
  const auto ints = [](std::vector<std::pair<int64_t, int64_t>> fields) {
    return [fields](RecordBytes& r) {
      for (const auto& [tag, v] : fields) r.field(tag).zigzag(v);
    };
  };
  // The label's bounds are relative to the group that holds it. It is reached through the group's
  // list of children, so it is not marked as a top model.
  SceneModel inner = at(kLabel, 31, 10, 4, 100, 20, {}, text(2945, "Inside"));
  inner.top = false;
  // The child list goes in before the bounds and the title and style after them; the 2 stands for
  // one child.
  SceneModel group = at(
      kGroup, 30, 5, 60, 150, 60, [](RecordBytes& r) { r.field(1025).varint(2).ref(31); },
      [](RecordBytes& r) { r.field(2688).string("Group").field(6208).zigzag(0x8); });
  showScene({at(kLabel, 11, 5, 5, 80, 20, {}, text(2945, "Label")),
             at(kLabel, 12, 90, 5, 80, 20, {}, text(2945, "Disabled"), false),
             at(kLabel, 13, 175, 14, 60, 2, {}, ints({{6208, 0x2}})),
             at(kLink, 14, 240, 5, 80, 20, {}, text(3137, "<a>Link</a>")),
             at(kLink, 15, 5, 30, 80, 20, {}, text(3137, "a <a>off</a>"), false),
             at(kCLabel, 16, 90, 30, 110, 24, {}, text(457, "CLabel")),
             at(kLink, 17, 205, 30, 110, 20, {}, text(3137, "go <a>hover</a>")), group, inner,
             at(kSpinner, 18, 165, 60, 100, 32, {}, ints({{4736, 1}, {4742, 25}})),
             at(kSpinner, 19, 165, 98, 100, 32, {}, ints({{4742, 7}}), false),
             at(kScale, 20, 5, 125, 150, 40, {}, ints({{4354, 40}})),
             at(kSlider, 21, 165, 135, 150, 20, {}, ints({{4676, 30}})),
             at(kProgressBar, 22, 5, 172, 150, 20, {}, ints({{3970, 40}})),
             at(kProgressBar, 23, 165, 172, 150, 20, {}, ints({{3970, 70}}), false)});
  // The point lies in link 17, which covers x 205 to 315 and y 30 to 50.
  pointer(tk::PointerEventType::hover, {250, 40});
  stateOf<SpinnerImpl>(18)->swtFocusNode()->requestFocus();
  // A press held on the scale's thumb.
  press({5 + 12 + 0.4 * 126, 145});
  // The press is still held and the focus set, so hover, focus and press all settle into one
  // picture.
  settleBlends();
  expectLookGolden("families");
  // The release comes after the picture, at the point of the press: 12 pixels in from each end
  // leave 126 of the scale's 150, and its value of 40 puts the thumb at 67.4.
  release({5 + 12 + 0.4 * 126, 145});
}

KESTREL_IN_EVERY_LOOK(FamilyLooks);

}  // namespace
}  // namespace kestrel::testing
