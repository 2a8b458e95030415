// An X server of the test's own (Xvfb), so that a window test sees no
// window, pointer crossing or clipboard owner of the other tests that share
// the session's display when they run in parallel. Xvfb picks a free
// display number itself and writes it once it takes connections, so the
// start waits on that and on no clock.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace tk::testing {

class OwnDisplay {
 public:
  // Starts the server with one screen of `screen` (WxHxDepth) and points
  // DISPLAY at it, the pointer resting in the top-left corner, away from
  // the windows that open centred. Without Xvfb it starts nothing and
  // DISPLAY stays as it was.
  explicit OwnDisplay(const std::string& screen = "1920x1080x24");
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  bool started() const { return !display_.empty(); }
  // ":N", empty when none started.
  const std::string& name() const { return display_; }

 private:
  void stop();
  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> previous_;
};

// Runs a whole test program on one server of its own (SDL's video keeps its
// first connection, so one server serves every test of the program):
//   [[maybe_unused]] ::testing::Environment* const kOwnDisplay =
//       ::testing::AddGlobalTestEnvironment(new tk::testing::OwnDisplayEnvironment);
class OwnDisplayEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { display_ = std::make_unique<OwnDisplay>(); }
  void TearDown() override { display_.reset(); }

 private:
  std::unique_ptr<OwnDisplay> display_;
};

}  // namespace tk::testing
