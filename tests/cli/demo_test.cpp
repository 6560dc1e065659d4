// zem demo writes every sound and picture it promises, and its page shows every picture
// in a real browser.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/png_file.h"

namespace {

// A short signal keeps the test quick; the pictures are drawn the same way.
constexpr const char* kDemoSeconds = "1";

struct DemoSound {
  const char* file;
  int channels;
};

const DemoSound kDemoSounds[] = {
    {"input.wav", 1},    {"sweep-off.wav", 2},     {"sweep-triangle.wav", 2}, {"sweep-sine.wav", 2},
    {"two-pole.wav", 2}, {"resonance-low.wav", 2}, {"resonance-high.wav", 2}, {"limiter.wav", 2},
};

// The one sound that reaches the limiter on purpose.
constexpr const char* kLimiterSound = "limiter.wav";

const char* const kDemoPictures[] = {
    "spectrogram-input.png",          "spectrogram-sweep-off.png", "spectrogram-sweep-triangle.png",
    "spectrogram-sweep-sine.png",     "spectrogram-two-pole.png",  "spectrogram-resonance-low.png",
    "spectrogram-resonance-high.png", "spectrogram-limiter.png",   "response-fres.png",
    "response-resonance.png",         "response-poles.png",
};

constexpr const char* kPage = "index.html";

// A drawn picture has many colours (text, lines, a colour scale) and ink on a good part
// of it; an empty box, or one holding only a broken picture's alternative text, has
// neither. The plots with the most white still have ink on more than 5 % of their area.
constexpr std::size_t kMinColours = 16;
constexpr double kMinInkShare = 0.02;
// Brighter than this in every channel counts as paper, not ink.
constexpr std::uint8_t kPaper = 250;

struct Area {
  int left;
  int top;
  int right;   // one past the last column
  int bottom;  // one past the last row
};

bool looksDrawn(const Picture& picture, const Area& area) {
  std::set<std::uint32_t> colours;
  std::size_t ink = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const std::uint8_t* p = picture.pixel(x, y);
      colours.insert((std::uint32_t{p[0]} << 16U) | (std::uint32_t{p[1]} << 8U) | p[2]);
      if (p[0] < kPaper || p[1] < kPaper || p[2] < kPaper) ++ink;
    }
  }
  const double pixels = static_cast<double>(area.right - area.left) * (area.bottom - area.top);
  return colours.size() >= kMinColours && pixels > 0 &&
         static_cast<double>(ink) / pixels >= kMinInkShare;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo runs once for all tests of this file: they only read what it wrote.
class ZemDemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = makeTemporaryFolder();
    folder_ = base_ / "demo";
    run_ = runProgram(
        {ZEM_EXECUTABLE, "demo", "--out", folder_.string(), "--seconds", kDemoSeconds}, base_);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  static inline std::filesystem::path base_;
  static inline std::filesystem::path folder_;
  static inline ProcessResult run_;
};

TEST_F(ZemDemoTest, SaysWhereThePicturesAndSoundsAre) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  EXPECT_EQ(run_.err, "");
  EXPECT_NE(run_.out.find((folder_ / kPage).string()), std::string::npos) << run_.out;
}

TEST_F(ZemDemoTest, WritesEveryFileAndNothingElse) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  std::set<std::string> expected = {kPage};
  for (const DemoSound& sound : kDemoSounds) expected.insert(sound.file);
  for (const char* picture : kDemoPictures) expected.insert(picture);
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    written.insert(entry.path().filename().string());
  }
  EXPECT_EQ(written, expected);
}

TEST_F(ZemDemoTest, EveryPictureDecodesAndShowsSomething) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  for (const char* name : kDemoPictures) {
    const Picture picture = readPng(folder_ / name);
    ASSERT_TRUE(picture.valid()) << name << " does not decode";
    EXPECT_TRUE(looksDrawn(picture, {0, 0, picture.width, picture.height})) << name << " is blank";
  }
}

TEST_F(ZemDemoTest, EverySoundHasTheSignalsLength) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  const auto frames = static_cast<std::size_t>(std::atof(kDemoSeconds) * kTestRate);
  for (const DemoSound& expected : kDemoSounds) {
    const Sound sound = readSound(folder_ / expected.file);
    EXPECT_EQ(sound.channels, expected.channels) << expected.file;
    EXPECT_EQ(sound.sampleRate, kTestRate) << expected.file;
    EXPECT_EQ(sound.frames(), frames) << expected.file;
  }
}

std::size_t samplesAtLimiter(const Sound& sound) {
  std::size_t count = 0;
  for (const auto& channel : sound.samples) {
    for (const float s : channel) count += std::fabs(s) >= 1.0F ? 1 : 0;
  }
  return count;
}

