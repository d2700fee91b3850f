/*
 * Turns characters into glyphs that share one atlas texture, keyed by character, size and style. A
 * request opens a scope, looks each key up in a hash table and, on a miss, goes through Load,
 * Rasterise and Place. When Place finds no room, Grow tries larger sizes through TryRepack and
 * evicts glyphs only at the size limit. The request serial ties these steps together: it marks
 * which glyphs the current request needs and whether it already met a full atlas. Rebuild notices
 * are held back until the outermost scope ends.
 */
#include "platform/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <utility>

#include "platform/engine/Console.h"
#include "platform/text/Unicode.h"

namespace text {
namespace {

// A key packs the character in bits 0 to 20, the size in bits 21 to 31 and the style in bits 32
// and 33. These three readers must match the layout in Font::Key.
char32_t KeyChar(uint64_t key) {
  return static_cast<char32_t>(key & 0x1FFFFF);
}
int KeySize(uint64_t key) {
  return static_cast<int>((key >> 21) & 0x7FF);
}
FontStyle KeyStyle(uint64_t key) {
  return static_cast<FontStyle>((key >> 32) & 3);
}

}  // namespace

Font::Font(FT_LibraryRec_* library, std::string name, std::vector<uint8_t> bytes,
           FontOptions options, engine::Event<Font*>* anyFontRebuilt)
    : name_(std::move(name)),
      bytes_(std::move(bytes)),
      options_(options),
      anyFontRebuilt_(anyFontRebuilt),
      library_(library),
      atlas_(options.initialAtlasSize, options.initialAtlasSize) {
  // Clamping here keeps the default within 1 to kMaxGlyphSize, so it fits the 11 size bits of a
  // key.
  options_.defaultSize = ClampSize(options_.defaultSize);
  FT_Face face = nullptr;
  const FT_Error err =
      FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face);
  if (err != 0) {
    engine::Console::Error("Font: \"" + name_ + "\" is not a font FreeType can read (error " +
                           std::to_string(err) + ")");
    return;
  }
  // Every lookup passes Unicode code points to FreeType, so a face without such a map cannot be
  // used.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    engine::Console::Error("Font: \"" + name_ + "\" has no Unicode character map");
    FT_Done_Face(face);
    return;
  }
  // Set only after both checks pass, so a null face_ is the one sign of an unusable font that the
  // other methods test.
  face_ = face;
  if (face_->family_name) family_ = face_->family_name;
}

Font::~Font() {
  MarkDead();
  // The face is released in the destructor body, while bytes_ still exists; members are destroyed
  // only afterwards.
  if (face_) FT_Done_Face(face_);
}

bool Font::HasCharacter(char32_t ch) const {
  // FreeType returns index 0 for the missing glyph, so 0 means the face lacks the character.
  return face_ && FT_Get_Char_Index(face_, ch) != 0;
}

// The face has one active size at a time, shared by metrics and glyph loading, so both go through
// here first. A failure leaves currentSize_ as it was, and the next call tries again. The face
// must not be null.
bool Font::SetSize(int size) {
  if (size == currentSize_) return true;
  if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) != 0) return false;
  currentSize_ = size;
  return true;
}

LineMetrics Font::GetLineMetrics(int size) {
  size = ClampSize(size == 0 ? options_.defaultSize : size);
  if (auto it = lineMetrics_.find(size); it != lineMetrics_.end()) return it->second;
  // If the face or the size is unusable, the zero metrics are cached too, and that size is not
  // tried again.
  LineMetrics m;
  if (face_ && SetSize(size)) {
    const FT_Size_Metrics& sm = face_->size->metrics;
    // FreeType gives these in 1/64 pixel, and adding 63 before the shift rounds up: an ascender of
    // 1217 (19.02 pixels) becomes 20. The descender is negative below the baseline, hence the sign
    // change.
    m.ascent = static_cast<int>((sm.ascender + 63) >> 6);
    m.descent = static_cast<int>((-sm.descender + 63) >> 6);
    // The rounded parts can add up to more than the font's own line height; the larger value keeps
    // lines from overlapping.
    m.lineHeight = std::max(static_cast<int>((sm.height + 63) >> 6), m.ascent + m.descent);
  }
  lineMetrics_.emplace(size, m);
  return m;
}

