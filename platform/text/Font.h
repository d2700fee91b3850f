#pragma once
// A dynamic font: one FreeType face and one glyph atlas that holds every size and style asked of
// it, so a text mixing sizes, bold and italic draws from one texture.
//
// Glyphs enter the atlas on request. When the atlas is full it grows and every glyph requested so
// far is packed again, then `textureRebuilt` fires once for that request; a handler that asks for
// the same characters again finds them all in place and causes no further rebuild. A rebuild
// caused inside a handler is announced after the handlers return, never by a nested call.
// Only when the atlas cannot grow further are glyphs that the current request does not use
// dropped (they come back, rasterised again, when next requested).
//
// Invariants: every placed glyph's texture coordinates match the atlas's current size and
// layout; a glyph index, once given out by Find, stays valid for the font's lifetime.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/text/GlyphAtlas.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace text {

enum class FontStyle : uint8_t { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

constexpr FontStyle operator|(FontStyle a, FontStyle b) {
  return static_cast<FontStyle>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// Glyph sizes are kept to this many pixels; larger requests are drawn at this size.
constexpr int kMaxGlyphSize = 512;

// One character's placement and its place in the atlas. Pixels, y up from the baseline, x from
// the pen position.
struct GlyphRecord {
  char32_t ch = 0;
  int size = 0;
  FontStyle style = FontStyle::Normal;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;  // ink bounds (the bitmap)
  int advance = 0;                             // pen advance
  int glyphWidth() const { return maxX - minX; }
  int glyphHeight() const { return maxY - minY; }
  engine::Vector2 uvBottomLeft, uvBottomRight, uvTopLeft, uvTopRight;
};

// Vertical metrics of one size, whole pixels.
struct LineMetrics {
  int ascent = 0;      // baseline to the top of the line
  int descent = 0;     // baseline to the bottom of the line (positive)
  int lineHeight = 0;  // baseline to baseline
};

struct FontOptions {
  int defaultSize = 24;
  int initialAtlasSize = 256;
  int maxAtlasSize = 4096;
};

class Font : public engine::Trackable {
 public:
  // Glyph data as the text generator reads it.
  // What a layout reads comes first, in one cache line.
  struct alignas(64) Glyph {
    uint64_t key = 0;
    float fMinX = 0, fMaxX = 0, fMinY = 0, fMaxY = 0;  // ink bounds, as floats
    float fAdvance = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // left, bottom, right, top
    uint32_t lastUse = 0;                  // request serial that last needed it
    bool placed = false;                   // in the atlas now
    uint8_t flags = 0;      // kWhiteSpace | kBreakAnywhere | kNoBreakBefore | kNoBreakAfter
    bool rendered = false;  // bounds known and the bitmap was drawn once
    int advance = 0;
    int16_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    AtlasRect rect;
  };

  // Character classes of a glyph's character, for line breaking without a second lookup.
  static constexpr uint8_t kWhiteSpace = 1, kBreakAnywhere = 2, kNoBreakBefore = 4,
                           kNoBreakAfter = 8;

  // Takes the font file's bytes. Use FontLibrary to create fonts.
  Font(FT_LibraryRec_* library, std::string name, std::vector<uint8_t> bytes, FontOptions options,
       engine::Event<Font*>* anyFontRebuilt);
  ~Font() override;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // False when FreeType could not read the bytes; such a font draws nothing.
  bool valid() const { return face_ != nullptr; }
  const std::string& name() const { return name_; }
  const std::string& familyName() const { return family_; }
  int defaultSize() const { return options_.defaultSize; }
  // Whether the face has its own glyph for `ch` (otherwise the missing-glyph box is drawn).
  bool HasCharacter(char32_t ch) const;

  // Puts the glyphs of every character of `utf8` into the atlas; size 0 = the default size.
  // False when some glyph found no room even after growing and dropping unused glyphs.
  bool RequestCharactersInTexture(std::string_view utf8, int size = 0,
                                  FontStyle style = FontStyle::Normal);
  // The record of a requested glyph; false when it is not in the atlas.
  bool GetCharacterInfo(char32_t ch, GlyphRecord& out, int size = 0,
                        FontStyle style = FontStyle::Normal) const;

  LineMetrics GetLineMetrics(int size = 0);
  int lineHeight() { return GetLineMetrics().lineHeight; }
  int ascent() { return GetLineMetrics().ascent; }

  const GlyphAtlas& atlas() const { return atlas_; }
  int glyphCount() const { return static_cast<int>(glyphs_.size()); }

  // Fired after a request that moved glyphs in the atlas (grew or repacked it).
  engine::Event<Font*> textureRebuilt;

  // While one lives, rebuilt notices wait; the last one to end sends a pending notice. All glyphs
  // used inside one scope count as one request, so none of them is dropped for another.
  class RequestScope {
   public:
    explicit RequestScope(Font& font);
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

   private:
    Font& font_;
  };

  // --- for the text generator ---
  static constexpr uint64_t Key(char32_t ch, int size, FontStyle style) {
    return uint64_t(ch) | (uint64_t(size) << 21) | (uint64_t(style) << 32);
  }
  // The glyph's index, loading it when missing: with `draw`, its bitmap is placed in the atlas
  // (call inside a RequestScope); without, only its advance is known. -1 for an unusable font.
  int Find(uint64_t key, bool draw) { return Use(Lookup(key), key, draw); }
  const Glyph& glyph(int index) const { return glyphs_[static_cast<size_t>(index)]; }
  // Counts a placed glyph as used by the current request (so a full atlas keeps it).
  void MarkUsed(int index) { glyphs_[static_cast<size_t>(index)].lastUse = serial_; }
  static int ClampSize(int size) {
    return size < 1 ? 1 : (size > kMaxGlyphSize ? kMaxGlyphSize : size);
  }

 private:
  int Use(int index, uint64_t key, bool draw) {
    if (index >= 0) {
      Glyph& g = glyphs_[static_cast<size_t>(index)];
      if (!draw) return index;
      g.lastUse = serial_;
      if (g.placed) return index;
    }
    return Load(key, index, draw);
  }
  int Lookup(uint64_t key) const {
    if (tableMask_ == 0) return -1;
    for (size_t i = Hash(key) & tableMask_;; i = (i + 1) & tableMask_) {
      const Slot& slot = table_[i];
      if (slot.key == key) return slot.index;
      if (slot.index < 0) return -1;
    }
  }
  static size_t Hash(uint64_t key) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
  }
  int Load(uint64_t key, int index, bool draw);
  bool Rasterise(Glyph& g, bool draw);
  bool Place(Glyph& g, const uint8_t* bitmap, int pitch);
  bool Grow(Glyph& g, const uint8_t* bitmap, int pitch);
  bool TryRepack(int width, int height, bool dropUnused, Glyph* extra, const uint8_t* bitmap,
                 int pitch);
  bool SetSize(int size);
  void Insert(int index);
  void NotifyRebuilt();
  void BeginScope();
  void EndScope();

  std::string name_;
  std::string family_;
  std::vector<uint8_t> bytes_;  // FreeType reads the face from here
  FontOptions options_;
  engine::Event<Font*>* anyFontRebuilt_;
  FT_LibraryRec_* library_;
  FT_FaceRec_* face_ = nullptr;
  int currentSize_ = 0;
  GlyphAtlas atlas_;
  std::vector<Glyph> glyphs_;
  struct Slot {
    uint64_t key = 0;  // no real key is 0: sizes start at 1
    int32_t index = -1;
  };
  std::vector<Slot> table_;  // open addressing, linear probing
  size_t tableMask_ = 0;
  std::unordered_map<int, LineMetrics> lineMetrics_;
  uint32_t serial_ = 1;
  uint32_t fullWarned_ = 0;  // request serial that last logged a full atlas
  int scopeDepth_ = 0;
  bool rebuildPending_ = false;
  bool notifying_ = false;
};

}  // namespace text
