// tessar-bench-goals GOALS REPORT.json...: prints every goal of the table beside the figure the
// benchmark reports printed, and exits 1 when a goal is missed or its benchmark did not run.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/benchgoals/Goals.h"

int main(int argc, char** argv) {
  using namespace tessar::benchgoals;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s GOALS REPORT.json...\n", argv[0]);
    return 2;
  }
  std::ifstream goalFile(argv[1]);
  if (!goalFile) {
    std::fprintf(stderr, "cannot read the goal table %s\n", argv[1]);
    return 2;
  }
  std::stringstream text;
  text << goalFile.rdbuf();
  std::vector<Goal> goals;
  std::string error;
  if (!parseGoals(text.str(), &goals, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 2;
  }
  std::vector<nlohmann::json> reports;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i]);
    std::stringstream raw;
    raw << in.rdbuf();
    auto report = parseReport(raw.str());
    if (report.is_discarded()) {
      // A benchmark that crashed leaves a partial report; its goals then show as not run.
      std::fprintf(stderr, "skipping %s: not a complete benchmark report\n", argv[i]);
      continue;
    }
    reports.push_back(std::move(report));
  }
  auto rows = check(goals, reports);
  std::cout << format(rows);
  return allMet(rows) ? 0 : 1;
}
