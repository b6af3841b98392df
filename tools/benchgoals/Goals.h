#pragma once
// Checks the figures of Google Benchmark JSON reports against a table of goals.
//
// A goal line reads `<benchmark> <measure> <op> <limit>`, with op one of <, <=, >, >= or `info`
// (printed, never failing; no limit). `#` starts a comment. <benchmark> is a run name, or its
// prefix up to a '/', so "BM_DungeonPath/4" covers "BM_DungeonPath/4/iterations:20000".
// <measure> is a counter of the run, or real_time_us / cpu_time_us. Where a run was repeated,
// its median aggregate is read; otherwise the median of its iterations' values.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessar::benchgoals {

struct Goal {
  std::string benchmark, measure, op;
  double limit = 0;
  int line = 0;
};

enum class Outcome { Met, Missed, NotRun, Info };

struct Row {
  Goal goal;
  std::string run;  // the run read, empty when none matched
  double value = 0;
  Outcome outcome = Outcome::NotRun;
};

// Parses one JSON report. Google Benchmark writes a statistic of all-zero values (a coefficient of
// variation) as a bare NaN or Inf, which JSON has no word for: those read as null. A report that is
// still not JSON (a run that crashed mid-way) is discarded.
nlohmann::json parseReport(const std::string& text);

// Parses the goal table; a malformed line is reported in *error and stops the parse.
bool parseGoals(const std::string& text, std::vector<Goal>* goals, std::string* error);

// One row per goal and per run it covers, in the goal table's order then the runs' order.
std::vector<Row> check(const std::vector<Goal>& goals, const std::vector<nlohmann::json>& reports);

// The rows as an aligned table, and a last line counting what was met.
std::string format(const std::vector<Row>& rows);

bool allMet(const std::vector<Row>& rows);

}  // namespace tessar::benchgoals
