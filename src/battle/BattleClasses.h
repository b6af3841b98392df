#pragma once
// Makes the battle's classes known by name (scenes, templates, Lua) and registers the enumerations
// Lua sees by name; resets the battle's statics between runs.

namespace tessar::battle {

void registerClasses();
void resetStatics();

}  // namespace tessar::battle
