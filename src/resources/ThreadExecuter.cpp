/*
 * Runs queued commands one after another on a worker thread and delivers their results from
 * routines. DoExec queues a command and polls it each frame; the worker runs its function and
 * marks it ok; handleResult then calls the result callbacks and marks the result handled. The
 * queue has its own lock and each command guards its flags with another. FileThreadLoader uses
 * this to read whole files.
 */
#include "src/resources/ThreadExecuter.h"

#include <chrono>
#include <exception>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace tessar {
namespace {
constexpr auto kPoll = std::chrono::milliseconds(10);
}

bool ThreadExecuter::Cmd::cancel() const {
  std::lock_guard l(lock_);
  return _cancel;
}
void ThreadExecuter::Cmd::setCancel(bool v) {
  std::lock_guard l(lock_);
  _cancel = v;
}
bool ThreadExecuter::Cmd::ok() const {
  std::lock_guard l(lock_);
  return _ok;
}
void ThreadExecuter::Cmd::setOk(bool v) {
  std::lock_guard l(lock_);
  _ok = v;
}
bool ThreadExecuter::Cmd::resultExecOK() const {
  std::lock_guard l(lock_);
  return _resultExecOK;
}
void ThreadExecuter::Cmd::setResultExecOK(bool v) {
  std::lock_guard l(lock_);
  _resultExecOK = v;
}

ThreadExecuter::~ThreadExecuter() { stopWorker(); }

void ThreadExecuter::onEnable() {
  // A worker that is still joinable is kept, since assigning over a joinable std::thread ends the
  // program.
  if (thread.joinable()) return;
  runing = true;
  thread = std::thread([this] { ThreadRun(); });
}

void ThreadExecuter::onDisable() { stopWorker(); }

// The flag must fall before the join, or the loop would not end. The join blocks until the current
// command's function returns; commands still queued stay there for the next onEnable.
void ThreadExecuter::stopWorker() {
  runing = false;
  if (thread.joinable()) thread.join();
}

void ThreadExecuter::ThreadRun() {
  OnThreadStart();
  while (runing) {
    CmdPtr cmd;
    {
      std::lock_guard l(cmdsLock_);
      if (!cmds.empty()) {
        cmd = cmds.front();
        cmds.pop_front();
      }
    }
    // A cancelled command is dropped without being marked ok; DoExec sees the cancel flag itself
    // and stops waiting.
    if (cmd && !cmd->cancel()) {
      try {
        cmd->result = cmd->prc ? cmd->prc(cmd->arg) : nullptr;
      } catch (const std::exception& e) {
        engine::logError(e.what());
        cmd->error = true;
      } catch (...) {
        engine::logError("unknown error");
        cmd->error = true;
      }
      // Set after the result and error are written: the lock inside makes them visible to the
      // routine that reads ok as true. A command that threw is marked too, so its waiter does not
      // hang.
      cmd->setOk(true);
      // Holds back the next command until this one's result has been handled, or until the worker
      // is told to stop.
      if (cmd->NextCmdWaitMyResultPrc)
        while (!cmd->resultExecOK() && runing) std::this_thread::sleep_for(kPoll);
    }
    std::this_thread::sleep_for(kPoll);
  }
}

void ThreadExecuter::ThreadExec(CmdPtr cmd) { startRoutine(DoExec(std::move(cmd))); }

engine::Routine ThreadExecuter::YieldThreadExec(CmdPtr cmd) { co_await DoExec(std::move(cmd)); }

engine::Routine ThreadExecuter::handleResult(CmdPtr cmd) {
  if (cmd->prcResult && !cmd->cancel()) co_await cmd->prcResult(cmd, cmd->result);
  if (cmd->prcResultNoYield && !cmd->cancel()) cmd->prcResultNoYield(cmd, cmd->result);
  // Set even when the callbacks were skipped by a cancel, because the worker may be waiting for
  // it.
  cmd->setResultExecOK(true);
}

engine::Routine ThreadExecuter::DoExec(CmdPtr cmd) {
  {
    std::lock_guard l(cmdsLock_);
    cmds.push_back(cmd);
  }
  while (!cmd->ok() && !cmd->cancel()) co_await engine::nextFrame();
  co_await handleResult(cmd);
}

void ThreadExecuter::DirectExec(CmdPtr cmd) { startRoutine(DoExecDirect(std::move(cmd))); }

// Runs the function on the calling routine's thread, without the queue, so a slow one holds up the
// frame.
engine::Routine ThreadExecuter::DoExecDirect(CmdPtr cmd) {
  cmd->result = cmd->prc ? cmd->prc(cmd->arg) : nullptr;
  cmd->setOk(true);
  co_await handleResult(cmd);
}

engine::Handle<FileThreadLoader> FileThreadLoader::_ins;

FileThreadLoader* FileThreadLoader::instance() {
  if (FileThreadLoader* l = _ins.get()) return l;
  auto* obj = engine::SceneObject::create("FileThreadLoader");
  auto* l = obj->addComponent<FileThreadLoader>();
  obj->dontDestroyOnLoad();
  _ins = engine::Handle<FileThreadLoader>(l);
  return l;
}

// Missing, unreadable and empty files all give null, so callers cannot tell them apart by the
// result.
ThreadExecuter::Obj FileThreadLoader::doLoadFile(const Obj& arg) {
  auto path = std::static_pointer_cast<std::string>(arg);
  if (!path) return nullptr;
  std::string error;
  if (!engine::fileExists(*path)) return nullptr;
  auto bytes = engine::readFileBytes(*path);
  if (!bytes) {
    engine::logError("cannot read " + *path);
    return nullptr;
  }
  if (bytes->empty()) return nullptr;
  return std::make_shared<std::string>(std::move(*bytes));
}

engine::Routine FileThreadLoader::loadFile(std::shared_ptr<Arg> arg) {
  auto cmd = std::make_shared<Cmd>();
  cmd->arg = std::make_shared<std::string>(arg->fn);
  cmd->prc = &FileThreadLoader::doLoadFile;
  co_await YieldThreadExec(cmd);
  // The cast is valid because doLoadFile returns either a string or null; null data means nothing
  // was loaded.
  arg->data = std::static_pointer_cast<std::string>(cmd->result);
}

}  // namespace tessar
