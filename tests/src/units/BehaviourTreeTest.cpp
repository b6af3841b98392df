// The behaviour tree: the run protocol, each composite's rule, resets, and trees built and run
// from real Lua (results as numbers, children kept by their parents, refused links).
#include <gtest/gtest.h>

#include "src/units/BehaviourTree.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using R = BTAction::ActionResult;

namespace {
// One list shared by all leaves, so the order of calls across different nodes can be compared.
// SetUp clears it because it outlives each test.
std::vector<std::string> calls;

// A leaf that answers a fixed result and records its hooks.
class Leaf : public BTNode {
  ENGINE_CLASS(Leaf, BTNode)

 public:
  static void describe(engine::ClassBuilder<Leaf>& b) { b.hiddenFromLua(); }
  Leaf() = default;
  Leaf(std::string n, R r) : name(std::move(n)), result(r) {}
  std::string name;
  R result = R::SUCCESS;
  // Counts Execute calls, not Run calls: a composite that skips a child or reuses its result
  // leaves this unchanged.
  int runs = 0;
  void Start(BTAI*) override { calls.push_back(name + ":start"); }
  void Stop(BTAI*) override { calls.push_back(name + ":stop"); }
  R Execute(BTAI*) override {
    ++runs;
    calls.push_back(name + ":exec");
    return result;
  }
};

// Nodes are made as shared objects, so the test's handle and a parent can each keep one alive.
template <class T>
engine::Strong<T> node() {
  return engine::makeShared<T>();
}
engine::Strong<Leaf> leaf(const std::string& n, R r) { return engine::makeShared<Leaf>(n, r); }

class TreeTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    calls.clear();
  }
};

TEST_F(TreeTest, RunStartsOnceExecutesAndStopsUnlessRunning) {
  auto a = leaf("a", R::SUCCESS);
  EXPECT_EQ(a->Run(nullptr), R::SUCCESS);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:start", "a:exec", "a:stop"}));
  calls.clear();
  EXPECT_EQ(a->Run(nullptr), R::SUCCESS);
  // No second start: the node remembers that it has started until Reset. A finished run still
  // calls Stop each time.
  EXPECT_EQ(calls, (std::vector<std::string>{"a:exec", "a:stop"}));
  calls.clear();
  a->result = R::RUNNING;
  EXPECT_EQ(a->Run(nullptr), R::RUNNING);
  // A running result holds back Stop, since the node has not finished and will be executed again.
  EXPECT_EQ(calls, (std::vector<std::string>{"a:exec"}));
  a->Reset();
  EXPECT_EQ(a->_actionState, R::NONE);
}

TEST_F(TreeTest, SelectorAndSequenceResumeWhereTheyStoodUntilReset) {
  auto sel = node<BTNodeSelector>();
  auto f = leaf("f", R::FAILURE), r = leaf("r", R::RUNNING);
  sel->AddChild(f.get());
  sel->AddChild(r.get());
  EXPECT_EQ(sel->Run(nullptr), R::RUNNING);
  EXPECT_EQ(sel->Run(nullptr), R::RUNNING);
  EXPECT_EQ(f->runs, 1) << "the next run goes straight to the running child";
  EXPECT_EQ(r->runs, 2);
  r->result = R::FAILURE;
  // The running child now fails on its third execution, which moves the selector past its end. The
  // next run answers FAILURE without executing anything, so the count stays 3.
  EXPECT_EQ(sel->Run(nullptr), R::FAILURE);
  EXPECT_EQ(sel->Run(nullptr), R::FAILURE);
  EXPECT_EQ(r->runs, 3) << "past its last child it answers at once";

  auto seq = node<BTNodeSequence>();
  auto s1 = leaf("s1", R::SUCCESS), s2 = leaf("s2", R::SUCCESS), s3 = leaf("s3", R::SUCCESS);
  for (auto* c : {s1.get(), s2.get(), s3.get()}) seq->AddChild(c);
  EXPECT_EQ(seq->Run(nullptr), R::SUCCESS);
  EXPECT_EQ(seq->Run(nullptr), R::SUCCESS);
  // Two runs of the sequence execute each child once. The second finds the position past the last
  // child and returns SUCCESS directly.
  EXPECT_EQ(s1->runs + s2->runs + s3->runs, 3);
  seq->Reset();
  // Reset goes down to the children as well as clearing the sequence's own position, so s1
  // executes a second time on the next run.
  EXPECT_EQ(s1->_actionState, R::NONE);
  EXPECT_EQ(seq->Run(nullptr), R::SUCCESS);
  EXPECT_EQ(s1->runs, 2);
}

