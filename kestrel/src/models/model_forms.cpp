/*
 * Turns values taken from the wire reader into shared model records, with null standing for an
 * absent color, rgb, rect or point. Images and dialogs take another path: an image is shared
 * through the ModelReader's tables, and a dialog's class is chosen by the name on the wire.
 */
#include "kestrel/src/models/model_forms.h"

#include "kestrel/src/models/model_reader.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/models/widgets.h"

namespace kestrel {

std::shared_ptr<VColor> readColor(WidgetWireReader& r) {
  const auto c = r.color();
  if (!c) return nullptr;
  auto out = std::make_shared<VColor>();
  out->alpha = c->alpha;
  out->red = c->red;
  out->green = c->green;
  out->blue = c->blue;
  return out;
}

std::shared_ptr<VRGB> readRGB(WidgetWireReader& r) {
  const auto c = r.rgb();
  if (!c) return nullptr;
  auto out = std::make_shared<VRGB>();
  out->red = c->red;
  out->green = c->green;
  out->blue = c->blue;
  return out;
}

std::shared_ptr<VRectangle> readRect(WidgetWireReader& r) {
  const auto v = r.rect();
  if (!v) return nullptr;
  auto out = std::make_shared<VRectangle>();
  out->x = v->x;
  out->y = v->y;
  out->width = v->width;
  out->height = v->height;
  return out;
}

std::shared_ptr<VPoint> readPoint(WidgetWireReader& r) {
  const auto v = r.point();
  if (!v) return nullptr;
  auto out = std::make_shared<VPoint>();
  out->x = v->x;
  out->y = v->y;
  return out;
}

// Throws StateError when r is not a ModelReader, since only that class holds the image tables.
std::shared_ptr<VImage> readImage(WidgetWireReader& r) { return ModelReader::of(r).image(); }

std::optional<std::vector<std::shared_ptr<VDialog>>> readPolys(WidgetWireReader& r) {
  return r.polys<VDialog>(
      [](const std::string& name) -> std::shared_ptr<WireReadable> { return newDialogValue(name); });
}

// Only absent entries become empty strings, so positions are kept: {"a", absent, "b"} gives {"a",
// "", "b"}. An absent list stays nullopt.
std::optional<std::vector<std::u16string>> readStringsAbsentAsEmpty(WidgetWireReader& r) {
  auto list = r.strings();
  if (!list) return std::nullopt;
  std::vector<std::u16string> out;
  out.reserve(list->size());
  for (auto& s : *list) out.push_back(s ? std::move(*s) : std::u16string());
  return out;
}

}  // namespace kestrel
