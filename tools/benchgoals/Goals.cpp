/*
 * Turns goal lines and benchmark reports into a verdict per goal. parseReport makes the report
 * text acceptable to the JSON parser, parseGoals reads the goal lines, check joins the two into
 * rows, and format and allMet work from those rows alone. check first gathers the entries of all
 * reports by run name and then looks up each goal among the runs. It holds pointers into the
 * reports while it works, and nothing is kept between calls.
 */
#include "tools/benchgoals/Goals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace tessar::benchgoals {
namespace {

// A goal covers the run of the same name and those that continue it after a slash: BM_Path/4
// covers BM_Path/4/iterations:20, but not BM_Path/40.
bool covers(const std::string& goal, const std::string& run) {
  return run == goal || (run.size() > goal.size() && run.compare(0, goal.size(), goal) == 0 && run[goal.size()] == '/');
}

double toMicroseconds(double t, const std::string& unit) {
  if (unit == "ns") return t / 1e3;
  if (unit == "ms") return t * 1e3;
  if (unit == "s") return t * 1e6;
  return t;  // us
}

// Returns false and leaves *out alone when the measure is missing or not a number, which includes
// the null that parseReport writes for NaN. The two _us names are read from the report's time
// fields and converted; a missing unit counts as ns.
bool readMeasure(const nlohmann::json& entry, const std::string& measure, double* out) {
  if (measure == "real_time_us" || measure == "cpu_time_us") {
    const char* key = measure == "real_time_us" ? "real_time" : "cpu_time";
    if (!entry.contains(key) || !entry[key].is_number()) return false;
    *out = toMicroseconds(entry[key].get<double>(), entry.value("time_unit", "ns"));
    return true;
  }
  if (!entry.contains(measure) || !entry[measure].is_number()) return false;
  *out = entry[measure].get<double>();
  return true;
}

// Whatever is not one of the first three is taken as >=, so callers must pass only operators that
// parseGoals accepts as comparisons.
bool holds(const std::string& op, double v, double limit) {
  if (op == "<") return v < limit;
  if (op == "<=") return v <= limit;
  if (op == ">") return v > limit;
  return v >= limit;
}

// Four significant digits for display, so 0.123456 prints as 0.1235; verdicts use the full value.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

}  // namespace

// Replaces bare NaN and infinity words, which JSON does not allow, by null. Text that still does
// not parse gives a discarded value instead of an exception, so callers test is_discarded().
nlohmann::json parseReport(const std::string& text) {
  // Outside strings only: a benchmark's label may well say "nan".
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      out += c;
      // The character after a backslash is copied along with it, so \" does not end the string.
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    size_t len = 0;
    // The signed forms are needed because replacing the word alone would leave -null, which does
    // not parse.
    for (const char* word : {"-NaN", "NaN", "-nan", "nan", "-Infinity", "Infinity", "-inf", "inf"})
      if (text.compare(i, std::strlen(word), word) == 0) {
        len = std::strlen(word);
        break;
      }
    if (len) {
      out += "null";
      // The loop adds one more: for NaN at 10, i becomes 12 here and 13 on the next round.
      i += len - 1;
    } else {
      out += c;
    }
  }
  return nlohmann::json::parse(out, nullptr, false);
}

// Appends to *goals and stops at the first malformed line; goals read before it stay in the
// vector. error may be null.
bool parseGoals(const std::string& text, std::vector<Goal>* goals, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    Goal g;
    g.line = n;
    // Blank and comment-only lines are skipped but still counted, so n matches the line in the
    // text.
    if (!(words >> g.benchmark)) continue;
    std::string limit, extra;
    // A missing word leaves its string and the later ones empty, so the single test below catches
    // short lines.
    words >> g.measure >> g.op >> limit;
    const bool info = g.op == "info";
    const bool comparison = g.op == "<" || g.op == "<=" || g.op == ">" || g.op == ">=";
    bool ok = !g.measure.empty() && (info ? limit.empty() : comparison && !limit.empty()) && !(words >> extra);
    if (ok && comparison) {
      try {
        size_t used = 0;
        g.limit = std::stod(limit, &used);
        // stod accepts a number with a tail: for 2x it uses one character of two, and the line is
        // refused.
        ok = used == limit.size();
      } catch (const std::exception&) {
        ok = false;
      }
    }
    if (!ok) {
      if (error) *error = "goal line " + std::to_string(n) + ": expected '<benchmark> <measure> <op> <limit>' or '<benchmark> <measure> info'";
      return false;
    }
    goals->push_back(g);
  }
  return true;
}