// Adds glyphs_[index] to the hash table. The glyph must already be the last one in glyphs_ and its
// key must not be in the table, since duplicates are not checked.
void Font::Insert(int index) {
  auto put = [this](int i) {
    const uint64_t key = glyphs_[static_cast<size_t>(i)].key;
    size_t slot = Hash(key) & tableMask_;
    while (table_[slot].index >= 0) slot = (slot + 1) & tableMask_;
    table_[slot] = Slot{key, i};
  };
  // At most half full, so probes stay short and always reach an empty slot.
  if (static_cast<size_t>(index + 1) * 2 > table_.size()) {
    // The size stays a power of two so that the mask can replace a modulo. Index 32 needs 66
    // slots' worth of room, more than 64, so the table becomes 128 and glyphs 0 to 31 are inserted
    // again under the new mask.
    table_.assign(std::max<size_t>(64, table_.size() * 2), Slot{});
    tableMask_ = table_.size() - 1;
    for (int i = 0; i < index; ++i) put(i);
  }
  put(index);
}

// Creates the glyph when index is negative; otherwise draws a known one that was only measured, or
// was dropped from the atlas. The index is returned even when drawing or placing fails, so callers
// must check placed.
int Font::Load(uint64_t key, int index, bool draw) {
  if (!face_) return -1;
  if (index < 0) {
    index = static_cast<int>(glyphs_.size());
    Glyph g;
    g.key = key;
    const char32_t ch = KeyChar(key);
    g.flags = static_cast<uint8_t>(
        (IsWhiteSpace(ch) ? kWhiteSpace : 0) | (IsBreakAnywhere(ch) ? kBreakAnywhere : 0) |
        (IsNoBreakBefore(ch) ? kNoBreakBefore : 0) | (IsNoBreakAfter(ch) ? kNoBreakAfter : 0));
    glyphs_.push_back(g);
    Insert(index);
  }
  // Taken after push_back, which may move the whole vector. Nothing below adds glyphs, so the
  // reference stays good while Rasterise and a repack run.
  Glyph& g = glyphs_[static_cast<size_t>(index)];
  if (draw) g.lastUse = serial_;
  Rasterise(g, draw);
  return index;
}

