/*
 * Tells the asset system how to open a bundle by each loading way, with fixed answers for the
 * offset and the buffer size.
 */
#include "startup/GameDecryptionServices.h"

#include "core/Exceptions.h"
#include "startup/BundleStream.h"

namespace korvo {

uint64_t GameDecryptionServices::LoadFromFileOffset(const assets::DecryptFileInfo& /*info*/) {
  return BundleStream::OFFSET;
}

std::vector<uint8_t> GameDecryptionServices::LoadFromMemory(
    const assets::DecryptFileInfo& /*info*/) {
  throw NotImplemented("LoadFromMemory is not implemented");
}

std::unique_ptr<assets::ReadStream> GameDecryptionServices::LoadFromStream(
    const assets::DecryptFileInfo& info) {
  // An open failure leaves here as the constructor's exception, so callers never get a null
  // stream.
  return std::make_unique<BundleStream>(info.FilePath, FileMode::Open, FileAccess::Read,
                                        FileShare::Read);
}

uint32_t GameDecryptionServices::GetManagedReadBufferSize() {
  return 1024;
}

}  // namespace korvo
