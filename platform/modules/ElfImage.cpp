#include "platform/modules/ElfImage.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <string>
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
using Shdr = std::conditional_t<sizeof(void*) == 8, Elf64_Shdr, Elf32_Shdr>;

// What the loaded segments of one module may span in memory. Logic modules are a few MiB; the
// bound keeps a header that claims terabytes from reaching the loader.
constexpr uint64_t kMaxImageMemory = uint64_t{1} << 30;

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
  // Section headers of size 0 would let any count pass the range check.
  if (header.e_shnum != 0 && header.e_shentsize != sizeof(Shdr))
    return "ELF image with a section header size of " + std::to_string(header.e_shentsize);
  if (header.e_shnum != 0 &&
      !Within(header.e_shoff, header.e_shnum, header.e_shentsize, bytes.size()))
    return "ELF image truncated: section headers outside the file";
  uint64_t lowest = UINT64_MAX, highest = 0;
  for (uint32_t i = 0; i < header.e_phnum; ++i) {
    Phdr ph;
    std::memcpy(&ph, bytes.data() + header.e_phoff + i * sizeof(Phdr), sizeof ph);
    if (ph.p_type == PT_NULL) continue;
    if (!Within(ph.p_offset, 1, ph.p_filesz, bytes.size()))
      return "ELF image truncated: segment outside the file";
    if (ph.p_type != PT_LOAD) continue;
    // The bytes past p_filesz are zero-filled; no more than the bound may be asked for.
    if (ph.p_memsz < ph.p_filesz) return "ELF image with a segment smaller in memory than on file";
    if (ph.p_memsz > kMaxImageMemory || ph.p_vaddr > UINT64_MAX - ph.p_memsz)
      return "ELF image with a segment of " + std::to_string(ph.p_memsz) + " bytes in memory";
    lowest = std::min<uint64_t>(lowest, ph.p_vaddr);
    highest = std::max<uint64_t>(highest, uint64_t{ph.p_vaddr} + ph.p_memsz);
  }
  if (highest > lowest && highest - lowest > kMaxImageMemory)
    return "ELF image spanning " + std::to_string(highest - lowest) + " bytes in memory";
  return std::nullopt;
}

}  // namespace modules
