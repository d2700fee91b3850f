#include "platform/modules/ElfImage.h"

#include <elf.h>

#include <cstring>
#include <type_traits>

namespace modules {

namespace {

#if defined(__x86_64__)
constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t kHostMachine = EM_ARM;
#elif defined(__i386__)
constexpr uint16_t kHostMachine = EM_386;
#elif defined(__riscv)
constexpr uint16_t kHostMachine = EM_RISCV;
#else
#error "unknown host machine"
#endif

constexpr unsigned char kHostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kHostData = ELFDATA2LSB;
#else
constexpr unsigned char kHostData = ELFDATA2MSB;
#endif

using Ehdr = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
using Phdr = std::conditional_t<sizeof(void*) == 8, Elf64_Phdr, Elf32_Phdr>;

// offset + count * size within `total`, without overflow.
bool Within(uint64_t offset, uint64_t count, uint64_t size, uint64_t total) {
  if (offset > total) return false;
  if (size != 0 && count > (total - offset) / size) return false;
  return true;
}

}  // namespace

std::optional<std::string> CheckElfImage(std::span<const uint8_t> bytes) {
  if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
    return "not an ELF image (bad magic)";
  if (bytes[EI_CLASS] != kHostClass) return "ELF image of the wrong class (32/64-bit)";
  if (bytes[EI_DATA] != kHostData) return "ELF image of the wrong byte order";
  if (bytes[EI_VERSION] != EV_CURRENT) return "ELF image of an unknown version";
  if (bytes.size() < sizeof(Ehdr)) return "ELF image truncated inside its header";
  Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.e_type != ET_DYN) return "ELF image is not a shared object";
  if (header.e_machine != kHostMachine) return "ELF image for another machine";

  // The loader maps segments by their file ranges; a range past the end of a truncated image
  // would be mapped all the same and fault when touched, so it is refused here.
  if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0)
    return "ELF image without a valid program header table";
  if (!Within(header.e_phoff, header.e_phnum, sizeof(Phdr), bytes.size()))
    return "ELF image truncated: program headers outside the file";
  if (header.e_shnum != 0 &&
      !Within(header.e_shoff, header.e_shnum, header.e_shentsize, bytes.size()))
    return "ELF image truncated: section headers outside the file";
  for (uint32_t i = 0; i < header.e_phnum; ++i) {
    Phdr ph;
    std::memcpy(&ph, bytes.data() + header.e_phoff + i * sizeof(Phdr), sizeof ph);
    if (ph.p_type == PT_NULL) continue;
    if (!Within(ph.p_offset, 1, ph.p_filesz, bytes.size()))
      return "ELF image truncated: segment outside the file";
  }
  return std::nullopt;
}

}  // namespace modules
