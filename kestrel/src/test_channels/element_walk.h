// Walks of the engine's element trees for the test facilities: the live
// widget states in depth-first pre-order over every view, found by model
// id or by identifier (SWT class name, "/", id in decimal), and the view
// and render box of an element.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kestrel/src/models/model_base.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/framework.h"

namespace kestrel::test_harness {

// The model of the live widget state of an element, null for other elements.
const VWidget* liveModelOf(const tk::Element& element);

// The first element (pre-order, every view in turn) that passes the test.
tk::Element* findElement(const std::function<bool(tk::Element&)>& test);

// The first live widget element whose model has the id (any class).
tk::Element* elementById(std::int64_t id);
// The first live widget element named by the identifier; null when the
// identifier has no "/" or no integer after its last "/".
tk::Element* elementByIdentifier(std::string_view identifier);

// The view whose tree holds the element, null when none.
tk::View* viewOf(const tk::Element& element);
// The element's render object when it is a render box.
tk::RenderBox* renderBoxOf(const tk::Element& element);
// A box's local point in global logical pixels.
tk::Offset toGlobal(const tk::RenderBox& box, tk::Offset local);

}  // namespace kestrel::test_harness
