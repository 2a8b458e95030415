// The value forms that build model records from the reader's plain values
// (color, rgb, rect, point), and lists of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/models/models_fwd.h"

namespace kestrel {

std::shared_ptr<VColor> readColor(WidgetWireReader& r);
std::shared_ptr<VRGB> readRGB(WidgetWireReader& r);
std::shared_ptr<VRectangle> readRect(WidgetWireReader& r);
std::shared_ptr<VPoint> readPoint(WidgetWireReader& r);
// Unlike the other readers here, this one needs r to be a ModelReader and throws otherwise.
std::shared_ptr<VImage> readImage(WidgetWireReader& r);
std::optional<std::vector<std::shared_ptr<VDialog>>> readPolys(WidgetWireReader& r);
std::optional<std::vector<std::u16string>> readStringsAbsentAsEmpty(WidgetWireReader& r);

// With dropAbsent, null entries are erased and later ones move up: [A, null, B] becomes [A, B].
// Pass false where an index must still match the wire position.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> readObjects(WidgetWireReader& r, bool dropAbsent) {
  auto list = r.objects<T>([] { return std::make_shared<T>(); });
  if (list && dropAbsent) std::erase(*list, nullptr);
  return list;
}

// Takes a plain function pointer, so readColor or readPoint can be passed as it is. dropAbsent
// works as in readObjects, and an absent list stays nullopt rather than becoming empty.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> readListOf(WidgetWireReader& r,
                                                          std::shared_ptr<T> (*element)(WidgetWireReader&),
                                                          bool dropAbsent) {
  auto list = r.list<std::shared_ptr<T>>(element);
  if (list && dropAbsent) std::erase(*list, nullptr);
  return list;
}

}  // namespace kestrel
