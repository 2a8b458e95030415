// The dialog frame: with modern dialogs on, host dialog shells become pages
// in a page area of the main window or stacked dialogs of which only the
// top one shows, with a trail of crumbs back through its stack. DialogFrame
// is a pure function of the drawn shells, rebuilt on every build; the pop
// walk (a tap on a crumb) asks the host to close each dialog above the
// crumb, one per build, through the engine's one PopTarget value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/models/widgets.h"
#include "toolkit/foundation/listenable.h"

namespace kestrel {

struct FramePage {
  int64_t id = 0;
  std::u16string title;
  double left = 0, top = 0, right = 0, bottom = 0;
  double stripHeight = 0;
  bool maximized = false;
  std::optional<std::vector<std::u16string>> steps;
  int64_t step = -1;
  bool operator==(const FramePage&) const = default;
};

struct FrameCrumb {
  int64_t id = 0;
  std::u16string title;
  bool operator==(const FrameCrumb&) const = default;
};
std::string toString(const FrameCrumb& crumb);  // FrameCrumb(12, Options)

using FrameTrail = std::vector<FrameCrumb>;

struct PopTarget {
  int64_t target = 0;
  std::set<int64_t> closing;
  // The crumbs after the first one with this id close on the way back to it.
  static PopTarget to(int64_t crumbId, const FrameTrail& trail);
  bool operator==(const PopTarget&) const = default;
};

class DialogFrame {
 public:
  // shells: the drawn shells other than the main one, lowest first.
  static DialogFrame of(const std::vector<std::shared_ptr<VShell>>& shells, bool modernDialogs, bool pagesHidden,
                        std::optional<int64_t> selectedPage);
  // A shell of presentation kind 3 with a page rectangle.
  static bool isPage(const VShell& shell);

  bool isHidden(int64_t id) const { return hidden_.count(id) != 0; }
  const FrameTrail& crumbsOf(int64_t id) const;
  // Whether a trail other than the shell's own leads through the shell.
  bool walksTo(int64_t id) const;
  const FramePage* ownerOf(int64_t id) const;
  const std::set<int64_t>& hidden() const { return hidden_; }
  const std::map<int64_t, FrameTrail>& crumbs() const { return crumbs_; }
  const std::vector<FramePage>& pages() const { return pages_; }
  const std::map<int64_t, int64_t>& owners() const { return owners_; }

 private:
  std::set<int64_t> hidden_;
  std::map<int64_t, FrameTrail> crumbs_;
  std::vector<FramePage> pages_;
  std::map<int64_t, int64_t> owners_;
};

// Whether the shell with this trail must ask the host to close for the pop.
bool closesForPopTarget(int64_t id, const FrameTrail& trail, const std::optional<PopTarget>& pop);
// Whether the walk ends at this shell: it is the target, or it stays and
// its trail holds the target.
bool popEndsAt(int64_t id, const FrameTrail& trail, const PopTarget& pop);

// The engine's pop in progress; listeners hear every change. Every set
// counts, so a later look can tell whether the value was set meanwhile,
// even to an equal one (a second tap on the same crumb is a new walk).
class DialogFramePopTarget {
 public:
  static DialogFramePopTarget& instance();
  const std::optional<PopTarget>& value() const { return value_; }
  uint64_t sets() const { return sets_; }
  void set(std::optional<PopTarget> value);
  tk::ChangeNotifier& changes() { return changes_; }

 private:
  std::optional<PopTarget> value_;
  uint64_t sets_ = 0;
  tk::ChangeNotifier changes_;
};

}  // namespace kestrel
