// Without an X display the engine cannot start: controllers say so, every
// operation fails with the reason, and the view is an empty box. A program
// of its own, since the GTK thread starts once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/webview/web_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace tk {
namespace {

template <class T>
std::string failure(Loop& loop, Future<T> future) {
  loop.runUntil([&] { return future.isComplete(); }, 1'000'000);
  try {
    future.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(WebViewWithoutDisplay, FailsEveryOperationAndShowsAnEmptyBox) {
  unsetenv("DISPLAY");
  Engine engine({}, ClockMode::real);
  Engine::Scope scope(engine);
  WidgetsBinding::instance().setManualFrames(true);
  const auto web = WebViewFactory::current().create();
  EXPECT_FALSE(web->available());
  for (const std::string& why :
       {failure(engine.loop(), web->loadHtmlString("<p>x</p>", std::nullopt)),
        failure(engine.loop(), web->runJavaScriptReturningResult("1")),
        failure(engine.loop(), web->cookiesFor("http://127.0.0.1/")), failure(engine.loop(), web->canGoBack()),
        failure(engine.loop(), web->setNavigationDelegate({}))}) {
    EXPECT_NE(why.find("no X display"), std::string::npos) << why;
  }
  web->release();
  web->terminateWebProcess();

  HeadlessView view({120, 80});
  view.setBackground(colors::white);
  view.setContent(make<Center>(make<SizedBox>(60.0, 40.0, web->view())));
  WidgetsBinding::instance().pump();
  // Sized by its parent, painting nothing.
  const RenderBox* box = nullptr;
  const HitTestResult hit = view.hitTest({60, 40});
  for (const HitTestEntry& entry : hit.path()) {
    const auto* b = dynamic_cast<const RenderBox*>(entry.target());
    if (b != nullptr && b->typeName() == "RenderWebView") box = b;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), Size(60, 40));
  EXPECT_EQ(view.pixel(60, 40), colors::white);
  view.unmountContent();
}

}  // namespace
}  // namespace tk
