#pragma once
// Makes every class of the engine and the system known by name, so that scenes, templates and
// Lua can name them. Static libraries drop self-registration, so the list is explicit.
namespace tessar::app {
void registerAllClasses();
}
