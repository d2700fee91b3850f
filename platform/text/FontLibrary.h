#pragma once
// Owns the FreeType library and every font loaded through it. One lives in the engine context
// (engine::Context holds it as a member, beside the renderer); nothing here is global, so a test
// makes its own and everything is released when it goes.
//
// Font names: a name found among the built-in resources ("Font/huakang" → Font/huakang.ttf)
// loads that file; otherwise a built-in name from `Options::builtInFiles` loads the file it maps
// to (the CJK face with Latin letters and digits installed with the dependencies). Fonts from
// the asset system come in as bytes through LoadFromBytes.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/text/Font.h"

namespace text {

// The built-in font every text uses unless told otherwise.
inline constexpr std::string_view kBuiltInFontName = "Font/huakang";
// Where the dependency script installs the face behind it.
inline constexpr std::string_view kBuiltInFontFile =
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class FontLibrary {
 public:
  struct Options {
    FontOptions font;
    // Built-in names that map to files outside the built-in resources.
    std::map<std::string, std::filesystem::path, std::less<>> builtInFiles{
        {std::string(kBuiltInFontName), std::filesystem::path(kBuiltInFontFile)}};
  };

  // The current context's library, created on first use.
  static FontLibrary& Current();

  FontLibrary();
  explicit FontLibrary(Options options);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The font of that name, loading it on first use; null (and one error line) when it is
  // neither a built-in resource nor a built-in name, or its file is not a font.
  Font* Load(std::string_view name);
  // A font from file bytes (an asset); replaces a font of the same name. Null when FreeType
  // cannot read the bytes.
  Font* LoadFromBytes(std::string name, std::vector<uint8_t> bytes);
  // An already loaded font, or null.
  Font* Find(std::string_view name) const;
  // Destroys the font; weak handles to it read as empty afterwards.
  void Unload(std::string_view name);

  // Fired for any font of this library whose atlas was rebuilt, after the font's own event.
  engine::Event<Font*> fontTextureRebuilt;

 private:
  std::unique_ptr<Font> Make(std::string name, std::vector<uint8_t> bytes);

  Options options_;
  FT_LibraryRec_* library_ = nullptr;
  std::map<std::string, std::unique_ptr<Font>, std::less<>> fonts_;
};

}  // namespace text
