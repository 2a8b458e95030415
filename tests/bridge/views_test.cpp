// One engine for every window: the first Display window starts the shared
// engine, later Shell windows show views of it, the renderer learns of them
// on the views channel, and the engine outlives the Display while a Shell
// shows one of its views. Also the documents handed to the program.
#include "tests/bridge/bridge_fixture.h"

namespace kestrel {
namespace {

using bridge_testing::Bridge;

class SharedEngine : public Bridge {
 protected:
  // A window context with its own port; answers its index.
  std::string init(const std::string& name, testhost::TestHost& on, int width = 400, int height = 300) {
    const std::string reply = java.ask("init " + std::to_string(on.port()) + " " + name + " " + std::to_string(width) +
                                       " " + std::to_string(height) + " 0 light");
    return reply.substr(0, reply.find(' '));
  }
  std::string record(const std::string& context) {
    const std::string viewId = java.ask("sharedview " + context);
    return "{\"viewId\": " + viewId +
           ", \"widgetName\": \"Shell\", \"widgetId\": " + std::to_string(std::stoi(context) + 1) +
           ", \"channel\": \"dev.vintra.swt/window/" + viewId + "\"}";
  }
};

TEST_F(SharedEngine, ShellsAreViewsOfTheDisplaysEngineAndTheRendererHearsOfThem) {
  EXPECT_EQ(java.ask("bundle " BRIDGE_BUNDLE_DIR), "ok");
  // Before any Display, a Shell has an engine of its own.
  testhost::TestHost early(engine_.loop());
  const std::string alone = init("Shell", early);
  EXPECT_EQ(java.ask("sharedview " + alone), "-1");
  ASSERT_TRUE(clientReady(alone, early));
  EXPECT_EQ(java.ask("viewscall " + alone), "notImplemented");

  const std::string display = init("Display", host, 800, 600);
  ASSERT_TRUE(clientReady(display));
  EXPECT_EQ(java.ask("sharedview " + display), "-1");  // the primary view
  EXPECT_EQ(java.ask("viewscall " + display), "{\"primary\": 0, \"windows\": []}");

  testhost::TestHost unused(engine_.loop());
  EXPECT_EQ(java.ask("watchviews"), "ok");
  const std::string first = init("Shell", unused);
  const std::string second = init("Shell", unused);
  EXPECT_NE(java.ask("sharedview " + first), "-1");
  EXPECT_NE(java.ask("sharedview " + first), java.ask("sharedview " + second));
  EXPECT_EQ(java.ask("viewsseen"),
            "opened " + java.ask("sharedview " + first) + ",opened " + java.ask("sharedview " + second));
  EXPECT_EQ(java.ask("viewscall " + display),
            "{\"primary\": 0, \"windows\": [" + record(first) + ", " + record(second) + "]}");

  const std::string closedView = java.ask("sharedview " + first);
  EXPECT_EQ(java.ask("dispose " + first), "ok");
  EXPECT_EQ(java.ask("viewsseen"), "closed " + closedView);
  EXPECT_EQ(java.ask("viewscall " + display), "{\"primary\": 0, \"windows\": [" + record(second) + "]}");

  // Three windows of the shared engine, one renderer connection.
  java.ask("pumpfor " + display + " 500");
  EXPECT_FALSE(unused.connected());
  EXPECT_TRUE(host.connected());
}

TEST_F(SharedEngine, AShellKeepsTheEngineDrawingAfterTheDisplayGoes) {
  EXPECT_EQ(java.ask("bundle " BRIDGE_BUNDLE_DIR), "ok");
  const std::string display = init("Display", host, 800, 600);
  ASSERT_TRUE(clientReady(display));
  testhost::TestHost unused(engine_.loop());
  const std::string shell = init("Shell", unused, 300, 200);
  java.ask("pumpfor " + shell + " 500");
  EXPECT_EQ(java.ask("dispose " + display), "ok");

  // A larger window needs new frames: only a running engine fills it.
  const ::Window window = view(shell);
  EXPECT_EQ(java.ask("bounds " + shell + " 50 50 500 400"), "ok");
  const bool filled = probe.waitFor([&] {
    java.ask("pumpfor " + shell + " 100");
    const std::vector<std::uint32_t> pixels = probe.pixels(window);
    if (pixels.size() != 500u * 400u) return false;
    const std::uint32_t corner = pixels[399 * 500 + 499];
    return corner != 0x336699u && corner != 0u;
  });
  EXPECT_TRUE(filled);
  EXPECT_TRUE(host.connected());
  EXPECT_FALSE(unused.connected());

  // The last window of the engine ends it.
  EXPECT_EQ(java.ask("dispose " + shell), "ok");
  EXPECT_TRUE(host.waitUntil([&] { return !host.connected(); }, std::chrono::seconds(20)));
}

TEST_F(SharedEngine, ARendererWithoutMultiViewGivesEveryWindowAnEngineOfItsOwn) {
  const std::filesystem::path framework = std::filesystem::path(SINGLE_VIEW_BUNDLE_DIR) / "Frameworks/App.framework";
  std::filesystem::create_directories(framework);
  std::error_code ignored;
  std::filesystem::remove(framework / "libkestrel.so", ignored);
  std::filesystem::create_symlink(SINGLE_VIEW_LIBRARY, framework / "libkestrel.so");
  EXPECT_EQ(java.ask("bundle " SINGLE_VIEW_BUNDLE_DIR), "ok");
  const std::string display = init("Display", host, 800, 600);
  ASSERT_TRUE(clientReady(display));
  EXPECT_EQ(java.ask("viewscall " + display), "notImplemented");
  testhost::TestHost own(engine_.loop());
  const std::string shell = init("Shell", own);
  EXPECT_EQ(java.ask("sharedview " + shell), "-1");
  EXPECT_TRUE(clientReady(shell, own));
}

TEST_F(Bridge, OpenedDocumentsAreTakenInTheOrderTheyCame) {
  EXPECT_EQ(java.ask("take"), "null");
  EXPECT_EQ(java.ask("deliver /home/u/a.txt /home/u/caf\\u00e9.txt"), "ok");
  EXPECT_EQ(java.ask("deliver /tmp/\\ud834\\udd1e.robot"), "ok");
  EXPECT_EQ(java.ask("take"), "/home/u/a.txt|/home/u/café.txt|/tmp/𝄞.robot");
  EXPECT_EQ(java.ask("take"), "null");
}

}  // namespace
}  // namespace kestrel
