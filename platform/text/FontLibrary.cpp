/*
 * Keeps fonts by name and creates them from built-in resources, mapped files or bytes given by the
 * caller. Load returns a listed font or tries the sources in turn; each new font passes through
 * Make, which discards those FreeType cannot use. The map owns the fonts, so the raw pointers
 * handed out last until the font is unloaded or replaced, or the library goes.
 */
#include "platform/text/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Resources.h"

namespace text {
namespace {

// An empty file gives an empty vector, not nullopt; Make then rejects it.
std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace

FontLibrary& FontLibrary::Current() {
  // The slot is held by reference, so the library created here is stored in the context and found
  // by later calls.
  engine::Owned<FontLibrary>& slot = engine::Context::Current().fontsSlot();
  if (!slot) slot = engine::MakeOwned(new FontLibrary());
  return *slot;
}

FontLibrary::FontLibrary() : FontLibrary(Options{}) {}

FontLibrary::FontLibrary(Options options) : options_(std::move(options)) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType failed to start");
  library_ = lib;
}

FontLibrary::~FontLibrary() {
  // Members are destroyed only after this body, which would be too late for the faces.
  fonts_.clear();  // faces go before the library
  FT_Done_FreeType(library_);
}

std::unique_ptr<Font> FontLibrary::Make(std::string name, std::vector<uint8_t> bytes) {
  // Each font keeps a pointer to this library's event, so it must not outlive the library.
  auto font = std::make_unique<Font>(library_, std::move(name), std::move(bytes), options_.font,
                                     &fontTextureRebuilt);
  if (!font->valid()) return nullptr;
  return font;
}

Font* FontLibrary::Load(std::string_view name) {
  if (Font* font = Find(name)) return font;
  std::unique_ptr<Font> font;
  // A resource that exists but is not a usable font leaves font null, and the mapped file is tried
  // next.
  if (auto bytes = engine::Resources::ReadBytes(name)) font = Make(std::string(name), *bytes);
  if (!font) {
    if (auto it = options_.builtInFiles.find(name); it != options_.builtInFiles.end()) {
      if (auto bytes = ReadFile(it->second)) {
        font = Make(std::string(name), std::move(*bytes));
      } else {
        engine::Console::Error("Font: cannot read \"" + it->second.string() + "\" for \"" +
                               std::string(name) + "\"");
        return nullptr;
      }
    }
  }
  if (!font) {
    engine::Console::Error("Font: no font named \"" + std::string(name) + "\"");
    return nullptr;
  }
  Font* raw = font.get();
  fonts_.emplace(std::string(name), std::move(font));
  return raw;
}

Font* FontLibrary::LoadFromBytes(std::string name, std::vector<uint8_t> bytes) {
  auto font = Make(name, std::move(bytes));
  if (!font) return nullptr;
  Font* raw = font.get();
  // Assigning destroys a previous font of this name, so pointers to it become invalid. Bytes that
  // fail return earlier and leave that font in place.
  fonts_[std::move(name)] = std::move(font);
  return raw;
}

Font* FontLibrary::Find(std::string_view name) const {
  auto it = fonts_.find(name);
  return it == fonts_.end() ? nullptr : it->second.get();
}

void FontLibrary::Unload(std::string_view name) {
  auto it = fonts_.find(name);
  if (it == fonts_.end()) return;
  // Take it out of the map first: its destruction must not find itself still listed.
  std::unique_ptr<Font> font = std::move(it->second);
  fonts_.erase(it);
}

}  // namespace text
