// Every class described in the engine and the system is known by name once the host has run the
// libraries' registrations: a class whose library registration misses it fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/Classes.h"
#include "engine/core/ClassDesc.h"
#include "support/TestSupport.h"

namespace {
namespace fs = std::filesystem;

// The names given to ENGINE_CLASS in every header and source below engine/ and src/.
std::set<std::string> describedClasses() {
  const std::regex decl(R"(ENGINE_CLASS\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*,)");
  std::set<std::string> names;
  for (const char* root : {"engine", "src"}) {
    for (const auto& e : fs::recursive_directory_iterator(testing_support::sourceDir() / root)) {
      auto ext = e.path().extension();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      std::string s = text.str();
      for (std::sregex_iterator it(s.begin(), s.end(), decl), end; it != end; ++it) {
        std::string name = (*it)[1];
        if (name != "T") names.insert(name);  // the macro's own definition
      }
    }
  }
  return names;
}

TEST(Registration, EveryDescribedClassIsKnownByName) {
  auto names = describedClasses();
  ASSERT_GT(names.size(), 50u) << "the scan found too few classes; is TESSAR_SOURCE_DIR right?";
  tessar::app::registerAllClasses();
  for (const auto& n : names) EXPECT_NE(engine::ClassRegistry::find(n), nullptr) << n << " is not registered";
}

}  // namespace
