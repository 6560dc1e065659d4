// Every way a render can go wrong ends the same way for the user: one line on stderr
// saying what and where, status 1 (2 for wrong usage), and no output file left behind.
#include <fstream>

#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr int kFailure = 1;
constexpr int kWrongUsage = 2;

struct FailureCase {
  const char* name;
  std::vector<std::string> options;  // after "render IN OUT"
  std::string input;                 // the IN given; "in.wav" is a good mono file
  int status;
  std::string saying;  // part of the error line
  std::string output = "out.wav";
};

const FailureCase kFailureCases[] = {
    {"UnknownParameterName",
     {"--set", "cutoff=0.5"},
     "in.wav",
     kFailure,
     "no parameter named 'cutoff'; its parameters are: Fres, Resonance, Q, SweepTime, "
     "SweepRange, SWEEP, PAN, MIX"},
    {"ValueNotANumber",
     {"--set", "fres=loud"},
     "in.wav",
     kFailure,
     "'loud' for 'fres' is not a number"},
    {"ValueOutOfRange", {"--set", "fres=1.5"}, "in.wav", kFailure, "outside 0 to 1"},
    {"IndexNotANumber",
     {"--param", "x=0.5"},
     "in.wav",
     kFailure,
     "index 'x' is not a whole number"},
    {"MissingInput", {}, "missing.wav", kFailure, "cannot read"},
    {"InputNotAudio", {}, "notes.txt", kFailure, "cannot read"},
    {"PluginNotALibrary", {"--plugin", "@notes.txt"}, "in.wav", kFailure, "cannot load plug-in"},
    {"PluginMissing", {"--plugin", "@nowhere.so"}, "in.wav", kFailure, "cannot load plug-in"},
    {"EntryPointReturnsNull",
     {"--plugin", ZEM_NULL_ENTRY_PLUGIN},
     "in.wav",
     kFailure,
     "entry point returned no effect"},
    {"ProgramOutOfRange",
     {"--program", "16"},
     "in.wav",
     kFailure,
     "program 16 is out of range: the plug-in has programs 0 to 15"},
    {"ChannelMissing", {"--channel", "2"}, "in.wav", kFailure, "channel 2 does not exist"},
    {"UnknownFormat", {"--format", "mp3"}, "in.wav", kFailure, "unknown output format 'mp3'"},
    {"UnknownExtension",
     {},
     "in.wav",
     kFailure,
     "out.mp3 ends in '.mp3', which names no format zem writes",
     "out.mp3"},
    {"NoExtension", {}, "in.wav", kFailure, "out has no extension", "out"},
    {"UnknownOption", {"--loud"}, "in.wav", kWrongUsage, "--loud"},
    {"BlockOfNothing", {"--block", "0"}, "in.wav", kWrongUsage, "--block"},
};

class ZemFailureTest : public ZemCliTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ZemFailureTest, FailsWithOneLineAndLeavesNothing) {
  const FailureCase& c = GetParam();
  writeInput("in.wav", {testNoise(kTestRate / 10, 1)});
  std::ofstream(file("notes.txt")) << "not a sound, not a plug-in\n";
  const std::set<std::string> before = folderContents();

  std::vector<std::string> arguments = {"render", file(c.input).string(), file(c.output).string()};
  for (const std::string& option : c.options) {
    // "@NAME" stands for a file in the test's folder.
    arguments.push_back(option.rfind('@', 0) == 0 ? file(option.substr(1)).string() : option);
  }
  const ProcessResult run = zem(arguments);

  EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
  EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
  EXPECT_EQ(run.err.rfind("zem: error: ", 0), 0U) << c.name << ": " << run.err;
  EXPECT_NE(run.err.find(c.saying), std::string::npos)
      << c.name << ": expected \"" << c.saying << "\" in: " << run.err;
  EXPECT_EQ(run.out, "") << c.name;
  EXPECT_EQ(folderContents(), before) << c.name << ": the folder changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemFailureTest, ::testing::ValuesIn(kFailureCases),
                         zemtest::caseName);

// A failure after the output was begun still leaves nothing: here the output's folder
// cannot be written at all.
TEST_F(ZemCliTest, UnwritableOutputFolderLeavesNothing) {
  const auto input = writeInput("in.wav", {testNoise(kTestRate / 10, 1)});
  const ProcessResult run =
      zem({"render", input.string(), file("no-such-folder/out.wav").string()});
  EXPECT_EQ(run.status, kFailure) << run.err;
  EXPECT_EQ(run.err.rfind("zem: error: cannot write ", 0), 0U) << run.err;
  EXPECT_EQ(folderContents(), std::set<std::string>{"in.wav"});
}

}  // namespace
