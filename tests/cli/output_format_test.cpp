// The file zem writes is in the format its name says, unless --format says otherwise.
#include <sndfile.h>

#include <fstream>

#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

struct FormatCase {
  const char* name;
  const char* output;  // file name in the test's folder
  std::vector<std::string> options;
  int sndfileFormat;  // major format libsndfile reads back
  const char* magic;  // the file's first bytes
};

const FormatCase kFormatCases[] = {
    // A small WAV is plain RIFF with the plain format chunk every reader knows.
    {"WavIsPlainRiffWhenSmall", "out.wav", {}, SF_FORMAT_WAV, "RIFF"},
    {"WavInCapitals", "OUT.WAV", {}, SF_FORMAT_WAV, "RIFF"},
    {"Flac", "out.flac", {}, SF_FORMAT_FLAC, "fLaC"},
    {"Ogg", "out.ogg", {}, SF_FORMAT_OGG, "OggS"},
    {"Aiff", "out.aiff", {}, SF_FORMAT_AIFF, "FORM"},
    {"AifShort", "out.aif", {}, SF_FORMAT_AIFF, "FORM"},
    {"Wave64", "out.w64", {}, SF_FORMAT_W64, "riff"},
    {"Rf64", "out.rf64", {}, SF_FORMAT_RF64, "RF64"},
    {"FormatOverridesExtension", "out.flac", {"--format", "wav"}, SF_FORMAT_WAV, "RIFF"},
    {"FormatForUnknownExtension", "out.snd", {"--format", "flac"}, SF_FORMAT_FLAC, "fLaC"},
    {"FormatWithoutExtension", "out", {"--format", "w64"}, SF_FORMAT_W64, "riff"},
};

std::string firstBytes(const std::filesystem::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  return bytes;
}

int majorFormat(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return 0;
  sf_close(file);
  return info.format & SF_FORMAT_TYPEMASK;
}

class ZemOutputFormatTest : public ZemCliTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ZemOutputFormatTest, WritesTheFormatTheNameOrOptionSays) {
  const FormatCase& c = GetParam();
  const auto input = writeInput("in.wav", {testNoise(kTestRate / 10, 2)});
  std::vector<std::string> arguments = {"render", input.string(), file(c.output).string()};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ProcessResult run = zem(arguments);
  ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
  EXPECT_EQ(firstBytes(file(c.output), 4), c.magic) << c.name;
  EXPECT_EQ(majorFormat(file(c.output)), c.sndfileFormat) << c.name;
  const Sound result = readSound(file(c.output));
  EXPECT_EQ(result.channels, 2) << c.name;
  EXPECT_EQ(result.frames(), static_cast<std::size_t>(kTestRate / 10)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemOutputFormatTest, ::testing::ValuesIn(kFormatCases),
                         zemtest::caseName);

}  // namespace
