/*
 * Holds one arena per pointer and decides which member gets it. Members join through add, and
 * close then settles the arena if it can; otherwise it waits for a member to accept, for others to
 * leave, or for the sweep. Wherever a winner is chosen, the arena is taken out of the maps before
 * any member is called, so a callback that comes back for the same pointer finds no arena or
 * starts a new one.
 */
#include "toolkit/gestures/arena.h"

#include <algorithm>

#include "toolkit/foundation/loop.h"

namespace tk {

// A default-constructed entry does nothing. Others hold plain pointers, so the manager and the
// member must outlive their use.
void GestureArenaEntry::resolve(GestureDisposition disposition) const {
  if (arena_ != nullptr) arena_->resolve(pointer_, *member_, disposition);
}

GestureArenaEntry GestureArenaManager::add(std::int64_t pointer, GestureArenaMember& member) {
  auto [it, fresh] = arenas_.try_emplace(pointer);
  // Only a new arena takes a number, and numbers are not reused, so they tell apart successive
  // arenas of one pointer.
  if (fresh) generations_[pointer] = nextGeneration_++;
  it->second.members.push_back(&member);
  return GestureArenaEntry(this, pointer, &member);
}

void GestureArenaManager::close(std::int64_t pointer) {
  const auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.isOpen = false;
  tryToResolveArena(pointer);
}

void GestureArenaManager::sweep(std::int64_t pointer) {
  const auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  if (it->second.isHeld) {
    it->second.hasPendingSweep = true;
    return;
  }
  // Copied because the erase destroys the arena's own list, which the calls below still need.
  const std::vector<GestureArenaMember*> members = it->second.members;
  arenas_.erase(it);
  generations_.erase(pointer);
  if (members.empty()) return;
  members.front()->acceptGesture(pointer);
  for (std::size_t i = 1; i < members.size(); ++i) members[i]->rejectGesture(pointer);
}

// Holding only delays the sweep; an accept or a sole member can still settle the arena.
void GestureArenaManager::hold(std::int64_t pointer) {
  if (const auto it = arenas_.find(pointer); it != arenas_.end()) it->second.isHeld = true;
}

void GestureArenaManager::release(std::int64_t pointer) {
  const auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.isHeld = false;
  // The hold is cleared first, as sweep would otherwise just put itself off again.
  if (it->second.hasPendingSweep) sweep(pointer);
}

void GestureArenaManager::withdraw(std::int64_t pointer, GestureArenaMember& member) {
  const auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  auto& members = it->second.members;
  if (std::find(members.begin(), members.end(), &member) == members.end()) return;
  std::erase(members, &member);
  // Otherwise closing the arena could hand the pointer to a member that has left.
  if (it->second.eagerWinner == &member) it->second.eagerWinner = nullptr;
  if (!it->second.isOpen) tryToResolveArena(pointer);
}

void GestureArenaManager::resolve(std::int64_t pointer, GestureArenaMember& member, GestureDisposition disposition) {
  const auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;  // already resolved
  Arena& arena = it->second;
  if (std::find(arena.members.begin(), arena.members.end(), &member) == arena.members.end()) return;
  if (disposition == GestureDisposition::rejected) {
    // Removed before it is told, so a member that rejects again from its callback fails the
    // membership check above.
    std::erase(arena.members, &member);
    if (arena.eagerWinner == &member) arena.eagerWinner = nullptr;
    member.rejectGesture(pointer);
    if (!arena.isOpen) tryToResolveArena(pointer);
    return;
  }
  if (arena.isOpen) {
    // While members may still join, an accept is only remembered, and the first one counts;
    // tryToResolveArena acts on it after the close.
    if (arena.eagerWinner == nullptr) arena.eagerWinner = &member;
    return;
  }
  resolveInFavorOf(pointer, member);
}

void GestureArenaManager::tryToResolveArena(std::int64_t pointer) {
  const auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena& arena = it->second;
  // Checked before the eager winner, so a sole member waits for the microtask even if it has
  // accepted. Several members without an eager winner leave the arena as it is.
  if (arena.members.size() == 1) {
    const std::uint64_t generation = generations_[pointer];
    Loop::current().scheduleMicrotask([this, pointer, generation] {
      const auto g = generations_.find(pointer);
      // If arena 1 of a pointer was swept and arena 2 opened before this runs, the numbers differ
      // and the new arena is left alone.
      if (g != generations_.end() && g->second == generation) resolveByDefault(pointer);
    });
  } else if (arena.members.empty()) {
    arenas_.erase(it);
    generations_.erase(pointer);
  } else if (arena.eagerWinner != nullptr) {
    resolveInFavorOf(pointer, *arena.eagerWinner);
  }
}

void GestureArenaManager::resolveByDefault(std::int64_t pointer) {
  const auto it = arenas_.find(pointer);
  // add does not look at isOpen, so another member may have joined since the task was scheduled.
  if (it == arenas_.end() || it->second.members.size() != 1) return;
  GestureArenaMember* winner = it->second.members.front();
  arenas_.erase(it);
  generations_.erase(pointer);
  winner->acceptGesture(pointer);
}

void GestureArenaManager::resolveInFavorOf(std::int64_t pointer, GestureArenaMember& winner) {
  const auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  const std::vector<GestureArenaMember*> members = it->second.members;
  arenas_.erase(it);
  generations_.erase(pointer);
  // The losers hear first here, whereas sweep tells the winner first.
  for (GestureArenaMember* m : members) {
    if (m != &winner) m->rejectGesture(pointer);
  }
  winner.acceptGesture(pointer);
}

}  // namespace tk
