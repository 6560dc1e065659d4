// zem validate as a plug-in developer runs it: on our effect, on a small plug-in of our
// own built clean and with planted faults, and on a plug-in the system installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/subprocess.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

const std::vector<std::string> kAllChecks = {
    "load",           "open-close",    "many-instances",   "parameters",
    "texts",          "programs",      "replacing-blocks", "accumulating-blocks",
    "suspend-resume", "hostile-input", "threads"};

// Enough hammering for a fault between threads to show, little enough for CI.
constexpr const char* kThreadSeconds = "0.5";

struct ValidateRun {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> lines;  // check name -> its PASS or FAIL line

  bool passed(const std::string& check) const {
    const auto line = lines.find(check);
    return line != lines.end() && line->second.rfind("PASS  ", 0) == 0;
  }
  std::string line(const std::string& check) const {
    const auto found = lines.find(check);
    return found == lines.end() ? "(no line for " + check + ")" : found->second;
  }
};

class ZemValidateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zem-validate-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }

  ValidateRun validate(const std::string& plugin, std::vector<std::string> options = {}) const {
    std::vector<std::string> command = {ZEM_EXECUTABLE, "validate", plugin, "--thread-seconds",
                                        kThreadSeconds};
    command.insert(command.end(), options.begin(), options.end());
    const ProcessResult result = runProgram(command, scratch_);
    ValidateRun run{result.status, result.out, result.err, {}};
    std::istringstream text(result.out);
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("PASS  ", 0) != 0 && line.rfind("FAIL  ", 0) != 0) continue;
      std::istringstream words(line.substr(6));
      std::string name;
      words >> name;
      run.lines[name] = line;
    }
    return run;
  }

 private:
  std::filesystem::path scratch_;
};

TEST_F(ZemValidateTest, PassesTheCleanProbe) {
  const ValidateRun run = validate(ZEM_PROBE_CLEAN);
  for (const std::string& check : kAllChecks) {
    EXPECT_TRUE(run.passed(check)) << run.line(check);
  }
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("11 checks: 11 passed, 0 failed"), std::string::npos) << run.out;
}

TEST_F(ZemValidateTest, PassesTheBuiltEffect) {
  const ValidateRun run = validate(ZEM_PLUGIN_PATH);
  for (const std::string& check : kAllChecks) {
    EXPECT_TRUE(run.passed(check)) << run.line(check);
  }
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("11 checks: 11 passed, 0 failed"), std::string::npos) << run.out;
}

struct PlantedFault {
  const char* name;
  const char* plugin;
  std::vector<std::string> failing;  // the checks it must fail, and no others
  std::string line;                  // how the first of them begins
  std::string seen;                  // what that line must say
  std::vector<std::string> options;
};

const PlantedFault kPlantedFaults[] = {
    {"NanAfterNanValue",
     ZEM_PROBE_NAN_AFTER_NAN_VALUE,
     {"parameters"},
     "FAIL  parameters           after setParameter(0, nan): output 0 frame 0 is nan",
     "(64-frame block at frame 0)",
     {}},
    {"LongProgramName",
     ZEM_PROBE_LONG_PROGRAM_NAME,
     {"texts"},
     "FAIL  texts                program name of program 0 wrote 31 bytes (at most 24 with "
     "the NUL): \"Probe program with a long name\"",
     "(and 3 more faults)",
     {}},
    {"WritePastBlock",
     ZEM_PROBE_WRITE_PAST_BLOCK,
     {"replacing-blocks", "accumulating-blocks"},
     "FAIL  replacing-blocks     processReplacing, silence, 1-frame blocks, separate: wrote "
     "outside the block: output channel 0, sample 1 past the block (1-frame block at frame 0)",
     "more faults",
     {}},
    {"CrashOn7Frames",
     ZEM_PROBE_CRASH_ON_7_FRAMES,
     {"replacing-blocks", "accumulating-blocks"},
     "FAIL  replacing-blocks     ",
     " during processReplacing, silence, 7-frame blocks, separate",
     {}},
    {"HangOnRename",
     ZEM_PROBE_HANG_ON_RENAME,
     {"programs"},
     // Long enough that no sound check of a loaded (or sanitizer-built) machine runs out of
     // time too, short enough to wait for.
     "FAIL  programs             hung: no result within 8 s during renaming program 0 with 0 "
     "characters",
     "",
     {"--timeout", "8"}},
    {"AbortOnLabel",
     ZEM_PROBE_ABORT_ON_LABEL,
     {"texts"},
     "FAIL  texts                ",
     " during parameter label(-2)",
     {}},
};

