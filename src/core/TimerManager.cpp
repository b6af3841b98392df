#include "src/core/TimerManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Barrier.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace QAV {

TimerManager* TimerManager::self = nullptr;

int64_t timerIntervalMs(float seconds) {
  if (!(seconds > 0)) return 0;  // also NaN
  double ms = static_cast<double>(seconds) * 1000.0;
  if (ms > 9.0e15) return static_cast<int64_t>(9.0e15);  // far enough never to come
  return static_cast<int64_t>(std::llround(ms));
}

int64_t TimerManager::GetSystemTimeMs() { return engine::Time::tickMillis(); }

OneTimeEvent_AnyParam::OneTimeEvent_AnyParam(float interval, TIMER_ANY_PARAM func, uint32_t id, engine::ValueArray args)
    : m_TimeEnd(TimerManager::GetSystemTimeMs() + timerIntervalMs(interval)),
      m_Func(std::move(func)),
      m_Id(id),
      m_Args(std::move(args)) {}

void OneTimeEvent_AnyParam::Update(int64_t now) {
  if (m_IsOver || m_Cancelled || now < m_TimeEnd) return;
  // Marked before the call: a failing callback still counts as fired.
  m_IsOver = true;
  if (m_Func) engine::guarded("TimerManager one-shot", [&] { m_Func(m_Args); });
}

LoopTimeEvent_AnyParam::LoopTimeEvent_AnyParam(uint32_t id, float interval, TIMER_ANY_PARAM func, engine::ValueArray args)
    : m_Interv(timerIntervalMs(interval)), m_Func(std::move(func)), m_Args(std::move(args)), m_Id(id) {
  m_TimeEnd = TimerManager::GetSystemTimeMs() + m_Interv;
}
LoopTimeEvent_AnyParam::LoopTimeEvent_AnyParam(std::string name, float interval, TIMER_ANY_PARAM func,
                                               engine::ValueArray args)
    : m_Interv(timerIntervalMs(interval)), m_Func(std::move(func)), m_Args(std::move(args)), m_Name(std::move(name)) {
  m_TimeEnd = TimerManager::GetSystemTimeMs() + m_Interv;
}
LoopTimeEvent_AnyParam::LoopTimeEvent_AnyParam(std::string name, float interval, TIMER_ANY_PARAM func, bool removal)
    : m_Interv(timerIntervalMs(interval)), m_Func(std::move(func)), m_Name(std::move(name)) {
  m_bDel = removal;
  m_TimeEnd = TimerManager::GetSystemTimeMs() + m_Interv;
}

void LoopTimeEvent_AnyParam::Update(int64_t now) {
  if (now < m_TimeEnd) return;
  // Rescheduled before the call, so a failing callback keeps its rhythm.
  m_TimeEnd = now + m_Interv;
  if (m_Func) engine::guarded("TimerManager loop", [&] { m_Func(m_Args); });
}

TimerManager::TimerManager() { self = this; }

TimerManager::~TimerManager() {
  if (self == this) self = nullptr;
}

void TimerManager::Terminate() {
  // Timers a running tick still holds must not fire after this.
  for (auto& [id, t] : m_OneTimers) t->m_Cancelled = true;
  for (auto& [id, t] : m_LoopTimers) t->m_Removed = true;
  for (auto& [name, t] : m_NamedLoops) t->m_Removed = true;
  m_OneTimers.clear();
  m_LoopTimers.clear();
  m_NamedLoops.clear();
  m_OneDue = {};
  m_LoopDue = {};
  m_Fired.clear();
  m_Flagged.clear();
  if (self == this) self = nullptr;
}

template <class T>
void TimerManager::enqueue(Queue<T>& q, std::shared_ptr<T> t) {
  t->m_Slot = {TimerSlot::Added, 0, q.added.size()};
  q.added.push_back(std::move(t));
}

template <class T>
void TimerManager::schedule(Queue<T>& q, std::shared_ptr<T> t) {
  auto& bucket = q.due[t->m_TimeEnd];
  t->m_Slot = {TimerSlot::Due, t->m_TimeEnd, bucket.size()};
  bucket.push_back(std::move(t));
}

// Swaps the last entry into the timer's place.
template <class T>
void TimerManager::unqueue(Queue<T>& q, T& t) {
  auto take = [&](std::vector<std::shared_ptr<T>>& v) {
    size_t i = t.m_Slot.index;
    if (i + 1 != v.size()) {
      v[i] = std::move(v.back());
      v[i]->m_Slot.index = i;
    }
    v.pop_back();
  };
  if (t.m_Slot.where == TimerSlot::Added) {
    take(q.added);
  } else if (t.m_Slot.where == TimerSlot::Due) {
    auto it = q.due.find(t.m_Slot.key);
    take(it->second);
    if (it->second.empty()) q.due.erase(it);
  }
  t.m_Slot = {};
}

template <class T>
void TimerManager::takeDue(Queue<T>& q, int64_t now, std::vector<std::shared_ptr<T>>& out) {
  for (auto& t : q.added) schedule(q, std::move(t));
  q.added.clear();
  while (!q.due.empty() && q.due.begin()->first <= now) {
    auto node = q.due.extract(q.due.begin());
    for (auto& t : node.mapped()) {
      t->m_Slot = {};
      out.push_back(std::move(t));
    }
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->m_Seq < b->m_Seq; });
}

