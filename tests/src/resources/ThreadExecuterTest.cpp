/*
 * Exercises an executer that runs commands on a worker thread and handles their results on the
 * main thread, and a loader that reads files for routines. A test fills a shared command, hands it
 * over and steps frames until the command's flags report the stage it needs. The callbacks write
 * into locals of the test, so those are read after the flags have come true.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "ResourcesFixture.h"
#include "engine/core/Thread.h"
#include "src/resources/ThreadExecuter.h"

using namespace engine;
using namespace tessar;

namespace {

class ThreadExecuterTest : public testing_support::WorldTest {
 protected:
  // The component is made on first use, inside the world that SetUp has prepared, and later calls
  // return the same one.
  ThreadExecuter* exec() {
    if (!exec_) exec_ = SceneObject::create("Worker")->addComponent<ThreadExecuter>();
    return exec_;
  }
  template <class F>
  void stepUntil(F done) {
    // Gives up silently after 3000 frames, at least three seconds of sleep, so the callers check
    // their condition again afterwards.
    for (int i = 0; i < 3000 && !done(); ++i) {
      testing_support::stepFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ThreadExecuter* exec_ = nullptr;
};

using Cmd = ThreadExecuter::Cmd;

TEST_F(ThreadExecuterTest, WorkRunsOnTheWorkerAndResultsOnTheMainThread) {
  auto cmd = std::make_shared<Cmd>();
  cmd->arg = std::make_shared<int>(20);
  bool workerOff = false, resultMain = false, noYield = false;
  cmd->prc = [&](const ThreadExecuter::Obj& a) -> ThreadExecuter::Obj {
    workerOff = !isMainThread();
    return std::make_shared<int>(*std::static_pointer_cast<int>(a) + 1);
  };
  cmd->prcResult = [&](ThreadExecuter::CmdPtr, ThreadExecuter::Obj data) -> Routine {
    co_await nextFrame();
    resultMain = isMainThread() && *std::static_pointer_cast<int>(data) == 21;
  };
  // Copies resultMain, which the routine sets after its yield. It is true here just if that
  // routine has already finished, which fixes the order of the two handlers.
  cmd->prcResultNoYield = [&](ThreadExecuter::CmdPtr, ThreadExecuter::Obj) { noYield = resultMain; };
  exec()->ThreadExec(cmd);
  stepUntil([&] { return cmd->resultExecOK(); });
  EXPECT_TRUE(workerOff);
  EXPECT_TRUE(resultMain);
  EXPECT_TRUE(noYield);
  EXPECT_FALSE(cmd->error);
}

TEST_F(ThreadExecuterTest, ACancelledCommandNeverRunsAndAFailingOneStillReports) {
  auto cancelled = std::make_shared<Cmd>();
  bool ran = false, handled = false;
  cancelled->prc = [&](const ThreadExecuter::Obj&) -> ThreadExecuter::Obj {
    ran = true;
    return nullptr;
  };
  cancelled->prcResultNoYield = [&](ThreadExecuter::CmdPtr, ThreadExecuter::Obj) { handled = true; };
  // Cancelled before it is handed over, so the worker cannot have started it already.
  cancelled->setCancel(true);
  exec()->ThreadExec(cancelled);

  auto failing = std::make_shared<Cmd>();
  bool gotNull = false;
  // The exception must end as the error flag and null data, with the handler still called. The
  // failed command counts as ok() while the cancelled one does not, although both report
  // resultExecOK().
  failing->prc = [](const ThreadExecuter::Obj&) -> ThreadExecuter::Obj { throw std::runtime_error("disk gone"); };
  failing->prcResultNoYield = [&](ThreadExecuter::CmdPtr, ThreadExecuter::Obj data) { gotNull = data == nullptr; };
  exec()->ThreadExec(failing);
  stepUntil([&] { return cancelled->resultExecOK() && failing->resultExecOK(); });
  EXPECT_TRUE(cancelled->resultExecOK());
  EXPECT_FALSE(ran);
  EXPECT_FALSE(handled);
  EXPECT_FALSE(cancelled->ok());
  EXPECT_TRUE(failing->error);
  EXPECT_TRUE(failing->ok());
  EXPECT_TRUE(gotNull);
}

TEST_F(ThreadExecuterTest, DeactivationEndsAWorkerWaitingForResultHandling) {
  auto cmd = std::make_shared<Cmd>();
  // With this flag the worker waits for the result handling, which here never ends, so it is still
  // waiting when the object is deactivated.
  cmd->NextCmdWaitMyResultPrc = true;
  cmd->prc = [](const ThreadExecuter::Obj&) -> ThreadExecuter::Obj { return nullptr; };
  cmd->prcResult = [](ThreadExecuter::CmdPtr, ThreadExecuter::Obj) -> Routine {
    co_await until([] { return false; });  // result handling that never ends
  };
  exec()->ThreadExec(cmd);
  // Waits for ok(), since resultExecOK() would not come true with this handler.
  stepUntil([&] { return cmd->ok(); });
  ASSERT_TRUE(cmd->ok());
  exec()->sceneObject()->setActive(false);  // joins the worker; returns only once it has ended
  EXPECT_FALSE(exec()->isRunning());
  exec()->sceneObject()->setActive(true);
  EXPECT_TRUE(exec()->isRunning());
}

TEST_F(ThreadExecuterTest, DirectExecutionRunsOnTheMainThread) {
  auto cmd = std::make_shared<Cmd>();
  bool main = false;
  cmd->prc = [&](const ThreadExecuter::Obj&) -> ThreadExecuter::Obj {
    main = isMainThread();
    return nullptr;
  };
  // No frame is stepped: the work and both flags are complete when DirectExec returns.
  exec()->DirectExec(cmd);
  EXPECT_TRUE(main);
  EXPECT_TRUE(cmd->ok());
  EXPECT_TRUE(cmd->resultExecOK());
}

TEST_F(ThreadExecuterTest, FileLoaderReadsWholeFiles) {
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "a.bin", "contents");
  testing_support::writeFile(dir / "empty.bin", "");
  FileThreadLoader* loader = FileThreadLoader::instance();
  EXPECT_EQ(FileThreadLoader::instance(), loader);
  auto a = std::make_shared<FileThreadLoader::Arg>((dir / "a.bin").string());
  auto empty = std::make_shared<FileThreadLoader::Arg>((dir / "empty.bin").string());
  auto missing = std::make_shared<FileThreadLoader::Arg>((dir / "none.bin").string());
  int done = 0;
  // The lambda takes its values as parameters because a coroutine copies those into its frame.
  // Captures would live in the temporary lambda, which is gone once the statement ends.
  for (auto arg : {a, empty, missing})
    loader->startRoutine([](FileThreadLoader* l, std::shared_ptr<FileThreadLoader::Arg> x, int* d) -> Routine {
      co_await l->loadFile(x);
      ++*d;
    }(loader, arg, &done));
  stepUntil([&] { return done == 3; });
  ASSERT_EQ(done, 3);
  ASSERT_TRUE(a->data);
  EXPECT_EQ(*a->data, "contents");
  // An empty file gives no data, just like a missing one.
  EXPECT_FALSE(empty->data);
  EXPECT_FALSE(missing->data);
}

}  // namespace
