// A render never leaves a wrong file: not over its own input, not half-written after a
// signal, and not without a word when the input is shorter than its header says.
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr int kFailure = 1;
constexpr int kFirstSignalStatus = 128;

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// --- OUT naming IN -------------------------------------------------------------------

struct SameFileCase {
  const char* name;
  const char* output;  // OUT, relative to the test's folder; the input is in.wav
  const char* link;    // made before the run: "symbolic" or "hard" from OUT to in.wav
};

const SameFileCase kSameFileCases[] = {
    {"SameName", "in.wav", ""},
    {"DotInThePath", "./in.wav", ""},
    {"DetourThroughAFolder", "sub/../in.wav", ""},
    {"SymbolicLink", "link.wav", "symbolic"},
    {"HardLink", "link.wav", "hard"},
};

class ZemSameFileTest : public ZemCliTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(ZemSameFileTest, RefusesAndLeavesTheInputAsItWas) {
  const SameFileCase& c = GetParam();
  const auto input = writeInput("in.wav", {testNoise(kTestRate / 10, 3)});
  std::filesystem::create_directory(file("sub"));
  if (c.link == std::string("symbolic")) std::filesystem::create_symlink("in.wav", file(c.output));
  if (c.link == std::string("hard")) std::filesystem::create_hard_link(input, file(c.output));
  const std::string before = bytesOf(input);
  const std::set<std::string> contents = folderContents();

  // IN is given as an absolute path, OUT as another spelling of it.
  const ProcessResult run = zem({"render", input.string(), (folder() / c.output).string()});
  EXPECT_EQ(run.status, kFailure) << c.name << ": " << run.err;
  EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
  EXPECT_NE(run.err.find("is the same file as IN"), std::string::npos) << c.name << ": " << run.err;
  EXPECT_EQ(bytesOf(input), before) << c.name << ": the input changed";
  EXPECT_EQ(folderContents(), contents) << c.name << ": the folder changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemSameFileTest, ::testing::ValuesIn(kSameFileCases),
                         zemtest::caseName);

// --- signals during a render ---------------------------------------------------------

struct SignalCase {
  const char* name;
  int signal;
};

const SignalCase kSignalCases[] = {
    {"HangUp", SIGHUP},         {"Interrupt", SIGINT},       {"Terminate", SIGTERM},
    {"BrokenPipe", SIGPIPE},    {"Quit", SIGQUIT},           {"UserOne", SIGUSR1},
    {"UserTwo", SIGUSR2},       {"Alarm", SIGALRM},          {"CpuTimeLimit", SIGXCPU},
    {"FileSizeLimit", SIGXFSZ}, {"VirtualTimer", SIGVTALRM}, {"ProfilingTimer", SIGPROF},
};

// The longest ring-out zem offers: a render that runs for seconds, long after the signal.
constexpr const char* kLongTail = "3600";
constexpr auto kPollInterval = std::chrono::microseconds(100);
constexpr auto kLongestWaitForTheTemporary = std::chrono::seconds(20);

class ZemSignalTest : public ZemCliTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  bool temporaryExists() const {
    for (const std::string& name : folderContents()) {
      if (name.rfind(".out.wav.", 0) == 0) return true;
    }
    return false;
  }
};

// The signal goes out the moment the hidden temporary appears: the handlers must already
// be in place then.
TEST_P(ZemSignalTest, RemovesTheTemporaryAndEndsWithTheSignalsStatus) {
  const SignalCase& c = GetParam();
  const auto input = writeInput("in.wav", {testNoise(kTestRate / 10, 3)});
  const RunningProgram run =
      startZem({"render", input.string(), file("out.wav").string(), "--tail", kLongTail});
  ASSERT_GT(run.pid, 0) << "cannot start zem";
  const auto deadline = std::chrono::steady_clock::now() + kLongestWaitForTheTemporary;
  while (!temporaryExists() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
  }
  const bool seen = temporaryExists();
  kill(run.pid, seen ? c.signal : SIGKILL);
  const ProcessResult result = finishProgram(run);
  ASSERT_TRUE(seen) << "zem made no temporary file";
  EXPECT_EQ(result.status, kFirstSignalStatus + c.signal) << c.name << ": " << result.err;
  EXPECT_NE(result.err.find("no output written"), std::string::npos)
      << c.name << ": " << result.err;
  EXPECT_EQ(folderContents(), std::set<std::string>{"in.wav"}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemSignalTest, ::testing::ValuesIn(kSignalCases),
                         zemtest::caseName);

// --- an input cut short --------------------------------------------------------------

struct CutShortCase {
  const char* name;
  const char* file;
  int format;
};

const CutShortCase kCutShortCases[] = {
    {"FloatWav", "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"SixteenBitWav", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"Rf64", "in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
    {"Wave64", "in.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
    {"Aiff", "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
};

constexpr sf_count_t kWrittenFrames = 4410;
// What the cut leaves: well short of the header's claim, well past the header itself.
constexpr std::uintmax_t kBytesCut = 3000;

class ZemCutShortTest : public ZemCliTest, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(ZemCutShortTest, WarnsWithTheFramesRead) {
  const CutShortCase& c = GetParam();
  const std::filesystem::path input = file(c.file);
  SF_INFO info{};
  info.samplerate = kTestRate;
  info.channels = 1;
  info.format = c.format;
  SNDFILE* sound = sf_open(input.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
  const std::vector<float> noise = testNoise(kWrittenFrames, 5);
  sf_writef_float(sound, noise.data(), kWrittenFrames);
  sf_close(sound);
  std::filesystem::resize_file(input, std::filesystem::file_size(input) - kBytesCut);

  const ProcessResult run = zem({"render", input.string(), file("out.wav").string()});
  ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
  const Sound result = readSound(file("out.wav"));
  ASSERT_GT(result.frames(), 0U) << c.name;
  ASSERT_LT(result.frames(), static_cast<std::size_t>(kWrittenFrames)) << c.name;
  EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
  EXPECT_EQ(run.err.rfind("zem: warning: " + input.string() + " is cut short", 0), 0U)
      << c.name << ": " << run.err;
  EXPECT_NE(run.err.find("claims " + std::to_string(kWrittenFrames) + " frames"), std::string::npos)
      << c.name << ": " << run.err;
  EXPECT_NE(run.err.find("rendered the " + std::to_string(result.frames()) + " frames read"),
            std::string::npos)
      << c.name << ": " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemCutShortTest, ::testing::ValuesIn(kCutShortCases),
                         zemtest::caseName);

// A whole file, quiet enough to stay clear of the limiter, says nothing.
TEST_F(ZemCliTest, WholeInputRendersWithoutAWarning) {
  std::vector<float> quiet = testNoise(kTestRate / 10, 3);
  for (float& sample : quiet) sample *= 0.01F;
  const auto input = writeInput("in.wav", {quiet});
  const ProcessResult run = zem({"render", input.string(), file("out.wav").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
