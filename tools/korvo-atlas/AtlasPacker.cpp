/*
 * Builds one atlas from a folder of PNG files and from words drawn with a font. PackAtlas gathers
 * both kinds as Source records, using the names, borders and words that ReadMeta took from the
 * folder. It then tries shelf layouts at several widths, paints the best one into a colour and an
 * alpha image, and describes it through CAtlasMng. The finished bytes go to WriteOutputSet in a
 * single call at the end, so an earlier failure leaves no new output. Errors travel up as text,
 * with false or an empty optional as the signal.
 */
#include "tools/korvo-atlas/AtlasPacker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "hud/atlas/CAtlasMng.h"
#include "platform/assets/Texture2D.h"
#include "platform/render/Image.h"
#include "platform/text/FontLibrary.h"
#include "tools/korvo-atlas/OutputSet.h"
#include "tools/korvo-atlas/WordSprites.h"

namespace korvo::atlas {

namespace fs = std::filesystem;

namespace {

// A sprite on its way into the atlas. x and y mean nothing until Shelve sets them, and then give
// the sprite's own top-left pixel, without the repeated edge around it. The image is shared, so
// copying a whole vector of sources for each trial width copies pointers and not pixels.
struct Source {
  std::string name;
  std::shared_ptr<assets::Texture2D> image;
  std::array<int, 4> border{};  // left, top, right, bottom
  int x = 0, y = 0;
};

// What atlas.json can set, with the values used when it is silent. texture has no default here
// because ReadMeta derives it from the atlas name. names is keyed by file stem; borders is keyed
// by file stem for PNG files and by the word's name for words.
struct Meta {
  std::string atlas = "ui_main";
  std::string texture;
  std::string shader = "Unlit/Transparent Colored MainAlpha";
  std::map<std::string, std::string> names;
  std::map<std::string, std::array<int, 4>> borders;
  fs::path font = text::kBuiltInFontFile;  // for the words
  std::vector<WordSpec> words;             // by name
};

// Needs exactly three JSON integers, so 128.0 is refused. Channels are stored as they are read,
// and a failure can leave out partly changed; ReadWord then fails as a whole and its caller drops
// the word.
bool ReadColour(const nlohmann::json& v, std::array<uint8_t, 3>& out) {
  if (!v.is_array() || v.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (!v[i].is_number_integer() || v[i].get<int>() < 0 || v[i].get<int>() > 255) return false;
    out[i] = static_cast<uint8_t>(v[i].get<int>());
  }
  return true;
}

// One entry of "Words": {"Text": ..., "Size": ..., "Color": [r, g, b], "Outline": [r, g, b] or
// false}; the text defaults to the name.
bool ReadWord(const std::string& name, const nlohmann::json& v, WordSpec& out, std::string& error) {
  out.name = name;
  out.text = name;
  if (!v.is_object()) {
    error = "word " + name + " is not an object";
    return false;
  }
  if (v.contains("Text")) {
    if (!v["Text"].is_string()) {
      error = "word " + name + ": Text is not a string";
      return false;
    }
    out.text = v["Text"].get<std::string>();
  }
  if (v.contains("Size")) {
    if (!v["Size"].is_number_integer()) {
      error = "word " + name + ": Size is not a whole number";
      return false;
    }
    out.size = v["Size"].get<int>();
  }
  if (v.contains("Color") && !ReadColour(v["Color"], out.colour)) {
    error = "word " + name + ": Color is not three numbers 0..255";
    return false;
  }
  if (v.contains("Outline")) {
    std::array<uint8_t, 3> c{};
    // Just the JSON literal false turns the outline off: 0 and null are different JSON types, go
    // on to ReadColour and fail there. Without the key the outline WordSpec starts with stays.
    if (v["Outline"] == false) {
      out.outline.reset();
    } else if (ReadColour(v["Outline"], c)) {
      out.outline = c;
    } else {
      error = "word " + name + ": Outline is neither false nor three numbers 0..255";
      return false;
    }
  }
  return true;
}

// Replaces what bytes held. An empty file counts as read, which is why AddWords tests for
// emptiness itself.
bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Nine-slice borders that fit inside a w x h sprite; 64-bit sums, so borders near INT_MAX
// cannot overflow into a fit.
bool BordersFit(const std::array<int, 4>& b, int w, int h) {
  // Borders may use up the sprite exactly: left 10 and right 6 on a width of 16 pass and leave an
  // inner area 0 wide. PackAtlas relies on this check when it later adds the same sides as plain
  // ints.
  return int64_t{b[0]} + b[2] <= w && int64_t{b[1]} + b[3] <= h;
}

// A border side: a non-negative number (a fraction is cut off, as before), at most INT_MAX.
std::optional<int> ReadBorderSide(const nlohmann::json& v) {
  // The parser stores non-negative whole numbers as unsigned, so -3 matches neither branch and
  // ends at the nullopt below.
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Written as a negated >= so that NaN is refused too. The upper bound has to be tested before
    // the cast, since converting a double outside the range of int is undefined. 7.9 gives 7.
    if (!(d >= 0) || d > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(d);
  }
  return std::nullopt;  // negative, or not a number
}

// A folder without atlas.json is fine and gets the defaults. An empty result means that error has
// been set.
std::optional<Meta> ReadMeta(const fs::path& dir, std::string& error) {
  Meta meta;
  fs::path file = dir / "atlas.json";
  if (!fs::exists(file)) {
    meta.texture = "HUD/Atlas/" + meta.atlas + ".png";
    return meta;
  }
  std::vector<uint8_t> bytes;
  if (!ReadFile(file, bytes)) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  // With exceptions switched off, malformed text yields a discarded value, which is not an object
  // either, so both cases end in the same error.
  auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!doc.is_object()) {
    error = file.string() + ": not a JSON object";
    return std::nullopt;
  }
  // value() and get() throw when a key has the wrong type, for example a number for Atlas; the
  // catch turns that into an ordinary error that names the file.
  try {
    meta.atlas = doc.value("Atlas", meta.atlas);
    // Must follow the Atlas line: a file that only sets Atlas to "hud" gets the texture
    // "HUD/Atlas/hud.png".
    meta.texture = doc.value("Texture", "HUD/Atlas/" + meta.atlas + ".png");
    meta.shader = doc.value("Shader", meta.shader);
    if (doc.contains("Names")) meta.names = doc["Names"].get<std::map<std::string, std::string>>();
    if (doc.contains("Borders")) {
      for (auto& [name, b] : doc["Borders"].items()) {
        std::array<int, 4> sides{};
        bool good = b.is_array() && b.size() == 4;
        for (size_t i = 0; good && i < 4; ++i) {
          std::optional<int> side = ReadBorderSide(b[i]);
          good = side.has_value();
          if (good) sides[i] = *side;
        }
        // Only the form of the border is checked here. The sprite's size is not known yet, so
        // BordersFit compares the two once the image is there.
        if (!good) {
          error = file.string() + ": border of " + name +
                  " is not four non-negative numbers up to the sprite's size";
          return std::nullopt;
        }
        meta.borders[name] = sides;
      }
    }
    if (doc.contains("Font")) {
      fs::path font = doc["Font"].get<std::string>();
      meta.font = font.is_absolute() ? font : dir / font;
    }
    if (doc.contains("Words")) {
      if (!doc["Words"].is_object()) {
        error = file.string() + ": Words is not an object";
        return std::nullopt;
      }
      for (auto& [name, w] : doc["Words"].items()) {
        WordSpec word;
        if (!ReadWord(name, w, word, error)) {
          error = file.string() + ": " + error;
          return std::nullopt;
        }
        meta.words.push_back(std::move(word));
      }
    }
  } catch (const nlohmann::json::exception& e) {
    error = file.string() + ": " + e.what();
    return std::nullopt;
  }
  return meta;
}

// The words drawn from the meta's font, as sources.
bool AddWords(const Meta& meta, std::vector<Source>& sources, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(meta.font, bytes) || bytes.empty()) {
    error = "cannot read the font " + meta.font.string();
    return false;
  }
  text::FontLibrary library;
  text::Font* font = library.LoadFromBytes("atlas words", std::move(bytes));
  if (!font) {
    error = meta.font.string() + ": not a font";
    return false;
  }
  for (const WordSpec& word : meta.words) {
    auto image = RenderWord(*font, word, error);
    if (!image) return false;
    // A word's name is used as it stands for the sprite and for its border; the Names table
    // applies to PNG files alone.
    Source s{word.name, image};
    auto border = meta.borders.find(word.name);
    if (border != meta.borders.end()) s.border = border->second;
    if (!BordersFit(s.border, image->width(), image->height())) {
      error = "borders of " + word.name + " are larger than the sprite";
      return false;
    }
    sources.push_back(std::move(s));
  }
  return true;
}

