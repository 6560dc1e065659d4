// zem render over many files: each file of a batch is exactly what a render of it alone
// writes, a file that fails is reported while the others are rendered, and the exit status
// says whether any failed.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr int kFailure = 1;
constexpr int kWrongUsage = 2;

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ZemBatchTest : public ZemCliTest {};

// A hundred short files, mono and stereo, of different lengths, rendered on four jobs with
// settings that reach every part of a render, against a hundred single renders.
TEST_F(ZemBatchTest, AHundredFilesComeOutAsAHundredSingleRendersWould) {
  constexpr int kFiles = 100;
  std::filesystem::create_directory(file("in"));
  for (int i = 0; i < kFiles; ++i) {
    const std::size_t frames = 500 + 37 * static_cast<std::size_t>(i);
    std::vector<std::vector<float>> channels = {testNoise(frames, 100 + i)};
    if (i % 3 == 0) channels.push_back(testNoise(frames, 500 + i));
    writeInput("in/f" + std::to_string(i) + ".wav", channels);
  }
  const std::vector<std::string> settings = {"--set",        "fres=0.6", "--param",   "1=0.8",
                                             "--tail",       "0.05",     "--block",   "300",
                                             "--input-gain", "-18.5",    "--program", "0"};
  std::vector<std::string> batch = {
      "render", file("in").string(), "--out-dir", file("out").string(), "--jobs", "4"};
  batch.insert(batch.end(), settings.begin(), settings.end());
  const ProcessResult run = zem(batch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("rendered 100 of 100 files"), std::string::npos) << run.out;

  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".wav";
    std::vector<std::string> single = {"render", file("in/" + name).string(),
                                       file("single.wav").string()};
    single.insert(single.end(), settings.begin(), settings.end());
    ASSERT_EQ(zem(single).status, 0) << name;
    const std::string batchBytes = bytesOf(file("out/" + name));
    ASSERT_FALSE(batchBytes.empty()) << name;
    EXPECT_EQ(batchBytes, bytesOf(file("single.wav"))) << name << " differs";
  }
}

TEST_F(ZemBatchTest, AFailingFileIsReportedAndTheOthersAreRendered) {
  writeInput("good1.wav", {testNoise(2000, 1)});
  writeInput("good2.wav", {testNoise(3000, 2)});
  {
    std::ofstream notAudio(file("notes.wav"));
    notAudio << "not a sound\n";
  }
  const ProcessResult run = zem({"render", file("good1.wav").string(), file("notes.wav").string(),
                                 file("missing.wav").string(), file("good2.wav").string(),
                                 "--out-dir", file("out").string()});
  EXPECT_EQ(run.status, kFailure);
  for (const char* bad : {"notes.wav", "missing.wav"}) {
    EXPECT_NE(run.err.find("zem: error: " + file(bad).string() + ": "), std::string::npos)
        << bad << " not reported in: " << run.err;
  }
  EXPECT_NE(run.out.find("rendered 2 of 4 files"), std::string::npos) << run.out;
  // Only the good files' results, and no unfinished file of the others.
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(file("out"))) {
    written.insert(entry.path().filename().string());
  }
  EXPECT_EQ(written, (std::set<std::string>{"good1.wav", "good2.wav"}));
}

TEST_F(ZemBatchTest, TwoInputsOfOneNameDoNotWriteOverEachOther) {
  std::filesystem::create_directory(file("a"));
  std::filesystem::create_directory(file("b"));
  writeInput("a/take.wav", {testNoise(2000, 1)});
  writeInput("b/take.flac", {testNoise(2000, 2)});
  const ProcessResult run =
      zem({"render", file("a").string(), file("b").string(), "--out-dir", file("out").string()});
  EXPECT_EQ(run.status, kFailure);
  EXPECT_NE(run.err.find("already"), std::string::npos) << run.err;
  // The one written is the first input's.
  const ProcessResult single =
      zem({"render", file("a/take.wav").string(), file("single.wav").string()});
  ASSERT_EQ(single.status, 0);
  EXPECT_EQ(bytesOf(file("out/take.wav")), bytesOf(file("single.wav")));
}

TEST_F(ZemBatchTest, TheFormatNamesTheExtension) {
  writeInput("take.wav", {testNoise(2000, 1)});
  const ProcessResult run = zem({"render", file("take.wav").string(), "--out-dir",
                                 file("out").string(), "--format", "wav24"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Sound sound = readSound(file("out/take.wav"));
  EXPECT_EQ(sound.channels, 2);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;  // after "render"
  std::string saying;
};

const UsageCase kUsageCases[] = {
    {"OneFileWithoutOutDir", {"in.wav"}, "give IN and OUT, or the inputs with --out-dir DIR"},
    {"ThreeFilesWithoutOutDir", {"in.wav", "a.wav", "b.wav"}, "--out-dir"},
    {"NoJobs", {"in.wav", "--out-dir", "out", "--jobs", "0"}, "--jobs"},
};

class ZemBatchUsageTest : public ZemCliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ZemBatchUsageTest, IsAUsageError) {
  const UsageCase& c = GetParam();
  writeInput("in.wav", {testNoise(1000, 1)});
  std::vector<std::string> arguments = {"render"};
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument.find(".wav") != std::string::npos || argument == "out"
                            ? file(argument).string()
                            : argument);
  }
  const ProcessResult run = zem(arguments);
  EXPECT_EQ(run.status, kWrongUsage);
  EXPECT_NE(run.err.find(c.saying), std::string::npos) << run.err;
  EXPECT_EQ(folderContents(), (std::set<std::string>{"in.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Batch, ZemBatchUsageTest, ::testing::ValuesIn(kUsageCases),
                         zemtest::caseName);

}  // namespace
