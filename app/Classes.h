#pragma once
// The host makes every library's classes and Lua members known, each through the library's own
// registration function (static libraries drop self-registration), and can put every library's
// process-wide state back.
namespace tessar::app {
void registerAllClasses();
void resetAllState();
}  // namespace tessar::app
