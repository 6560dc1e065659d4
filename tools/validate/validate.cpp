/*
 * Sets up the command line of the validate command, runs the chosen checks one after another and
 * prints the result as text or JSON. The table from validationChecks() feeds the help text, the
 * accepted names and the selection, so a new entry there reaches all three. Each check runs
 * through runIsolated with a time limit and yields a CheckOutcome, which --strict may turn into a
 * failure before it is counted and printed. The exit code depends on the failures left after that.
 */
#include "tools/validate/validate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tools/validate/validation_checks.h"
#include "tools/zem/json_text.h"

namespace {

constexpr int kSomeCheckFailed = 1;

struct CheckLine {
  std::string name;
  CheckOutcome outcome;
};

std::string checkNames() {
  std::string names;
  for (const ValidationCheck& check : validationChecks()) {
    names += std::string(names.empty() ? "" : ", ") + check.name;
  }
  return names;
}

void printLine(const CheckLine& line) {
  // The note and warning lines below start with six spaces, the width of "PASS" and its two
  // blanks, so their text lines up with this one.
  std::printf("%s  %-20s %s\n", line.outcome.passed ? "PASS" : "FAIL", line.name.c_str(),
              line.outcome.seen.c_str());
  for (const std::string& note : line.outcome.notes) {
    std::printf("      %-20s info: %s\n", "", note.c_str());
  }
  for (const std::string& warning : line.outcome.warnings) {
    std::printf("      %-20s warning: %s\n", "", warning.c_str());
  }
  // Shows the line before the next check starts, which may take as long as the timeout; output to
  // a pipe would otherwise wait in the buffer.
  std::fflush(stdout);
}

void printJsonTexts(const std::vector<std::string>& texts) {
  for (std::size_t n = 0; n < texts.size(); ++n) {
    std::printf("%s%s", n ? ", " : "", jsonString(texts[n]).c_str());
  }
}

void printJson(const std::string& plugin, const std::vector<CheckLine>& lines, int failed,
               int warnings) {
  // The formats put no quotes around names and texts, so jsonString has to supply them along with
  // the escaping.
  std::printf("{\n  \"plugin\": %s,\n  \"checks\": [", jsonString(plugin).c_str());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CheckOutcome& outcome = lines[i].outcome;
    // The comma goes before every element but the first, which keeps the array valid for one check
    // or none.
    std::printf("%s\n    {\"name\": %s, \"passed\": %s, \"seen\": %s, \"notes\": [", i ? "," : "",
                jsonString(lines[i].name).c_str(), outcome.passed ? "true" : "false",
                jsonString(outcome.seen).c_str());
    printJsonTexts(outcome.notes);
    std::printf("], \"warnings\": [");
    printJsonTexts(outcome.warnings);
    std::printf("]}");
  }
  std::printf("\n  ],\n  \"warnings\": %d,\n  \"passed\": %d,\n  \"failed\": %d\n}\n", warnings,
              static_cast<int>(lines.size()) - failed, failed);
}

}  // namespace

// The options are bound by reference and filled in during parsing, so the object must live until
// then.
void defineValidateCommand(CLI::App& command, ValidateOptions& options) {
  command.add_option("plugin", options.plugin, "the plug-in to check (a .so of this interface)")
      ->required();
  command.add_flag("--json", options.json, "print the report as JSON");
  command.add_flag("--strict", options.strict,
                   "fail a check that has warnings (behaviour that is doubtful, not wrong: "
                   "letting the host's own NaN input through, for one)");
  command
      .add_option("--timeout", options.timeoutSeconds,
                  "seconds a check may take before it counts as hung")
      ->check(CLI::Range(0.1, 3600.0));
  // This has to stay below --timeout, because the cross-thread check runs under that limit too.
  command
      .add_option("--thread-seconds", options.threadSeconds,
                  "seconds the cross-thread check changes parameters while processing")
      ->check(CLI::Range(0.01, 600.0));
  std::vector<std::string> names;
  for (const ValidationCheck& check : validationChecks()) names.emplace_back(check.name);
  command
      .add_option("--check", options.checks, "run only this check (repeatable): " + checkNames())
      ->check(CLI::IsMember(names));
}

// Checks run in the order of the table, not of the command line, and a name given twice still runs
// once.
int runValidate(const ValidateOptions& options) {
  std::vector<const ValidationCheck*> chosen;
  for (const ValidationCheck& check : validationChecks()) {
    if (options.checks.empty() || std::find(options.checks.begin(), options.checks.end(),
                                            check.name) != options.checks.end()) {
      chosen.push_back(&check);
    }
  }

  ValidationSettings settings;
  settings.plugin = options.plugin;
  settings.threadSeconds = options.threadSeconds;
  // Cut to whole milliseconds: 2.5 seconds become 2500. The option's lower bound of 0.1 keeps the
  // limit from reaching zero.
  const auto timeout = std::chrono::milliseconds(static_cast<long>(options.timeoutSeconds * 1000));

  if (!options.json) std::printf("zem validate %s\n", options.plugin.c_str());
  std::vector<CheckLine> lines;
  int failed = 0;
  int warnings = 0;
  for (const ValidationCheck* check : chosen) {
    const CheckFunction run = check->run;
    lines.push_back(
        {check->name, runIsolated([&](CheckReport& report) { run(settings, report); }, timeout)});
    CheckOutcome& outcome = lines.back().outcome;
    warnings += static_cast<int>(outcome.warnings.size());
    // Only a passed check is turned, so a failed one keeps its own text. This must come before the
    // counting and printing below, or the totals and the lines would disagree.
    if (options.strict && outcome.passed && !outcome.warnings.empty()) {
      outcome.passed = false;
      outcome.seen = outcome.warnings.front() + " (a warning; --strict fails it)";
    }
    if (!outcome.passed) ++failed;
    if (!options.json) printLine(lines.back());
  }
  if (options.json) {
    printJson(options.plugin, lines, failed, warnings);
  } else {
    std::printf("%zu checks: %zu passed, %d failed", lines.size(), lines.size() - failed, failed);
    if (warnings > 0) std::printf(", %d warning%s", warnings, warnings == 1 ? "" : "s");
    std::printf("\n");
  }
  // Warnings alone leave the exit code at 0 unless --strict has made failures of them.
  return failed > 0 ? kSomeCheckFailed : 0;
}
