/*
 * Opens a dynamic library, looks up its symbols and closes it, with one implementation for Windows
 * and one for other systems. The constructor settles the path and records a refusal as text
 * instead of throwing, so callers check loaded(). Addresses from symbol() must not be used once
 * the object is destroyed.
 */
#include "hosts/shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#ifdef _WIN32

namespace {

// The file that holds a loaded module, as the loader names it.
std::string moduleFile(HMODULE module) {
  char name[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(module, name, MAX_PATH);
  return std::string(name, length);
}

// A relative path is taken from the running program's folder, in the loader's own
// spelling (backslashes); an absolute one, with a drive or from a root, is kept.
std::string besideProgram(std::string path) {
  const bool absolute =
      path.find(':') != std::string::npos || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
  if (absolute) return path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const std::string program = moduleFile(nullptr);
  // With the program at C:\tools\host.exe, fx/gain.dll becomes C:\tools\fx\gain.dll; the + 1 keeps
  // the last separator.
  return program.substr(0, program.find_last_of("\\/") + 1) + path;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& path) : path_(besideProgram(path)) {
  handle_ = LoadLibraryA(path_.c_str());
  if (handle_ == nullptr) {
    error_ = "LoadLibrary error " + std::to_string(GetLastError());
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* SharedLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool SharedLibrary::contains(const void* address, std::string& module) const {
  HMODULE holder = nullptr;
  // Finds the module without raising its reference count, so there is nothing to release
  // afterwards.
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const char*>(address), &holder)) {
    module = "no module";
    return false;
  }
  module = moduleFile(holder);
  return holder == static_cast<HMODULE>(handle_);
}

#else

SharedLibrary::SharedLibrary(const std::string& path)
    : path_(path.find('/') == std::string::npos ? "./" + path : path) {
  dlerror();
  // RTLD_NOW resolves undefined symbols at once, so a missing function fails here and not at its
  // first call.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : "unknown loader error";
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  // A symbol's value may itself be null, so dlerror() decides; this call clears an older error
  // that would otherwise look like a failure of dlsym.
  dlerror();
  void* address = dlsym(handle_, name);
  return dlerror() == nullptr ? address : nullptr;
}

bool SharedLibrary::contains(const void* address, std::string& module) const {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    module = "no module";
    return false;
  }
  module = info.dli_fname;
  // The same file, however the two paths are spelled.
  struct stat holder {};
  struct stat library {};
  // Device and inode together identify a file, so ./a.so and a link to it compare equal; a failed
  // stat counts as no match.
  return stat(info.dli_fname, &holder) == 0 && stat(path_.c_str(), &library) == 0 &&
         holder.st_dev == library.st_dev && holder.st_ino == library.st_ino;
}

#endif
