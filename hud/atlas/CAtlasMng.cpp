#include "hud/atlas/CAtlasMng.h"

#include "core/GameResource.h"
#include "platform/assets/AssetTypes.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "serialization/CSerialize.h"

namespace korvo {

namespace {

// Keep-or-wait id assignment over one dictionary: a record keeps its stored id when it lies in
// 1..n+1 and its slot is free; the others take the lowest free slots in dictionary order.
// Stored ids are bounded by n + 1, so a hostile file cannot make the table large.
template <class Rec, class Dict>
bool AssignIds(CMyArray<Rec*>& table, const Dict& dict, int32_t Rec::*idField) {
  const auto n = static_cast<int32_t>(dict.Count());
  table.Clear();
  table.reserve(n);
  std::vector<Rec*> waiting;
  for (const auto& entry : dict) {
    Rec* rec = entry.second.get();
    const int32_t id = rec->*idField;
    // With three records whose stored ids are 2, 2 and 9, the first keeps 2, the second waits
    // because slot 1 is taken, and the third waits because 9 is above 4. The waiting ones then get
    // ids 1 and 3.
    if (id >= 1 && id <= n + 1 && (id - 1 >= table.size() || table[id - 1] == nullptr)) {
      table.GrowSet(id - 1, rec);
    } else {
      waiting.push_back(rec);
    }
  }
  int32_t slot = 0;
  for (Rec* rec : waiting) {
    // The search resumes at the slot just filled, since every lower one is already taken.
    slot = table.FindNextNull(slot);
    table.GrowSet(slot, rec);
    rec->*idField = slot + 1;
  }
  return !waiting.empty();
}

template <class Rec>
Rec* Lookup(const CMyArray<Rec*>& table, int32_t id) {
  // Zero and negative ids are rejected before the subtraction. A valid but free slot gives null as
  // well.
  if (id <= 0 || !table.IsValid(id - 1)) return nullptr;
  return table.Get(id - 1);
}

}  // namespace

CAtlasMng& CAtlasMng::instance() {
  engine::Context& context = engine::Context::Current();
  if (CAtlasMng* mng = context.SlotIfCreated<CAtlasMng>()) return *mng;
  // In the slot before the file is read, so a nested use during loading gets this registry.
  CAtlasMng& mng = context.Slot<CAtlasMng>();
  auto asset = GameResource::LoadRes<assets::TextAsset>(kAtlasFile, MatchMode::Other);
  if (asset) mng.InitCfg(asset->bytes());
  return mng;
}

bool CAtlasMng::InitCfg(const std::vector<uint8_t>& fileData) {
  return InitCfg(std::make_shared<std::vector<uint8_t>>(fileData));
}

bool CAtlasMng::InitCfg(const ByteArray& fileData) {
  if (!fileData || !m_TexAtlas->Empty()) return true;
  // Keeps the old sprites alive before reading can replace them, since callers may still hold
  // pointers from GetSpriteByID.
  for (const auto& [key, rec] : *m_AllSprite) m_retiredSprites.push_back(rec);
  CSerialize ar(SerializeType::read, fileData, static_cast<int32_t>(fileData->size()));
  if (!Serialize(ar)) return false;
  MakeSpriteAtlasID();
  return true;
}

bool CAtlasMng::Serialize(CSerialize& ar) {
  uint8_t version = kFileVersion;
  ar.ReadWriteValue(version);
  if (ar.IsLoading() && version > kFileVersion) {
    // A newer writer only appends fields, so the known ones still read in place.
    engine::Console::Warning("HUD atlas file version " + std::to_string(version) +
                             " is newer than the highest known (" + std::to_string(kFileVersion) +
                             "); it is read as version " + std::to_string(kFileVersion));
    version = kFileVersion;
  }
  ar.SetVersion(version);
  if (version >= 3) {
    int32_t reserved = 0;
    ar.ReadWriteValue(reserved);
  }
  ar.SerializeDictionary(m_AllSprite,
                         [](CSerialize& a, std::string& key, std::shared_ptr<UISpriteInfo>& rec) {
                           if (!rec) rec = std::make_shared<UISpriteInfo>();
                           a.ReadWriteValue(key);
                           rec->Serailize(a);
                         });
  ar.SerializeDictionary(m_TexAtlas,
                         [](CSerialize& a, std::string& key, std::shared_ptr<UITexAtlas>& rec) {
                           if (!rec) rec = std::make_shared<UITexAtlas>();
                           a.ReadWriteValue(key);
                           rec->Serailize(a);
                         });
  return true;
}

bool CAtlasMng::MakeSpriteAtlasID() {
  // Atlases first: a sprite's atlas id is looked up from its atlas name.
  bool waited = AssignIds(m_AtlasPtr, *m_TexAtlas, &UITexAtlas::m_nAtlasID);
  for (const auto& [key, sprite] : *m_AllSprite) {
    // Replaces any atlas id read from the file, so the atlas name decides. An unknown or empty
    // name gives 0.
    sprite->m_nAtlasID = AtlasNameToID(sprite->m_szAtlasName);
  }
  // AssignIds stands left of the || so that it runs even when an atlas already took a new id;
  // swapped, the sprite table could stay unbuilt.
  waited = AssignIds(m_SpritePtr, *m_AllSprite, &UISpriteInfo::m_nNameID) || waited;
  return waited;
}

std::vector<uint8_t> CAtlasMng::WriteFile() {
  CSerialize ar(SerializeType::write);
  Serialize(ar);
  ByteArray buffer = ar.GetBuffer();
  const auto size = static_cast<size_t>(ar.GetBufferSize());
  // The buffer can be longer than what was written, so only the first size bytes are returned.
  if (!buffer || size > buffer->size()) return {};
  return std::vector<uint8_t>(buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t>(size));
}

UISpriteInfo* CAtlasMng::GetSpriteByID(int32_t nSpriteID) const {
  return Lookup(m_SpritePtr, nSpriteID);
}

UITexAtlas* CAtlasMng::GetAtlasByID(int32_t nAtlasID) const {
  return Lookup(m_AtlasPtr, nAtlasID);
}

int32_t CAtlasMng::SpriteNameToID(std::string_view szSpriteName) const {
  if (szSpriteName.empty()) return 0;
  const auto* rec = m_AllSprite->Find(std::string(szSpriteName));
  return rec && *rec ? (*rec)->m_nNameID : 0;
}

int32_t CAtlasMng::AtlasNameToID(std::string_view szAtlasName) const {
  if (szAtlasName.empty()) return 0;
  const auto* rec = m_TexAtlas->Find(std::string(szAtlasName));
  return rec && *rec ? (*rec)->m_nAtlasID : 0;
}

int32_t CAtlasMng::GetAtlasIDBySpriteID(int32_t nSpriteID) const {
  const UISpriteInfo* sprite = GetSpriteByID(nSpriteID);
  return sprite ? sprite->m_nAtlasID : 0;
}

}  // namespace korvo
