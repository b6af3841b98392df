#include "tools/pack/FileList.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/platform/Crypto.h"
#include "engine/platform/Files.h"

namespace tessar_pack {
namespace fs = std::filesystem;

namespace {
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

bool writeFileLists(const std::string& folder, std::string& error) {
  std::vector<std::string> rel;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string full = it->path().generic_string();
    if (endsWith(full, "files.txt") || endsWith(full, "filesmd5.txt") || endsWith(full, ".meta") ||
        endsWith(full, ".DS_Store") || endsWith(full, ".bak") || endsWith(full, ".apk"))
      continue;
    rel.push_back(fs::relative(it->path(), folder).generic_string());
  }
  if (ec) {
    error = "cannot walk " + folder + ": " + ec.message();
    return false;
  }
  std::sort(rel.begin(), rel.end());
  std::string list;
  for (auto& r : rel) {
    if (r.find(',') != std::string::npos || r.find('=') != std::string::npos) {
      error = r + ": a listed path may not hold \",\" or \"=\"";
      return false;
    }
    std::string full = engine::joinPath(folder, r);
    auto md5 = engine::md5HexOfFile(full);
    list += r + "=" + std::to_string(engine::fileSize(full)) + "," + md5.value_or("") + "\n";
  }
  if (!engine::writeFileAtomic(engine::joinPath(folder, "files.txt"), list, &error)) return false;
  return engine::writeFileAtomic(engine::joinPath(folder, "filesmd5.txt"), engine::md5Hex(list), &error);
}

}  // namespace tessar_pack
