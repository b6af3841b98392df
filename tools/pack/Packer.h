#pragma once
// Turns a content folder into bundles, the manifest bundle and the file lists:
//   content/assets/<Path>.json|.txt|.bytes -> out/<game>/<path lower>.ab (one bundle per asset)
//   content/scenes/<Name>.json             -> out/<game>/scenes/<name lower>.ab
//   content/files/**                       -> copied to out/ as they are
//   out/<game>/<game>                       the manifest bundle; out/files.txt, out/filesmd5.txt
// An asset referred to as {"asset": "Path"} becomes a dependency of the referring bundle.
#include <string>

namespace tessar_pack {

struct PackOptions {
  std::string contentDir;
  std::string outDir;
  std::string gameName = "tessar";
};

// False with a message naming the offending file: a malformed document, a reference to a missing
// asset, a cycle of dependencies, two assets of one name.
bool pack(const PackOptions& options, std::string& error);

}  // namespace tessar_pack
