// Link markup and the Link end to end.
#include "kestrel/src/families/labels/link_tessel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kestrel/src/families/labels/link_markup.h"
#include "kestrel/src/theme/settings/link_theme_settings.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {
void PrintTo(const LinkPart& part, std::ostream* os) { *os << part.toString(); }
}  // namespace kestrel

namespace kestrel::testing {
namespace {

using namespace wire_type;

LinkPart text(std::u16string t, int64_t mnemonic = -1) { return {std::move(t), std::nullopt, mnemonic}; }
LinkPart anchor(std::u16string t, std::u16string href, int64_t mnemonic = -1) {
  return {std::move(t), std::move(href), mnemonic};
}

TEST(LinkMarkup, ParsesAnchorsAndKeepsTheTextAroundThem) {
  const struct {
    std::u16string markup;
    std::vector<LinkPart> parts;
  } cases[] = {
      {u"see <a href=\"u\">docs</a> now", {text(u"see "), anchor(u"docs", u"u"), text(u" now")}},
      {u"go <A HREF=\"u1\">one</A> and <a>two</a>",
       {text(u"go "), anchor(u"one", u"u1"), text(u" and "), anchor(u"two", u"two")}},
      {u"<a title=\"t\" href=\"h\">x</a>", {anchor(u"x", u"h")}},
      // Text outside anchors stays, other tags included.
      {u"<b>bold</b> <a>x</a>", {text(u"<b>bold</b> "), anchor(u"x", u"x")}},
      {u"a<<a>x</a>", {text(u"a<"), anchor(u"x", u"x")}},
      // An unfinished anchor keeps its text; an unfinished tag shows from its "<".
      {u"pre <a>open", {text(u"pre "), text(u"open")}},
      {u"pre <a hr", {text(u"pre "), text(u"<a hr")}},
      {u"&File <a>&Open</a>", {text(u"File ", 0), anchor(u"Open", u"Open", 0)}},
      {u"a && b", {text(u"a & b")}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLinkMarkup(c.markup), c.parts) << tk::utf16ToUtf8(c.markup);
}

TEST(LinkMarkup, SingleQuotedTargetsMakeNoAnchor) {
  for (const LinkPart& part : parseLinkMarkup(u"<a href='u'>x</a>")) EXPECT_FALSE(part.href.has_value());
  EXPECT_EQ(anchor(u"x", u"h").toString(), "LinkPart(x -> h)");
  EXPECT_EQ(text(u"x").toString(), "LinkPart(x)");
}

SceneModel link(int64_t id, const std::string& markup, std::optional<bool> enabled = true) {
  SceneModel m{kLink, id, {}};
  m.fields.field(1154).byte(1).zigzag(10).zigzag(10).zigzag(300).zigzag(24);
  if (enabled) m.fields.field(1160).byte(*enabled ? 2 : 1);
  m.fields.field(3137).string(markup);
  return m;
}

class Links : public FamilyTest {
 protected:
  tk::Offset centreOf(int64_t anchor) {
    const auto box = stateOf<LinkImpl>(11)->anchorBox(anchor);
    EXPECT_TRUE(box.has_value());
    return box ? box->center() : tk::Offset{};
  }

  // The anchors' ink on the light view, left to right: the bounds of the
  // pixels that blend the ground with the anchor colour better than with the
  // plain text's, parted where more than a letter's gap lies between them.
  std::vector<tk::Rect> anchorInk() {
    const auto records = buildThemeRecords(ThemeInputs::baseline(false), false);  // keeps the record alive
    const auto& theme = *records.get<LinkThemeExtension>();
    const tk::Color anchor = getLinkAnchorColor(theme, true, false), plain = getLinkTextColor(theme, true);
    const std::vector<uint8_t> rgba = headless().readRgba();
    constexpr int kWidth = 320, kGap = 4;
    const int height = static_cast<int>(rgba.size() / 4 / kWidth);
    // How far a pixel lies from the best blend of white with a colour.
    const auto misfit = [](const uint8_t* p, tk::Color c, double& amount) {
      const double ink[3] = {255.0 - tk::colorRed(c), 255.0 - tk::colorGreen(c), 255.0 - tk::colorBlue(c)};
      const double seen[3] = {255.0 - p[0], 255.0 - p[1], 255.0 - p[2]};
      const double norm = ink[0] * ink[0] + ink[1] * ink[1] + ink[2] * ink[2];
      amount = std::clamp((seen[0] * ink[0] + seen[1] * ink[1] + seen[2] * ink[2]) / norm, 0.0, 1.0);
      double off = 0;
      for (int i = 0; i < 3; ++i) off += (seen[i] - amount * ink[i]) * (seen[i] - amount * ink[i]);
      return off;
    };
    std::vector<tk::Rect> out;
    int lastColumn = -kGap - 1;
    for (int x = 0; x < kWidth; ++x) {
      for (int y = 0; y < height; ++y) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
        double amount = 0, plainAmount = 0;
        if (misfit(p, anchor, amount) >= misfit(p, plain, plainAmount) || amount < 0.25) continue;
        const tk::Rect dot = tk::Rect::fromLTWH(x, y, 1, 1);
        if (x - lastColumn > kGap) out.push_back(dot);
        tk::Rect& r = out.back();
        r = tk::Rect::fromLTRB(std::min(r.left, dot.left), std::min(r.top, dot.top), std::max(r.right, dot.right),
                               std::max(r.bottom, dot.bottom));
        lastColumn = x;
      }
    }
    return out;
  }
};

TEST_F(Links, AClickOnAnAnchorSendsItsTargetAndIndex) {
  showScene({link(11, "go <A HREF=\"u1\">one</A> and <a>two</a>")});
  // Aimed at the anchors as drawn.
  const std::vector<tk::Rect> ink = anchorInk();
  ASSERT_EQ(ink.size(), 2u);
  EXPECT_GT(ink[0].width(), 10);
  EXPECT_GT(ink[1].left, ink[0].right + 10);
  click(ink[1].center());
  const auto events = sent({88});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].body, testhost::Record().zigzag(1867, 1).string(1879, u"two").bytes());