class ZemValidatePlantedFaultTest : public ZemValidateTest,
                                    public ::testing::WithParamInterface<PlantedFault> {};

TEST_P(ZemValidatePlantedFaultTest, FailsTheRightCheck) {
  const PlantedFault& fault = GetParam();
  const ValidateRun run = validate(fault.plugin, fault.options);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  for (const std::string& check : kAllChecks) {
    const bool expected =
        std::find(fault.failing.begin(), fault.failing.end(), check) != fault.failing.end();
    EXPECT_EQ(!run.passed(check), expected) << run.line(check);
  }
  const std::string line = run.line(fault.failing.front());
  EXPECT_EQ(line.rfind(fault.line, 0), 0U) << line;
  EXPECT_NE(line.find(fault.seen), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(, ZemValidatePlantedFaultTest, ::testing::ValuesIn(kPlantedFaults),
                         zemtest::caseName);

// Doubtful behaviour: a warning line under a passing check, and a failure only with --strict.
struct WarningCase {
  const char* name;
  const char* plugin;
  std::vector<std::string> options;
  int status;
  std::string hostileInputLine;  // how the hostile-input check's line begins
  std::string summary;
};

const WarningCase kWarningCases[] = {
    {"NanInputPassedThroughWarns",
     ZEM_PROBE_PASS_NAN_INPUT,
     {},
     0,
     "PASS  hostile-input        ",
     "11 checks: 11 passed, 0 failed, 6 warnings"},
    {"NanInputPassedThroughFailsStrict",
     ZEM_PROBE_PASS_NAN_INPUT,
     {"--strict"},
     1,
     "FAIL  hostile-input        processReplacing, one NaN sample: output 0 frame 612 is nan (512-"
     "frame block at frame 512), in the block whose input held it: the host's sample passed "
     "through (a warning; --strict fails it)",
     "11 checks: 10 passed, 1 failed, 6 warnings"},
    {"CleanProbePassesStrict",
     ZEM_PROBE_CLEAN,
     {"--strict"},
     0,
     "PASS  hostile-input        ",
     "11 checks: 11 passed, 0 failed\n"},
};

class ZemValidateWarningTest : public ZemValidateTest,
                               public ::testing::WithParamInterface<WarningCase> {};

TEST_P(ZemValidateWarningTest, WarnsAndFailsOnlyWhenStrict) {
  const WarningCase& c = GetParam();
  const ValidateRun run = validate(c.plugin, c.options);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  for (const std::string& check : kAllChecks) {
    if (check != "hostile-input") {
      EXPECT_TRUE(run.passed(check)) << run.line(check);
    }
  }
  EXPECT_EQ(run.line("hostile-input").rfind(c.hostileInputLine, 0), 0U)
      << run.line("hostile-input");
  EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
  const bool warns = c.plugin != std::string(ZEM_PROBE_CLEAN);
  EXPECT_EQ(run.out.find("warning: processReplacing, one NaN sample") != std::string::npos, warns)
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(, ZemValidateWarningTest, ::testing::ValuesIn(kWarningCases),
                         zemtest::caseName);

TEST_F(ZemValidateTest, JsonNamesEveryCheckAndItsResult) {
  const ValidateRun run = validate(ZEM_PROBE_LONG_PROGRAM_NAME, {"--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.front(), '{') << run.out;
  EXPECT_NE(run.out.find("{\"name\": \"texts\", \"passed\": false, \"seen\": \"program name of "
                         "program 0 wrote 31 bytes"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"name\": \"programs\", \"passed\": true"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"passed\": 10,\n  \"failed\": 1\n}"), std::string::npos) << run.out;
}

// Where Debian installs plug-ins of this interface.
constexpr const char* kSystemPluginFolder = "/usr/lib/vst";

TEST_F(ZemValidateTest, RunsOnAnInstalledPlugin) {
  std::vector<std::filesystem::path> plugins;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kSystemPluginFolder, error)) {
    if (entry.path().extension() == ".so") plugins.push_back(entry.path());
  }
  if (plugins.empty()) {
    GTEST_SKIP() << "no plug-in in " << kSystemPluginFolder
                 << " (Debian package dpf-plugins-vst has some)";
  }
  std::sort(plugins.begin(), plugins.end());
  const ValidateRun run = validate(plugins.front().string());
  // Reported, not judged: another developer's plug-in may fail some checks.
  std::cout << run.out;
  EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
  EXPECT_EQ(run.lines.size(), kAllChecks.size()) << run.out;
}

}  // namespace
