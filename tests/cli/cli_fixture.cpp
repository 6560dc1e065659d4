#include "tests/cli/cli_fixture.h"

#include <stdlib.h>

#include <algorithm>

std::filesystem::path makeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zem-cli-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

int lineCount(const std::string& text) {
  const auto breaks = std::count(text.begin(), text.end(), '\n');
  return static_cast<int>(breaks) + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

void ZemCliTest::SetUp() {
  base_ = makeTemporaryFolder();
  ASSERT_FALSE(base_.empty()) << "cannot make a temporary folder";
  work_ = base_ / "work";
  capture_ = base_ / "capture";
  std::filesystem::create_directory(work_);
  std::filesystem::create_directory(capture_);
}

void ZemCliTest::TearDown() {
  std::error_code ignored;
  if (!base_.empty()) std::filesystem::remove_all(base_, ignored);
}

ProcessResult ZemCliTest::zem(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {ZEM_EXECUTABLE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProgram(command, capture_);
}

RunningProgram ZemCliTest::startZem(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {ZEM_EXECUTABLE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return startProgram(command, capture_);
}

std::filesystem::path ZemCliTest::writeInput(const std::string& name,
                                             const std::vector<std::vector<float>>& channels,
                                             int sampleRate) const {
  const std::filesystem::path path = file(name);
  writeSound(path, Sound{sampleRate, static_cast<int>(channels.size()), channels});
  return path;
}

std::set<std::string> ZemCliTest::folderContents() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work_)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}
