/*
 * Exercises a lazily created singleton base, a per-type instance holder and two small holder
 * types. The helper types count in static members, which outlive the instances and so let a test
 * tell a remade object from the old one. Those counts are not reset, so the expected numbers hold
 * for one run of each test in a process.
 */
#include "src/core/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "engine/core/Value.h"
#include "src/core/Holders.h"

namespace {
struct Manager : tessar::Singleton<Manager> {
  static inline int inits = 0, uninits = 0;
  int generation = 0;
  // The object takes the running count as its generation: the first gets 1, the one made after a
  // destroy gets 2.
  void Init() override { generation = ++inits; }
  void UnInit() override { ++uninits; }
};

struct Registry {
  static inline std::atomic<int> made{0};
  Registry() {
    ++made;
    // Widen the window in which a second thread could also find no instance.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  }
  int value = 7;
};
}  // namespace

TEST(Singleton, MadeLazilyInitialisedOnceAndRemadeAfterDestroy) {
  EXPECT_FALSE(Manager::HasInstance());
  Manager* first = Manager::Instance();
  EXPECT_TRUE(Manager::HasInstance());
  EXPECT_EQ(Manager::GetInstance(), first);
  Manager::CreateInstance();  // exists already: nothing happens
  EXPECT_EQ(Manager::inits, 1);

  Manager::DestroyInstance();
  EXPECT_EQ(Manager::uninits, 1);
  EXPECT_FALSE(Manager::HasInstance());
  Manager::DestroyInstance();  // none: nothing happens
  EXPECT_EQ(Manager::uninits, 1);

  EXPECT_EQ(Manager::Instance()->generation, 2) << "a fresh object, Init called once on it";
  EXPECT_EQ(Manager::inits, 2);
  Manager::DestroyInstance();
}

TEST(Instance, TwoThreadsAskingAtOnceGetTheOneInstance) {
  // Neither thread passes the latch until both have arrived, so the two first reads overlap as far
  // as possible.
  std::latch go(2);
  // Each thread writes its own slot and the slots are read only after both joins, so they need no
  // lock.
  Registry* seen[2] = {};
  std::thread a([&] {
    go.arrive_and_wait();
    seen[0] = tessar::Instance<Registry>::self();
  });
  std::thread b([&] {
    go.arrive_and_wait();
    seen[1] = tessar::Instance<Registry>::self();
  });
  a.join();
  b.join();
  EXPECT_EQ(Registry::made.load(), 1);
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(tessar::Instance<Registry>::self(), seen[0]);

  auto replacement = std::make_unique<Registry>();
  // 9 differs from the default 7, so the value read back tells the replacement from a freshly made
  // object.
  replacement->value = 9;
  tessar::Instance<Registry>::setSelf(std::move(replacement));
  EXPECT_EQ(tessar::Instance<Registry>::self()->value, 9);
  tessar::Instance<Registry>::setSelf(nullptr);
  EXPECT_EQ(tessar::Instance<Registry>::self()->value, 7) << "cleared: the next read makes a new one";
}

TEST(Holders, YieldArgStartsEmptyAndStringHolderLoadsItsContentField) {
  tessar::YieldArg arg;
  EXPECT_FALSE(arg.m_Obj);
  EXPECT_FALSE(arg.m_AB);

  tessar::StringHolder holder;
  auto* field = tessar::StringHolder::staticClass().findField("content");
  ASSERT_NE(field, nullptr);
  field->set(&holder, engine::Value(engine::ValueArray{"Bip01", "Bip01 Spine"}));
  EXPECT_EQ(holder.content, (std::vector<std::string>{"Bip01", "Bip01 Spine"}));
}