// Measures the glyph and, with draw, renders it and hands the pixels to Place. Without draw,
// rendered stays false, so GetCharacterInfo does not report a glyph that has only an advance.
bool Font::Rasterise(Glyph& g, bool draw) {
  const int size = KeySize(g.key);
  const FontStyle style = KeyStyle(g.key);
  const FT_UInt index = FT_Get_Char_Index(face_, KeyChar(g.key));
  FT_GlyphSlot slot = face_->glyph;
  // Outlines are preferred because they scale and take styles well; the second attempt accepts an
  // embedded bitmap when no outline loads.
  bool loaded = SetSize(size) && (FT_Load_Glyph(face_, index, FT_LOAD_NO_BITMAP) == 0 ||
                                  FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) == 0);
  if (loaded) {
    if ((static_cast<uint8_t>(style) & 1) != 0) FT_GlyphSlot_Embolden(slot);
    if ((static_cast<uint8_t>(style) & 2) != 0) FT_GlyphSlot_Oblique(slot);
    // Read after emboldening, which can widen the advance. Adding 32 rounds to the nearest pixel:
    // 672/64 is 10.5 and gives 11.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  }
  g.fAdvance = static_cast<float>(g.advance);
  if (!draw) return loaded;
  if ((g.flags & kWhiteSpace) != 0) {
    // White space draws no quad: its advance is all the text needs.
    g.rendered = true;
    g.minX = g.maxX = g.minY = g.maxY = 0;
    g.fMinX = g.fMaxX = g.fMinY = g.fMaxY = 0;
    return Place(g, nullptr, 0);
  }
  if (loaded && slot->format != FT_GLYPH_FORMAT_BITMAP) {
    loaded = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
  }
  g.rendered = true;
  if (!loaded) {
    // Drawn as an empty quad, so the text keeps one quad per character.
    g.minX = g.maxX = g.minY = g.maxY = 0;
    g.fMinX = g.fMaxX = g.fMinY = g.fMaxY = 0;
    return Place(g, nullptr, 0);
  }
  const FT_Bitmap* bitmap = &slot->bitmap;
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY || bitmap->pitch < 0) {
    if (FT_Bitmap_Convert(library_, bitmap, &converted, 1) == 0) {
      // Converted coverage counts 0..num_grays-1; stretch it to 0..255.
      const int levels = std::max<int>(2, converted.num_grays);
      for (unsigned r = 0; r < converted.rows; ++r) {
        for (unsigned c = 0; c < converted.width; ++c) {
          uint8_t& p = converted.buffer[r * static_cast<unsigned>(converted.pitch) + c];
          p = static_cast<uint8_t>(std::min(255, p * 255 / (levels - 1)));
        }
      }
    }
    bitmap = &converted;
  }
  const int w = static_cast<int>(bitmap->width);
  const int h = static_cast<int>(bitmap->rows);
  // bitmap_top is the height of the top edge above the baseline. A top of 14 with 18 rows gives
  // maxY 14 and minY -4, four pixels below the baseline.
  g.minX = static_cast<int16_t>(slot->bitmap_left);
  g.maxX = static_cast<int16_t>(slot->bitmap_left + w);
  g.maxY = static_cast<int16_t>(slot->bitmap_top);
  g.minY = static_cast<int16_t>(slot->bitmap_top - h);
  g.fMinX = g.minX;
  g.fMaxX = g.maxX;
  g.fMinY = g.minY;
  g.fMaxY = g.maxY;
  const bool ok = (w > 0 && h > 0 && bitmap->buffer && bitmap->pitch >= w)
                      ? Place(g, bitmap->buffer, bitmap->pitch)
                      : Place(g, nullptr, 0);
  // Released only after Place, because the bitmap passed to it may be this converted copy.
  FT_Bitmap_Done(library_, &converted);
  return ok;
}

// Gives the glyph its atlas rectangle and texture coordinates. The size comes from the integer
// bounds, so Rasterise sets them first.
bool Font::Place(Glyph& g, const uint8_t* bitmap, int pitch) {
  if (!bitmap) {
    // Nothing to draw: no room needed, the texture coordinates collapse to a point.
    g.rect = AtlasRect{};
    g.u0 = g.v0 = g.u1 = g.v1 = 0;
    g.placed = true;
    return true;
  }
  const int w = g.maxX - g.minX;
  const int h = g.maxY - g.minY;
  AtlasRect rect;
  if (atlas_.Allocate(w, h, rect)) {
    atlas_.Write(rect, bitmap, pitch);
    g.rect = rect;
    // The coordinates span the ink without the padding: x 1 and width 12 in a 256-wide atlas give
    // 1/256 to 13/256.
    g.u0 = static_cast<float>(rect.x) / static_cast<float>(atlas_.width());
    g.v0 = static_cast<float>(rect.y) / static_cast<float>(atlas_.height());
    g.u1 = static_cast<float>(rect.x + w) / static_cast<float>(atlas_.width());
    g.v1 = static_cast<float>(rect.y + h) / static_cast<float>(atlas_.height());
    g.placed = true;
    return true;
  }
  return Grow(g, bitmap, pitch);
}

