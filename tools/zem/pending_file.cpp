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

// More links than this in a row are taken for a loop, as the system takes them.
constexpr int kMostLinksFollowed = 40;

}  // namespace

OutputTarget outputTarget(const std::filesystem::path& out) {
  const std::string shown = "OUT " + out.string();
  std::filesystem::path path = out;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return {path, false};  // a new file
      throw systemError("cannot write", out);
    }
    if (S_ISLNK(status.st_mode)) {
      if (links == kMostLinksFollowed) {
        throw std::runtime_error(shown + " is a chain of symbolic links that does not end");
      }
      std::error_code error;
      const std::filesystem::path target = std::filesystem::read_symlink(path, error);
      if (error) throw std::runtime_error("cannot write " + out.string() + ": " + error.message());
      path = target.is_absolute() ? target : path.parent_path() / target;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      throw std::runtime_error(shown + " is a folder; name a file for the result");
    }
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) return {path, true};
    if (!S_ISREG(status.st_mode)) {
      throw std::runtime_error(shown +
                               " is neither a file nor a stream (a FIFO or a character device)");
    }
    // Root may write anything; a file without write permission is still not to be replaced.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0) {
      throw std::runtime_error(shown +
                               " is read-only; name another file for the result, or "
                               "make it writable");
    }
    return {path, false};
  }
}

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
