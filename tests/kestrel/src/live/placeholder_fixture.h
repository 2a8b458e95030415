// States that stand in for SWT objects which draw nothing show one line of
// text; PlaceholderTest mounts a model through the factory's lookup and
// reads the first paragraph shown.
#pragma once

#include <memory>
#include <string>

#include "kestrel/src/live/widgets.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "toolkit/rendering/paragraph.h"

namespace kestrel::testing {

class PlaceholderTest : public LiveTest {
 protected:
  std::u16string shownText() {
    std::u16string text;
    view().rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject())) {
        text = p->textPainter().text()->toPlainText();
        return false;
      }
      return true;
    });
    return text;
  }
  // Mounts the model; its state must be an S showing `text`.
  template <class M, class S>
  void expectText(std::shared_ptr<M> m, const std::u16string& text) {
    registry().registerModel(m);
    show(mapWidgetFromValue(m));
    EXPECT_NE(stateOf<S>(m->id), nullptr) << std::string(text.begin(), text.end());
    EXPECT_EQ(shownText(), text);
  }
};

}  // namespace kestrel::testing
