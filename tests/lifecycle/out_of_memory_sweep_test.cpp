// Creating an effect when memory runs out at any point of the creation, in a real process.
//
// Each run is a child process: the host zem_oom_host with the allocation-failing allocator
// preloaded, failing the K-th allocation request made in the whole process during the
// call of main (the dynamic loader's and the C++ runtime's included). A run that aborts
// or crashes ends by a signal and fails here; the test program itself goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kLoaderGaveUp = 127;  // the exit status of the dynamic loader's fatal errors
constexpr int kCannotRun = 126;     // the exit status of a child that could not exec the host

struct CreationRun {
  bool exited = false;  // the host ran to its end
  std::string report;   // its one line
  std::string record;   // "null" or "effect"
  long attempts = -1;
  long liveAfterMain = -1;
  std::string retry;
  long liveAfterClose = -1;
};

std::ostream& operator<<(std::ostream& os, const CreationRun& run) {
  return os << (run.exited ? run.report : std::string("the host did not exit normally"));
}

// Reads "key=value" words of the host's line into the run.
void parseReport(CreationRun& run) {
  std::istringstream words(run.report);
  std::string word;
  while (words >> word) {
    const auto equals = word.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (key == "record") run.record = value;
    if (key == "retry") run.retry = value;
    if (key == "attempts") run.attempts = std::stol(value);
    if (key == "live_after_main") run.liveAfterMain = std::stol(value);
    if (key == "live_after_close") run.liveAfterClose = std::stol(value);
  }
}

// Runs the host in a child with the allocator preloaded; `failing` 0 only counts.
CreationRun createFailing(long failing) {
  CreationRun run;
  const std::string preload = std::string("LD_PRELOAD=") + ZEM_FAILING_ALLOCATOR;
  const std::string count = std::to_string(failing);
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0) environment.push_back(*variable);
  }
  environment.push_back(const_cast<char*>(preload.c_str()));
  environment.push_back(nullptr);
  char* arguments[] = {const_cast<char*>(ZEM_OOM_HOST), const_cast<char*>(ZEM_PLUGIN_PATH),
                       const_cast<char*>(count.c_str()), nullptr};

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    execve(ZEM_OOM_HOST, arguments, environment.data());
    _exit(kCannotRun);
  }
  close(out[1]);
  if (child < 0) {
    close(out[0]);
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return run;
  }
  char chunk[256];
  ssize_t got = 0;
  while ((got = read(out[0], chunk, sizeof chunk)) > 0) run.report.append(chunk, got);
  close(out[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "cannot run " << ZEM_OOM_HOST;
    return run;
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "failing request " << failing << ": the host died of signal "
                  << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
    return run;
  }
  run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.exited) {
    const int code = WEXITSTATUS(status);
    ADD_FAILURE() << "failing request " << failing << ": the host exited with " << code
                  << (code == kLoaderGaveUp ? ", the dynamic loader's fatal error (see above)"
                      : code == kCannotRun  ? ", it could not be started"
                                            : "");
  }
  while (!run.report.empty() && run.report.back() == '\n') run.report.pop_back();
  parseReport(run);
  return run;
}

class OutOfMemorySweep : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef ZEM_SANITIZED_BUILD
    GTEST_SKIP() << "the failing allocator replaces malloc, which AddressSanitizer owns in "
                    "this build; the release build runs the sweep";
#endif
    const CreationRun counted = createFailing(0);
    ASSERT_TRUE(counted.exited) << counted;
    ASSERT_EQ(counted.record, "effect") << counted;
    requests = counted.attempts;
    ASSERT_GE(requests, 1) << "main allocates nothing: the sweep would prove nothing";
    std::printf("main makes %ld allocation requests\n", requests);
  }

  long requests = 0;  // N: the requests one successful call of main makes
};

TEST_F(OutOfMemorySweep, EveryFailedRequestGivesNullAbortsNothingAndLeavesNothing) {
  for (long failing = 1; failing <= requests; ++failing) {
    const CreationRun run = createFailing(failing);
    if (!run.exited) continue;  // already reported
    EXPECT_EQ(run.record, "null") << "request " << failing << " of " << requests
                                  << " failed: " << run;
    EXPECT_GE(run.attempts, failing) << "request " << failing << " was never made: " << run;
    EXPECT_EQ(run.liveAfterMain, 0) << "request " << failing << " failed: " << run;
    EXPECT_EQ(run.retry, "ok") << "after request " << failing << " failed: " << run;
    EXPECT_EQ(run.liveAfterClose, 0) << "request " << failing << " failed: " << run;
  }
}

TEST_F(OutOfMemorySweep, FailingTheRequestAfterTheLastCreatesAndClosingFreesEverything) {
  const long failing = requests + 1;
  const CreationRun run = createFailing(failing);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.record, "effect") << run;
  EXPECT_EQ(run.attempts, requests) << run;
  EXPECT_GT(run.liveAfterMain, 0) << run;
  EXPECT_EQ(run.liveAfterClose, 0) << run;
}

}  // namespace
