// Growing a hash map ahead of a known number of inserts. reserve() on its own
// may rehash to a different bucket count even when the map has room, so it
// is only asked for when the map would otherwise grow.
#pragma once

#include <cstddef>

namespace kestrel {

template <class Map>
void makeRoomFor(Map& map, std::size_t more) {
  const std::size_t wanted = map.size() + more;
  if (static_cast<double>(wanted) > static_cast<double>(map.bucket_count()) * map.max_load_factor())
    map.reserve(wanted);
}

}  // namespace kestrel
