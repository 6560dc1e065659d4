// zem info shows what a host sees; --help and --version answer as a user expects.
#include "tests/cli/cli_fixture.h"

namespace {

struct OutputCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> shows;  // each must appear in stdout
};

// Lets test listings name a case by its name rather than by its bytes.
void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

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
      "\"uniqueIDText\": \"KWV1\"", "\"name\": \"      PAN   \"", "\"name\": \"Q        \"",
      "{\"index\": 15, \"name\": \"ZEM Draskolien\"}"}},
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
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