TEST_F(TreeTest, TheOtherKinds) {
  auto par = node<BTNodeParallel>();
  auto ok = leaf("ok", R::SUCCESS), bad = leaf("bad", R::FAILURE);
  par->AddChild(ok.get());
  par->AddChild(bad.get());
  // One failing child makes the whole result FAILURE. Runs two and three reach it from the
  // remembered state of both children.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(par->Run(nullptr), R::FAILURE);
  EXPECT_EQ(bad->runs, 1) << "a finished child is not run again";
  par->Reset();
  par->Run(nullptr);
  EXPECT_EQ(bad->runs, 2);

  auto line = node<BTNodeLine>();
  auto first = leaf("first", R::RUNNING), second = leaf("second", R::SUCCESS);
  line->AddChild(first.get());
  line->AddChild(second.get());
  EXPECT_EQ(line->Run(nullptr), R::RUNNING);
  EXPECT_TRUE(log.contains("error"));
  // A child that is still running ends the line at once with RUNNING and an error in the log, so
  // the second child is not reached.
  EXPECT_EQ(second->runs, 0);

  // A reset node under a sequence ends it with NONE, so the next run starts from the first child.
  auto seq = node<BTNodeSequence>();
  auto a = leaf("a", R::SUCCESS);
  auto reset = node<BTNodeReset>();
  // The temporary handle is gone after this statement, so the parent's own reference is what keeps
  // the leaf alive.
  reset->AddChild(leaf("x", R::SUCCESS).get());
  seq->AddChild(a.get());
  seq->AddChild(reset.get());
  EXPECT_EQ(seq->Run(nullptr), R::NONE);
  EXPECT_EQ(seq->_actionState, R::NONE);
  seq->Run(nullptr);
  // Ending with NONE cleared the sequence's position. Had it stayed at the reset node, a would
  // have run once.
  EXPECT_EQ(a->runs, 2);

  struct Empty {
    engine::Strong<BTNode> n;
    R want;
  } empties[] = {{node<BTDecision>(), R::SUCCESS}, {node<BTNodeLine>(), R::SUCCESS}, {node<BTNodeParallel>(), R::SUCCESS},
                 {node<BTNodeSelector>(), R::SUCCESS}, {node<BTNodeSequence>(), R::SUCCESS}, {node<BTNodeReset>(), R::NONE}};
  // With no children the composites report SUCCESS, and the reset node gives NONE as it does with
  // a child. The class name in the message tells which row failed.
  for (auto& e : empties) EXPECT_EQ(e.n->Run(nullptr), e.want) << e.n->classDesc()->name;
}

TEST_F(TreeTest, ARemovalUnderARunningSelectorReadsAsPastItsLastChild) {
  auto sel = node<BTNodeSelector>();
  auto f = leaf("f", R::FAILURE), r = leaf("r", R::RUNNING);
  sel->AddChild(f.get());
  sel->AddChild(r.get());
  EXPECT_EQ(sel->Run(nullptr), R::RUNNING);
  // Ownership passes to the caller, so the removed leaf stays valid although its former parent let
  // go of it.
  engine::Strong<BTNode> removed = sel->RemoveChild(1);
  EXPECT_EQ(removed.get(), r.get());
  // The selector still stands at index 1 but has one child left, so it reads as finished with
  // FAILURE. It does not fall back to f.
  EXPECT_EQ(sel->Run(nullptr), R::FAILURE);
  EXPECT_EQ(f->runs, 1);
}

TEST_F(TreeTest, ATreeBuiltAndRunFromLua) {
  // The local seq is dropped and garbage collected before the run, so the inner nodes survive
  // through their parents alone. Running with nil as the AI is accepted by these node kinds.
  auto r = lua(R"(
    local root = BTNodeSelector()
    local seq = BTNodeSequence()
    seq:AddChild(BTNode())          -- kept by its parent only
    seq:AddChild(BTNodePriority())
    root:AddChild(seq)
    seq = nil
    collectgarbage(); collectgarbage()
    local first = root:Run(nil)
    local child = root:GetChild(0)
    local leaf = BTAction()
    return first, root:GetChildCount(), child:GetChildCount(), child.ActionState, leaf:Run(nil), leaf.ActionState
  )");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].asNumber(), 0);  // SUCCESS
  EXPECT_EQ(r[1].asNumber(), 1);
  EXPECT_EQ(r[2].asNumber(), 2);
  EXPECT_EQ(r[3].asNumber(), 0);
  // A plain BTAction succeeds by default, and its ActionState afterwards holds the same value as
  // the result of Run.
  EXPECT_EQ(r[4].asNumber(), 0);
  EXPECT_EQ(r[5].asNumber(), 0);
  auto reset = lua("local n = BTNode() n:Run(nil) n:Reset() local s = n.ActionState n.ActionState = 2 return s, n.ActionState");
  // Reset leaves NONE, which Lua sees as 3. ActionState can also be written from Lua, as the 2
  // that follows shows.
  EXPECT_EQ(reset[0].asNumber(), 3);
  EXPECT_EQ(reset[1].asNumber(), 2);
  // BTNodeLine has no global in Lua, so the name reads nil.
  EXPECT_EQ(lua("return BTNodeLine, BTNodeReset, BTAI")[0].isNull(), true);
}

TEST_F(TreeTest, LuaMistakesAreRefusedOrRaised) {
  // An index outside the children raises a Lua error that names the method, instead of returning
  // nil: index 0 on an empty node, then index 3 with one child.
  EXPECT_NE(luaError("local n = BTNode() n:GetChild(0)").find("GetChild"), std::string::npos);
  EXPECT_NE(luaError("local n = BTNode() n:AddChild(BTNode()) n:RemoveChild(3)").find("RemoveChild"), std::string::npos);
  auto r = lua(R"(
    local a, b = BTNode(), BTNode()
    a:AddChild(b)
    b:AddChild(a)   -- an ancestor: refused
    a:AddChild(a)   -- itself: refused
    a:AddChild(nil) -- nothing: unchanged
    return a:GetChildCount(), b:GetChildCount()
  )");
  // Only the first link was made. A cycle would have each node keep the other alive and let a run
  // descend without end, so it is refused with a log line and no error.
  EXPECT_EQ(r[0].asNumber(), 1);
  EXPECT_EQ(r[1].asNumber(), 0);
  EXPECT_TRUE(log.contains("cannot be its own descendant"));
}
}  // namespace
