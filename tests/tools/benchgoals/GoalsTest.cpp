/*
 * Feeds goal lines and benchmark reports through the library and compares the rows that come out.
 * Goal text becomes a vector of Goal in parseGoals, check joins that vector with the reports, and
 * format and allMet read the resulting rows. The reports are written inline in the shape Google
 * Benchmark emits, so no benchmark has to run. Each test builds its own goals and reports and
 * shares no state with the others.
 */
#include <gtest/gtest.h>

#include "tools/benchgoals/Goals.h"

namespace {
using namespace tessar::benchgoals;
using nlohmann::json;

TEST(BenchGoals, RejectsMalformedLinesByNumber) {
  // The refused lines cover a missing limit, an unknown operator, a limit that is not wholly a
  // number, words left over and a missing measure.
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"BM_A ratio <= 2", true},
      {"BM_A ratio info", true},
      {"  # only a comment", true},
      {"BM_A ratio <= 2  # trailing comment", true},
      {"BM_A ratio <=", false},
      {"BM_A ratio == 2", false},
      {"BM_A ratio <= two", false},
      {"BM_A ratio <= 2x", false},
      {"BM_A ratio <= 2 3", false},
      {"BM_A ratio info 2", false},
      {"BM_A", false},
  };
  for (const Case& c : cases) {
    std::vector<Goal> goals;
    std::string error;
    const std::string text = std::string("BM_First x < 1\n") + c.line + "\n";
    EXPECT_EQ(parseGoals(text, &goals, &error), c.ok) << c.line;
    if (!c.ok) {
      EXPECT_NE(error.find("goal line 2"), std::string::npos) << error;
    }
  }
}

TEST(BenchGoals, ReadsMediansPrefixesAndTimes) {
  // One repeated run (aggregates), one plain run iterated thrice, a run timed in milliseconds.
  json report = json::parse(R"({"benchmarks": [
    {"name": "BM_Path/4/iterations:20", "run_name": "BM_Path/4/iterations:20", "run_type": "iteration", "ratio": 9.0},
    {"name": "BM_Path/4/iterations:20_mean", "run_name": "BM_Path/4/iterations:20", "run_type": "aggregate", "aggregate_name": "mean", "ratio": 5.0},
    {"name": "BM_Path/4/iterations:20_median", "run_name": "BM_Path/4/iterations:20", "run_type": "aggregate", "aggregate_name": "median", "ratio": 0.9},
    {"name": "BM_Path/40", "run_name": "BM_Path/40", "run_type": "iteration", "ratio": 3.0},
    {"name": "BM_Ratios", "run_name": "BM_Ratios", "run_type": "iteration", "object_new": 1.2},
    {"name": "BM_Ratios", "run_name": "BM_Ratios", "run_type": "iteration", "object_new": 1.9},
    {"name": "BM_Ratios", "run_name": "BM_Ratios", "run_type": "iteration", "object_new": 1.4},
    {"name": "BM_Restore", "run_name": "BM_Restore", "run_type": "iteration", "real_time": 0.25, "time_unit": "ms"}
  ]})");
  std::vector<Goal> goals;
  ASSERT_TRUE(parseGoals("BM_Path/4 ratio <= 1\n"
                         "BM_Ratios object_new <= 1.5\n"
                         "BM_Restore real_time_us < 200\n"
                         "BM_Ratios vector_new <= 1.5\n"
                         "BM_Restore real_time_us info\n",
                         &goals, nullptr));
  // Each of these goals yields one row, so rows[i] belongs to the i-th goal line above.
  auto rows = check(goals, {report});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].run, "BM_Path/4/iterations:20");  // not BM_Path/40
  EXPECT_DOUBLE_EQ(rows[0].value, 0.9);                // the median aggregate, not an iteration
  EXPECT_EQ(rows[0].outcome, Outcome::Met);
  // 1.2, 1.9 and 1.4 sort to 1.2, 1.4, 1.9, and index 3 / 2 = 1 picks 1.4.
  EXPECT_DOUBLE_EQ(rows[1].value, 1.4);  // the median of the iterations
  EXPECT_EQ(rows[1].outcome, Outcome::Met);
  // 0.25 ms becomes 250 us, which is over the limit of 200.
  EXPECT_DOUBLE_EQ(rows[2].value, 250);
  EXPECT_EQ(rows[2].outcome, Outcome::Missed);
  EXPECT_EQ(rows[3].outcome, Outcome::NotRun);  // no run carries the counter
  EXPECT_EQ(rows[4].outcome, Outcome::Info);
  EXPECT_FALSE(allMet(rows));
  const std::string table = format(rows);
  EXPECT_NE(table.find("MISSED"), std::string::npos);
  EXPECT_NE(table.find("NOT RUN"), std::string::npos);
  // Five rows less the info row leave four goals: two met, one missed, one not run.
  EXPECT_NE(table.find("2 of 4 goals met"), std::string::npos) << table;

  rows = check({goals[0], goals[1], goals[4]}, {report});
  EXPECT_TRUE(allMet(rows));  // info rows never fail
}

TEST(BenchGoals, EveryCoveredRunIsChecked) {
  json report = json::parse(R"({"benchmarks": [
    {"name": "BM_Grid/4", "run_name": "BM_Grid/4", "run_type": "iteration", "p99_ratio": 0.4},
    {"name": "BM_Grid/8", "run_name": "BM_Grid/8", "run_type": "iteration", "p99_ratio": 1.1}
  ]})");
  std::vector<Goal> goals;
  ASSERT_TRUE(parseGoals("BM_Grid p99_ratio <= 1\n", &goals, nullptr));
  // The empty object has no "benchmarks" array; it must be passed over without adding a row.
  auto rows = check(goals, {report, json::object()});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].outcome, Outcome::Met);
  EXPECT_EQ(rows[1].run, "BM_Grid/8");
  EXPECT_EQ(rows[1].outcome, Outcome::Missed);
}

TEST(BenchGoals, ReportsWithNaNStatisticsStillRead) {
  // Bare NaN and -Infinity are not JSON, so this text parses only after parseReport has replaced
  // them.
  json report = parseReport(R"({"benchmarks": [{"name": "BM_A_cv", "run_name": "BM_A", "run_type": "aggregate",
    "aggregate_name": "cv", "disagree": NaN, "spread": -Infinity, "label": "nan \"inf\" stays"},
    {"name": "BM_A_median", "run_name": "BM_A", "run_type": "aggregate", "aggregate_name": "median", "ratio": 0.5}]})");
  ASSERT_FALSE(report.is_discarded());
  EXPECT_TRUE(report["benchmarks"][0]["disagree"].is_null());
  // The escaped quotes matter: if the first one ended the string, inf after it would be turned
  // into null.
  EXPECT_EQ(report["benchmarks"][0]["label"], "nan \"inf\" stays");
  std::vector<Goal> goals;
  ASSERT_TRUE(parseGoals("BM_A ratio < 1\n", &goals, nullptr));
  EXPECT_TRUE(allMet(check(goals, {report})));
  EXPECT_TRUE(parseReport(R"({"benchmarks": [{"name": "BM_A", "ratio": 0.)").is_discarded());  // cut short
}

}  // namespace
