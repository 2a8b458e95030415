// A window test on the program's own X server with openbox managing it:
// the server and the window manager come up once for the program, and
// each test's window waits until the window manager has taken it. Without
// openbox the tests are skipped.
#pragma once

#include "tests/toolkit/views/own_window_manager.h"

// Last: it brings Xlib's macros.
#include "tests/toolkit/views/native_window_fixture.h"

namespace tk::testing {

inline OwnManagedDisplayEnvironment* const kManagedDisplay = [] {
  auto* environment = new OwnManagedDisplayEnvironment;
  ::testing::AddGlobalTestEnvironment(environment);
  return environment;
}();

class ManagedWindowTest : public NativeWindowTest {
 protected:
  void SetUp() override {
    if (!kManagedDisplay->managed()) GTEST_SKIP() << "no openbox";
    NativeWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(pumpUntil([&] { return managed(); })) << "the window manager did not take the window";
    // It decorates a window that became resizable anew.
    ASSERT_TRUE(syncWithWindowManager());
  }
};

}  // namespace tk::testing
