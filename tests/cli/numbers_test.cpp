// Every number zem takes refuses NaN and the infinities with one clear line, and takes
// every finite value in its range, denormals included.
#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

// A bad value inside --set or --param ends with this status; a bad number given straight to an
// option ends with kWrongUsage.
constexpr int kFailure = 1;
constexpr int kWrongUsage = 2;

// When status is 0, saying goes unused: the test then wants an empty error stream instead.
struct NumberCase {
  const char* name;
  std::vector<std::string> options;  // after "render IN OUT"
  int status;                        // 0: accepted
  std::string saying;                // part of the error line
};

// Range edges stand beside the non-finite words: 1e999 overflows a double, yet must be reported as
// out of range, not as non-finite. 4.9e-324 is the smallest positive double, 1.4e-45 rounds to the
// smallest positive float, and 1e-50 becomes 0 as a float, which is still within 0 to 1. The last
// three rows pin the option's name only, leaving the wording free.
const NumberCase kNumberCases[] = {
    {"TailNan", {"--tail", "nan"}, kWrongUsage, "--tail: 'nan' is not a finite number"},
    {"TailInfinity", {"--tail", "inf"}, kWrongUsage, "--tail: 'inf' is not a finite number"},
    {"TailMinusInfinity", {"--tail", "-inf"}, kWrongUsage, "'-inf' is not a finite number"},
    {"TailTooLong", {"--tail", "1e999"}, kWrongUsage, "--tail: 1e999 is outside 0 to 3600"},
    {"TailDenormal", {"--tail", "4.9e-324"}, 0, ""},
    {"GainNan", {"--input-gain", "NaN"}, kWrongUsage, "--input-gain: 'NaN' is not a finite"},
    {"GainInfinity", {"--input-gain", "-Infinity"}, kWrongUsage, "'-Infinity' is not a finite"},
    {"GainOutOfRange", {"--input-gain", "61"}, kWrongUsage, "61 is outside -120 to 60"},
    {"GainDenormal", {"--input-gain", "-1e-310"}, 0, ""},
    {"GainNotANumber", {"--input-gain", "loud"}, kWrongUsage, "'loud' is not a number"},
    {"SetNan", {"--set", "fres=nan"}, kFailure, "value 'nan' for 'fres' is not a finite number"},
    {"SetInfinity", {"--set", "q=inf"}, kFailure, "value 'inf' for 'q' is not a finite number"},
    {"ParamMinusInfinity", {"--param", "0=-inf"}, kFailure, "'-inf' for '0' is not a finite"},
    {"ParamHuge", {"--param", "0=1e99"}, kFailure, "value 1e99 for '0' is outside 0 to 1"},
    {"ParamDenormal", {"--param", "0=1e-40"}, 0, ""},
    {"SetSmallestDenormal", {"--set", "resonance=1.4e-45"}, 0, ""},
    {"SetHexadecimalDenormal", {"--set", "mix=0x1p-140"}, 0, ""},
    {"ParamBelowTheSmallestFloat", {"--param", "0=1e-50"}, 0, ""},
    {"BlockNan", {"--block", "nan"}, kWrongUsage, "--block"},
    {"ChannelInfinity", {"--channel", "inf"}, kWrongUsage, "--channel"},
    {"ProgramNan", {"--program", "nan"}, kWrongUsage, "--program"},
};

class ZemNumberTest : public ZemCliTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ZemNumberTest, RefusesNonFiniteAndTakesEveryFiniteValueInRange) {
  const NumberCase& c = GetParam();
  // A twentieth of a second keeps the many runs short. The noise is scaled to a hundredth so that
  // no limiter warning reaches the error stream, which an accepted case must leave empty.
  std::vector<float> quiet = testNoise(kTestRate / 20, 6);
  for (float& sample : quiet) sample *= 0.01F;
  const auto input = writeInput("in.wav", {quiet});
  std::vector<std::string> arguments = {"render", input.string(), file("out.wav").string()};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ProcessResult run = zem(arguments);
  EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
  if (c.status == 0) {
    EXPECT_EQ(run.err, "") << c.name;
    // An accepted value must also give a readable file: the mono input comes out as stereo.
    EXPECT_EQ(readSound(file("out.wav")).channels, 2) << c.name;
  } else {
    EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.saying), std::string::npos)
        << c.name << ": expected \"" << c.saying << "\" in: " << run.err;
    // A refusal leaves the input alone in the folder, with neither a partial result nor a
    // temporary file beside it.
    EXPECT_EQ(folderContents(), std::set<std::string>{"in.wav"}) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemNumberTest, ::testing::ValuesIn(kNumberCases),
                         zemtest::caseName);

// The demo's length is a number too.
TEST_F(ZemCliTest, DemoRefusesANanLength) {
  const ProcessResult run = zem({"demo", "--out", file("demo").string(), "--seconds", "nan"});
  EXPECT_EQ(run.status, kWrongUsage) << run.err;
  EXPECT_NE(run.err.find("--seconds: 'nan' is not a finite number"), std::string::npos) << run.err;
  // The refusal must come before the demo's folder is made: even an empty one would fail here.
  EXPECT_TRUE(folderContents().empty());
}

}  // namespace