// Makes room for a glyph that did not fit, trying the mildest step first: a larger atlas with
// everything kept, then the largest with only this request's glyphs. If both fail, the glyph is
// left unplaced.
bool Font::Grow(Glyph& g, const uint8_t* bitmap, int pitch) {
  auto leaveOut = [&g] {
    g.placed = false;
    g.rect = AtlasRect{};
    g.u0 = g.v0 = g.u1 = g.v1 = 0;
    return false;
  };
  // This request already filled the largest atlas: no repack can make room now.
  if (fullWarned_ == serial_) return leaveOut();
  const int maxSize = std::max(options_.maxAtlasSize, options_.initialAtlasSize);
  int w = atlas_.width();
  int h = atlas_.height();
  while (w < maxSize || h < maxSize) {
    // The shorter side doubles first, so 256x256 goes to 512x256, then 512x512. At the limit
    // already, the loop is skipped and dropping begins.
    if (w <= h) {
      w = std::min(w * 2, maxSize);
    } else {
      h = std::min(h * 2, maxSize);
    }
    if (TryRepack(w, h, false, &g, bitmap, pitch)) return true;
  }
  if (TryRepack(w, h, true, &g, bitmap, pitch)) return true;
  // Not even this request's glyphs fit: keep what does and draw this one empty.
  TryRepack(w, h, true, nullptr, nullptr, 0);
  if (fullWarned_ != serial_) {
    fullWarned_ = serial_;
    engine::Console::Warning("Font: the glyph atlas of \"" + name_ + "\" is full at " +
                             std::to_string(w) + "x" + std::to_string(h));
  }
  return leaveOut();
}

// Lays the atlas out again at the given size, with room for extra if it is not null. Returning
// false changes nothing; returning true has moved pixels and updated the coordinates of the glyphs
// kept.
bool Font::TryRepack(int width, int height, bool dropUnused, Glyph* extra, const uint8_t* bitmap,
                     int pitch) {
  std::vector<int> order;
  order.reserve(glyphs_.size());
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    const Glyph& g = glyphs_[i];
    if (&g == extra || !g.placed || g.rect.width == 0) continue;
    if (dropUnused && g.lastUse != serial_) continue;
    order.push_back(static_cast<int>(i));
  }
  // Tallest first fills each shelf with glyphs of similar height and wastes fewer rows. The index
  // breaks ties, so the order is the same on every run.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const AtlasRect& ra = glyphs_[static_cast<size_t>(a)].rect;
    const AtlasRect& rb = glyphs_[static_cast<size_t>(b)].rect;
    return ra.height != rb.height ? ra.height > rb.height : a < b;
  });
  // Pack into a trial first, so a failed attempt leaves the atlas as it was.
  ShelfPacker packer(width, height);
  std::vector<AtlasRect> places(order.size());
  AtlasRect extraPlace;
  // The new glyph is packed before the others, since the attempt is pointless without it.
  if (extra && !packer.Allocate(extra->maxX - extra->minX, extra->maxY - extra->minY, extraPlace)) {
    return false;
  }
  for (size_t i = 0; i < order.size(); ++i) {
    const AtlasRect& r = glyphs_[static_cast<size_t>(order[i])].rect;
    if (!packer.Allocate(r.width, r.height, places[i])) {
      if (!dropUnused || extra) return false;
      places.resize(i);  // without an extra glyph, keep as many as fit
      order.resize(i);
      break;
    }
  }
  // Must be read before Reset, which changes the width; Copy needs the old one to find rows in the
  // old pixels.
  const int oldWidth = atlas_.width();
  const std::vector<uint8_t> old = atlas_.Reset(std::move(packer));
  for (auto& g : glyphs_) {
    // Empty glyphs take no room and stay placed. The others keep their old rectangle for now, as
    // the source for Copy.
    if (g.rect.width != 0) g.placed = false;
  }
  auto setPlace = [&](Glyph& g, const AtlasRect& r) {
    g.rect = r;
    g.u0 = static_cast<float>(r.x) / static_cast<float>(width);
    g.v0 = static_cast<float>(r.y) / static_cast<float>(height);
    g.u1 = static_cast<float>(r.x + r.width) / static_cast<float>(width);
    g.v1 = static_cast<float>(r.y + r.height) / static_cast<float>(height);
    g.placed = true;
  };
  for (size_t i = 0; i < order.size(); ++i) {
    Glyph& g = glyphs_[static_cast<size_t>(order[i])];
    atlas_.Copy(old, oldWidth, g.rect, places[i]);
    setPlace(g, places[i]);
  }
  // Whatever was not copied has lost its pixels, so its rectangle is cleared and the next use
  // draws it again.
  for (auto& g : glyphs_) {
    if (!g.placed) g.rect = AtlasRect{};
  }
  if (extra) {
    atlas_.Write(extraPlace, bitmap, pitch);
    setPlace(*extra, extraPlace);
  }
  rebuildPending_ = true;
  return true;
}

