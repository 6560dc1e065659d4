// A plug-in's file, opened as a host opens it: with the dynamic loader on Linux, with
// LoadLibrary on Windows. The one place in the project's hosts that knows the platform's
// loader; every format's host (VST 1.0, VST3, CLAP) opens its module through it.
#pragma once

#include <string>

class SharedLibrary {
 public:
  // Opens the library at `path`; loaded() tells whether the loader took it. On Linux a bare
  // file name means the file in the current folder (the loader would search its library
  // path instead). On Windows a relative path starts from the running program's folder: a
  // bare file name means the file next to it, where the build puts the DLL and where a
  // host's folder would hold it.
  explicit SharedLibrary(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The loader's handle: dlopen's on Linux, the module (its base address) on Windows.
  void* handle() const { return handle_; }
  // The file as the loader was given it.
  const std::string& path() const { return path_; }
  // Why the loader refused the library, in the loader's words, when it did.
  const std::string& error() const { return error_; }

  // The address of an exported symbol, or null.
  void* symbol(const char* name) const;
  // Whether the code at `address` is this library's (not the program's or another
  // library's); `module` is set to the file that holds it.
  bool contains(const void* address, std::string& module) const;

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};
