#pragma once
// One-shot and repeating timers on the device's millisecond tick clock: they run on wall-clock
// time and ignore game-time scaling and pause. GameApp owns the manager and ticks it once a frame.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Value.h"

namespace QAV {

using TIMER_ANY_PARAM = std::function<void(const engine::ValueArray& args)>;

// Where the manager keeps a timer in its queues, so that removing it costs no search.
struct TimerSlot {
  enum Where : uint8_t { None, Added, Due } where = None;
  int64_t key = 0;   // the due millisecond when Due
  size_t index = 0;  // in the added list or the due bucket
};

class OneTimeEvent {
 public:
  virtual ~OneTimeEvent() = default;
  virtual void Update(int64_t curTimeMs) = 0;
  virtual bool IsOver() const = 0;
  virtual uint32_t GetId() const = 0;
  // Set when the timer is removed while a tick holds it, so it never fires.
  bool m_Cancelled = false;
  uint64_t m_Seq = 0;  // order of adding, kept by the manager
  TimerSlot m_Slot;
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
  bool m_Removed = false;  // taken out by id; a running pass skips it
  // Kept by the manager: order of adding, and whether the running pass still owes it its turn.
  uint64_t m_Seq = 0;
  bool m_TurnPending = false;
  TimerSlot m_Slot;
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

  size_t oneTimerCount() const { return m_OneTimers.size(); }
  size_t loopTimerCount() const { return m_LoopTimers.size() + m_NamedLoops.size(); }

 private:
  using OneShot = std::shared_ptr<OneTimeEvent_AnyParam>;
  using Loop = std::shared_ptr<LoopTimeEvent_AnyParam>;
  // Timers by due millisecond. New timers wait unordered in `added` until a tick, so one added
  // and removed in between costs no ordered work; the tick sorts what is due by order of adding.
  template <class T>
  struct Queue {
    std::vector<std::shared_ptr<T>> added;
    std::map<int64_t, std::vector<std::shared_ptr<T>>> due;
  };

  template <class T>
  static void enqueue(Queue<T>& q, std::shared_ptr<T> t);
  template <class T>
  static void schedule(Queue<T>& q, std::shared_ptr<T> t);
  template <class T>
  static void unqueue(Queue<T>& q, T& t);
  template <class T>
  static void takeDue(Queue<T>& q, int64_t now, std::vector<std::shared_ptr<T>>& out);
  void runOneShots(int64_t now);
  void runLoops(int64_t now);
  void dropLoop(const Loop& t);

  // Timers are held by id (and loops by name); a tick takes what is due from the queues and
  // runs it in the order the timers were added, so its cost follows what is due, not what is
  // held.
  std::unordered_map<uint32_t, OneShot> m_OneTimers;
  std::unordered_map<uint32_t, Loop> m_LoopTimers;  // unnamed
  std::unordered_map<std::string, Loop> m_NamedLoops;
  Queue<OneTimeEvent_AnyParam> m_OneDue;
  Queue<LoopTimeEvent_AnyParam> m_LoopDue;
  std::vector<OneShot> m_Fired;    // fired last tick, dropped at the next
  std::vector<Loop> m_Flagged;     // owed a turn in the next loop pass
  std::vector<Loop> m_Noted;       // to drop at the end of this pass
  bool m_InLoopPass = false;
  uint64_t m_PassPos = 0;        // order of the timer taking its turn
  uint64_t m_PassStartSeq = 0;   // timers added from here on wait for the next pass
  uint64_t m_SeqCount = 0;
  uint32_t m_TimerIdCount = 0;
};

// Seconds to whole clock milliseconds (negative intervals are due at once).
int64_t timerIntervalMs(float seconds);

}  // namespace QAV