uint32_t TimerManager::AddOneTimer(float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args) {
  uint32_t id = GenTimerId();
  auto t = std::make_shared<OneTimeEvent_AnyParam>(fInterv, std::move(func), id, std::move(args));
  t->m_Seq = ++m_SeqCount;
  m_OneTimers[id] = t;
  enqueue(m_OneDue, std::move(t));
  return id;
}

uint32_t TimerManager::AddLoopTimer(float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args) {
  uint32_t id = GenTimerId();
  auto t = std::make_shared<LoopTimeEvent_AnyParam>(id, fInterv, std::move(func), std::move(args));
  t->m_Seq = ++m_SeqCount;
  m_LoopTimers[id] = t;
  enqueue(m_LoopDue, std::move(t));
  return id;
}

void TimerManager::AddLoopTimer(const std::string& label, float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args) {
  if (IsExistLoopTimer(label)) {
    engine::logError("TimerManager::AddLoopTimer() there has the same name timer exist!");
    return;
  }
  auto t = std::make_shared<LoopTimeEvent_AnyParam>(label, fInterv, std::move(func), std::move(args));
  t->m_Seq = ++m_SeqCount;
  m_NamedLoops.emplace(label, t);
  enqueue(m_LoopDue, std::move(t));
}

bool TimerManager::IsExistLoopTimer(const std::string& label) const { return m_NamedLoops.count(label) != 0; }

bool TimerManager::RemoveOneTimer(uint32_t id) {
  auto it = m_OneTimers.find(id);
  if (it == m_OneTimers.end()) return false;
  it->second->m_Cancelled = true;
  unqueue(m_OneDue, *it->second);
  m_OneTimers.erase(it);
  return true;
}

void TimerManager::dropLoop(const Loop& t) {
  if (t->m_Removed) return;
  t->m_Removed = true;
  unqueue(m_LoopDue, *t);
  if (t->m_Name)
    m_NamedLoops.erase(*t->m_Name);
  else
    m_LoopTimers.erase(t->m_Id);
}

bool TimerManager::RemoveLoopTimer(uint32_t id) {
  if (id == 0) {
    // Named loops all report id 0: the first of them added goes. Nothing in the game asks this,
    // so it may scan.
    Loop first;
    for (auto& [name, t] : m_NamedLoops)
      if (!first || t->m_Seq < first->m_Seq) first = t;
    if (!first) return false;
    dropLoop(first);
    return true;
  }
  auto it = m_LoopTimers.find(id);
  if (it == m_LoopTimers.end()) return false;
  dropLoop(Loop(it->second));
  return true;
}

bool TimerManager::RemoveLoopTimer(const std::string& name) {
  if (name.empty()) {
    engine::logError("RemoveLoopTimer() name is null!");
    return false;
  }
  auto it = m_NamedLoops.find(name);
  if (it == m_NamedLoops.end()) return false;
  const Loop& t = it->second;
  if (t->m_bDel) return true;
  t->m_bDel = true;
  // A flagged timer takes one more turn and then goes: in this pass when its turn is still to
  // come, otherwise in the next one.
  if (!m_InLoopPass || t->m_Seq < m_PassPos || t->m_Seq >= m_PassStartSeq)
    m_Flagged.push_back(t);
  else if (!t->m_TurnPending)
    m_Noted.push_back(t);  // not due: its turn in this pass does nothing
  return true;
}

void TimerManager::Update() {
  const int64_t now = GetSystemTimeMs();
  runOneShots(now);
  runLoops(now);
}

void TimerManager::runOneShots(int64_t now) {
  // Fired one-shots stay (and can still be removed) until the start of the next tick.
  for (auto& t : m_Fired) {
    auto it = m_OneTimers.find(t->m_Id);
    if (it != m_OneTimers.end() && it->second == t) m_OneTimers.erase(it);
  }
  m_Fired.clear();

  // Taken out before any call, so one-shots added by a callback wait for the next tick.
  std::vector<OneShot> due;
  takeDue(m_OneDue, now, due);
  for (auto& t : due) {
    t->Update(now);
    if (t->IsOver()) m_Fired.push_back(t);
  }
}

void TimerManager::runLoops(int64_t now) {
  std::vector<Loop> turns;
  takeDue(m_LoopDue, now, turns);
  for (auto& t : turns) t->m_TurnPending = true;
  // Flagged timers take their last turn whether due or not.
  for (auto& t : m_Flagged)
    if (!t->m_Removed && !t->m_TurnPending) {
      t->m_TurnPending = true;
      turns.push_back(t);
    }
  m_Flagged.clear();
  if (turns.empty()) return;
  std::sort(turns.begin(), turns.end(), [](const Loop& a, const Loop& b) { return a->m_Seq < b->m_Seq; });

  m_InLoopPass = true;
  m_PassStartSeq = m_SeqCount + 1;
  m_PassPos = 0;
  for (auto& t : turns) {
    if (t->m_Removed) continue;
    m_PassPos = t->m_Seq;
    t->Update(now);
    t->m_TurnPending = false;
    if (t->m_Removed) continue;
    if (t->m_bDel)
      m_Noted.push_back(t);
    else
      schedule(m_LoopDue, t);  // only due timers get here unflagged: they fired
  }
  m_InLoopPass = false;
  for (auto& t : turns) t->m_TurnPending = false;  // also those skipped after a removal
  auto noted = std::move(m_Noted);
  m_Noted.clear();
  for (auto& t : noted) dropLoop(t);
}

}  // namespace QAV
