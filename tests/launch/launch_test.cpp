// Starts the real kestrel_launch program and stops it with a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/views/headless_view.h"

extern char** environ;

namespace {

struct Launched {
  pid_t pid = -1;
  int outFd = -1;
};

Launched launch(std::vector<std::string> args, const char* program = KESTREL_LAUNCH_PATH) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Launched l;
  EXPECT_EQ(posix_spawn(&l.pid, program, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  l.outFd = pipeFds[0];
  return l;
}

// Reads output until `marker` shows up or the pipe closes.
std::string readUntil(int fd, const std::string& marker) {
  std::string out;
  char buf[512];
  while (out.find(marker) == std::string::npos) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

class LaunchStops : public testing::TestWithParam<int> {};

TEST_P(LaunchStops, HeadlessStartsAndEndsCleanlyOnSignal) {
  Launched l = launch({"--headless"});
  EXPECT_NE(readUntil(l.outFd, "engine started").find("[launch] engine started"), std::string::npos);
  kill(l.pid, GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(l.pid, &status, 0), l.pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(readUntil(l.outFd, "\x04").find("shutting down"), std::string::npos);
  close(l.outFd);
}

INSTANTIATE_TEST_SUITE_P(Signals, LaunchStops, testing::Values(SIGINT, SIGTERM));

TEST(LaunchArguments, ABadPortIsReportedAndTheEngineKeepsRunningUntilStopped) {
  Launched l = launch({"--headless", "12x"});
  const std::string out = readUntil(l.outFd, "start-up ended");
  EXPECT_NE(out.find("[main] start-up ended"), std::string::npos) << out;
  kill(l.pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(l.pid, &status, 0), l.pid);
  EXPECT_TRUE(WIFEXITED(status));
  close(l.outFd);
}

// The sample exits 0 only once its scene applied in the renderer.
TEST(Sample, HeadlessSampleAppliesItsSceneAndWritesThePngOfItsFirstFrame) {
  Launched l = launch({"--headless"}, KESTREL_SAMPLE_PATH);
  const std::string out = readUntil(l.outFd, "\x04");
  close(l.outFd);
  int status = 0;
  ASSERT_EQ(waitpid(l.pid, &status, 0), l.pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("[sample] scene applied: Shell 2 \"Sample\" in Display 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("did not apply"), std::string::npos) << out;
  const auto at = out.find("kestrel-first-frame.png");
  ASSERT_NE(at, std::string::npos) << out;
  const auto lineStart = out.rfind('\n', at);
  const std::string path = out.substr(lineStart + 1, at + 23 - lineStart - 1);
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The whole image decodes, at the size of the sample's view.
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  ASSERT_NO_THROW(pixels = tk::decodePng(png, width, height));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 800);
  EXPECT_EQ(pixels.size(), std::size_t(width) * std::size_t(height) * 4);
}

}  // namespace
