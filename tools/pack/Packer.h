#pragma once
// Turns a content folder into bundles, the manifest bundle and the file lists:
//   content/assets/<Path>.json|.txt|.bytes -> out/<game>/<path lower>.ab (one bundle per asset)
//   content/scenes/<Name>.json             -> out/<game>/scenes/<name lower>.ab
//   content/files/**                       -> copied to out/ as they are
//   out/<game>/<game>                       the manifest bundle; out/files.txt, out/filesmd5.txt
// An asset referred to as {"asset": "Path"} becomes a dependency of the referring bundle. The
// lists name only what this pack wrote, whatever else the folder holds. Options add the package's
// settings file, lay the folder out as a resource server folder and build the base archive.
#include <string>

namespace tessar_pack {

struct PackOptions {
  std::string contentDir;
  std::string outDir;
  std::string gameName = "tessar";
  // A build settings file (JSON object) copied into the output folder as "settings.json": the
  // package's. Not with `server`, whose folder everyone can read.
  std::string settingsFile = {};
  // Lay out `outDir` as a resource server folder: "pingip.txt" at its top and the pack in
  // <version>/<platform>/ below it.
  bool server = false;
  std::string version = {};   // empty: the system's own version id
  std::string platform = {};  // empty: the system's own platform folder name
  // Beside the lists, the base archive "<version>.zip" of every listed file and "zipSize.txt"
  // (its size in MB): what a small package unpacks on its first run. Neither is listed.
  bool baseArchive = false;
};

// The folder the bundles and lists go to: outDir, or its version and platform folder.
std::string packFolder(const PackOptions& options);

// False with a message naming the offending file: a malformed document, a reference to a missing
// asset, a cycle of dependencies, two assets of one name, a file that cannot be read.
bool pack(const PackOptions& options, std::string& error);

}  // namespace tessar_pack
