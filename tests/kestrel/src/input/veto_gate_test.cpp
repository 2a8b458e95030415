// The veto gate's matching of verdicts to proposals, first in, first out,
// its fail-open time-out and its settled count, on the loop's fake clock.
// The verdicts over the socket are covered by the Display's traverse gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/input/veto_gate.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

class VetoGates : public ::testing::Test {
 protected:
  tk::Engine engine{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope{engine};
  std::vector<std::string> log;

  VetoGate::Answer answer(std::string name) {
    return [this, name](bool doit) { log.push_back(name + (doit ? " yes" : " no")); };
  }
  std::function<void()> timeout(std::string name) {
    return [this, name] { log.push_back(name + " timed out"); };
  }
  void advanceMs(int ms) { engine.loop().advance(ms * 1000); }
};

TEST_F(VetoGates, VerdictsLandOnProposalsInOrderAlsoAfterATimeOut) {
  const auto gate = VetoGate::traverse();
  gate->vetoable(true);
  gate->propose(answer("a"));
  gate->propose(answer("b"));
  gate->resolve(false);
  gate->resolve(true);
  EXPECT_EQ(log, (std::vector<std::string>{"a no", "b yes"}));

  // A proposal fails open, the gate stops waiting, and the verdict the host
  // still owes is dropped on it rather than taken by the next proposal.
  log.clear();
  gate->propose(answer("c"));
  advanceMs(399);
  EXPECT_TRUE(log.empty());
  advanceMs(1);
  EXPECT_EQ(log, (std::vector<std::string>{"c yes"}));
  EXPECT_FALSE(gate->armed());
  gate->vetoable(true);
  gate->propose(answer("d"));
  gate->resolve(false);  // c's late verdict
  gate->resolve(false);
  EXPECT_EQ(log, (std::vector<std::string>{"c yes", "d no"}));
}

TEST_F(VetoGates, ALateVerdictReachesAProposalWithItsOwnTimeOut) {
  const auto gate = VetoGate::optimistic(channel::kMenuVerdict);
  gate->propose(answer("menu"), timeout("menu"));
  advanceMs(400);
  EXPECT_TRUE(gate->armed()) << "an optimistic gate stays armed";
  gate->resolve(false);
  EXPECT_EQ(log, (std::vector<std::string>{"menu timed out", "menu no"}));
  // Nothing pending: the owner hears of the verdict.
  gate->onLateVerdict = answer("late");
  gate->resolve(true);
  EXPECT_EQ(log.back(), "late yes");
}

TEST_F(VetoGates, AnEarlyVerdictAnswersTheNextProposalAtOnce) {
  const auto gate = VetoGate::key();
  gate->resolve(true);  // disarmed: nobody takes it
  gate->vetoable(true);
  gate->resolve(false);
  gate->propose(answer("k"));
  EXPECT_EQ(log, (std::vector<std::string>{"k no"}));
  EXPECT_EQ(gate->proposedCount(), 0);
}

TEST_F(VetoGates, CancellingSettlesTheUnansweredAndWaitersRunInAMicrotask) {
  const auto gate = VetoGate::modify();
  gate->vetoable(true);
  gate->propose(answer("1"));
  advanceMs(400);  // 1 times out and settles
  gate->vetoable(true);
  gate->propose(answer("2"));
  gate->propose(answer("3"));
  bool ran = false;
  gate->afterApplied(3, [&] { ran = true; });
  EXPECT_EQ(gate->settledCount(), 1);
  gate->cancelAll();
  EXPECT_EQ(gate->settledCount(), 3);
  EXPECT_FALSE(ran) << "never inside cancelAll";
  engine.loop().runUntilIdle();
  EXPECT_TRUE(ran);
  EXPECT_EQ(log, (std::vector<std::string>{"1 yes"}));
}

// Its end settles what was pending, which queues the waiters' microtask;
// that microtask must find the gate gone and run nothing.
TEST_F(VetoGates, AGateThatEndsLeavesNothingToRunAfterIt) {
  auto gate = VetoGate::modify();
  gate->vetoable(true);
  gate->propose(answer("p"));
  gate->afterApplied(1, [this] { log.push_back("waiter"); });
  gate.reset();
  engine.loop().runUntilIdle();
  advanceMs(400);
  EXPECT_TRUE(log.empty());
}

TEST_F(VetoGates, AVerdictWithoutDoitCountsAsFalseOnlyForADragStart) {
  EXPECT_FALSE(VetoGate::dragStart()->absentDoit());
  EXPECT_TRUE(VetoGate::dragStart()->isOptimistic());
  EXPECT_TRUE(VetoGate::traverse()->absentDoit());
  EXPECT_TRUE(VetoGate::optimistic(channel::kModifyVerdict)->absentDoit());
}

}  // namespace
}  // namespace kestrel
