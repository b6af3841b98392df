#pragma once
// One-shot and repeating timers on the device's millisecond tick clock: they run on wall-clock
// time and ignore game-time scaling and pause. GameApp owns the manager and ticks it once a frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Value.h"

namespace QAV {

using TIMER_ANY_PARAM = std::function<void(const engine::ValueArray& args)>;

class OneTimeEvent {
 public:
  virtual ~OneTimeEvent() = default;
  virtual void Update(int64_t curTimeMs) = 0;
  virtual bool IsOver() const = 0;
  virtual uint32_t GetId() const = 0;
  // Set when the timer is removed while a tick holds it in its copy, so it never fires.
  bool m_Cancelled = false;
};

class OneTimeEvent_AnyParam : public OneTimeEvent {
 public:
  OneTimeEvent_AnyParam(float interval, TIMER_ANY_PARAM func, uint32_t id, engine::ValueArray args);
  void Update(int64_t curTimeMs) override;
  bool IsOver() const override { return m_IsOver; }
  uint32_t GetId() const override { return m_Id; }

  int64_t m_TimeEnd;  // clock milliseconds
  bool m_IsOver = false;
  TIMER_ANY_PARAM m_Func;
  uint32_t m_Id;
  engine::ValueArray m_Args;
};

class LoopTimeEvent {
 public:
  virtual ~LoopTimeEvent() = default;
  virtual void Update(int64_t curTimeMs) = 0;
  virtual uint32_t GetId() const = 0;
  virtual const std::optional<std::string>& GetName() const = 0;
  bool m_bDel = false;
  bool m_Removed = false;  // taken out of the list by id; a running pass skips it
};

class LoopTimeEvent_AnyParam : public LoopTimeEvent {
 public:
  LoopTimeEvent_AnyParam(uint32_t id, float interval, TIMER_ANY_PARAM func, engine::ValueArray args);
  LoopTimeEvent_AnyParam(std::string name, float interval, TIMER_ANY_PARAM func, engine::ValueArray args);
  LoopTimeEvent_AnyParam(std::string name, float interval, TIMER_ANY_PARAM func, bool removal);
  void Update(int64_t curTimeMs) override;
  uint32_t GetId() const override { return m_Id; }
  const std::optional<std::string>& GetName() const override { return m_Name; }

  int64_t m_TimeEnd;  // clock milliseconds
  int64_t m_Interv;   // milliseconds
  TIMER_ANY_PARAM m_Func;
  engine::ValueArray m_Args;
  std::optional<std::string> m_Name;  // none for an unnamed timer
  uint32_t m_Id = 0;                  // 0 for a named timer
};

class TimerManager {
 public:
  static TimerManager* self;

  TimerManager();
  ~TimerManager();
  TimerManager(const TimerManager&) = delete;
  TimerManager& operator=(const TimerManager&) = delete;

  void Start() {}
  void Terminate();
  void Update();

  uint32_t AddOneTimer(float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args = {});
  uint32_t AddLoopTimer(float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args = {});
  void AddLoopTimer(const std::string& label, float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args = {});
  bool IsExistLoopTimer(const std::string& label) const;
  bool RemoveOneTimer(uint32_t id);
  bool RemoveLoopTimer(uint32_t id);
  bool RemoveLoopTimer(const std::string& name);
  uint32_t GenTimerId() { return ++m_TimerIdCount; }

  // The clock: the device tick count in milliseconds, 64-bit, so it neither wraps nor coarsens.
  static int64_t GetSystemTimeMs();
  static double GetSystemTime() { return static_cast<double>(GetSystemTimeMs()) / 1000.0; }

  size_t oneTimerCount() const { return m_OneTimerList.size(); }
  size_t loopTimerCount() const { return m_LoopTimerList.size(); }

 private:
  // Shared pointers: a tick walks a copy of each list, so callbacks may add and remove freely.
  std::vector<std::shared_ptr<OneTimeEvent>> m_OneTimerList;
  std::vector<std::shared_ptr<LoopTimeEvent>> m_LoopTimerList;
  uint32_t m_TimerIdCount = 0;
};

// Seconds to whole clock milliseconds (negative intervals are due at once).
int64_t timerIntervalMs(float seconds);

}  // namespace QAV
