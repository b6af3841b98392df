#pragma once
// What the host tells the scripts and asks of them: the global table `Host` (the options the
// sample scripts read, such as Host.battle, the map to enter), and the battle's summary line.
#include <string>

namespace tessar::app {

// Sets Host.battle for every Lua state opened from now on (0: the scripts decide).
void setHostBattle(int map);

// Battle.Summary() of the running scripts, or empty when there is no battle or no summary.
std::string battleSummary();

}  // namespace tessar::app
