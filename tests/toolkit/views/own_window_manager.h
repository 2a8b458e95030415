// A window manager on the test's own X server (openbox, with no session
// manager), for the tests of what a window asks of one. It is up once it
// owns the screen's WM_S0 selection; it goes with the object.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <memory>

#include "tests/toolkit/views/own_display.h"

namespace tk::testing {

class OwnWindowManager {
 public:
  // On DISPLAY. Without openbox, or when it does not take the screen,
  // started() is false.
  OwnWindowManager();
  ~OwnWindowManager();
  OwnWindowManager(const OwnWindowManager&) = delete;
  OwnWindowManager& operator=(const OwnWindowManager&) = delete;

  bool started() const { return pid_ > 0; }

 private:
  void stop();
  pid_t pid_ = -1;
};

// A whole test program on a server of its own with openbox managing it.
class OwnManagedDisplayEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = std::make_unique<OwnDisplay>();
    if (display_->started()) manager_ = std::make_unique<OwnWindowManager>();
  }
  void TearDown() override {
    manager_.reset();
    display_.reset();
  }
  bool managed() const { return manager_ && manager_->started(); }

 private:
  std::unique_ptr<OwnDisplay> display_;
  std::unique_ptr<OwnWindowManager> manager_;
};

}  // namespace tk::testing
