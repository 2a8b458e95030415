// The host image cache, alone and through the "wire" message.
#include <gtest/gtest.h>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/image.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;

std::shared_ptr<VImage> image(std::optional<int64_t> id, bool reference, bool content) {
  auto i = std::make_shared<VImage>();
  i->id = id;
  i->isReference = reference;
  if (content) i->svgContent = u"<svg/>";
  return i;
}

class ImageCacheTest : public EngineTest {};

// The cache keeps an image only if it has both an id and content. A reference to a kept id comes
// back as the held object itself; anything else, such as a reference to 8, which had only a file
// name, comes back unchanged.
TEST_F(ImageCacheTest, HoldsImagesWithContentByTheirId) {
  const auto held = image(7, false, true);
  EXPECT_EQ(rememberOrResolveImage(held), held);
  const auto ref = image(7, true, false);
  EXPECT_EQ(rememberOrResolveImage(ref), held);

  auto nameOnly = image(8, false, false);
  nameOnly->filename = u"a.png";
  rememberOrResolveImage(nameOnly);
  const auto ref8 = image(8, true, false);
  EXPECT_EQ(rememberOrResolveImage(ref8), ref8);

  const auto noId = image(std::nullopt, false, true);
  EXPECT_EQ(rememberOrResolveImage(noId), noId);
}

// forgetImage takes effect on the loop's next turn. A reference read in the same turn still finds
// the old image, and an image stored under the id in the meantime is not lost to the pending
// removal, which is checked by comparing pointers.
TEST_F(ImageCacheTest, ForgetsOneTurnLaterUnlessReplaced) {
  const auto held = image(7, false, true);
  rememberOrResolveImage(held);
  forgetImage(7);
  EXPECT_EQ(rememberOrResolveImage(image(7, true, false)), held);  // still this turn
  loop().runUntilIdle();
  EXPECT_FALSE(HostImageCache::current().heldAt(7));

  rememberOrResolveImage(held);
  forgetImage(7);
  const auto replacement = image(7, false, true);
  rememberOrResolveImage(replacement);
  loop().runUntilIdle();
  EXPECT_EQ(HostImageCache::current().heldAt(7), replacement);
  forgetImage(99);  // not held: nothing
}

// Label 3 names image 7 before the message delivers it, so the reference has to be filled after
// the label was read. Image 8 is in neither the message nor the cache, and the refresh is asked
// for label 4, which names it, not for the image.
TEST_F(ImageCacheTest, ImageRecordsFillReferencesOfTheSameMessage) {
  VRegistry& registry = VRegistry::instance();
  constexpr int64_t kLabel = type::kLabel;
  RecordBytes svg;
  svg.field(2756).string("<svg/>");
  const auto bytes = WireMessage()
                         .whole(kLabel, 3, 1, RecordBytes().field(2944).ref(7))
                         .image(7, svg)
                         .whole(kLabel, 4, 1, RecordBytes().field(2944).ref(8))
                         .bytes();
  registry.applyWire(bytes);
  const auto label = std::dynamic_pointer_cast<VLabel>(registry.valueAt(WidgetKey::of(kLabel, 3)));
  ASSERT_TRUE(label->image);
  EXPECT_EQ(label->image, HostImageCache::current().heldAt(7));
  EXPECT_EQ(label->image->svgContent, u"<svg/>");
  EXPECT_EQ(takeRefreshes(), std::vector<int64_t>{4});  // image 8 neither held nor sent

  // A later bare reference resolves to the held object.
  const auto again = WireMessage().whole(kLabel, 5, 1, RecordBytes().field(2944).ref(7)).bytes();
  registry.applyWire(again);
  EXPECT_EQ(std::dynamic_pointer_cast<VLabel>(registry.valueAt(WidgetKey::of(kLabel, 5)))->image, label->image);
}

}  // namespace
}  // namespace kestrel
