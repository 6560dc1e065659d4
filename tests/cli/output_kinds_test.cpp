// Where a render's result goes, whatever OUT is: a new file, a link, a stream, a file that
// must not be replaced, a folder; what a resource limit leaves behind; what a WAV file's
// header holds; and an input cut short inside its header.
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

// Where the fixture keeps what the programs it runs print, beside the test's folder and
// removed with it: the place for other programs' output too.
class ZemCaptureTest : public ZemCliTest {
 protected:
  std::filesystem::path capture() const { return folder().parent_path() / "capture"; }
};

constexpr int kFailure = 1;
constexpr int kFirstSignalStatus = 128;

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// --- what OUT is ----------------------------------------------------------------------

enum class Kind {
  kLinkToNewFile,        // out.wav -> real.wav, which does not exist yet
  kLinkToExistingFile,   // out.wav -> real.wav, an older result
  kFifo,                 // out.wav is a FIFO a reader empties
  kCharacterDevice,      // out is a character device that takes anything (as /dev/null)
  kStreamWithoutFormat,  // the same device, no --format
  kReadOnlyFile,         // out.wav without write permission
  kFolder,               // out.wav is a folder
  kLinkLoop,             // out.wav -> loop.wav -> out.wav
};

struct OutCase {
  const char* name;
  Kind kind;
  const char* out;
  std::vector<std::string> options;
  int status;
  std::string error;  // a part of the one line zem prints, for a refusal
};

const OutCase kOutCases[] = {
    {"LinkToANewFileWritesItsTarget", Kind::kLinkToNewFile, "out.wav", {}, 0, ""},
    {"LinkToAFileReplacesItsTarget", Kind::kLinkToExistingFile, "out.wav", {}, 0, ""},
    {"FifoIsWrittenAsAStream", Kind::kFifo, "out.wav", {}, 0, ""},
    {"CharacterDeviceIsWrittenAsAStream",
     Kind::kCharacterDevice,
     "out",
     {"--format", "wav"},
     0,
     ""},
    {"StreamWithoutAFormatIsRefused",
     Kind::kStreamWithoutFormat,
     "out",
     {},
     kFailure,
     "OUT OUTPATH is a stream, which has no extension: name its format with --format"},
    {"ReadOnlyFileIsRefused",
     Kind::kReadOnlyFile,
     "out.wav",
     {},
     kFailure,
     "OUT OUTPATH is read-only"},
    {"FolderIsCalledAFolder",
     Kind::kFolder,
     "out.wav",
     {},
     kFailure,
     "OUT OUTPATH is a folder; name a file for the result"},
    {"LinkLoopIsRefused",
     Kind::kLinkLoop,
     "out.wav",
     {},
     kFailure,
     "OUT OUTPATH is a chain of symbolic links that does not end"},
};

class ZemOutKindTest : public ZemCaptureTest, public ::testing::WithParamInterface<OutCase> {};

