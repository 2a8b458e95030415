// Performance marks: the flags as each engine reads them, and the
// trace-event file they write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "kestrel/src/marks/perf_marks.h"
#include "kestrel/src/marks/trace_events.h"
#include "tests/kestrel/src/comm/engine_fixture.h"

namespace kestrel {
namespace {

using Env = std::map<std::string, std::string>;

// Wraps a map as the lookup function that PerfFlags expects. The map is moved into the closure, so
// a temporary can be passed. A missing name gives nullopt, as an unset variable does, rather than
// an empty string.
PerfFlags::Environment from(Env env) {
  return [env = std::move(env)](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// One environment with the answers expected from perfEnabled and perfDetailEnabled.
struct FlagCase {
  Env env;
  bool perf;
  bool detail;
};

class PerfFlagsTest : public EngineTest, public ::testing::WithParamInterface<FlagCase> {};

// The environment is set before the first query, because an engine keeps the flags it has once
// read.
TEST_P(PerfFlagsTest, OnlyTheExactTextTrueTurnsAFlagOn) {
  PerfFlags::current().setEnvironment(from(GetParam().env));
  EXPECT_EQ(perfEnabled(), GetParam().perf);
  EXPECT_EQ(perfDetailEnabled(), GetParam().detail);
}

// Besides the spelling of the value, the rows cover how the flags depend on each other: detail set
// to "true" without the main flag leaves both off, and detail set to "yes" leaves the main flag on
// alone.
INSTANTIATE_TEST_SUITE_P(
    Values, PerfFlagsTest,
    ::testing::Values(FlagCase{{}, false, false}, FlagCase{{{"VINTRA_SWT_PERF", "true"}}, true, false},
                      FlagCase{{{"VINTRA_SWT_PERF", "TRUE"}}, false, false},
                      FlagCase{{{"VINTRA_SWT_PERF", "1"}}, false, false},
                      FlagCase{{{"VINTRA_SWT_PERF_DETAIL", "true"}}, false, false},
                      FlagCase{{{"VINTRA_SWT_PERF", "true"}, {"VINTRA_SWT_PERF_DETAIL", "true"}}, true, true},
                      FlagCase{{{"VINTRA_SWT_PERF", "true"}, {"VINTRA_SWT_PERF_DETAIL", "yes"}}, true, false}));

// Tests that read the trace call perfMode before their first mark and endAndRead after their last
// one, since the flags are read once and the file is complete only when the engine's context has
// been cleared.
class PerfMarks : public EngineTest {
 protected:
  void perfMode(bool detail = false) {
    Env env{{"VINTRA_SWT_PERF", "true"}};
    if (detail) env["VINTRA_SWT_PERF_DETAIL"] = "true";
    PerfFlags::current().setEnvironment(from(env));
    TraceEvents::current().setPath(path_);
  }
  // The engine's file as it stands after the engine ended.
  boost::property_tree::ptree endAndRead() {
    // Clearing the context ends the engine's trace writer, which completes the file. Read earlier,
    // the JSON could still be cut short.
    engine_.context().clear();
    boost::property_tree::ptree tree;
    std::ifstream in(path_);
    boost::property_tree::read_json(in, tree);  // throws unless valid JSON
    return tree;
  }
  static std::vector<std::string> eventNames(const boost::property_tree::ptree& tree) {
    std::vector<std::string> out;
    // The elements of a JSON array have empty keys in a property tree, so only the value is used.
    // The names come out in file order.
    for (const auto& [key, event] : tree) out.push_back(event.get<std::string>("name"));
    return out;
  }
  // A file that was never written is no error for remove, and for a symbolic link it deletes the
  // link, not its target.
  ~PerfMarks() override { std::filesystem::remove(path_); }

  // The test's name is part of the path, so tests of this fixture do not read or delete each
  // other's files.
  const std::string path_ = ::testing::TempDir() + "kestrel-perf-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
};

TEST_F(PerfMarks, EachEngineReadsItsFlagsOnce) {
  PerfFlags::current().setEnvironment(from({{"VINTRA_SWT_PERF", "true"}}));
  // This first query reads the environment and fixes the answer, which is why the empty
  // environment set next changes nothing.
  EXPECT_TRUE(perfEnabled());
  PerfFlags::current().setEnvironment(from({}));
  EXPECT_TRUE(perfEnabled());

  tk::Engine other({}, tk::ClockMode::fake);
  // The scope makes the second engine current, so PerfFlags::current() now reaches flags that have
  // not been read yet.
  tk::Engine::Scope scope(other);
  PerfFlags::current().setEnvironment(from({}));
  EXPECT_FALSE(perfEnabled());
}

// The exception from the lookup must not reach the code that asks for a flag; it counts as "off".
TEST_F(PerfMarks, AnEnvironmentThatFailsLeavesTheMarksOff) {
  PerfFlags::current().setEnvironment(
      [](const char*) -> std::optional<std::string> { throw std::runtime_error("no environment"); });
  EXPECT_FALSE(perfEnabled());
  EXPECT_FALSE(perfDetailEnabled());
}

TEST_F(PerfMarks, OffTheActionsRunAndNothingIsWritten) {
  PerfFlags::current().setEnvironment(from({}));
  TraceEvents::current().setPath(path_);
  int ran = 0;
  perfMark("GC.rasterise", [&] { ++ran; });
  perfMarkDetail("GC.recordPicture", [&] { ++ran; });
  // The two marks above have already raised ran to 2, so the value 3 proves that they ran their
  // actions although the marks are off.
  EXPECT_EQ(perfMarkValue("A", [&] { return ++ran; }), 3);
  EXPECT_EQ(perfMarkValueDetail("B", [&] { return ++ran; }), 4);
  perfSpan("RoundTrip.total", 1, 2);
  perfCount("Move.send");
  perfSpanSampled(1, 2);
  EXPECT_EQ(perfNow(), 0.0);
  engine_.context().clear();
  // The path was set and the context has ended, so an absent file shows that it is not created
  // unless something is recorded.
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(PerfMarks, TheTraceFileHoldsSpansCountsAndSections) {
  perfMode();
  const double t0 = perfNow();
  EXPECT_GT(t0, 0.0);
  perfSpan("RoundTrip.total", t0, t0 + 1.5);
  perfCount("Move.send");
  // A section is recorded when it ends, so the count made inside it comes before it in the file.
  EXPECT_EQ(perfMarkValue("GC.rasterise",
                          [] {
                            perfCount("inside");
                            return 7;
                          }),
            7);
  EXPECT_EQ(perfMarkValueDetail("GC.recordPicture", [] { return 8; }), 8);  // detail off: no event
  // The section must pass the exception on and still leave its event, which the list below expects
  // as "Button.build".
  EXPECT_THROW(perfMark("Button.build", [] { throw std::runtime_error("x"); }), std::runtime_error);
  // Sampling records the first call and then every twentieth: of the calls 0 to 40, these are 0,
  // 20 and 40, hence three "Comm.queueWait" events.
  for (int i = 0; i < 41; ++i) perfSpanSampled(t0, t0);  // one in 20

  const auto tree = endAndRead();
  EXPECT_THAT(eventNames(tree),
              ::testing::ElementsAre("RoundTrip.total", "Move.send", "inside", "GC.rasterise", "Button.build",
                                     "Comm.queueWait", "Comm.queueWait", "Comm.queueWait"));
  auto it = tree.begin();
  const auto& span = it->second;
  EXPECT_EQ(span.get<std::string>("ph"), "i");
  EXPECT_DOUBLE_EQ(span.get<double>("args.endMs") - span.get<double>("args.startMs"), 1.5);
  EXPECT_FALSE((++it)->second.get_child_optional("args"));
  // From "Move.send" at index 1 this goes to index 3, "GC.rasterise", past the nested "inside".
  std::advance(it, 2);
  EXPECT_EQ(it->second.get<std::string>("ph"), "X");
  EXPECT_GE(it->second.get<std::int64_t>("dur"), 0);
}

TEST_F(PerfMarks, EventsWrittenInManyBlocksStayInOrder) {
  perfMode();
  // Far more than one block of the file, with a flush in the middle.
  constexpr int kEvents = 5000;
  for (int i = 0; i < kEvents; ++i) {
    perfSpan("span " + std::to_string(i), i, i + 1);
    // Flushes once, right after event 2500 is recorded, so the second half is written after a
    // flush.
    if (i == kEvents / 2) {
      TraceEvents::current().flush();
      // Everything recorded so far is in the file once flush returns.
      std::ifstream in(path_);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The quotes are part of the search, so a longer name that merely starts with the same
      // digits cannot match. The file is searched as text because the engine is still writing to
      // it.
      EXPECT_NE(text.find("\"span " + std::to_string(i) + "\""), std::string::npos);
    }
  }
  const auto tree = endAndRead();
  ASSERT_EQ(tree.size(), static_cast<std::size_t>(kEvents));
  int i = 0;
  for (const auto& [key, event] : tree) {
    // An assertion rather than an expectation, so one lost event does not report every later one
    // as well.
    ASSERT_EQ(event.get<std::string>("name"), "span " + std::to_string(i));
    ASSERT_DOUBLE_EQ(event.get<double>("args.startMs"), i);
    ++i;
  }
}

TEST_F(PerfMarks, DetailSectionsNeedBothFlagsAndNamesAreEscaped) {
  perfMode(true);
  // The name holds quotes and a line break. Unescaped they would make the JSON invalid, and the
  // reader undoes the escapes, so the original text must come back.
  perfMarkDetail("Text \"quoted\"\n.apply", [] {});
  const auto tree = endAndRead();
  EXPECT_THAT(eventNames(tree), ::testing::ElementsAre("Text \"quoted\"\n.apply"));
}

TEST_F(PerfMarks, ALinkUnderTheFilesNameIsNotFollowed) {
  const std::string target = path_ + ".target";
  // The target does not exist, so a writer that followed the link would create it, and the last
  // check would see that.
  std::filesystem::create_symlink(target, path_);
  perfMode();
  ::testing::internal::CaptureStdout();
  // The first recorded event makes the writer open its file, so the capture of standard output has
  // to start before it.
  perfCount("Move.send");
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              ::testing::HasSubstr("[tessel] performance trace not written: cannot open " + path_));
  engine_.context().clear();
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace kestrel
