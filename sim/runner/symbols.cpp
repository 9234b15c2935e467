#include "runner/symbols.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace sim {

namespace {

// An open file, closed on every path out.
class Fd {
 public:
  explicit Fd(const char *path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  bool read_at(void *to, std::size_t bytes, std::uint64_t at) const {
    if (fd_ < 0) return false;
    auto *p = static_cast<char *>(to);
    while (bytes > 0) {
      const ssize_t n = ::pread(fd_, p, bytes, static_cast<off_t>(at));
      if (n <= 0) return false;
      p += n;
      bytes -= static_cast<std::size_t>(n);
      at += static_cast<std::uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// Limits on what is read of a file's tables: a program's are a few MiB.
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{256} << 20;

// The function of the 64-bit ELF file at path whose range holds addr (a link-time address):
// (its name, its start), from .symtab, or from .dynsym when the file was stripped of the former.
bool function_at(const char *path, std::uint64_t addr, std::string *name, std::uint64_t *start) {
  const Fd file(path);
  Elf64_Ehdr eh{};
  if (!file.read_at(&eh, sizeof eh, 0) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
      eh.e_shnum == 0) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (!file.read_at(sections.data(), sections.size() * sizeof(Elf64_Shdr), eh.e_shoff)) {
    return false;
  }
  const Elf64_Shdr *table = nullptr;
  for (const Elf64_Shdr &s : sections) {
    if (s.sh_type == SHT_SYMTAB) table = &s;
  }
  for (const Elf64_Shdr &s : sections) {
    if (table == nullptr && s.sh_type == SHT_DYNSYM) table = &s;
  }
  if (table == nullptr || table->sh_link >= sections.size() || table->sh_size > kMaxTableBytes) {
    return false;
  }
  const Elf64_Shdr &strings = sections[table->sh_link];
  if (strings.sh_size > kMaxTableBytes) return false;
  std::vector<Elf64_Sym> symbols(table->sh_size / sizeof(Elf64_Sym));
  if (!file.read_at(symbols.data(), symbols.size() * sizeof(Elf64_Sym), table->sh_offset)) {
    return false;
  }
  for (const Elf64_Sym &s : symbols) {
    const unsigned type = ELF64_ST_TYPE(s.st_info);
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_shndx == SHN_UNDEF) continue;
    if (addr < s.st_value || addr - s.st_value >= s.st_size || s.st_name >= strings.sh_size) {
      continue;
    }
    std::vector<char> text(256);
    const std::uint64_t room = strings.sh_size - s.st_name;
    for (;;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), room));
      if (!file.read_at(text.data(), want, strings.sh_offset + s.st_name)) return false;
      const void *end = std::memchr(text.data(), '\0', want);
      if (end != nullptr) {
        name->assign(text.data(),
                     static_cast<std::size_t>(static_cast<const char *>(end) - text.data()));
        break;
      }
      if (want == room || text.size() >= (std::size_t{1} << 20)) return false;
      text.resize(text.size() * 2);
    }
    *start = s.st_value;
    return true;
  }
  return false;
}

// The name as source code spells it: without the compiler's " [clone .cold]" of a function's
// split-off part.
std::string demangled(const std::string &name) {
  int status = 0;
  const std::unique_ptr<char, void (*)(void *)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  std::string readable = status == 0 && text ? std::string(text.get()) : name;
  const std::size_t clone = readable.find(" [clone ");
  if (clone != std::string::npos) readable.erase(clone);
  return readable;
}

}  // namespace

CodeSite code_site(std::uintptr_t addr) {
  CodeSite site;
  Dl_info info{};
  link_map *map = nullptr;
  if (::dladdr1(reinterpret_cast<void *>(addr), &info, reinterpret_cast<void **>(&map),
                RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return site;
  }
  site.known = true;
  // The main program is the loader's entry with no name.
  site.in_program = map->l_name == nullptr || map->l_name[0] == '\0';
  const std::string path = site.in_program ? "/proc/self/exe" : map->l_name;
  if (!site.in_program) {
    const std::size_t slash = path.rfind('/');
    site.object = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  const std::uint64_t link_addr = addr - map->l_addr;
  std::uint64_t start = 0;
  if (function_at(path.c_str(), link_addr, &site.mangled, &start)) {
    site.function = demangled(site.mangled);
    site.offset = link_addr - start;
  } else {
    site.offset = link_addr;
  }
  return site;
}

}  // namespace sim
