/*
 * Resolves 1-based sprite and atlas ids against one installed table, kept as a plain pointer that
 * this code neither owns nor frees. With no table installed, the id lookups give null and the
 * count is 0.
 */
#include "hud/mesh/AtlasAccess.h"

#include "platform/engine/Context.h"
#include "platform/render/Material.h"

namespace korvo {

namespace {

HUDAtlasTable* g_table = nullptr;
const bool kResetRegistered = engine::ShutdownHooks::Register([] { g_table = nullptr; });

template <class T>
T* Slot(const std::vector<std::unique_ptr<T>>& table, int id) {
  // The range is tested before the subtraction: with 3 slots, ids 1 to 3 reach indexes 0 to 2,
  // while 0, -1 and 4 give null.
  if (id < 1 || static_cast<size_t>(id) > table.size()) return nullptr;
  return table[static_cast<size_t>(id - 1)].get();
}

}  // namespace

std::shared_ptr<render::Texture> HUDAtlasRecord::mainTexture() const {
  return m_material ? m_material->mainTexture() : nullptr;
}

std::shared_ptr<render::Texture> HUDAtlasRecord::MainAlphaTexture() const {
  return m_MainAlpha ? m_MainAlpha : mainTexture();
}

void HUDAtlasTable::Install(HUDAtlasTable* table) {
  (void)kResetRegistered;
  g_table = table;
}

HUDSpriteRecord* HUDAtlasTable::GetSpriteByID(int id) {
  return g_table ? Slot(g_table->sprites, id) : nullptr;
}

HUDAtlasRecord* HUDAtlasTable::GetAtlasByID(int id) {
  return g_table ? Slot(g_table->atlases, id) : nullptr;
}

int HUDAtlasTable::AtlasCount() {
  if (!g_table) return 0;
  int n = 0;
  // Null slots are skipped, so the count can be lower than the highest id in use.
  for (const auto& a : g_table->atlases) n += a ? 1 : 0;
  return n;
}

}  // namespace korvo