  // Pressed on one anchor and released on the other, or on plain text: nothing.
  press(ink[0].center());
  moveTo(ink[1].center());
  release(ink[1].center());
  press(ink[0].center());
  release({14, 22});
  click(ink[0].center(), tk::kSecondaryButton);
  EXPECT_EQ(sent({88}).size(), 1u);
}

TEST_F(Links, ALinkWhoseEnabledWasNeverSentSendsNothing) {
  showScene({link(11, "<a>x</a>", std::nullopt)});
  click(centreOf(0));
  EXPECT_TRUE(sent({88}).empty());
}

// The parts flow as one text: an anchor after a line break starts the
// second line at the Link's left, and is hit there.
TEST_F(Links, ThePartsFlowAsOneText) {
  SceneModel m{kLink, 11, {}};
  rect(m.fields, 10, 10, 300, 50);
  m.fields.field(1160).byte(2).field(3137).string("one\n<a>two</a> three");
  showScene({m});
  const auto box = stateOf<LinkImpl>(11)->anchorBox(0);
  ASSERT_TRUE(box.has_value());
  EXPECT_LT(box->left, 20);
  EXPECT_GT(box->top, 14);
  click(box->center());
  const auto events = sent({88});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].body, testhost::Record().zigzag(1867, 0).string(1879, u"two").bytes());
  // Far beside the anchor on its line: nothing.
  click({290, box->center().dy});
  EXPECT_EQ(sent({88}).size(), 1u);
}

// A one-line link whose bounds are no taller than its line, or a little
// less, shows its hovered anchor whole, descender and underline included:
// the anchor's ink is as tall as in a roomy link, or scaled down, never cut.
TEST_F(Links, AHoveredAnchorShowsWholeInBoundsAsTallAsItsLine) {
  const auto linkAt = [](int64_t id, int64_t x, int64_t height) {
    SceneModel m{kLink, id, {}};
    rect(m.fields, x, 10, 100, height);
    m.fields.field(1160).byte(2).field(3137).string("<a>going</a>");
    return m;
  };
  const struct {
    int64_t id, x, height;
    double least;  // of the roomy anchor's ink height
  } cases[] = {{12, 110, 20, 1.0}, {13, 210, 17, 0.8}};
  showScene({linkAt(11, 10, 48), linkAt(12, 110, 20), linkAt(13, 210, 17)});
  // The hovered anchor's ink: the box of the ink that starts in its column.
  const auto hoveredInk = [&](int64_t x, int64_t height) {
    pointer(tk::PointerEventType::hover, {x + 10.0, 10 + height / 2.0});
    settleBlends();
    for (const tk::Rect& ink : anchorInk())
      if (ink.left >= x && ink.left < x + 100) return ink;
    ADD_FAILURE() << "no anchor ink at " << x;
    return tk::Rect{};
  };
  const tk::Rect roomy = hoveredInk(10, 48);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const tk::Rect tight = hoveredInk(c.x, c.height);
    EXPECT_GE(tight.top, 10);
    EXPECT_LE(tight.bottom, 10 + c.height);
    EXPECT_GE(tight.height(), roomy.height() * c.least - 1);
  }
}

}  // namespace
}  // namespace kestrel::testing
