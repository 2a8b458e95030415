/*
 * Works out from the drawn shells which dialogs are pages, which are stacked, which of them are
 * hidden and which trail of crumbs each visible top dialog carries. The result is a plain value
 * that holds no link to the shells. A crumb tap turns a trail into a PopTarget, and the two pop
 * predicates then tell each shell whether it must close or whether the walk stops there. The
 * target itself is kept per engine and announces its changes.
 */
#include "kestrel/src/dialogs/dialog_frame.h"

#include <algorithm>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

std::string toString(const FrameCrumb& crumb) {
  return "FrameCrumb(" + std::to_string(crumb.id) + ", " + tk::utf16ToUtf8(crumb.title) + ")";
}

// For the trail 5, 8, 9 a walk to 5 closes 8 and 9, and a walk to 9 closes nothing. An id the
// trail lacks also gives an empty closing set.
PopTarget PopTarget::to(int64_t crumbId, const FrameTrail& trail) {
  PopTarget pop{crumbId, {}};
  const auto first = std::find_if(trail.begin(), trail.end(), [&](const FrameCrumb& c) { return c.id == crumbId; });
  if (first == trail.end()) return pop;
  for (auto it = std::next(first); it != trail.end(); ++it) pop.closing.insert(it->id);
  return pop;
}

namespace {

bool holds(const FrameTrail& trail, int64_t id) {
  return std::any_of(trail.begin(), trail.end(), [&](const FrameCrumb& c) { return c.id == id; });
}

// Kind 3 without a page rectangle counts as a stacked dialog, so this and isPage cannot both hold
// for one shell.
bool isStacked(const VShell& shell) {
  const int64_t kind = shell.presentation.value_or(0);
  return kind == 2 || (kind == 3 && shell.pageHost == nullptr);
}

// The shell must have a page rectangle, which is read unchecked; the caller tests isPage first.
FramePage pageOf(const VShell& shell) {
  FramePage page;
  page.id = shell.id;
  page.title = shell.text.value_or(u"");
  const auto& r = *shell.pageHost;
  page.left = double(r.x);
  page.top = double(r.y);
  page.right = double(r.x + r.width);
  page.bottom = double(r.y + r.height);
  page.stripHeight = double(shell.pageStrip.value_or(0));
  page.maximized = shell.pageMaximized.value_or(false);
  if (shell.pageSteps) {
    page.steps.emplace();
    for (const auto& step : *shell.pageSteps) {
      if (step) page.steps->push_back(*step);
    }
  }
  page.step = shell.pageStep.value_or(-1);
  return page;
}

}  // namespace

DialogFrame DialogFrame::of(const std::vector<std::shared_ptr<VShell>>& shells, bool modernDialogs, bool pagesHidden,
                            std::optional<int64_t> selectedPage) {
  DialogFrame frame;
  if (!modernDialogs) return frame;
  for (const auto& shell : shells) {
    if (shell && isPage(*shell)) frame.pages_.push_back(pageOf(*shell));
  }
  const auto pageWith = [&](int64_t id) {
    return std::find_if(frame.pages_.begin(), frame.pages_.end(), [&](const FramePage& p) { return p.id == id; });
  };
  std::optional<int64_t> shown;
  if (!pagesHidden && !frame.pages_.empty()) {
    // A selection that names no current page, for instance one that has just closed, falls back to
    // the last page in the list.
    shown = selectedPage && pageWith(*selectedPage) != frame.pages_.end() ? *selectedPage : frame.pages_.back().id;
  }
  for (const auto& page : frame.pages_) {
    // With pages hidden, shown is empty and differs from every id, so all pages go into the hidden
    // set.
    if (page.id != shown) frame.hidden_.insert(page.id);
  }

  // One stack per owner page (none: the dialogs without an owner), in the
  // order the stacks are first met.
  std::vector<std::pair<std::optional<int64_t>, std::vector<std::shared_ptr<VShell>>>> stacks;
  for (const auto& shell : shells) {
    if (!shell) continue;
    std::optional<int64_t> owner;
    // An owner counts only when it is a page of this frame; otherwise the dialog joins the stack
    // without an owner.
    if (shell->pageOwner && pageWith(shell->pageOwner->id) != frame.pages_.end()) owner = shell->pageOwner->id;
    if (owner) {
      frame.owners_[shell->id] = *owner;
      if (owner != shown) frame.hidden_.insert(shell->id);
    }
    if (!isStacked(*shell)) continue;
    auto stack = std::find_if(stacks.begin(), stacks.end(), [&](const auto& s) { return s.first == owner; });
    if (stack == stacks.end()) stack = stacks.insert(stacks.end(), {owner, {}});
    stack->second.push_back(shell);
  }
  for (const auto& [owner, members] : stacks) {
    // A stack is created just before its first member is pushed, so back() has an element to
    // return.
    const int64_t top = members.back()->id;
    FrameTrail trail;
    if (owner) trail.push_back({*owner, pageWith(*owner)->title});
    for (const auto& member : members) {
      if (member->id != top) frame.hidden_.insert(member->id);
      trail.push_back({member->id, member->text.value_or(u"")});
    }
    // With page 5 owning dialogs 8 and 9, 9 is the top, 8 is hidden and the trail is 5, 8, 9. A
    // lone dialog without an owner would only have itself as a crumb, so it gets an empty trail.
    frame.crumbs_[top] = trail.size() >= 2 ? std::move(trail) : FrameTrail{};
  }
  return frame;
}

bool DialogFrame::isPage(const VShell& shell) {
  return shell.presentation.value_or(0) == 3 && shell.pageHost != nullptr;
}

const FrameTrail& DialogFrame::crumbsOf(int64_t id) const {
  // The shared empty trail outlives the call, so a reference can be returned for an unknown id
  // too.
  static const FrameTrail kNone;
  const auto it = crumbs_.find(id);
  return it == crumbs_.end() ? kNone : it->second;
}

bool DialogFrame::walksTo(int64_t id) const {
  return std::any_of(crumbs_.begin(), crumbs_.end(),
                     [&](const auto& entry) { return entry.first != id && holds(entry.second, id); });
}

const FramePage* DialogFrame::ownerOf(int64_t id) const {
  const auto owner = owners_.find(id);
  if (owner == owners_.end()) return nullptr;
  for (const auto& page : pages_) {
    if (page.id == owner->second) return &page;
  }
  return nullptr;
}

bool closesForPopTarget(int64_t id, const FrameTrail& trail, const std::optional<PopTarget>& pop) {
  if (!pop || pop->target == id) return false;
  // Both tests are needed: a dialog named in the closing set closes only while its own trail still
  // leads back to the target.
  return pop->closing.count(id) != 0 && holds(trail, pop->target);
}

bool popEndsAt(int64_t id, const FrameTrail& trail, const PopTarget& pop) {
  return pop.target == id || (pop.closing.count(id) == 0 && holds(trail, pop.target));
}

DialogFramePopTarget& DialogFramePopTarget::instance() {
  return tk::EngineContext::current().get<DialogFramePopTarget>();
}

void DialogFramePopTarget::set(std::optional<PopTarget> value) {
  value_ = std::move(value);
  // Value and count change before the listeners run, so a listener that reads sets() sees the new
  // number.
  ++sets_;
  changes_.notifyListeners();
}

}  // namespace kestrel