void Font::BeginScope() {
  // Only the outermost scope starts a new serial; nested scopes share it, so their glyphs protect
  // each other from being dropped.
  if (scopeDepth_++ == 0) ++serial_;
}

void Font::EndScope() {
  // Scopes that end inside a handler leave the flag set for the loop in NotifyRebuilt, which is
  // still running.
  if (--scopeDepth_ > 0 || notifying_) return;
  NotifyRebuilt();
}

void Font::NotifyRebuilt() {
  if (!rebuildPending_) return;
  // A handler may unload this font; stop as soon as it is gone.
  const auto token = lifeToken();
  notifying_ = true;
  while (token->alive && rebuildPending_) {
    // Cleared before the handlers run, so a rebuild they cause sets it again and leads to another
    // round. The loop ends once a round causes no rebuild.
    rebuildPending_ = false;
    textureRebuilt.Invoke(this);
    if (token->alive && anyFontRebuilt_) anyFontRebuilt_->Invoke(this);
  }
  // After the font is destroyed, even this member must not be touched.
  if (token->alive) notifying_ = false;
}

Font::RequestScope::RequestScope(Font& font) : font_(font) {
  font_.BeginScope();
}
Font::RequestScope::~RequestScope() {
  font_.EndScope();
}

bool Font::RequestCharactersInTexture(std::string_view utf8, int size, FontStyle style) {
  if (!face_) return false;
  size = ClampSize(size == 0 ? options_.defaultSize : size);
  RequestScope scope(*this);
  bool all = true;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t ch = DecodeUtf8(utf8, pos);
    const int index = Find(Key(ch, size, style), true);
    if (index < 0 || !glyphs_[static_cast<size_t>(index)].placed) all = false;
  }
  // The result is fixed before the scope ends and the handlers run, and it is a local, so it
  // survives a handler that destroys the font.
  return all;
}

// Only looks up and never loads, so the character must have been requested with the same size and
// style. When it returns false, out is unchanged.
bool Font::GetCharacterInfo(char32_t ch, GlyphRecord& out, int size, FontStyle style) const {
  size = ClampSize(size == 0 ? options_.defaultSize : size);
  const int index = Lookup(Key(ch, size, style));
  if (index < 0) return false;
  const Glyph& g = glyphs_[static_cast<size_t>(index)];
  if (!g.rendered || !g.placed) return false;
  out.ch = ch;
  out.size = size;
  out.style = style;
  out.minX = g.minX;
  out.maxX = g.maxX;
  out.minY = g.minY;
  out.maxY = g.maxY;
  out.advance = g.advance;
  out.uvBottomLeft = {g.u0, g.v0};
  out.uvBottomRight = {g.u1, g.v0};
  out.uvTopLeft = {g.u0, g.v1};
  out.uvTopRight = {g.u1, g.v1};
  return true;
}

}  // namespace text
