// zem info shows what a host sees; --help and --version answer as a user expects.
#include <cstdlib>
#include <cstring>

#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/loaded_plugin.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

struct OutputCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> shows;  // each must appear in stdout
};

const OutputCase kOutputCases[] = {
    {"InfoRecord",
     {"info"},
     {"unique ID      'KWV1'", "inputs         1\n", "outputs        2\n", "programs       16\n",
      "parameters     8\n", "processReplacing"}},
    {"InfoParameterNamesTrimmed",
     {"info"},
     {" Fres ", " Resonance ", " Q ", " SweepTime ", " SweepRange ", " SWEEP ", " PAN ", " MIX ",
      "l<------------>r", "FX<->Clean"}},
    {"InfoEveryProgram", {"info"}, {"       0  ZEM Draskolien\n", "      15  ZEM Draskolien\n"}},
    {"JsonKeepsTextsExactly",
     {"info", "--json"},
     {"\"numParams\": 8", "\"numPrograms\": 16", "\"numInputs\": 1", "\"numOutputs\": 2",
      "\"uniqueIDText\": \"KWV1\"", "\"rawName\": \"      PAN   \"", "\"rawName\": \"Q        \"",
      "\"rawLabel\": \"      \"", "\"rawDisplay\": \" 18.8\"",
      "{\"index\": 15, \"name\": \"ZEM Draskolien\", \"rawName\": \"ZEM Draskolien\"}"}},
    {"JsonTrimsTexts",
     {"info", "--json"},
     {"\"name\": \"PAN\", ", "\"name\": \"Q\", ", "\"display\": \"18.8\", ",
      "\"display\": \"3.9\", ", "\"display\": \"Sin\", ", "\"display\": \"0 %\", ",
      "\"label\": \"\", "}},
    {"JsonShortestValues",
     {"info", "--json"},
     {"\"rawDisplay\": \" 397 \", \"value\": 0.25}", "\"rawDisplay\": \"  3.9\", \"value\": 0.1}",
      "\"rawDisplay\": \"Sin      \", \"value\": 0.99}", "\"value\": 0}", "\"ioRatio\": 1,"}},
    {"Help", {"--help"}, {"info", "render", "demo", "--version"}},
    {"RenderHelp", {"render", "--help"}, {"IN", "OUT", "--set", "--param", "--tail", "--plugin"}},
    {"Version", {"--version"}, {"zem "}},
};

class ZemOutputTest : public ZemCliTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ZemOutputTest, PrintsWhatAUserLooksFor) {
  const OutputCase& c = GetParam();
  const ProcessResult run = zem(c.arguments);
  ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
  for (const std::string& text : c.shows) {
    EXPECT_NE(run.out.find(text), std::string::npos)
        << c.name << ": \"" << text << "\" missing from:\n"
        << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemOutputTest, ::testing::ValuesIn(kOutputCases),
                         zemtest::caseName);

// Every value in the JSON reads back as exactly the float the plug-in reports.
TEST_F(ZemCliTest, JsonValuesReadBackAsTheSameFloats) {
  const ProcessResult run = zem({"info", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  zemtest::LoadedPlugin plugin;
  const std::string key = "\"value\": ";
  vst::int32 index = 0;
  for (std::size_t at = run.out.find(key); at != std::string::npos;
       at = run.out.find(key, at + 1), ++index) {
    const float shown = std::strtof(run.out.c_str() + at + key.size(), nullptr);
    const float reported = plugin.get(index);
    EXPECT_EQ(std::memcmp(&shown, &reported, sizeof shown), 0)
        << "parameter " << index << ": " << run.out.substr(at, 24) << " against " << reported;
  }
  EXPECT_EQ(index, 8);
}

}  // namespace
