// zem bench measures plug-ins side by side: one table, a row per plug-in in the order
// given, each with its time per sample, its ratio to the first and its share of a core.
#include <cmath>
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr int kFailure = 1;
constexpr int kWrongUsage = 2;
// Brief runs: the command has to run and print, not to measure well.
const std::vector<std::string> kBrief = {"--seconds", "0.01", "--repetitions", "2"};

struct TableCase {
  const char* name;
  std::vector<std::string> options;  // after "bench PLUGIN PLUGIN"
  std::string heading;               // the table's first line
};

const TableCase kTableCases[] = {
    {"ReplacingInSmallBlocks",
     {"--block", "64"},
     "block 64 frames, processReplacing, median of 2 repetitions of 0.01 s of audio"},
    {"AccumulatingFrameByFrame",
     {"--block", "1", "--accumulate"},
     "block 1 frames, process, median of 2 repetitions of 0.01 s of audio"},
};

// One row of the table: the plug-in, then ns per sample, the ratio and the core share.
struct Row {
  std::string plugin;
  double nsPerSample = NAN;
  std::string ratio;
  std::string coreShare;
};

Row readRow(const std::string& line) {
  std::istringstream in(line);
  Row row;
  in >> row.plugin >> row.nsPerSample >> row.ratio >> row.coreShare;
  return row;
}

class ZemBenchTest : public ZemCliTest, public ::testing::WithParamInterface<TableCase> {};

// The plug-in against itself: two instances, two rows, the first the measure of both.
TEST_P(ZemBenchTest, PrintsOneRowPerPluginInOrder) {
  const TableCase& c = GetParam();
  std::vector<std::string> arguments = {"bench", ZEM_PLUGIN_PATH, ZEM_PLUGIN_PATH};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), kBrief.begin(), kBrief.end());
  const ProcessResult run = zem(arguments);
  ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;

  std::istringstream lines(run.out);
  std::string heading;
  std::string columns;
  std::getline(lines, heading);
  std::getline(lines, columns);
  EXPECT_EQ(heading, c.heading) << c.name;
  for (const char* column : {"plug-in", "ns/sample", "vs first", "core at 44100 Hz"}) {
    EXPECT_NE(columns.find(column), std::string::npos) << c.name << ": no " << column;
  }
  std::vector<Row> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(readRow(line));
  ASSERT_EQ(rows.size(), 2U) << c.name << ":\n" << run.out;
  for (const Row& row : rows) {
    EXPECT_EQ(row.plugin, ZEM_PLUGIN_PATH) << c.name;
    EXPECT_TRUE(std::isfinite(row.nsPerSample) && row.nsPerSample > 0.0) << c.name << ":\n"
                                                                         << run.out;
    ASSERT_FALSE(row.coreShare.empty()) << c.name << ":\n" << run.out;
    EXPECT_EQ(row.coreShare.back(), '%') << c.name;
  }
  EXPECT_EQ(rows[0].ratio, "1.00") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemBenchTest, ::testing::ValuesIn(kTableCases), zemtest::caseName);

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string saying;  // part of the error line
};

const RefusalCase kRefusalCases[] = {
    {"NoPlugin", {"bench"}, kWrongUsage, "plugins is required"},
    {"EmptyBlock", {"bench", ZEM_PLUGIN_PATH, "--block", "0"}, kWrongUsage, "--block"},
    {"SecondPluginHasNoEffect",
     {"bench", ZEM_PLUGIN_PATH, ZEM_NULL_ENTRY_PLUGIN},
     kFailure,
     "entry point returned no effect"},
};

class ZemBenchRefusalTest : public ZemCliTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ZemBenchRefusalTest, SaysWhyAndMeasuresNothing) {
  const RefusalCase& c = GetParam();
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), kBrief.begin(), kBrief.end());
  const ProcessResult run = zem(arguments);
  EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
  EXPECT_NE(run.err.find(c.saying), std::string::npos) << c.name << ": " << run.err;
  EXPECT_EQ(run.out, "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemBenchRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         zemtest::caseName);

}  // namespace
