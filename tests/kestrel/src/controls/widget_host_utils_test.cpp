// Host values in the toolkit's terms: SWT style bits, bounds and fonts as a
// table of cases, and whether host colours are painted inside and outside
// the colour scopes, read from a real element tree.
#include <gtest/gtest.h>

#include <functional>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/theme/records/widget_utils.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using namespace widget_utils;

std::shared_ptr<VColor> rgb(int64_t r, int64_t g, int64_t b) {
  auto c = std::make_shared<VColor>();
  c->alpha = 255;
  c->red = r;
  c->green = g;
  c->blue = b;
  return c;
}

TEST(WidgetHostUtils, StyleBitsBoundsAndPaddings) {
  EXPECT_EQ(getTextAlignFromStyle(kSwtLeft | kSwtRight, tk::TextAlign::center), tk::TextAlign::left);
  EXPECT_EQ(getTextAlignFromStyle(kSwtCenter | kSwtRight, tk::TextAlign::left), tk::TextAlign::center);
  EXPECT_EQ(getTextAlignFromStyle(0, tk::TextAlign::end), tk::TextAlign::end);
  EXPECT_TRUE(shouldWrapText(kSwtWrap | kSwtLeft));
  VRectangle flat;
  flat.width = 0;
  flat.height = 5;
  EXPECT_FALSE(getConstraintsFromBounds(&flat));
  VRectangle box;
  box.width = 30;
  box.height = 5;
  EXPECT_EQ(getConstraintsFromBounds(&box), tk::BoxConstraints::tight({30, 5}));
  struct Case {
    double cell, content, side;
  };
  for (const Case c : {Case{20, 10, 5}, Case{20, 25, 0}, Case{40, 10, 8}})
    EXPECT_EQ(fitCellPadding({8, 2, 8, 2}, c.cell, c.content), (tk::EdgeInsets{c.side, 2, c.side, 2})) << c.cell;
  EXPECT_EQ(adjustPaddingForAlignment(std::nullopt, {}), (tk::EdgeInsets{4, 0, 0, 0}));
  EXPECT_EQ(adjustPaddingForAlignment(kSwtRight, {}), (tk::EdgeInsets{0, 0, 4, 0}));
  EXPECT_EQ(adjustPaddingForAlignment(kSwtCenter, {}), (tk::EdgeInsets{}));
  EXPECT_TRUE(hasLineDelimiter(u"a\rb"));
  EXPECT_FALSE(hasLineDelimiter(u"ab"));
}

class HostColors : public testing::LiveTest {
 protected:
  // Runs the probe in the build of an element under the given scopes.
  void inTree(const std::function<tk::WidgetPtr(tk::WidgetPtr)>& scopes, std::function<void(tk::BuildContext&)> probe) {
    show(scopes(tk::make<tk::Builder>([probe = std::move(probe)](tk::BuildContext& context) {
      probe(context);
      return tk::SizedBox::shrink();
    })));
  }
};

TEST_F(HostColors, FontStylesWithoutHostFonts) {
  const tk::TextStyle base{.fontSize = 12};
  VFont font;
  auto data = std::make_shared<VFontData>();
  font.fontData = std::vector<std::shared_ptr<VFontData>>{data};
  struct Case {
    int64_t style;
    tk::FontWeight weight;
    bool italic;
  };
  for (const Case c : {Case{1, tk::FontWeight::w700, false}, Case{2, tk::FontWeight::w400, true},
                       Case{3, tk::FontWeight::w700, true}, Case{5, tk::FontWeight::w400, false}}) {
    data->style = c.style;
    const tk::TextStyle style = getTextStyle(base, &font, 0xff112233);
    EXPECT_EQ(style.fontWeight, c.weight) << c.style;
    EXPECT_EQ(style.italic, c.italic) << c.style;
    EXPECT_EQ(style.color, 0xff112233u);
  }
  data->style = 0;  // the base style with only the colour
  tk::TextStyle coloured = base;
  coloured.color = 0xff112233;
  EXPECT_EQ(getTextStyle(base, &font, 0xff112233), coloured);
}

TEST_F(HostColors, HostGroundsArePaintedOnlyWhereTheHostAsks) {
  const auto grey = rgb(128, 128, 128);
  const auto none = [](tk::WidgetPtr child) { return child; };
  inTree(none, [&](tk::BuildContext& context) {
    EXPECT_EQ(getBackgroundColor(grey.get(), 0xffffffff, &context), 0xffffffffu);
    EXPECT_FALSE(appPaintsColors(&context));
  });
  const auto canvasGround = rgb(10, 20, 30);
  inTree([&](tk::WidgetPtr child) { return tk::make<SwtColorScope>(canvasGround, std::move(child)); },
         [&](tk::BuildContext& context) {
           EXPECT_EQ(getBackgroundColor(grey.get(), 0xffffffff, &context), 0xff808080u);
           EXPECT_FALSE(paintsAppBackground(&context, rgb(10, 20, 30).get()));  // already the ground
           // Under a host-painted ground the host's foreground is trusted.
           EXPECT_EQ(getForegroundColor(context, 0xff000000, grey.get(), 4.5, 0xffffffff), 0xff808080u);
         });
  ConfigFlags flags;
  flags.use_swt_colors = true;
  setConfigFlags(flags);
  inTree(none, [&](tk::BuildContext& context) {
    EXPECT_EQ(getBackgroundColor(grey.get(), 0xffffffff, &context), 0xff808080u);
    EXPECT_EQ(cellDataBackground(grey.get(), true), std::nullopt);  // selection colours win
    EXPECT_EQ(cellDataBackground(grey.get(), false), 0xff808080u);
  });
  setConfigFlags(ConfigFlags{});
}

TEST_F(HostColors, AForegroundOnTheThemesGroundIsMadeLegible) {
  ConfigFlags flags;
  flags.use_swt_font_colors = true;
  setConfigFlags(flags);
  const auto grey = rgb(160, 160, 160);
  inTree([](tk::WidgetPtr child) { return child; },
         [&](tk::BuildContext& context) {
           const tk::Color ink = getForegroundColor(context, 0xff000000, grey.get(), 4.5, 0xffffffff);
           const double ratio = contrastRatio(fromColor(ink), fromColor(0xffffffff));
           EXPECT_GE(ratio, 4.5);
           EXPECT_EQ(tk::colorRed(ink), tk::colorGreen(ink));  // still a grey
         });
  setConfigFlags(ConfigFlags{});
}

}  // namespace
}  // namespace kestrel
