// Parses chat text (outside input) as HUD mark-up, twice in a row so that recycled records are
// exercised. Checks: no crash or hang; never more records than UTF-16 units, never more visible
// characters than records; every character record is in the visible text; sizes are never
// negative from the mark-up.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hud/text/HUDTextParse.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Context context;
  engine::Console::SetStderrEnabled(false);
  korvo::HUDTextParse& p = korvo::HUDTextParse::Instance();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int pass = 0; pass < 2; ++pass) {
    p.ParseText(text);
    Check(p.m_SpriteCount >= 0 && static_cast<size_t>(p.m_SpriteCount) <= 2 * size);
    Check(p.m_nCharCount <= p.m_SpriteCount);
    Check(p.m_ValidChars.size() == p.m_Sprites.size());
    int32_t chars = 0;
    for (int32_t k = 0; k < p.m_SpriteCount; ++k) {
      const korvo::HUDCharInfo& r = p.m_Sprites[static_cast<size_t>(k)];
      if (r.bChar) Check(p.m_ValidChars[static_cast<size_t>(chars++)] == r.ch);
      Check(r.SpriteWidth >= 0 && r.SpriteHeight >= 0);
    }
    Check(chars == p.m_nCharCount);
  }
  return 0;
}
