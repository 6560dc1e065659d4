// The shared ground of the zem tests: a fresh folder for each test, the zem program run
// as a user runs it, and test sounds written into the folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/sound_file.h"
#include "tests/cli/subprocess.h"

// The rate the effect is made for; test sounds use it unless a test is about another.
constexpr int kTestRate = 44100;

class ZemCliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Where a test's files go; it starts empty and is removed afterwards.
  const std::filesystem::path& folder() const { return work_; }
  std::filesystem::path file(const std::string& name) const { return work_ / name; }

  // Runs zem with these arguments.
  ProcessResult zem(const std::vector<std::string>& arguments) const;
  // Starts zem and leaves it running; finishProgram() waits for it.
  RunningProgram startZem(const std::vector<std::string>& arguments) const;

  // Writes a test sound into the folder and answers its path.
  std::filesystem::path writeInput(const std::string& name,
                                   const std::vector<std::vector<float>>& channels,
                                   int sampleRate = kTestRate) const;

  // The names of everything in the folder, hidden files included.
  std::set<std::string> folderContents() const;

 private:
  std::filesystem::path base_;
  std::filesystem::path work_;
  std::filesystem::path capture_;
};

// The folder as a fresh test finds it, for tests that share output between them.
std::filesystem::path makeTemporaryFolder();

// Counts the lines of a text, a last line without its line break included.
int lineCount(const std::string& text);