// Shelf packing of the sources (sorted tallest first) into a strip `width` wide; the height
// used, or -1 when a sprite is wider than the strip.
int Shelve(std::vector<Source>& sources, int width, int padding) {
  // With width 32, padding 2 and sprites of 10x12, 10x10 and 10x8, the first two land at (2,2) and
  // (14,2). The third would need 26 + 10 + 2 = 38, so it opens a shelf at y = 2 + 12 + 2 = 16, and
  // the height used is 16 + 8 + 2 = 26.
  int x = padding, y = padding, shelf = 0;
  for (Source& s : sources) {
    const int w = s.image->width(), h = s.image->height();
    // Padding is needed on both sides, so 28 is the widest sprite for a strip of 32 with padding
    // 2. Past this test a sprite is sure to fit at the start of a new shelf. Sources placed before
    // a -1 keep their positions, so the caller drops that trial.
    if (w + 2 * padding > width) return -1;
    if (x + w + padding > width) {
      x = padding;
      y += shelf + padding;
      shelf = 0;
    }
    s.x = x;
    s.y = y;
    x += w + padding;
    shelf = std::max(shelf, h);
  }
  return y + shelf + padding;
}

// A value that is already a power of two is kept: 26 gives 32, 32 gives 32.
int NextPowerOfTwo(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

// ok turns true only after the files are switched in. Look at it before the other fields: sprites
// is already filled when encoding or writing fails.
PackResult PackAtlas(const PackOptions& options) {
  PackResult result;
  std::error_code ec;
  // Runs before the input is checked, so leftovers are dealt with even when this pack then fails.
  RemoveStaleOutput(options.outDir);  // what a killed run left
  if (!fs::is_directory(options.spriteDir, ec)) {
    result.error = "not a folder: " + options.spriteDir.string();
    return result;
  }
  std::optional<Meta> meta = ReadMeta(options.spriteDir, result.error);
  if (!meta) return result;

  std::vector<Source> sources;
  for (const auto& entry : fs::directory_iterator(options.spriteDir)) {
    // Subfolders are not entered, and the extension is compared exactly, so "a.PNG" is passed
    // over.
    if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
    std::vector<uint8_t> bytes;
    if (!ReadFile(entry.path(), bytes)) {
      result.error = "cannot read " + entry.path().string();
      return result;
    }
    auto decoded = assets::Texture2D::DecodePng(bytes);
    if (!decoded) {
      result.error = entry.path().string() + ": " + decoded.error();
      return result;
    }
    std::shared_ptr<assets::Texture2D> image = std::move(decoded).value();
    std::string stem = entry.path().stem().string();
    auto renamed = meta->names.find(stem);
    // Names changes the sprite's name, but the border is still looked up by file stem:
    // whiteplus.png may become "white+" while its border stays under "whiteplus".
    Source s{renamed == meta->names.end() ? stem : renamed->second, image};
    auto border = meta->borders.find(stem);
    if (border != meta->borders.end()) s.border = border->second;
    if (!BordersFit(s.border, image->width(), image->height())) {
      result.error = "borders of " + stem + " are larger than the sprite";
      return result;
    }
    sources.push_back(std::move(s));
  }
  if (!meta->words.empty() && !AddWords(*meta, sources, result.error)) return result;
  if (sources.empty()) {
    result.error = "no PNG sprites in " + options.spriteDir.string();
    return result;
  }
  // Directory order is unspecified. Sorting by name makes the result independent of it and puts
  // equal names side by side for the check below, such as a word that shares its name with a PNG.
  std::sort(sources.begin(), sources.end(),
            [](const Source& a, const Source& b) { return a.name < b.name; });
  for (size_t i = 1; i < sources.size(); ++i) {
    if (sources[i].name == sources[i - 1].name) {
      result.error = "two sprites are named " + sources[i].name;
      return result;
    }
  }

  // Tallest first for the shelves; the smallest power-of-two texture that holds them.
  std::vector<Source> order = sources;
  // Stable, so sprites of equal height stay in name order and the layout is repeatable.
  std::stable_sort(order.begin(), order.end(), [](const Source& a, const Source& b) {
    return a.image->height() > b.image->height();
  });
  int bestW = 0, bestH = 0;
  std::vector<Source> best;
  // The smallest area wins, then the shape nearest a square, then the narrower one, as it was
  // tried first. The three sprites traced in Shelve need 32x32 at width 32 and 64x16 at width 64:
  // both are 1024 pixels, and 32x32 stays.
  for (int w = 32; w <= options.maxSize; w <<= 1) {
    std::vector<Source> trial = order;
    int used = Shelve(trial, w, options.padding);
    if (used < 0) continue;
    int h = NextPowerOfTwo(used);
    if (h > options.maxSize) continue;
    if (best.empty() || int64_t{w} * h < int64_t{bestW} * bestH ||
        (int64_t{w} * h == int64_t{bestW} * bestH && std::abs(w - h) < std::abs(bestW - bestH))) {
      bestW = w;
      bestH = h;
      best = std::move(trial);
    }
  }
  if (best.empty()) {
    result.error = "the sprites do not fit a " + std::to_string(options.maxSize) + " texture";
    return result;
  }

  render::Image colour(bestW, bestH), alpha(bestW, bestH);
  for (const Source& s : best) {
    const int w = s.image->width(), h = s.image->height();
    const auto& px = s.image->pixels();
    // The sprite plus its edge pixels repeated one pixel out, so filtering at the edge never
    // reaches a neighbour.
    const int reach = options.padding > 0 ? 1 : 0;
    // With padding 2, two neighbours each fill one of the two pixels between them. With padding 0
    // there is no room for the extra ring, which would land on a neighbour or outside the texture.
    for (int dy = -reach; dy < h + reach; ++dy) {
      for (int dx = -reach; dx < w + reach; ++dx) {
        // Clamping repeats the edge: for a sprite 10 wide, dx = -1 reads column 0 and dx = 10
        // reads column 9.
        const int sx = std::clamp(dx, 0, w - 1), sy = std::clamp(dy, 0, h - 1);
        const size_t i =
            (static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * 4;
        engine::Color32 c(px[i], px[i + 1], px[i + 2], px[i + 3]);
        colour.Set(s.x + dx, s.y + dy, c);
        alpha.Set(s.x + dx, s.y + dy, engine::Color32(c.a, c.a, c.a, c.a));
      }
    }
  }

  CAtlasMng mng;
  auto atlas = std::make_shared<UITexAtlas>();
  atlas->m_szAtlasName = meta->atlas;
  atlas->m_szTexName = meta->texture;
  atlas->m_szShaderName = meta->shader;
  atlas->m_nAtlasID = 1;
  atlas->m_nTexWidth = bestW;
  atlas->m_nTexHeight = bestH;
  mng.m_TexAtlas->Set(meta->atlas, atlas);
  // Goes back from packing order to name order, so ids count up from 1 by name and do not depend
  // on the layout. The pointers refer into best, which must not change from here on.
  std::map<std::string, const Source*> placed;
  for (const Source& s : best) placed[s.name] = &s;
  int32_t id = 1;
  for (const auto& [name, s] : placed) {
    auto sprite = std::make_shared<UISpriteInfo>();
    sprite->name = name;
    const float x = static_cast<float>(s->x), y = static_cast<float>(s->y);
    const float w = static_cast<float>(s->image->width()),
                h = static_cast<float>(s->image->height());
    sprite->outer = engine::Rect(x, y, w, h);
    const auto& b = s->border;
    // The inner area is the outer one less the borders. A 10x12 sprite at (2,2) with borders 3, 1,
    // 3, 1 gets (5,3) and a size of 4x10; without borders the two rectangles are equal.
    sprite->inner =
        engine::Rect(x + static_cast<float>(b[0]), y + static_cast<float>(b[1]),
                     w - static_cast<float>(b[0] + b[2]), h - static_cast<float>(b[1] + b[3]));
    sprite->m_szAtlasName = meta->atlas;
    sprite->m_nNameID = id++;
    mng.m_AllSprite->Set(name, sprite);
    result.sprites.push_back({name, s->x, s->y, s->image->width(), s->image->height()});
  }
  mng.MakeSpriteAtlasID();

  auto colourPng = colour.EncodePng();
  auto alphaPng = alpha.EncodePng();
  if (!colourPng || !alphaPng) {
    result.error =
        "cannot encode the atlas texture: " + (alphaPng ? colourPng.error() : alphaPng.error());
    return result;
  }
  std::string error;
  // The file names come from the texture's name and not from the atlas's: "HUD/Atlas/ui_main.png"
  // gives ui_main.png and ui_main_alpha.png.
  const std::string stem = fs::path(meta->texture).stem().string();
  std::vector<OutputFile> files = {{stem + ".png", std::move(colourPng).value()},
                                   {stem + "_alpha.png", std::move(alphaPng).value()},
                                   {"assets_all.bytes", mng.WriteFile()}};
  if (!WriteOutputSet(options.outDir, files, error)) {
    result.error = error;
    return result;
  }
  result.ok = true;
  result.width = bestW;
  result.height = bestH;
  return result;
}

}  // namespace korvo::atlas
