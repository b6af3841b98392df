/*
 * Writes the two lists of a package folder and zips the same kind of path set into one archive.
 * Both functions take paths relative to the folder, sort their own copy and return a message
 * through the error string. The list is built whole in memory before anything is written, and the
 * archive grows under a temporary name that is renamed when complete.
 */
#include "tools/pack/FileList.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "engine/platform/Crypto.h"
#include "engine/platform/Files.h"

namespace tessar_pack {

bool writeFileLists(const std::string& folder, std::vector<std::string> paths, std::string& error) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::string list;
  for (auto& r : paths) {
    // These characters separate the fields of a list line, so a path holding one could not be
    // split back.
    if (r.find(',') != std::string::npos || r.find('=') != std::string::npos) {
      error = r + ": a listed path may not hold \",\" or \"=\"";
      return false;
    }
    std::string full = engine::joinPath(folder, r);
    std::string why;
    std::optional<std::string> line = engine::fileListLine(r, full, &why);
    if (!line) {
      error = full + ": cannot read: " + why;
      return false;
    }
    list += *line;
  }
  if (!engine::writeFileAtomic(engine::joinPath(folder, "files.txt"), list, &error)) return false;
  // The digest comes from the same string that went into files.txt, and only after that write
  // succeeded.
  return engine::writeFileAtomic(engine::joinPath(folder, "filesmd5.txt"), engine::md5Hex(list), &error);
}

bool writeBaseArchive(const std::string& folder, std::vector<std::string> paths, const std::string& archive,
                      const std::string& sizeFile, std::string& error) {
  std::sort(paths.begin(), paths.end());  // in the lists' order
  std::string temp = archive + ".part";
  int err = 0;
  zip_t* z = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) {
    error = "cannot create " + temp;
    return false;
  }
  for (const auto& rel : paths) {
    std::string full = engine::joinPath(folder, rel);
    // libzip reads the file's data at zip_close, so the file must stay in place until then.
    zip_source_t* s = zip_source_file(z, full.c_str(), 0, -1);
    zip_int64_t at = s ? zip_file_add(z, rel.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (at < 0) {
      // A successful add hands the source to the archive; after a failed one it is still ours to
      // free.
      if (s) zip_source_free(s);
      error = full + ": cannot add to the base archive: " + zip_strerror(z);
      zip_discard(z);
      engine::removeFile(temp);
      return false;
    }
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(at), 0, 0);
  }
  if (zip_close(z) != 0) {
    error = "cannot write " + archive + ": " + zip_strerror(z);
    zip_discard(z);
    engine::removeFile(temp);
    return false;
  }
  if (std::rename(temp.c_str(), archive.c_str()) != 0) {
    error = "cannot write " + archive;
    engine::removeFile(temp);
    return false;
  }
  long long bytes = engine::fileSize(archive);
  // Rounds up in units of 1,000,000 bytes: 1,000,001 gives 2, and the floor of 1 covers an empty
  // archive.
  long long mb = std::max(1LL, (bytes + 999999) / 1000000);
  return engine::writeFileAtomic(sizeFile, std::to_string(mb), &error);
}

}  // namespace tessar_pack
