#pragma once
// Shared by the fuzz targets: a quiet log, the world on this thread, and one scratch folder per
// process (removed at exit) for the entry points that read files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz_support {

// Once per process: marks the main thread, silences the log echo, resets the world.
void init();
// A folder of its own under the system's temporary folder, created on first use.
const std::filesystem::path& scratch();
// Writes bytes to a file, replacing it.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

inline std::string text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

}  // namespace fuzz_support
