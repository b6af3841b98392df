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
  // Timers a running tick still holds in its copy must not fire after this.
  for (auto& t : m_OneTimerList) t->m_Cancelled = true;
  for (auto& t : m_LoopTimerList) t->m_Removed = true;
  m_OneTimerList.clear();
  m_LoopTimerList.clear();
  if (self == this) self = nullptr;
}

uint32_t TimerManager::AddOneTimer(float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args) {
  uint32_t id = GenTimerId();
  m_OneTimerList.push_back(std::make_shared<OneTimeEvent_AnyParam>(fInterv, std::move(func), id, std::move(args)));
  return id;
}

uint32_t TimerManager::AddLoopTimer(float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args) {
  uint32_t id = GenTimerId();
  m_LoopTimerList.push_back(std::make_shared<LoopTimeEvent_AnyParam>(id, fInterv, std::move(func), std::move(args)));
  return id;
}

void TimerManager::AddLoopTimer(const std::string& label, float fInterv, TIMER_ANY_PARAM func, engine::ValueArray args) {
  if (IsExistLoopTimer(label)) {
    engine::logError("TimerManager::AddLoopTimer() there has the same name timer exist!");
    return;
  }
  m_LoopTimerList.push_back(std::make_shared<LoopTimeEvent_AnyParam>(label, fInterv, std::move(func), std::move(args)));
}

bool TimerManager::IsExistLoopTimer(const std::string& label) const {
  return std::any_of(m_LoopTimerList.begin(), m_LoopTimerList.end(), [&](const auto& t) {
    auto& n = t->GetName();
    return n && *n == label;
  });
}

bool TimerManager::RemoveOneTimer(uint32_t id) {
  auto it = std::find_if(m_OneTimerList.begin(), m_OneTimerList.end(), [&](const auto& t) { return t->GetId() == id; });
  if (it == m_OneTimerList.end()) return false;
  (*it)->m_Cancelled = true;
  m_OneTimerList.erase(it);
  return true;
}

bool TimerManager::RemoveLoopTimer(uint32_t id) {
  auto it = std::find_if(m_LoopTimerList.begin(), m_LoopTimerList.end(), [&](const auto& t) { return t->GetId() == id; });
  if (it == m_LoopTimerList.end()) return false;
  (*it)->m_Removed = true;
  m_LoopTimerList.erase(it);
  return true;
}

bool TimerManager::RemoveLoopTimer(const std::string& name) {
  if (name.empty()) {
    engine::logError("RemoveLoopTimer() name is null!");
    return false;
  }
  for (auto& t : m_LoopTimerList) {
    auto& n = t->GetName();
    if (n && !n->empty() && *n == name) {
      t->m_bDel = true;
      return true;
    }
  }
  return false;
}

void TimerManager::Update() {
  const int64_t now = GetSystemTimeMs();

  if (!m_OneTimerList.empty()) {
    std::erase_if(m_OneTimerList, [](const auto& t) { return t->IsOver(); });
    // One-shots added by a callback wait for the next tick.
    auto copy = m_OneTimerList;
    for (auto& t : copy) t->Update(now);
  }

  if (!m_LoopTimerList.empty()) {
    // The pass walks a copy: a timer added by a callback takes its first turn next tick, one
    // removed by id before its turn takes none.
    auto copy = m_LoopTimerList;
    std::vector<LoopTimeEvent*> noted;
    for (auto& t : copy) {
      if (t->m_Removed) continue;
      t->Update(now);
      if (t->m_bDel) noted.push_back(t.get());
    }
    if (!noted.empty())
      std::erase_if(m_LoopTimerList, [&](const auto& t) {
        if (std::find(noted.begin(), noted.end(), t.get()) == noted.end()) return false;
        t->m_Removed = true;
        return true;
      });
  }
}

}  // namespace QAV