// The demo's level leaves the resonance room below the limiter, except where the page
// shows the limiter, and the page says which is which.
TEST_F(ZemDemoTest, OnlyTheLimiterSoundReachesTheLimiterAndThePageSaysSo) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  const std::string page = readText(folder_ / kPage);
  std::size_t clearNotes = 0;
  for (std::size_t at = 0;
       (at = page.find("No sample reaches the limiter.", at)) != std::string::npos; ++at) {
    ++clearNotes;
  }
  for (const DemoSound& expected : kDemoSounds) {
    const std::size_t atLimiter = samplesAtLimiter(readSound(folder_ / expected.file));
    if (expected.file == std::string(kLimiterSound)) {
      EXPECT_GT(atLimiter, 0U) << expected.file << " should show the limiter";
    } else {
      EXPECT_EQ(atLimiter, 0U) << expected.file << " reaches the limiter";
    }
  }
  // Every filtered sound but the limiter's is said to stay clear; that one says how much.
  EXPECT_EQ(clearNotes, std::size(kDemoSounds) - 2) << page;
  EXPECT_NE(page.find("% of the output samples are held at the limiter."), std::string::npos);
  EXPECT_NE(page.find("18 dB louder, on purpose"), std::string::npos);
}

TEST_F(ZemDemoTest, PageShowsEveryPictureAndLinksEverySound) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  const std::string page = readText(folder_ / kPage);
  for (const char* picture : kDemoPictures) {
    EXPECT_NE(page.find("<img src=\"" + std::string(picture) + "\""), std::string::npos) << picture;
  }
  for (const DemoSound& sound : kDemoSounds) {
    EXPECT_NE(page.find("<a href=\"" + std::string(sound.file) + "\""), std::string::npos)
        << sound.file;
  }
}

// The browser check. The page frames every picture in one colour; in a screenshot each
// frame must hold a drawn picture, not the empty box of one that failed to load.
constexpr std::uint8_t kFrameColour[3] = {0x3a, 0x6e, 0xa5};
// Shortest run of frame colour taken for a frame's top or bottom edge: far longer than
// any line of text, shorter than any picture.
constexpr int kMinEdgePixels = 400;
constexpr int kFrameWidth = 2;
constexpr int kWindowWidth = 1200;
// Room for a picture's heading, settings and caption besides the picture itself.
constexpr int kRoomPerSection = 400;

std::filesystem::path findChromium() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return {};
}

bool isFrameColour(const std::uint8_t* p) {
  return p[0] == kFrameColour[0] && p[1] == kFrameColour[1] && p[2] == kFrameColour[2];
}

struct Edge {
  int top;
  int bottom;  // one past the last row
  int left;
  int right;
};

// Rows holding a long run of the frame colour, joined where they touch.
std::vector<Edge> frameEdges(const Picture& shot) {
  std::vector<Edge> edges;
  for (int y = 0; y < shot.height; ++y) {
    int runStart = 0;
    int bestStart = 0;
    int bestLength = 0;
    for (int x = 0; x <= shot.width; ++x) {
      if (x < shot.width && isFrameColour(shot.pixel(x, y))) continue;
      if (x - runStart > bestLength) {
        bestLength = x - runStart;
        bestStart = runStart;
      }
      runStart = x + 1;
    }
    if (bestLength < kMinEdgePixels) continue;
    if (!edges.empty() && edges.back().bottom == y) {
      edges.back().bottom = y + 1;
    } else {
      edges.push_back({y, y + 1, bestStart, bestStart + bestLength});
    }
  }
  return edges;
}

TEST_F(ZemDemoTest, BrowserShowsEveryPicture) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  const std::filesystem::path chromium = findChromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "Chromium is not installed (Debian package chromium); the page was not "
                    "checked in a browser";
  }
  int pageHeight = kRoomPerSection;
  for (const char* name : kDemoPictures)
    pageHeight += readPng(folder_ / name).height + kRoomPerSection;
  const std::filesystem::path profile = base_ / "chromium-profile";
  const std::filesystem::path shotPath = base_ / "page.png";
  std::vector<std::string> command = {
      chromium.string(),
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--hide-scrollbars",
      "--force-device-scale-factor=1",
      "--user-data-dir=" + profile.string(),
      "--window-size=" + std::to_string(kWindowWidth) + "," + std::to_string(pageHeight),
      "--screenshot=" + shotPath.string(),
      "file://" + std::filesystem::absolute(folder_ / kPage).string()};
  // Chromium refuses to run as root inside its own sandbox.
  if (geteuid() == 0) command.insert(command.begin() + 1, "--no-sandbox");
  const ProcessResult browser = runProgram(command, base_);
  ASSERT_EQ(browser.status, 0) << browser.err;
  const Picture shot = readPng(shotPath);
  ASSERT_TRUE(shot.valid()) << "no screenshot: " << browser.err;

  const std::vector<Edge> edges = frameEdges(shot);
  ASSERT_EQ(edges.size(), 2 * std::size(kDemoPictures))
      << "expected a framed picture for each of the " << std::size(kDemoPictures) << " pictures";
  for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
    const Edge& top = edges[i];
    const Edge& bottom = edges[i + 1];
    // Inside the frame, clear of its side edges.
    const Area inside{top.left + kFrameWidth, top.bottom, top.right - kFrameWidth, bottom.top};
    EXPECT_TRUE(looksDrawn(shot, inside)) << "picture " << i / 2 + 1 << " (rows " << top.bottom
                                          << " to " << bottom.top << ") is blank in the browser";
  }
}

}  // namespace