TEST_P(ZemOutKindTest, WritesOrRefusesAsOutIs) {
  const OutCase& c = GetParam();
  const auto input = writeInput("in.wav", {testNoise(kTestRate / 10, 3)});
  // What a plain file gets, to compare each result with.
  ASSERT_EQ(zem({"render", input.string(), file("plain.wav").string()}).status, 0);
  const std::string expected = bytesOf(file("plain.wav"));
  const std::filesystem::path out = file(c.out);
  const std::string older = "an older result";

  switch (c.kind) {
    case Kind::kLinkToNewFile:
      std::filesystem::create_symlink("real.wav", out);
      break;
    case Kind::kLinkToExistingFile:
      std::ofstream(file("real.wav")) << older;
      std::filesystem::create_symlink("real.wav", out);
      break;
    case Kind::kFifo:
      ASSERT_EQ(mkfifo(out.c_str(), 0644), 0);
      break;
    case Kind::kCharacterDevice:
    case Kind::kStreamWithoutFormat:
      // The device /dev/null is, made here so that a fault replaces nothing of the system's.
      if (mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (not root?)";
      }
      break;
    case Kind::kReadOnlyFile:
      std::ofstream(out) << older;
      std::filesystem::permissions(out, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
      break;
    case Kind::kFolder:
      std::filesystem::create_directory(out);
      break;
    case Kind::kLinkLoop:
      std::filesystem::create_symlink("loop.wav", out);
      std::filesystem::create_symlink("out.wav", file("loop.wav"));
      break;
  }

  std::string streamed;
  std::thread reader;
  if (c.kind == Kind::kFifo) {
    reader = std::thread([&] {
      std::ifstream fifo(out, std::ios::binary);
      streamed.assign(std::istreambuf_iterator<char>(fifo), std::istreambuf_iterator<char>());
    });
  }
  std::vector<std::string> command = {"render", input.string(), out.string()};
  command.insert(command.end(), c.options.begin(), c.options.end());
  const ProcessResult run = zem(command);
  if (reader.joinable()) reader.join();

  EXPECT_EQ(run.status, c.status) << run.err;
  if (!c.error.empty()) {
    std::string error = c.error;
    error.replace(error.find("OUTPATH"), 7, out.string());
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
  }
  const auto status = std::filesystem::symlink_status(out);
  switch (c.kind) {
    case Kind::kLinkToNewFile:
    case Kind::kLinkToExistingFile:
      EXPECT_TRUE(std::filesystem::is_symlink(status)) << "the link was replaced";
      EXPECT_EQ(bytesOf(file("real.wav")), expected);
      break;
    case Kind::kFifo:
      EXPECT_TRUE(std::filesystem::is_fifo(status)) << "the FIFO was replaced";
      EXPECT_EQ(streamed, expected);
      break;
    case Kind::kCharacterDevice:
    case Kind::kStreamWithoutFormat:
      EXPECT_TRUE(std::filesystem::is_character_file(status)) << "the device was replaced";
      break;
    case Kind::kReadOnlyFile:
      EXPECT_EQ(bytesOf(out), older);
      break;
    case Kind::kFolder:
      EXPECT_TRUE(std::filesystem::is_directory(status));
      break;
    case Kind::kLinkLoop:
      EXPECT_TRUE(std::filesystem::is_symlink(status));
      break;
  }
  // Nothing hidden stays behind.
  for (const std::string& name : folderContents()) {
    EXPECT_NE(name.front(), '.') << name << " left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemOutKindTest, ::testing::ValuesIn(kOutCases), zemtest::caseName);

// --- resource limits ------------------------------------------------------------------

struct LimitCase {
  const char* name;
  const char* limit;  // the shell's ulimit arguments
  int signal;         // what the limit sends
  std::vector<std::string> options;
};

// A soft CPU limit: at the hard one the system sends SIGKILL, which nothing can catch.
// Ogg Vorbis keeps the file small while the second of CPU time runs out.
const LimitCase kLimitCases[] = {
    {"FileSize", "-f 64", SIGXFSZ, {}},
    {"CpuTime", "-S -t 1", SIGXCPU, {"--format", "ogg"}},
};

class ZemLimitTest : public ZemCaptureTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ZemLimitTest, LeavesNoTemporaryBehind) {
  const LimitCase& c = GetParam();
  const auto input = writeInput("in.wav", {testNoise(kTestRate / 10, 3)});
  std::vector<std::string> command = {"/bin/sh",
                                      "-c",
                                      std::string("ulimit ") + c.limit + " && exec \"$@\"",
                                      "sh",
                                      ZEM_EXECUTABLE,
                                      "render",
                                      input.string(),
                                      file("out.wav").string(),
                                      "--tail",
                                      "3600"};
  command.insert(command.end(), c.options.begin(), c.options.end());
  const ProcessResult run = runProgram(command, capture());
  EXPECT_EQ(run.status, kFirstSignalStatus + c.signal) << run.err;
  EXPECT_NE(run.err.find("no output written"), std::string::npos) << run.err;
  EXPECT_EQ(folderContents(), std::set<std::string>{"in.wav"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemLimitTest, ::testing::ValuesIn(kLimitCases), zemtest::caseName);

// --- the WAV header -------------------------------------------------------------------

struct WavCase {
  const char* name;
  const char* format;
  std::uint32_t formatTag;  // 1 PCM, 3 IEEE float
  std::uint32_t formatBytes;
  std::uint32_t bits;
};

const WavCase kWavCases[] = {
    {"Float", "wav", 3, 18, 32},
    {"TwentyFourBit", "wav24", 1, 16, 24},
    {"SixteenBit", "wav16", 1, 16, 16},
};

class ZemWavHeaderTest : public ZemCaptureTest, public ::testing::WithParamInterface<WavCase> {};

// Under 4 GiB a WAV is plain RIFF, its format chunk complete (for float, which is not PCM,
// with the size of its empty extension), and the samples read back as written.
TEST_P(ZemWavHeaderTest, IsPlainRiffWithACompleteFormatChunk) {
  const WavCase& c = GetParam();
  const auto input = writeInput("in.wav", {testNoise(kTestRate / 10, 3)});
  const auto out = file("out.wav");
  const ProcessResult run = zem({"render", input.string(), out.string(), "--format", c.format});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bytes = bytesOf(out);
  ASSERT_GT(bytes.size(), 64U);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(littleEndian(bytes, 4, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(littleEndian(bytes, 16, 4), c.formatBytes);
  EXPECT_EQ(littleEndian(bytes, 20, 2), c.formatTag);
  EXPECT_EQ(littleEndian(bytes, 22, 2), 2U);
  EXPECT_EQ(littleEndian(bytes, 34, 2), c.bits);
  if (c.formatBytes == 18) {
    EXPECT_EQ(littleEndian(bytes, 36, 2), 0U);
  }
  const Sound sound = readSound(out);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.frames(), static_cast<std::size_t>(kTestRate / 10));

  if (access("/usr/bin/sox", X_OK) == 0) {
    const ProcessResult sox = runProgram({"/usr/bin/sox", out.string(), "-n"}, capture());
    EXPECT_EQ(sox.status, 0) << sox.err;
    EXPECT_EQ(sox.err.find("WARN"), std::string::npos) << sox.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemWavHeaderTest, ::testing::ValuesIn(kWavCases),
                         zemtest::caseName);

// --- an input cut short inside its header ---------------------------------------------

struct TinyCase {
  const char* name;
  std::uintmax_t bytes;
};

// A 16-bit WAV's header is 44 bytes; the data chunk's size is its last four.
const TinyCase kTinyCases[] = {
    {"CutInTheDataSize", 43},
    {"CutAfterTheHeader", 44},
    {"CutAfterOneByte", 45},
};

class ZemTinyInputTest : public ZemCaptureTest, public ::testing::WithParamInterface<TinyCase> {};

TEST_P(ZemTinyInputTest, WarnsThatItIsCutShort) {
  const TinyCase& c = GetParam();
  const auto input = file("in.wav");
  SF_INFO info{};
  info.samplerate = kTestRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open(input.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
  const std::vector<float> noise = testNoise(4410, 5);
  sf_writef_float(sound, noise.data(), 4410);
  sf_close(sound);
  std::filesystem::resize_file(input, c.bytes);

  const ProcessResult run = zem({"render", input.string(), file("out.wav").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.rfind("zem: warning: " + input.string() + " is cut short", 0), 0U) << run.err;
  EXPECT_NE(run.err.find("claims 4410 frames"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemTinyInputTest, ::testing::ValuesIn(kTinyCases),
                         zemtest::caseName);

}  // namespace
