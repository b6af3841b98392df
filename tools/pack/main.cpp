// tessar-pack CONTENT_DIR OUT_DIR [GAME_NAME] [options]: packs a content folder (see Packer.h).
#include <iostream>
#include <string>

#include "tools/pack/Packer.h"

namespace {
const char* kUsage = R"(usage: tessar-pack CONTENT_DIR OUT_DIR [GAME_NAME] [options]
  --settings FILE   copy the build settings file FILE into OUT_DIR as settings.json (the package)
  --server          lay OUT_DIR out as a resource server folder: OUT_DIR/pingip.txt, and the pack
                    in OUT_DIR/<version>/<platform>/
  --version ID      the version folder of --server and the base archive's name   [qtrandroid_12]
  --platform NAME   the platform folder of --server                              [and]
  --base-archive    also write <version>.zip (every listed file) and zipSize.txt beside the lists
)";
}  // namespace

// Returns 2 with the usage text for bad arguments, 1 when the pack itself fails and 0 on success.
// Errors go to standard error.
int main(int argc, char** argv) {
  tessar_pack::PackOptions o;
  int plain = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Captures the loop index by reference: taking a value advances it, so the loop does not read
    // that value again as an argument of its own. Returns false when the option is the last
    // argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    bool ok = true;
    // The known options must be tested before the general "--" case, which rejects what is left.
    // Plain arguments are then assigned by position, and a fourth one is an error.
    if (a == "--settings") ok = value(o.settingsFile);
    else if (a == "--version") ok = value(o.version);
    else if (a == "--platform") ok = value(o.platform);
    else if (a == "--server") o.server = true;
    else if (a == "--base-archive") o.baseArchive = true;
    else if (a.rfind("--", 0) == 0) ok = false;
    else if (plain == 0) o.contentDir = a, ++plain;
    else if (plain == 1) o.outDir = a, ++plain;
    else if (plain == 2) o.gameName = a, ++plain;
    else ok = false;
    if (!ok) {
      std::cerr << "tessar-pack: bad argument '" << a << "'\n" << kUsage;
      return 2;
    }
  }
  // The two folders are required; without a third plain argument the game name keeps its default
  // from PackOptions.
  if (plain < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string error;
  if (!tessar_pack::pack(o, error)) {
    std::cerr << "tessar-pack: " << error << "\n";
    return 1;
  }
  return 0;
}
