// The dialog frame model and its pop walk, as pure functions of shell
// models: pages, stacks, trails, hidden shells, and a walk played against a
// host that closes every shell that asks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/dialogs/dialog_frame.h"
#include "kestrel/src/models/rectangle.h"

namespace kestrel {
namespace {

using Shells = std::vector<std::shared_ptr<VShell>>;

std::shared_ptr<VShell> shell(int64_t id, int64_t kind, std::u16string title = u"",
                              std::shared_ptr<VShell> owner = nullptr, bool page = false) {
  auto s = std::make_shared<VShell>();
  s->id = id;
  s->presentation = kind;
  s->text = std::move(title);
  s->pageOwner = std::move(owner);
  if (page) {
    s->pageHost = std::make_shared<VRectangle>();
    s->pageHost->x = 10;
    s->pageHost->y = 20;
    s->pageHost->width = 300;
    s->pageHost->height = 200;
  }
  return s;
}

TEST(DialogFrameModel, PagesStacksAndHiddenShells) {
  const auto a = shell(1, 3, u"A", nullptr, true);
  const auto b = shell(2, 3, u"B", nullptr, true);
  const auto ofA = shell(3, 2, u"Options", a);
  const auto loose = shell(4, 2, u"Loose");

  EXPECT_TRUE(DialogFrame::of({a, b, ofA, loose}, false, false, std::nullopt).hidden().empty());

  const auto latest = DialogFrame::of({a, b, ofA, loose}, true, false, std::nullopt);
  EXPECT_EQ(latest.hidden(), (std::set<int64_t>{1, 3})) << "the last page shows; A and its dialog wait";
  ASSERT_EQ(latest.pages().size(), 2u);
  EXPECT_EQ(latest.pages()[0].right, 310);
  EXPECT_EQ(latest.ownerOf(3)->id, 1);
  EXPECT_TRUE(latest.crumbsOf(4).empty()) << "a stack of one has no trail";
  EXPECT_EQ(latest.crumbsOf(3), (FrameTrail{{1, u"A"}, {3, u"Options"}}));

  EXPECT_EQ(DialogFrame::of({a, b, ofA, loose}, true, false, 1).hidden(), (std::set<int64_t>{2}));
  EXPECT_EQ(DialogFrame::of({a, b, ofA, loose}, true, true, 1).hidden(), (std::set<int64_t>{1, 2, 3}));

  // A page without pageHost is stacked; kinds 0 and 4 never stack.
  const auto p = shell(5, 3, u"P", nullptr, true);
  const auto plain = shell(6, 0, u"", p);
  const auto progress = shell(7, 4, u"", p);
  const auto frame = DialogFrame::of({p, plain, progress, shell(8, 3, u"Bare", p)}, true, false, std::nullopt);
  EXPECT_EQ(frame.crumbsOf(8), (FrameTrail{{5, u"P"}, {8, u"Bare"}}));
  EXPECT_FALSE(frame.isHidden(6));
  EXPECT_FALSE(frame.isHidden(7));
  EXPECT_EQ(toString(FrameCrumb{12, u"Options"}), "FrameCrumb(12, Options)");
}

// Plays a walk: each round builds the frame; every shell that must close
// asks once and the host closes it; a shell where the walk ends, or a
// target no trail leads to, clears the pop. Answers the ids in closing order.
std::vector<int64_t> walk(Shells shells, std::optional<PopTarget> pop) {
  std::vector<int64_t> closed;
  for (int round = 0; pop && round < 10; ++round) {
    const auto frame = DialogFrame::of(shells, true, false, std::nullopt);
    Shells staying;
    for (const auto& s : shells) {
      const auto& trail = frame.crumbsOf(s->id);
      if (closesForPopTarget(s->id, trail, pop)) {
        closed.push_back(s->id);
        continue;
      }
      if (pop && !trail.empty() && popEndsAt(s->id, trail, *pop)) pop.reset();
      staying.push_back(s);
    }
    if (pop && !frame.walksTo(pop->target)) pop.reset();
    shells = staying;
  }
  EXPECT_FALSE(pop) << "the walk ended";
  return closed;
}

TEST(DialogFrameModel, ThePopWalkClosesTheDialogsAboveTheCrumbOneByOne) {
  const auto p = shell(1, 3, u"P", nullptr, true);
  const auto a = shell(2, 2, u"A", p);
  const auto b = shell(3, 2, u"B", p);
  const auto frame = DialogFrame::of({p, a, b}, true, false, std::nullopt);
  const FrameTrail trail = frame.crumbsOf(3);
  ASSERT_EQ(trail, (FrameTrail{{1, u"P"}, {2, u"A"}, {3, u"B"}}));
  EXPECT_TRUE(frame.isHidden(2));
  EXPECT_TRUE(frame.walksTo(2));

  EXPECT_EQ(PopTarget::to(2, trail).closing, (std::set<int64_t>{3}));
  EXPECT_EQ(walk({p, a, b}, PopTarget::to(2, trail)), (std::vector<int64_t>{3}));
  // Back to the page: the top dialog first, then the one under it; the page
  // has no trail of its own, so the target clears once none leads to it.
  std::vector<int64_t> toPage = walk({p, a, b}, PopTarget::to(1, trail));
  EXPECT_EQ(toPage, (std::vector<int64_t>{3, 2}));
  // A crumb not in the trail closes nothing.
  EXPECT_TRUE(PopTarget::to(9, trail).closing.empty());
  EXPECT_EQ(walk({p, a, b}, PopTarget::to(9, trail)), std::vector<int64_t>{});
  EXPECT_FALSE(closesForPopTarget(3, trail, std::nullopt));
}

}  // namespace
}  // namespace kestrel
