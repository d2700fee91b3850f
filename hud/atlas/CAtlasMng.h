#pragma once
// The HUD's registry of sprites and atlases, read once from the atlas file
// "HUD/Atlas/assets_all.bytes" (category Other, package "Main"). Every sprite and atlas gets a
// small 1-based id (0 = none); the rest of the HUD refers to them by id and asks the registry
// for the records.
//
// File layout (binary archive values back to back): u8 version (written 4); from version 3 a
// reserved int32; the sprite dictionary (int32 count, then key string + sprite record); the atlas
// dictionary (int32 count, then key string + atlas record). Record fields are gated by the
// version (see AtlasRecords.cpp). A version above the highest known reads as that one (a newer
// writer only adds at the end), with one warning line.
//
// Records live as long as the registry: every record it ever read stays allocated, so a pointer
// handed out stays valid even when a reload (allowed only while no atlas is registered)
// replaces the dictionaries. One registry per engine context, reset when the context ends.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/CMyArray.h"
#include "containers/OrderedDictionary.h"
#include "hud/atlas/AtlasRecords.h"
#include "serialization/SerializeType.h"

namespace korvo {

class CSerialize;

class CAtlasMng {
 public:
  static constexpr const char* kAtlasFile = "HUD/Atlas/assets_all.bytes";
  static constexpr uint8_t kFileVersion = 4;  // written, and the highest one read

  using SpriteDictionary = OrderedDictionary<std::string, std::shared_ptr<UISpriteInfo>>;
  using AtlasDictionary = OrderedDictionary<std::string, std::shared_ptr<UITexAtlas>>;

  // Sprites and atlases by key, in the order their keys were first read.
  std::shared_ptr<SpriteDictionary> m_AllSprite = std::make_shared<SpriteDictionary>();
  std::shared_ptr<AtlasDictionary> m_TexAtlas = std::make_shared<AtlasDictionary>();
  // Id tables: slot = id - 1; null slots are free.
  CMyArray<UISpriteInfo*> m_SpritePtr;
  CMyArray<UITexAtlas*> m_AtlasPtr;

  // The registry of the current context; the first use creates it and loads the atlas file
  // synchronously from the asset package (an empty registry when it cannot be loaded).
  static CAtlasMng& instance();

  // Reads the atlas file and assigns ids. Does nothing for null data or while an atlas is
  // registered. True: damaged data reads as defaults, a newer version as the
  // highest known.
  bool InitCfg(const ByteArray& fileData);
  bool InitCfg(const std::vector<uint8_t>& fileData);

  UISpriteInfo* GetSpriteByID(int32_t nSpriteID) const;
  UISpriteInfo* GetSafeSpriteByID(int32_t nSpriteID) const { return GetSpriteByID(nSpriteID); }
  UITexAtlas* GetAtlasByID(int32_t nAtlasID) const;
  // 0 for an empty name or one that is not a key.
  int32_t SpriteNameToID(std::string_view szSpriteName) const;
  int32_t AtlasNameToID(std::string_view szAtlasName) const;
  int32_t GetAtlasIDBySpriteID(int32_t nSpriteID) const;

  // Reads or writes the whole file by the archive's direction (writing: version 4, every
  // field). A version above kFileVersion is read as kFileVersion, with a warning line.
  bool Serialize(CSerialize& ar);
  // Assigns ids; true when any atlas or sprite had to take a new one.
  bool MakeSpriteAtlasID();

  // The atlas file bytes of the current contents (what the atlas tool writes).
  std::vector<uint8_t> WriteFile();

 private:
  std::vector<std::shared_ptr<UISpriteInfo>> m_retiredSprites;
  std::vector<std::shared_ptr<UITexAtlas>> m_retiredAtlases;
};

}  // namespace korvo
