// tessar-pack CONTENT_DIR OUT_DIR [GAME_NAME]
#include <iostream>

#include "tools/pack/Packer.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: tessar-pack CONTENT_DIR OUT_DIR [GAME_NAME]\n";
    return 2;
  }
  tessar_pack::PackOptions o;
  o.contentDir = argv[1];
  o.outDir = argv[2];
  if (argc == 4) o.gameName = argv[3];
  std::string error;
  if (!tessar_pack::pack(o, error)) {
    std::cerr << "tessar-pack: " << error << "\n";
    return 1;
  }
  return 0;
}
