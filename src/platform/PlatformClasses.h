#pragma once
namespace tessar {
// Adds CustomApi's Lua functions to the binding's registrars and gives the Lua manager its HTTP
// service.
void registerPlatformClasses();
// Puts the process-wide state back as at start: the socket API's tables and counters and the
// HTTP transport.
void resetPlatformState();
}  // namespace tessar
