#include "startup/StreamingAssetsHelper.h"

#include "platform/engine/Context.h"
#include "startup/BuildinFileManifest.h"

namespace korvo {
namespace {

struct BuildinFileSlot {
  std::shared_ptr<const StreamingAssetsHelper::FileList> files;  // null until read
};

}  // namespace

void StreamingAssetsHelper::Init() {
  Files();
}

std::shared_ptr<const StreamingAssetsHelper::FileList> StreamingAssetsHelper::Files() {
  KORVO_ASSERT_MAIN_THREAD("StreamingAssetsHelper");
  BuildinFileSlot& slot = engine::Context::Current().Slot<BuildinFileSlot>();
  if (!slot.files) {
    auto files = std::make_shared<FileList>();
    if (auto manifest = BuildinFileManifest::LoadResource())
      files->insert(manifest->BuildinFiles.begin(), manifest->BuildinFiles.end());
    slot.files = std::move(files);
  }
  return slot.files;
}

bool StreamingAssetsHelper::FileExists(const std::string& /*packageName*/,
                                       const std::string& fileName) {
  return Files()->count(fileName) != 0;
}

}  // namespace korvo
