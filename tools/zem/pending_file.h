// A file that appears under its name only once it is complete.
//
// It is written under a hidden temporary name in the destination's folder and renamed
// over the destination at the end, so that a failed or interrupted run never leaves a
// half-written file where the user expects a result.
#pragma once

#include <filesystem>

// Where a result named OUT goes: the file itself, or, for a symbolic link, the file it
// leads to (the link stays); or a stream written in place, for a FIFO or a character device.
struct OutputTarget {
  std::filesystem::path path;
  bool stream = false;
};
// Throws std::runtime_error, naming OUT as given, for a folder, a read-only file (even to
// root), a link that leads nowhere it can end, and any other kind of file.
OutputTarget outputTarget(const std::filesystem::path& out);

class PendingFile {
 public:
  // Creates the temporary file; throws std::runtime_error when the folder is not writable.
  explicit PendingFile(std::filesystem::path destination);
  // Removes the temporary file unless it was committed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Where to write the content.
  const std::filesystem::path& path() const { return temporary_; }
  const std::filesystem::path& destination() const { return destination_; }

  // Puts the finished file in place of the destination.
  void commit();

 private:
  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  bool committed_ = false;
};
