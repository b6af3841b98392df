#pragma once
// A small number per thread, for the loaders' thread checks and their messages.
#include <cstdint>

namespace tessar {

int32_t currentThreadNumber();

}  // namespace tessar
