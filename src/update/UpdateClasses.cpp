/*
 * Registers the download component through its class object and clears the static state that
 * outlives a run.
 */
#include "src/update/UpdateClasses.h"

#include "src/update/DownloadManager.h"
#include "src/update/MD5Util.h"

namespace tessar {

void registerUpdateClasses() { DownloadManager::staticClass(); }

void resetUpdateState() {
  DownloadManager::hooks() = {};
  MD5Util::progress = 0;
}

}  // namespace tessar
