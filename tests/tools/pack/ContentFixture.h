/*
 * Lays out under a given folder a fixed input tree whose file count, sizes and references
 * PackerTest repeats as expected values, so a change here has to be matched there.
 */
#pragma once
// A small content folder for the packer: templates sharing data assets, a text asset, scenes and
// raw files.
#include <filesystem>

#include "support/TestSupport.h"

namespace content_fixture {

inline void writeContent(const std::filesystem::path& c) {
  using testing_support::writeFile;
  writeFile(c / "assets/Arts/Tex/Shared.json", R"({"kind":"data","data":{"size":64}})");
  writeFile(c / "assets/Arts/Tex/Other.json", R"({"kind":"data","data":{"size":32}})");
  writeFile(c / "assets/Arts/Mat/Mid.json",
            R"({"kind":"template","root":{"name":"Mid","components":[{"type":"Any","fields":{"t":{"asset":"Arts/Tex/Shared"}}}]}})");
  writeFile(c / "assets/Arts/Prefab/A.json",
            R"({"kind":"template","root":{"name":"A","components":[{"type":"Any","fields":{"t":{"asset":"Arts/Tex/Shared"}}}]}})");
  // B reaches Shared only through Mid, which tells complete dependency lists from direct ones. Its
  // reference to Other is in lower case, unlike the file, so it resolves only if case is ignored.
  writeFile(c / "assets/Arts/Prefab/B.json",
            R"({"kind":"template","root":{"name":"B","components":[{"type":"Any","fields":{"m":{"asset":"Arts/Mat/Mid"},"o":{"asset":"arts/tex/other"}}}]}})");
  writeFile(c / "assets/Arts/Prefab/C.json", R"({"kind":"template","root":{"name":"C","children":[{"name":"Part"}]}})");
  writeFile(c / "assets/Config/Hello.txt", "hello world");
  writeFile(c / "scenes/Start.json", R"({"kind":"scene","objects":[{"name":"StartRoot"}]})");
  writeFile(c / "scenes/Main.json", R"({"kind":"scene","objects":[{"name":"MainRoot"}]})");
  writeFile(c / "scenes/Level1.json",
            R"({"kind":"scene","objects":[{"name":"LevelRoot","components":[{"type":"Any","fields":{"t":{"asset":"Arts/Tex/Other"}}}]}]})");
  // With its newline this is 14 bytes, the size PackerTest looks for in the file list.
  writeFile(c / "files/lua/Main.lua", "print('main')\n");
}

}  // namespace content_fixture
