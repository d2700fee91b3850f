#pragma once
// Packs a folder of PNG sprites into one HUD atlas: the atlas texture, its alpha texture and the
// atlas file that the HUD's atlas registry reads.
//
// Input folder: every "*.png" is a sprite named by its file stem; an optional "atlas.json" gives
//   {"Atlas": "ui_main",                      atlas name and key (default "ui_main")
//    "Texture": "HUD/Atlas/ui_main.png",      texture name recorded in the atlas
//    "Shader": "Unlit/Transparent Colored MainAlpha",
//    "Names": {"whiteplus": "white+"},        sprite names that cannot be file names
//    "Borders": {"blood_bk": [l, t, r, b]},   nine-slice borders in pixels (the inner area)
//    "Font": "/path/face.ttc",                font of the words (default: the built-in CJK
//                                             face; a relative path is in the folder)
//    "Words": {"暴击": {"Text": "暴击",        sprites drawn from the font: text (default the
//              "Size": 16, "Color": [r, g, b], name), pixel size (default 16), colour, and a
//              "Outline": [r, g, b] or false}}}   one-pixel outline (default dark grey)
// Output folder: "<atlas>.png" (colour, with alpha), "<atlas>_alpha.png" (the alpha in every
// channel) and "assets_all.bytes". Sprite rectangles are pixels counted from the top-left of
// the texture. The output depends only on the input, so a packed atlas can be checked against
// its sources. The three files are switched in as one set (see OutputSet.h).

#include <filesystem>
#include <string>
#include <vector>

namespace korvo::atlas {

struct PackOptions {
  std::filesystem::path spriteDir;
  std::filesystem::path outDir;
  int maxSize = 2048;  // largest texture side
  int padding = 2;     // pixels between sprites; the sprite's edge pixels are repeated into it
};

struct PackedSprite {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};

struct PackResult {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  std::vector<PackedSprite> sprites;  // by name
};

PackResult PackAtlas(const PackOptions& options);

}  // namespace korvo::atlas
