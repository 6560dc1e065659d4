// What the built library asks of the dynamic loader when a host loads it.
//
// A thread-local storage segment makes the loader allocate a block for every thread that
// touches it, with malloc, on first use: in the middle of a host's call, where a failed
// allocation makes the loader abort the whole host, and kept as long as the thread lives.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The program headers of a 64-bit ELF file, or none when it is not one.
std::vector<Elf64_Phdr> programHeaders(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return {};
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr) ||
      header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr) > bytes.size()) {
    return {};
  }
  std::vector<Elf64_Phdr> headers(header.e_phnum);
  std::memcpy(headers.data(), bytes.data() + header.e_phoff, headers.size() * sizeof(Elf64_Phdr));
  return headers;
}

TEST(LibrarySegments, HaveNoThreadLocalStorage) {
  const std::vector<Elf64_Phdr> headers = programHeaders(ZEM_PLUGIN_PATH);
  ASSERT_FALSE(headers.empty()) << ZEM_PLUGIN_PATH << " has no program headers";
  for (const Elf64_Phdr& segment : headers) {
    EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_TLS))
        << "a TLS segment of " << segment.p_memsz << " bytes per thread";
  }
}

}  // namespace
