// The gesture arena: for each pointer, the recognisers that may claim it
// compete until one wins. Members join while the arena is open (the down
// event's dispatch); it closes after the down event. A sole member wins by
// default (one microtask later); at the up event a sweep gives the pointer
// to the first member still in, unless someone holds the arena, in which
// case the sweep waits for the release.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tk {

class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(std::int64_t pointer) = 0;
  virtual void rejectGesture(std::int64_t pointer) = 0;
};

enum class GestureDisposition { accepted, rejected };

class GestureArenaManager;

class GestureArenaEntry {
 public:
  GestureArenaEntry() = default;
  void resolve(GestureDisposition disposition) const;

 private:
  friend class GestureArenaManager;
  GestureArenaEntry(GestureArenaManager* arena, std::int64_t pointer, GestureArenaMember* member)
      : arena_(arena), pointer_(pointer), member_(member) {}
  GestureArenaManager* arena_ = nullptr;
  std::int64_t pointer_ = 0;
  GestureArenaMember* member_ = nullptr;
};

class GestureArenaManager {
 public:
  GestureArenaEntry add(std::int64_t pointer, GestureArenaMember& member);
  void close(std::int64_t pointer);
  void sweep(std::int64_t pointer);
  void hold(std::int64_t pointer);
  void release(std::int64_t pointer);
  // Leaves the arena without being told (a member that is going away).
  void withdraw(std::int64_t pointer, GestureArenaMember& member);

  bool hasArena(std::int64_t pointer) const { return arenas_.count(pointer) != 0; }

 private:
  friend class GestureArenaEntry;
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool isOpen = true;
    bool isHeld = false;
    bool hasPendingSweep = false;
    GestureArenaMember* eagerWinner = nullptr;
  };

  void resolve(std::int64_t pointer, GestureArenaMember& member, GestureDisposition disposition);
  void tryToResolveArena(std::int64_t pointer);
  void resolveByDefault(std::int64_t pointer);
  void resolveInFavorOf(std::int64_t pointer, GestureArenaMember& winner);

  std::map<std::int64_t, Arena> arenas_;
  // Bumped whenever an arena goes away, so a scheduled default resolution
  // can tell that its arena is a new one.
  std::map<std::int64_t, std::uint64_t> generations_;
  std::uint64_t nextGeneration_ = 1;
};

}  // namespace tk
