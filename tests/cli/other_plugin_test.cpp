// zem is a host, not a mirror of one plug-in: another plug-in of the same binary
// interface, installed by the system, loads and renders too.
#include <algorithm>

#include "tests/cli/cli_fixture.h"

namespace {

// Where Debian installs plug-ins of this interface.
constexpr const char* kSystemPluginFolder = "/usr/lib/vst";

// Gives the first .so directly inside the folder by sorted path, or an empty path when there is
// none. Directory order is unspecified, so sorting makes each run pick the same one.
std::filesystem::path firstSystemPlugin() {
  std::vector<std::filesystem::path> plugins;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception, and the tests are then skipped.
  for (const auto& entry : std::filesystem::directory_iterator(kSystemPluginFolder, error)) {
    if (entry.path().extension() == ".so") plugins.push_back(entry.path());
  }
  std::sort(plugins.begin(), plugins.end());
  return plugins.empty() ? std::filesystem::path() : plugins.front();
}

class ZemOtherPluginTest : public ZemCliTest {
 protected:
  // A skip here keeps the test body from running, so the tests can rely on a plugin_ that is not
  // empty.
  void SetUp() override {
    ZemCliTest::SetUp();
    plugin_ = firstSystemPlugin();
    if (plugin_.empty()) {
      GTEST_SKIP() << "no plug-in in " << kSystemPluginFolder
                   << " (Debian package dpf-plugins-vst has some); zem was checked on its own "
                      "plug-in only";
    }
  }
  std::filesystem::path plugin_;
};

TEST_F(ZemOtherPluginTest, InfoListsItsRecord) {
  const ProcessResult run = zem({"info", "--plugin", plugin_.string()});
  ASSERT_EQ(run.status, 0) << plugin_ << ": " << run.err;
  EXPECT_NE(run.out.find("magic          'VstP'"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("'KWV1'"), std::string::npos) << "not another plug-in:\n" << run.out;
}

TEST_F(ZemOtherPluginTest, RenderWritesStereoOfTheInputsLength) {
  const auto input = writeInput("in.wav", {testNoise(kTestRate / 2, 3)});
  const auto output = file("out.wav");
  const ProcessResult run =
      zem({"render", input.string(), output.string(), "--plugin", plugin_.string()});
  ASSERT_EQ(run.status, 0) << plugin_ << ": " << run.err;
  const Sound result = readSound(output);
  EXPECT_EQ(result.channels, 2);
  // No --tail is given, so the output is exactly as long as the input: half a second.
  EXPECT_EQ(result.frames(), static_cast<std::size_t>(kTestRate / 2));
}

}  // namespace
