#pragma once
// A component owning one worker thread and a command queue: a command's work runs on the worker,
// its result is handled on the main thread by waiting routines of the component.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/Component.h"

namespace tessar {

class ThreadExecuter : public engine::Component {
  ENGINE_CLASS(ThreadExecuter, engine::Component)

 public:
  // Worker threads are native machinery: Lua never sees them.
  static void describe(engine::ClassBuilder<ThreadExecuter>& b) { b.hiddenFromLua(); }
  // Arguments and results are opaque to the executer.
  using Obj = std::shared_ptr<void>;
  struct Cmd;
  using CmdPtr = std::shared_ptr<Cmd>;
  using Prc = std::function<Obj(const Obj& arg)>;
  using PrcResult = std::function<engine::Routine(CmdPtr cmd, Obj data)>;
  using PrcResultNoYield = std::function<void(CmdPtr cmd, Obj data)>;

  struct Cmd {
    Prc prc;
    PrcResult prcResult;
    PrcResultNoYield prcResultNoYield;
    Obj arg;
    bool NextCmdWaitMyResultPrc = false;
    Obj userData;
    Obj result;
    bool error = false;

    bool cancel() const;
    void setCancel(bool v);
    bool ok() const;
    void setOk(bool v);
    bool resultExecOK() const;
    void setResultExecOK(bool v);

   private:
    mutable std::mutex lock_;
    bool _cancel = false, _ok = false, _resultExecOK = false;
  };

  ~ThreadExecuter() override;
  void onEnable() override;
  void onDisable() override;
  void onApplicationQuit() override { stopWorker(); }
  void onDestroy() override { stopWorker(); }

  // Runs once on the worker before it takes commands.
  virtual void OnThreadStart() {}

  void ThreadExec(CmdPtr cmd);
  engine::Routine YieldThreadExec(CmdPtr cmd);
  engine::Routine DoExec(CmdPtr cmd);
  void DirectExec(CmdPtr cmd);
  engine::Routine DoExecDirect(CmdPtr cmd);

  bool isRunning() const { return runing.load(); }

 protected:
  void ThreadRun();
  void stopWorker();
  engine::Routine handleResult(CmdPtr cmd);

  std::mutex cmdsLock_;
  std::deque<CmdPtr> cmds;
  // Written by the main thread, polled by the worker.
  std::atomic<bool> runing{true};
  std::thread thread;
};

// Reads whole files on its worker thread.
class FileThreadLoader : public ThreadExecuter {
  ENGINE_CLASS(FileThreadLoader, ThreadExecuter)

 public:
  static void describe(engine::ClassBuilder<FileThreadLoader>& b) { b.hiddenFromLua(); }
  struct Arg {
    explicit Arg(std::string f) : fn(std::move(f)) {}
    std::string fn;
    std::shared_ptr<std::string> data;  // null when the file is missing or empty
  };

  static FileThreadLoader* instance();
  engine::Routine loadFile(std::shared_ptr<Arg> arg);
  static Obj doLoadFile(const Obj& arg);

  static engine::Handle<FileThreadLoader> _ins;
};

}  // namespace tessar
