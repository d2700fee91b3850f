// The header check of module images, on a real shared object (this PIE test executable) and on
// copies of it whose headers claim more than the image can hold.

#include "platform/modules/ElfImage.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// On Linux this path leads to the running executable, which gives a real image without a fixture
// file.
Bytes SelfImage() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The reference points into the vector's buffer, so it is valid only until the image is resized or
// destroyed.
Elf64_Ehdr& Header(Bytes& image) {
  return *reinterpret_cast<Elf64_Ehdr*>(image.data());
}

// Follows e_phoff and e_phnum without range checks, so the image must still have its genuine
// program header table.
Elf64_Phdr& FirstLoad(Bytes& image) {
  Elf64_Ehdr& h = Header(image);
  for (int i = 0; i < h.e_phnum; ++i) {
    auto* ph = reinterpret_cast<Elf64_Phdr*>(image.data() + h.e_phoff + i * sizeof(Elf64_Phdr));
    if (ph->p_type == PT_LOAD) return *ph;
  }
  throw std::runtime_error("no PT_LOAD segment");
}

TEST(ElfImageTest, HeadersClaimingMoreThanTheImageHoldsAreRefused) {
  const Bytes self = SelfImage();
  ASSERT_GT(self.size(), sizeof(Elf64_Ehdr));
  // The unchanged image must pass first, or the refusals below would prove nothing. The streamed
  // dereference runs only on failure, when a reason is present.
  ASSERT_EQ(modules::CheckElfImage(self), std::nullopt) << *modules::CheckElfImage(self);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> mutate;
    const char* reason;
  } cases[] = {
      {"segment of 1 TB in memory", [](Bytes& b) { FirstLoad(b).p_memsz = uint64_t{1} << 40; },
       "in memory"},
      {"segment whose end wraps the address space",
       [](Bytes& b) {
         // Adding 1 MiB to this start passes 2^64 and leaves an end of 1044479, which looks small
         // unless the wrap is detected.
         FirstLoad(b).p_vaddr = UINT64_MAX - 4096;
         FirstLoad(b).p_memsz = 1u << 20;
       },
       "in memory"},
      {"segment smaller in memory than on file",
       [](Bytes& b) { FirstLoad(b).p_memsz = FirstLoad(b).p_filesz - 1; }, "smaller in memory"},
      {"60000 section headers of size 0",
       [](Bytes& b) {
         Header(b).e_shnum = 60000;
         // 60000 times 0 is 0, so a check on the table's total size alone would accept it.
         Header(b).e_shentsize = 0;
       },
       "section header size"},
      {"section headers past the end", [](Bytes& b) { Header(b).e_shnum = 60000; },
       "section headers outside the file"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one change from affecting the next.
    Bytes image = self;
    c.mutate(image);
    auto reason = modules::CheckElfImage(image);
    ASSERT_TRUE(reason) << c.what;
    // Matching the text shows that the intended check refused the image, not some other one.
    EXPECT_NE(reason->find(c.reason), std::string::npos) << c.what << " : " << *reason;
  }
}

}  // namespace
