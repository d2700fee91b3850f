#pragma once
// Animated sprites: numbered lists of atlas sprites, each shown for its own time. The game logic
// hands the table over as a configuration record (UISpriteGifConfig, a binary-archive object);
// UISpriteGifManager holds it, and each quad that shows an animation steps its own HUDGif.
//
// Configuration archive: int32 animation count, then per animation ID, Width, Height (int32) and
// the frame list (int32 count, then per frame SpriteName string, fNextGapTime float, OffsetX,
// OffsetY, ScaleWidth, ScaleHeight int32). No version field; a count outside 0..1,048,576
// reads as an empty list.
//
// A frame names its sprite by atlas sprite name or as a decimal id; it is resolved through the
// atlas registry the first time it is shown, and the frame array is shared by every HUDGif of
// that animation, so it resolves once for all of them. One manager per engine context. Main
// thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serialization/SerializeType.h"

namespace korvo {

class CSerialize;

struct UIGifXMLFrame : ISerializable {
  std::string SpriteName;  // a sprite name of the atlas, or a sprite id in decimal
  float fNextGapTime = 0;  // seconds the frame stays
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  int32_t ScaleWidth = 0;
  int32_t ScaleHeight = 0;
  void Serialize(CSerialize& ar) override;
};

struct UIGifXMLList : ISerializable {
  int32_t ID = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  ListRef<std::shared_ptr<UIGifXMLFrame>> frame =
      std::make_shared<List<std::shared_ptr<UIGifXMLFrame>>>();
  void Serialize(CSerialize& ar) override;
};

struct UISpriteGifConfig : ISerializable {
  ListRef<std::shared_ptr<UIGifXMLList>> gifList =
      std::make_shared<List<std::shared_ptr<UIGifXMLList>>>();
  void Serialize(CSerialize& ar) override;
};

class UISpriteGifFrame {
 public:
  float m_fNextGapTime = 0;
  int32_t m_nOffsetX = 0;
  int32_t m_nOffsetY = 0;
  int32_t m_nScaleWidth = 0;
  int32_t m_nScaleHeight = 0;

  void Set(const UIGifXMLFrame& frame);
  // The frame's sprite id, resolved on first use: the atlas sprite of that name, else the name
  // read as a decimal integer (sign and surrounding white space allowed), else 0.
  int32_t m_nSpriteID();

 private:
  int32_t m_nSpriteIDResolved = 0;  // 0 while unresolved
  std::string m_szSpriteName;       // emptied once resolved
};

using GifFrames = std::shared_ptr<std::vector<UISpriteGifFrame>>;

class UISpriteGif {
 public:
  int32_t m_nID = 0;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  GifFrames m_FrameInfo = std::make_shared<std::vector<UISpriteGifFrame>>();

  void Set(const UIGifXMLList& list);
};

class UISpriteGifManager {
 public:
  std::map<int32_t, std::shared_ptr<UISpriteGif>> m_SpriteGif;
  int32_t m_nMaxID = 0;  // largest gif id of every configuration so far

  static UISpriteGifManager& Instance();

  // Empties the table and, with a configuration, fills it (a repeated ID replaces the earlier).
  void SetSpriteCfgConfig(const UISpriteGifConfig* pCfg);
  // Reads a configuration archive and sets it.
  void SetSpriteCfgConfig(const ByteArray& archive);

  UISpriteGif* GetSpriteGif(int32_t nGifID) const;
  bool IsValidGif(int32_t nGifID) const { return m_SpriteGif.count(nGifID) != 0; }
  int32_t GetSpriteGifWidth(int32_t nGifID) const;
  int32_t GetSpriteGifHeight(int32_t nGifID) const;
  int32_t GetMaxGifID() const { return m_nMaxID; }
  void LoadXmlEditorMode() {}
};

// One playing animation.
class HUDGif {
 public:
  GifFrames m_FrameInfo;
  float m_fPassTime = 0;
  int32_t m_nCurFrame = 0;

  // Takes the animation's frames (none for an unknown id) and starts at frame 0.
  void InitGif(int32_t nGifID);
  // Advances by at most one frame; true when the frame changed. A non-finite delta is ignored.
  bool Update(float deltaTime);
  // The current frame's sprite id; 0 without frames.
  int32_t GetSpriteID();
};

// Decimal int32 with optional sign and surrounding white space; false for anything else,
// including values out of range.
bool ParseDecimalInt32(std::string_view text, int32_t& out);

}  // namespace korvo
