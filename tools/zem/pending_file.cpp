#include "tools/zem/pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// mkstemp replaces these six characters with a unique suffix.
constexpr const char* kUniqueSuffix = ".XXXXXX";

// mkstemp creates files readable by their owner only; the result should get the
// permissions any new file of the user gets.
mode_t permissionsForNewFiles() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666) & ~mask;
}

std::runtime_error systemError(const std::string& what, const std::filesystem::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

PendingFile::PendingFile(std::filesystem::path destination) : destination_(std::move(destination)) {
  const std::filesystem::path folder = destination_.parent_path();
  const std::string hiddenName = "." + destination_.filename().string() + kUniqueSuffix;
  const std::string pattern =
      (folder.empty() ? std::filesystem::path(hiddenName) : folder / hiddenName).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) throw systemError("cannot write", destination_);
  temporary_ = name.data();
  const bool ready = fchmod(descriptor, permissionsForNewFiles()) == 0;
  close(descriptor);
  if (!ready) {
    unlink(temporary_.c_str());
    throw systemError("cannot write", destination_);
  }
}

PendingFile::~PendingFile() {
  if (!committed_) unlink(temporary_.c_str());
}

void PendingFile::commit() {
  if (std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    throw systemError("cannot write", destination_);
  }
  committed_ = true;
}
