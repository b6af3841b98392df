#pragma once
namespace engine {
// Puts the process-wide state back as at start: the folders and the preference store (memory
// only; the next read loads the file of the folder then set).
void resetPlatformState();
}  // namespace engine
