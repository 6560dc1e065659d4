// zem_preset_sheet plays every factory preset through the CLAP edition and draws them on
// one picture; the presets keep a hot track out of the limiter.
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/png_file.h"

namespace {

constexpr std::size_t kFactoryPresets = 10;
// The demo's chord peaks near -26 dBFS: this much louder it peaks near -6 dBFS, a hot
// track in a mix, which no factory preset drives into the limiter.
constexpr const char* kHotTrackGain = "20";
// Long enough for the slowest factory sweep to pass its whole range.
constexpr const char* kWholeSweepSeconds = "12";

class PresetSheetTest : public ZemCliTest {
 protected:
  ProcessResult sheet(const std::vector<std::string>& arguments) const {
    std::filesystem::create_directories(file("capture"));
    std::vector<std::string> command = {ZEM_PRESET_SHEET_EXECUTABLE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, file("capture"));
  }
};

// The lines that report a preset's levels.
std::vector<std::string> presetLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find("samples at the limiter") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST_F(PresetSheetTest, DrawsEveryFactoryPresetOnOnePicture) {
  const ProcessResult result = sheet({"--out", file("presets.png").string(), "--seconds", "1",
                                      "--sounds", file("sounds").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(presetLines(result.out).size(), kFactoryPresets) << result.out;
  const Picture picture = readPng(file("presets.png"));
  ASSERT_TRUE(picture.valid()) << "the sheet is not a PNG that decodes";
  // Two spectrograms to a row, three rows: taller than half its width.
  EXPECT_GT(2 * picture.height, picture.width);
  std::size_t sounds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file("sounds"))) {
    EXPECT_EQ(entry.path().extension(), ".wav") << entry.path();
    ++sounds;
  }
  EXPECT_EQ(sounds, kFactoryPresets);
}

TEST_F(PresetSheetTest, NoFactoryPresetDrivesAHotTrackIntoTheLimiter) {
  const ProcessResult result = sheet({"--out", file("hot.png").string(), "--seconds",
                                      kWholeSweepSeconds, "--signal-gain", kHotTrackGain});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = presetLines(result.out);
  EXPECT_EQ(lines.size(), kFactoryPresets) << result.out;
  for (const std::string& line : lines) {
    EXPECT_NE(line.find(" 0 samples at the limiter"), std::string::npos) << line;
  }
}

TEST_F(PresetSheetTest, LeavesNoPictureWhenItCannotDraw) {
  const ProcessResult result =
      sheet({"--out", file("missing-folder/presets.png").string(), "--seconds", "1"});
  EXPECT_NE(result.status, 0);
  EXPECT_FALSE(std::filesystem::exists(file("missing-folder/presets.png")));
  EXPECT_NE(result.err.find("zem_preset_sheet:"), std::string::npos) << result.err;
}

}  // namespace
