/*
 * Searches the element trees of every view, depth first, and hands back the first element that
 * passes a test. The lookups by id and by identifier build on that one search and compare against
 * the model of the element's live state, so an element with another kind of state cannot match.
 * Nothing is cached: each call walks the trees afresh, and a miss gives null.
 */
#include "kestrel/src/test_channels/element_walk.h"

#include <charconv>
#include <string>

#include "kestrel/src/live/widget_swt.h"

namespace kestrel::test_harness {

namespace {

// Pre-order; stops at the first element that passes.
tk::Element* walk(tk::Element& element, const std::function<bool(tk::Element&)>& test) {
  if (test(element)) return &element;
  tk::Element* found = nullptr;
  element.visitChildren([&](tk::Element& child) {
    // The lambda returns nothing that could stop the visit, so after a match the remaining
    // siblings are still visited but no longer walked; the check keeps the first match.
    if (found == nullptr) found = walk(child, test);
  });
  return found;
}

// The whole text must be one decimal number in the 64-bit range: "42" and "-3" parse, while "42x"
// leaves ptr short of end and is refused.
std::optional<std::int64_t> parseId(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

const VWidget* liveModelOf(const tk::Element& element) {
  const auto* stateful = dynamic_cast<const tk::StatefulElement*>(&element);
  if (stateful == nullptr) return nullptr;
  auto* live = dynamic_cast<WidgetSwtState*>(&stateful->state());
  return live != nullptr ? live->stateModel().get() : nullptr;
}

tk::Element* findElement(const std::function<bool(tk::Element&)>& test) {
  for (tk::View* view : tk::WidgetsBinding::instance().views()) {
    if (tk::Element* found = walk(view->rootElement(), test)) return found;
  }
  return nullptr;
}

tk::Element* elementById(std::int64_t id) {
  return findElement([id](tk::Element& e) {
    const VWidget* model = liveModelOf(e);
    return model != nullptr && model->id == id;
  });
}

// Splitting at the last slash lets the name hold slashes itself: "a/b/7" looks for the name "a/b"
// and the id 7.
tk::Element* elementByIdentifier(std::string_view identifier) {
  const std::size_t slash = identifier.rfind('/');
  if (slash == std::string_view::npos) return nullptr;
  const std::optional<std::int64_t> id = parseId(identifier.substr(slash + 1));
  if (!id) return nullptr;
  const std::string_view name = identifier.substr(0, slash);
  return findElement([&](tk::Element& e) {
    const VWidget* model = liveModelOf(e);
    return model != nullptr && model->id == *id && model->widgetName == name;
  });
}

// Compares the topmost ancestor by address with each view's root, so an element cut off from its
// view gives null.
tk::View* viewOf(const tk::Element& element) {
  const tk::Element* top = &element;
  while (top->parent() != nullptr) top = top->parent();
  for (tk::View* view : tk::WidgetsBinding::instance().views()) {
    if (&view->rootElement() == top) return view;
  }
  return nullptr;
}

tk::RenderBox* renderBoxOf(const tk::Element& element) { return dynamic_cast<tk::RenderBox*>(element.renderObject()); }

tk::Offset toGlobal(const tk::RenderBox& box, tk::Offset local) { return box.getTransformTo(nullptr).mapPoint(local); }

}  // namespace kestrel::test_harness
