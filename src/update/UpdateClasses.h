#pragma once
namespace tessar {
// Makes the update flow's component known by name.
void registerUpdateClasses();
// Puts the process-wide state back as at start: the update flow's hooks and the MD5 progress
// counter.
void resetUpdateState();
}  // namespace tessar
