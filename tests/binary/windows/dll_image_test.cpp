// What the loaded DLL shows the Windows loader: the module name and the exports in its
// export directory, the DLLs it imports from, and its thread-local storage.
//
// A host finds the plug-in by two names, and a user installs it by copying one file: any
// other export can clash with a host's own, any runtime DLL beyond the system's would have
// to be copied along and fails the load (error 126) when it is missing.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "tests/support/loaded_plugin.h"

namespace {

const std::set<std::string> kEntryPoints = {"main", "VSTPluginMain"};
// The system DLLs every Windows has: the kernel and the C runtime.
const std::set<std::string> kSystemDlls = {"KERNEL32.dll", "msvcrt.dll"};

// The image as the loader mapped it, read through its headers. Every address in them is
// relative to the module's base.
class MappedImage {
 public:
  explicit MappedImage(const void* base) : base_(static_cast<const unsigned char*>(base)) {
    if (base_ == nullptr) return;
    const auto* dos = at<IMAGE_DOS_HEADER>(0);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    nt_ = at<IMAGE_NT_HEADERS64>(static_cast<DWORD>(dos->e_lfanew));
    if (nt_->Signature != IMAGE_NT_SIGNATURE ||
        nt_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      nt_ = nullptr;
    }
  }

  bool valid() const { return nt_ != nullptr; }

  const IMAGE_DATA_DIRECTORY& directory(int entry) const {
    return nt_->OptionalHeader.DataDirectory[entry];
  }

  template <typename T>
  const T* at(DWORD rva) const {
    return reinterpret_cast<const T*>(base_ + rva);
  }

  std::string text(DWORD rva) const { return std::string(at<char>(rva)); }

 private:
  const unsigned char* base_;
  const IMAGE_NT_HEADERS64* nt_ = nullptr;
};

class PluginImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zemtest::pluginLibrary(), nullptr);
    ASSERT_TRUE(image.valid()) << "the plug-in is no 64-bit Windows image";
  }

  // A loaded module's handle is its base address.
  static const void* pluginBase() {
    const SharedLibrary* library = zemtest::pluginLibrary();
    return library != nullptr ? library->handle() : nullptr;
  }

  MappedImage image{pluginBase()};
};

TEST_F(PluginImage, ExportsExactlyTheTwoEntryPointsUnderTheModuleName) {
  const IMAGE_DATA_DIRECTORY& entry = image.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(entry.VirtualAddress, 0U) << "no export directory";
  const auto* exports = image.at<IMAGE_EXPORT_DIRECTORY>(entry.VirtualAddress);

  EXPECT_EQ(image.text(exports->Name), "ZEM1_03.dll");
  std::set<std::string> names;
  const auto* nameTable = image.at<DWORD>(exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(image.text(nameTable[i]));
  EXPECT_EQ(names, kEntryPoints);
  // No export by number alone, either.
  EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames);
}

TEST_F(PluginImage, ImportsOnlyFromTheSystemsOwnDlls) {
  const IMAGE_DATA_DIRECTORY& entry = image.directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(entry.VirtualAddress, 0U) << "no import directory";
  std::set<std::string> dlls;
  for (const auto* import = image.at<IMAGE_IMPORT_DESCRIPTOR>(entry.VirtualAddress);
       import->Name != 0; ++import) {
    dlls.insert(image.text(import->Name));
  }
  EXPECT_EQ(dlls, kSystemDlls);
  EXPECT_EQ(image.directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress, 0U)
      << "a delay-loaded DLL";
}

// The start-up code keeps a TLS directory for its own callbacks, with two 8-byte markers
// as its only data; a thread-local variable of the plug-in's own would add to them.
TEST_F(PluginImage, KeepsNoThreadLocalVariables) {
  constexpr ULONGLONG kStartUpMarkerBytes = 16;
  const IMAGE_DATA_DIRECTORY& entry = image.directory(IMAGE_DIRECTORY_ENTRY_TLS);
  if (entry.VirtualAddress == 0) return;  // no TLS directory at all
  const auto* tls = image.at<IMAGE_TLS_DIRECTORY64>(entry.VirtualAddress);
  const ULONGLONG templateBytes = tls->EndAddressOfRawData - tls->StartAddressOfRawData;
  EXPECT_LE(templateBytes, kStartUpMarkerBytes);
  EXPECT_EQ(tls->SizeOfZeroFill, 0U);
}

}  // namespace
