// What the built shared object shows a loader: its dynamic symbols and its SONAME.
//
// A host finds the plug-in by two names and nothing else may leak out of it: every extra
// exported symbol (a C++ runtime symbol above all) can clash with the host's own.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::set<std::string> kEntryPoints = {"main", "VSTPluginMain"};

std::vector<char> readPlugin() {
  std::ifstream file(ZEM_PLUGIN_PATH, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A minimal reader of a 64-bit little-endian ELF file's section headers, enough to find
// the dynamic symbol table and the dynamic section with their string tables.
class ElfFile {
 public:
  explicit ElfFile(std::vector<char> bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() < sizeof(Elf64_Ehdr)) return;
    std::memcpy(&header_, bytes_.data(), sizeof header_);
    valid_ = std::memcmp(header_.e_ident, ELFMAG, SELFMAG) == 0 &&
             header_.e_ident[EI_CLASS] == ELFCLASS64 && header_.e_ident[EI_DATA] == ELFDATA2LSB &&
             header_.e_shentsize == sizeof(Elf64_Shdr) &&
             header_.e_shoff + header_.e_shnum * sizeof(Elf64_Shdr) <= bytes_.size();
  }

  bool valid() const { return valid_; }

  std::vector<Elf64_Shdr> sections(Elf64_Word type) const {
    std::vector<Elf64_Shdr> found;
    for (Elf64_Half i = 0; i < header_.e_shnum; ++i) {
      const Elf64_Shdr s = section(i);
      if (s.sh_type == type) found.push_back(s);
    }
    return found;
  }

  Elf64_Shdr section(Elf64_Word index) const {
    Elf64_Shdr s{};
    if (index < header_.e_shnum) {
      std::memcpy(&s, bytes_.data() + header_.e_shoff + index * sizeof s, sizeof s);
    }
    return s;
  }

  template <typename T>
  std::vector<T> entries(const Elf64_Shdr& s) const {
    std::vector<T> out;
    if (s.sh_offset + s.sh_size > bytes_.size()) return out;
    out.resize(s.sh_size / sizeof(T));
    std::memcpy(out.data(), bytes_.data() + s.sh_offset, out.size() * sizeof(T));
    return out;
  }

  std::string string(const Elf64_Shdr& table, Elf64_Word offset) const {
    if (offset >= table.sh_size || table.sh_offset + table.sh_size > bytes_.size()) return "?";
    const char* start = bytes_.data() + table.sh_offset + offset;
    return std::string(start, strnlen(start, table.sh_size - offset));
  }

 private:
  std::vector<char> bytes_;
  Elf64_Ehdr header_{};
  bool valid_ = false;
};

class PluginElf : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(elf.valid()) << ZEM_PLUGIN_PATH << " is no 64-bit ELF file"; }
  ElfFile elf{readPlugin()};
};

TEST_F(PluginElf, DefinesExactlyTheTwoEntryPointsAsGlobalFunctions) {
  const auto tables = elf.sections(SHT_DYNSYM);
  ASSERT_EQ(tables.size(), 1U);
  const Elf64_Shdr strings = elf.section(tables[0].sh_link);

  std::set<std::string> defined;
  for (const Elf64_Sym& sym : elf.entries<Elf64_Sym>(tables[0])) {
    if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
    const std::string name = elf.string(strings, sym.st_name);
    defined.insert(name);
    EXPECT_EQ(ELF64_ST_TYPE(sym.st_info), STT_FUNC) << name;
    EXPECT_EQ(ELF64_ST_BIND(sym.st_info), STB_GLOBAL) << name;
    EXPECT_EQ(ELF64_ST_VISIBILITY(sym.st_other), STV_DEFAULT) << name;
  }
  EXPECT_EQ(defined, kEntryPoints);
}

TEST_F(PluginElf, SonameIsTheModuleName) {
  const auto dynamic = elf.sections(SHT_DYNAMIC);
  ASSERT_EQ(dynamic.size(), 1U);
  const Elf64_Shdr strings = elf.section(dynamic[0].sh_link);

  std::vector<std::string> sonames;
  for (const Elf64_Dyn& entry : elf.entries<Elf64_Dyn>(dynamic[0])) {
    if (entry.d_tag == DT_SONAME) {
      sonames.push_back(elf.string(strings, static_cast<Elf64_Word>(entry.d_un.d_val)));
    }
  }
  EXPECT_EQ(sonames, std::vector<std::string>{"ZEM1_03"});
}

// The same check with the tool a packager would use.
TEST(PluginNm, ListsOnlyTheEntryPoints) {
  const std::string command = std::string("nm -D --defined-only '") + ZEM_PLUGIN_PATH + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  const int status = pclose(pipe);
  ASSERT_EQ(status, 0) << command << "\n" << output;

  std::set<std::string> names;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // "<address> <type> <name>": the name is the last word.
    const auto last = line.find_last_of(' ');
    if (!line.empty()) names.insert(line.substr(last == std::string::npos ? 0 : last + 1));
  }
  EXPECT_EQ(names, kEntryPoints) << output;
}

}  // namespace
