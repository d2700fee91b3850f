// Reads an atlas file into the HUD atlas registry. Checks: no crash or hang; the id tables are
// no longer than their dictionaries allow (n + 1 for a kept id), every registered record is
// found by its id and by its key, and writing the loaded registry and reading it back gives
// the same bytes again.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hud/atlas/CAtlasMng.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

template <class Rec, class Dict, class NameToId>
void CheckTable(const korvo::CMyArray<Rec*>& table, const Dict& dict, int32_t Rec::*id,
                NameToId nameToId) {
  Check(table.size() <= static_cast<int32_t>(dict.Count()) + 1);
  for (const auto& [key, rec] : dict) {
    const int32_t n = rec.get()->*id;
    Check(n >= 1 && table.IsValid(n - 1) && table.Get(n - 1) == rec.get());
    Check(key.empty() || nameToId(key) == n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Context context;
  engine::Console::SetStderrEnabled(false);
  korvo::CAtlasMng mng;
  if (!mng.InitCfg(std::vector<uint8_t>(data, data + size))) return 0;
  CheckTable(mng.m_AtlasPtr, *mng.m_TexAtlas, &korvo::UITexAtlas::m_nAtlasID,
             [&](const std::string& k) { return mng.AtlasNameToID(k); });
  CheckTable(mng.m_SpritePtr, *mng.m_AllSprite, &korvo::UISpriteInfo::m_nNameID,
             [&](const std::string& k) { return mng.SpriteNameToID(k); });
  for (const auto& [key, sprite] : *mng.m_AllSprite) {
    Check(sprite->m_nAtlasID == mng.AtlasNameToID(sprite->m_szAtlasName));
  }
  if (mng.m_TexAtlas->Empty()) return 0;  // a second load could still replace the sprites
  std::vector<uint8_t> written = mng.WriteFile();
  korvo::CAtlasMng again;
  Check(again.InitCfg(written));
  Check(again.WriteFile() == written);
  return 0;
}
