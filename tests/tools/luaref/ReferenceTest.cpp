// docs/lua-reference.md is what the binding registers, word for word.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/TestSupport.h"

namespace {

// Returns what the tool writes to standard output, or an empty string when the pipe cannot be
// opened.
std::string runTool() {
  std::string out;
  FILE* p = popen(TESSAR_LUAREF_EXE, "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // pclose waits for the tool and gives its wait status, which is 0 only after a normal exit with
  // code 0.
  EXPECT_EQ(pclose(p), 0) << "the reference tool failed";
  return out;
}

TEST(LuaReference, TheCheckedInReferenceMatchesTheBinding) {
  std::string generated = runTool();
  // Stops here on no output, so a tool that did not start is not reported as a disagreement with
  // the document.
  ASSERT_FALSE(generated.empty());
  std::string checkedIn = testing_support::readFile(testing_support::sourceDir() / "docs/lua-reference.md");
  EXPECT_TRUE(generated == checkedIn)
      << "docs/lua-reference.md and the binding disagree; regenerate it with:\n"
      << "  cmake --build build/test --target tessar-luaref && build/test/tools/luaref/tessar-luaref > docs/lua-reference.md";
}

TEST(LuaReference, NamesWhatScriptsUse) {
  std::string r = runTool();
  for (const char* s : {"### SceneObject", "`SetActive`", "`position` | field | Vector3", "### LuaBit", "`OrParams`",
                        "### CustomApi", "`mkint64`", "| `Vector3` |", "`Cross`", "## Delegates", "`UIHelper.EventDelegate`"})
    EXPECT_NE(r.find(s), std::string::npos) << s;
}

}  // namespace