std::vector<Row> check(const std::vector<Goal>& goals, const std::vector<nlohmann::json>& reports) {
  // Every run in report order, with its median aggregate or its iterations.
  struct Run {
    // When set, the iterations are ignored. A later median for the same run name replaces an
    // earlier one.
    const nlohmann::json* median = nullptr;
    std::vector<const nlohmann::json*> iterations;
  };
  // The map sorts by name, so this vector keeps the order in which the runs first appeared.
  std::vector<std::string> order;
  std::map<std::string, Run> runs;
  for (const auto& report : reports) {
    if (!report.contains("benchmarks") || !report["benchmarks"].is_array()) continue;
    for (const auto& b : report["benchmarks"]) {
      // Iterations and aggregates of a run share run_name, while name may carry a suffix such as
      // _median.
      std::string name = b.value("run_name", b.value("name", ""));
      if (name.empty()) continue;
      if (!runs.count(name)) order.push_back(name);
      Run& r = runs[name];
      if (b.value("run_type", "iteration") == "aggregate") {
        if (b.value("aggregate_name", "") == "median") r.median = &b;
      } else {
        r.iterations.push_back(&b);
      }
    }
  }
  std::vector<Row> rows;
  for (const Goal& g : goals) {
    bool any = false;
    for (const std::string& name : order) {
      if (!covers(g.benchmark, name)) continue;
      const Run& r = runs[name];
      Row row{g, name, 0, Outcome::NotRun};
      bool found = false;
      if (r.median) {
        found = readMeasure(*r.median, g.measure, &row.value);
      } else {
        std::vector<double> values;
        for (const auto* it : r.iterations) {
          double v;
          if (readMeasure(*it, g.measure, &v)) values.push_back(v);
        }
        if (!values.empty()) {
          std::sort(values.begin(), values.end());
          // For an even count this is the upper of the two middle values: of 1, 2, 3, 4 it takes
          // 3.
          row.value = values[values.size() / 2];
          found = true;
        }
      }
      if (!found) continue;  // this run lacks the measure; another run of the goal may carry it
      any = true;
      row.outcome = g.op == "info" ? Outcome::Info : holds(g.op, row.value, g.limit) ? Outcome::Met : Outcome::Missed;
      rows.push_back(row);
    }
    // A goal that produced no row still gets one, so a benchmark that was renamed or left out
    // makes allMet false.
    if (!any) rows.push_back(Row{g, "", 0, Outcome::NotRun});
  }
  return rows;
}

std::string format(const std::vector<Row>& rows) {
  // The starting widths are the lengths of the headings "benchmark" and "measure".
  size_t wRun = 9, wMeasure = 7;
  for (const Row& r : rows) {
    wRun = std::max(wRun, (r.run.empty() ? r.goal.benchmark : r.run).size());
    wMeasure = std::max(wMeasure, r.goal.measure.size());
  }
  std::ostringstream out;
  char buf[512];
  std::snprintf(buf, sizeof buf, "%-*s  %-*s  %10s  %-10s  %s\n", int(wRun), "benchmark", int(wMeasure), "measure", "value", "goal", "");
  out << buf;
  int met = 0, goals = 0;
  for (const Row& r : rows) {
    const std::string goal = r.goal.op == "info" ? "" : r.goal.op + " " + number(r.goal.limit);
    const char* verdict = r.outcome == Outcome::Met ? "met" : r.outcome == Outcome::Missed ? "MISSED" : r.outcome == Outcome::NotRun ? "NOT RUN" : "";
    // Info rows are printed but stay out of both counts.
    if (r.outcome != Outcome::Info) {
      ++goals;
      met += r.outcome == Outcome::Met;
    }
    std::snprintf(buf, sizeof buf, "%-*s  %-*s  %10s  %-10s  %s\n", int(wRun), (r.run.empty() ? r.goal.benchmark : r.run).c_str(),
                  int(wMeasure), r.goal.measure.c_str(), r.outcome == Outcome::NotRun ? "-" : number(r.value).c_str(), goal.c_str(), verdict);
    out << buf;
  }
  out << met << " of " << goals << " goals met\n";
  return out.str();
}

// An empty list counts as met, since no row in it failed.
bool allMet(const std::vector<Row>& rows) {
  return std::none_of(rows.begin(), rows.end(), [](const Row& r) { return r.outcome == Outcome::Missed || r.outcome == Outcome::NotRun; });
}

}  // namespace tessar::benchgoals
