// A WAV render beyond the 4 GiB that RIFF's 32-bit sizes can count keeps its whole length
// for any program that reads it: zem writes it as RF64.
#include <sndfile.h>
#include <sys/statvfs.h>

#include <fstream>

#include "tests/cli/cli_fixture.h"

namespace {

// The smallest rate and length that pass 4 GiB quickly: a tenth of a second of noise at
// 192 kHz, then 2797 s of ring-out, as 32-bit float stereo.
constexpr int kRate = 192000;
constexpr std::size_t kInputFrames = kRate / 10;
constexpr const char* kTailSeconds = "2797";
constexpr std::int64_t kExpectedFrames = kInputFrames + std::int64_t{2797} * kRate;
constexpr std::uint64_t kBytesPerFrame = 2 * sizeof(float);
constexpr std::uint64_t kRiffLimit = std::uint64_t{1} << 32U;
static_assert(kExpectedFrames * kBytesPerFrame > kRiffLimit, "the render must pass 4 GiB");
// Room for the render and the rest of what the tests write.
constexpr std::uint64_t kSpaceNeeded = kExpectedFrames * kBytesPerFrame + (std::uint64_t{1} << 30U);
constexpr std::int64_t kFramesCheckedAtTheEnd = 4096;

std::uint64_t freeBytes(const std::filesystem::path& folder) {
  struct statvfs disk {};
  if (statvfs(folder.c_str(), &disk) != 0) return 0;
  return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
}

TEST_F(ZemCliTest, WavBeyondFourGibibytesKeepsItsWholeLength) {
  const std::uint64_t space = freeBytes(folder());
  if (space < kSpaceNeeded) {
    GTEST_SKIP() << "a render over 4 GiB needs " << kSpaceNeeded / (1U << 20U) << " MiB free in "
                 << folder().parent_path() << ", which has " << space / (1U << 20U)
                 << " MiB; the WAV size limit was not checked";
  }
  // Quiet, so that no sample reaches the limiter and zem has no reason for a second pass.
  std::vector<float> quiet = testNoise(kInputFrames, 4);
  for (float& sample : quiet) sample *= 0.01F;
  const auto input = writeInput("in.wav", {quiet}, kRate);
  const auto output = file("long.wav");
  const ProcessResult run =
      zem({"render", input.string(), output.string(), "--tail", kTailSeconds, "--block", "65536"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("limiter"), std::string::npos) << run.err;

  std::ifstream raw(output, std::ios::binary);
  char magic[4] = {};
  raw.read(magic, sizeof magic);
  EXPECT_EQ(std::string(magic, sizeof magic), "RF64");

  SF_INFO info{};
  SNDFILE* sound = sf_open(output.c_str(), SFM_READ, &info);
  ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, kExpectedFrames);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, kRate);
  // The last frames are there to be read, not only counted in the header.
  std::vector<float> last(static_cast<std::size_t>(2 * kFramesCheckedAtTheEnd));
  EXPECT_EQ(sf_seek(sound, kExpectedFrames - kFramesCheckedAtTheEnd, SEEK_SET),
            kExpectedFrames - kFramesCheckedAtTheEnd);
  EXPECT_EQ(sf_readf_float(sound, last.data(), kFramesCheckedAtTheEnd), kFramesCheckedAtTheEnd);
  sf_close(sound);
  EXPECT_EQ(std::filesystem::file_size(output) % 2, 0U);
  EXPECT_GE(std::filesystem::file_size(output), kExpectedFrames * kBytesPerFrame);
}

// AIFF has no larger form: a render it cannot hold is refused before any sound is written.
TEST_F(ZemCliTest, AiffRefusesARenderItCannotHold) {
  const auto input = writeInput("in.wav", {testNoise(kInputFrames, 4)}, kRate);
  const ProcessResult run =
      zem({"render", input.string(), file("long.aiff").string(), "--tail", kTailSeconds});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot hold this render (4.0 GiB); choose w64, rf64 or wav"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(folderContents(), std::set<std::string>{"in.wav"});
}

}  // namespace
