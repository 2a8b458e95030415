/*
 * Starts a program with posix_spawn, optionally wires pipes to its standard input and output, and
 * stops and reaps it on destruction. Output passes through one pipe: lineWith takes lines from it
 * on the caller's thread until drain hands the same descriptor to a background reader. Call
 * lineWith only before drain, or the two compete for the bytes.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// A child process of a benchmark; its standard output read line by line
// when `piped`, its standard input written when `fed`.
class Child {
 public:
  using Clock = std::chrono::steady_clock;

  Child(const std::vector<std::string>& args, bool piped, bool fed = false) {
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fed) {
      if (pipe(in) != 0) throw std::runtime_error("pipe");
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      // The child must not keep the write end of its own input, or it would never see end of file
      // when the parent closes it.
      posix_spawn_file_actions_addclose(&actions, in[1]);
    }
    if (piped) {
      if (pipe(out) != 0) throw std::runtime_error("pipe");
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    // argv[0] is used as a path as it stands; PATH is not searched.
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, read reports end of file once no process holds the write end.
    if (piped) close(out[1]);
    if (fed) close(in[0]);
    if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
    out_ = out[0];
    in_ = in[1];
  }
  ~Child() {
    if (in_ >= 0) close(in_);
    kill(pid_, SIGTERM);
    // Up to 100 waits of 50 ms, about 5 s, for SIGTERM to work. Once the child is reaped here, the
    // next waitpid returns -1, not 0, so SIGKILL is skipped.
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(50'000);
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // Joined before out_ is closed, since the thread still reads that descriptor.
    if (reader_.joinable()) reader_.join();
    if (out_ >= 0) close(out_);
  }
  pid_t pid() const { return pid_; }

  // One line to the child's standard input.
  void write(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("the child reads no more");
    }
  }

  // The first line holding `part`, read within `timeout`.
  std::optional<std::string> lineWith(const std::string& part, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      // Lines before the match are dropped, later ones kept: with "a\nport 5\nb" pending, "port"
      // returns "port 5" and leaves "b".
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.find(part) != std::string::npos) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // The rest of the output is drained unread, so that the child never blocks on it.
  void drain() {
    reader_ = std::thread([fd = out_] {
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    });
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::string pending_;
  std::thread reader_;
};

}  // namespace bench
