// Sections:
//   helpers              the reset hook, digit and number reading
//   Instance, lines      the parser instance and its line-height table
//   ParseText, Parse     the entry points and the one pass over the text
//   tags                 colour tags, sprite and size tags, links
//   records              pushing characters, sized units and line ends

#include "hud/text/HUDTextParse.h"

#include <algorithm>
#include <limits>

#include "hud/atlas/CAtlasMng.h"
#include "platform/engine/Context.h"
#include "platform/text/Unicode.h"

namespace korvo {

namespace {

// Turns mark-up text into flat records in one forward pass, with no second look at what was
// pushed. UTF-8 input is widened to UTF-16 first, and both entry points then share Parse, which
// handles line ends and backslashes itself and hands every '[' to ReadTag. The tag readers return
// where reading goes on or how much they consumed, with 0 meaning no match, so a failed tag falls
// back to plain text. Records, visible characters, the colour stack and links are shared state
// that Parse resets before each text.
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The -1 for a character that is not a hex digit lets ReadColourTag reject a tag before any colour
// is pushed.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Saturating decimal accumulation.
int32_t AddDigit(int32_t value, char16_t digit) {
  // The limit is tested before multiplying, so the product cannot overflow: 214748364 followed by
  // 7 gives 2147483647 exactly, while 214748364 followed by 8 saturates. A saturated value stays
  // there for further digits.
  const int d = digit - u'0';
  if (value > (kIntMax - d) / 10) return kIntMax;
  return value * 10 + d;
}

// Caps only the upper end, 40000 becoming 32767; the tag readers pass no negative sizes.
int16_t ToSize(int32_t v) {
  return static_cast<int16_t>(std::min<int32_t>(v, std::numeric_limits<int16_t>::max()));
}

// "ddd" at s[at], capped at 255.
uint8_t Group3(std::u16string_view s, size_t at) {
  // Expects three digits, which the callers check with AllDigits first; "300" becomes 255 rather
  // than wrapping to 44.
  int v = (s[at] - u'0') * 100 + (s[at + 1] - u'0') * 10 + (s[at + 2] - u'0');
  return static_cast<uint8_t>(std::min(v, 255));
}

// Does no bounds check: the caller must know that s reaches at least to the end of the range.
bool AllDigits(std::u16string_view s, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    if (!IsDigit(s[k])) return false;
  }
  return true;
}

// Up to three numbers separated by ';' from s[at]; stops at ']' (reached = true), at any other
// character, or at the end. Digits after the third number are skipped.
struct Numbers {
  int32_t v[3] = {0, 0, 0};
  size_t stop = 0;
  bool reached = false;
  bool sawAny = false;
};
Numbers ReadNumbers(std::u16string_view s, size_t at) {
  Numbers r;
  size_t idx = 0;
  size_t k = at;
  for (; k < s.size(); ++k) {
    const char16_t c = s[k];
    if (IsDigit(c)) {
      if (idx < 3) r.v[idx] = AddDigit(r.v[idx], c);
      r.sawAny = true;
    } else if (c == u';') {
      // An empty field keeps its 0, so "12;;30]" reads as 12, 0, 30. A lone ';' also counts as
      // something seen, which is what separates "[4#;]" from "[4#]".
      ++idx;
      r.sawAny = true;
    } else {
      r.reached = c == u']';
      break;
    }
  }
  r.stop = k;
  return r;
}

void AppendUtf8(std::string& out, std::u16string_view units) {
  for (size_t k = 0; k < units.size(); ++k) {
    char32_t cp = units[k];
    // A high surrogate joins the low one after it into one code point, and the extra step skips
    // that second unit. A surrogate without its partner becomes the replacement character, since
    // UTF-8 cannot encode it.
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[k + 1] - 0xDC00);
      ++k;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = text::kReplacementCharacter;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

std::string ToUtf8(std::u16string_view units) {
  std::string out;
  AppendUtf8(out, units);
  return out;
}

}  // namespace

HUDTextParse& HUDTextParse::Instance() {
  return engine::Context::Current().Slot<HUDTextParse>();
}

int16_t& HUDTextParse::LineHeightAt(int32_t nLine) {
  const auto line = static_cast<size_t>(std::max(nLine, 0));
  if (line >= LineHeight.size()) {
    size_t grown = std::max<size_t>(LineHeight.size(), 1);
    while (grown <= line) grown *= 2;
    LineHeight.resize(grown, 0);
  }
  return LineHeight[line];
}

void HUDTextParse::ParseText(std::string_view szText) {
  m_decoded.clear();
  for (size_t pos = 0; pos < szText.size();) {
    // DecodeUtf8 advances pos itself, which is why the loop header has no step.
    const char32_t cp = text::DecodeUtf8(szText, pos);
    if (cp < 0x10000) {
      m_decoded.push_back(static_cast<char16_t>(cp));
    } else {
      // Code points above the 16-bit range take two units: U+1F600 leaves 0xF600 after the
      // subtraction and becomes 0xD83D, 0xDE00. Each half later gets its own record.
      m_decoded.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      m_decoded.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  Parse(m_decoded);
  // Without a '[' the input is kept byte for byte, including line breaks and backslash sequences;
  // otherwise Parse has already written the visible text.
  if (!m_bCharDirty) m_szText.assign(szText);
}

void HUDTextParse::ParseText(std::u16string_view szText) {
  Parse(szText);
  if (!m_bCharDirty) {
    m_szText.clear();
    AppendUtf8(m_szText, szText);
  }
}

void HUDTextParse::Parse(std::u16string_view s) {
  // The buffers are public: keep them usable whatever a caller did to them.
  if (m_Sprites.empty()) m_Sprites.resize(kInitialCapacity);
  // PushChar writes here without a check of its own, relying on this list being at least as long
  // as the record list.
  if (m_ValidChars.size() < m_Sprites.size()) m_ValidChars.resize(m_Sprites.size());
  m_SpriteCount = 0;
  m_nCharCount = 0;
  m_bCharDirty = false;
  // A colour left open by the previous text must not tint this one.
  m_colors.Clear();
  m_CustomObj.clear();
  size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    switch (c) {
      case u'[':
        // Set before the tag is read, so even a '[' that ends up shown as text counts.
        m_bCharDirty = true;
        i = ReadTag(s, i);
        break;
      case u'\n':
        PushEnter();
        ++i;
        break;
      case u'\\':
        if (i + 1 < s.size() && s[i + 1] == u'n') {
          PushEnter();
          i += 2;
        } else if (i + 1 < s.size() && s[i + 1] == u'\\') {
          PushChar(u'\\', UIFontUnitType::UnitType_Char);
          i += 2;
        } else {
          PushChar(u'\\', UIFontUnitType::UnitType_Char);
          ++i;
        }
        break;
      case 0:
        ++i;
        break;
      default:
        PushChar(c, UIFontUnitType::UnitType_Char);
        ++i;
        break;
    }
  }
  // Line breaks, icons and spaces add no visible character, so "[-]a\nb" leaves "ab" here although
  // it makes three records.
  if (m_bCharDirty) {
    m_szText.clear();
    AppendUtf8(m_szText,
               std::u16string_view(m_ValidChars.data(), static_cast<size_t>(m_nCharCount)));
  }
}

size_t HUDTextParse::ReadColourTag(std::u16string_view s, size_t i) {
  const size_t n = s.size();
  // In each form the length test comes before the closing bracket is read, so a tag cut off by the
  // end of the text yields 0. Nothing is pushed or popped until the whole tag has matched.
  if (n >= i + 3 && s[i + 2] == u'#') {
    switch (s[i + 1]) {
      case u'0':
        if (n >= i + 4 && s[i + 3] == u']') {
          m_colors.Pop();
          return 4;
        }
        return 0;
      case u'1':
        // Three characters, twelve digits and ']' make 16: "[1#255128000064]" is alpha 255, red
        // 128, green 0, blue 64.
        if (n >= i + 16 && s[i + 15] == u']' && AllDigits(s, i + 3, i + 15)) {
          // Alpha, red, green, blue.
          m_colors.Add(engine::Color32(Group3(s, i + 6), Group3(s, i + 9), Group3(s, i + 12),
                                       Group3(s, i + 3)));
          return 16;
        }
        return 0;
      case u'2':
        if (n >= i + 13 && s[i + 12] == u']' && AllDigits(s, i + 3, i + 12)) {
          m_colors.Add(engine::Color32(Group3(s, i + 3), Group3(s, i + 6), Group3(s, i + 9), 255));
          return 13;
        }
        return 0;
      default:
        return 0;
    }
  }
  if (n >= i + 3 && s[i + 1] == u'-' && s[i + 2] == u']') {
    m_colors.Pop();
    return 3;
  }
  // "[FF8000]" gives 255, 128, 0. All six digits are checked before the colour is added.
  if (n >= i + 8 && s[i + 7] == u']') {
    int h[6];
    for (int k = 0; k < 6; ++k) {
      h[k] = HexValue(s[i + 1 + static_cast<size_t>(k)]);
      if (h[k] < 0) return 0;
    }
    m_colors.Add(engine::Color32(static_cast<uint8_t>(h[0] * 16 + h[1]),
                                 static_cast<uint8_t>(h[2] * 16 + h[3]),
                                 static_cast<uint8_t>(h[4] * 16 + h[5]), 255));
    return 8;
  }
  return 0;
}

size_t HUDTextParse::ReadTag(std::u16string_view s, size_t i) {
  const size_t n = s.size();
  // A '#' in this place rules out both "[-]" and the hex form, so those are tried only in the else
  // branch.
  if (n >= i + 3 && s[i + 2] == u'#') {
    const char16_t sel = s[i + 1];
    switch (sel) {
      case u'4': {
        Numbers r = ReadNumbers(s, i + 3);
        // Any other character before ']' rejects the whole tag, so "[4#12x]" shows as text.
        if (r.reached && r.sawAny) {
          PushSized(UIFontUnitType::UnitType_Icon, r.v[0], r.v[1], r.v[2]);
          return r.stop + 1;
        }
        break;
      }
      case u'5': {
        const size_t e = s.find(u']', i + 3);
        if (e != std::u16string_view::npos) {
          const int32_t id =
              CAtlasMng::instance().SpriteNameToID(ToUtf8(s.substr(i + 3, e - (i + 3))));
          PushSized(UIFontUnitType::UnitType_Icon, id, 0, 0);
          return e + 1;
        }
        break;
      }
      case u'6': {
        const size_t e = s.find(u']', i + 3);
        if (e != std::u16string_view::npos) {
          // More lenient than the icon tag: numbers stop at the first odd character, but the tag
          // is still consumed up to ']'. "[6#12;x;9]" gives id 12 with size 0 x 0.
          Numbers r = ReadNumbers(s, i + 3);
          PushSized(UIFontUnitType::UnitType_Gif, r.v[0], r.v[1], r.v[2]);
          return e + 1;
        }
        break;
      }
      case u'7': {
        const size_t next = ReadLink(s, i);
        // A matched link ends past its ']', so its result can't be 0; 0 means the bracket was
        // never closed.
        if (next != 0) return next;
        break;
      }
      case u'8': {
        int32_t w = 0, h = 0;
        size_t k = i + 3;
        while (k < n && IsDigit(s[k])) w = AddDigit(w, s[k++]);
        // The '-' is required but either number may be missing and then counts as 0: "[8#-12]" is
        // 0 wide and 12 high, while "[8#20]" shows as text.
        if (k < n && s[k] == u'-') {
          ++k;
          while (k < n && IsDigit(s[k])) h = AddDigit(h, s[k++]);
          if (k < n && s[k] == u']') {
            PushSized(UIFontUnitType::UnitType_Space, 0, w, h);
            return k + 1;
          }
        }
        break;
      }
      case u'9':
        return i + 1;  // the '[' is dropped; "9#" reads as text
      case u'0':
      case u'1':
      case u'2': {
        const size_t len = ReadColourTag(s, i);
        if (len != 0) return i + len;
        break;
      }
      default:
        break;
    }
  } else {
    const size_t len = ReadColourTag(s, i);
    if (len != 0) return i + len;
  }
  // Only the bracket is consumed; the characters after it go through Parse as ordinary text, where
  // a later '[' can still open a tag.
  PushChar(u'[', UIFontUnitType::UnitType_Char);
  return i + 1;
}

size_t HUDTextParse::ReadLink(std::u16string_view s, size_t i) {
  const size_t e = s.find(u']', i + 3);
  if (e == std::u16string_view::npos) return 0;
  std::u16string_view body = s.substr(i + 3, e - (i + 3));
  std::u16string_view linkText = body;
  std::u16string_view desc;
  // Splits at the first ';' only, so later ones stay in the description.
  const size_t semi = body.find(u';');
  if (semi != std::u16string_view::npos) {
    linkText = body.substr(0, semi);
    desc = body.substr(semi + 1);
  }
  UIHyperlinkType type = UIHyperlinkType::None;
  // At least one character must follow the prefix: "U:Go" underlines and leaves "Go", while a bare
  // "U:" stays as the description. Another letter before the colon sets no type, yet its two
  // characters are removed too.
  if (desc.size() >= 3 && desc[1] == u':') {
    switch (desc[0]) {
      case u'U':
      case u'u':
        type = UIHyperlinkType::Underline;
        break;
      case u'F':
      case u'f':
        type = UIHyperlinkType::Underline_Flash;
        break;
      default:
        break;
    }
    desc.remove_prefix(2);
  }
  UIFontCustomObject link;
  link.m_szCustomDesc = ToUtf8(desc);
  link.m_HyperlinkType = type;
  if (linkText.find(u'[') == std::u16string_view::npos) {
    link.m_szLink = ToUtf8(linkText);
    m_CustomObj.push_back(std::move(link));
    // Characters go in as they are, so a line feed or backslash here becomes a link character and
    // not a line break. An empty link adds its entry but no records.
    for (char16_t c : linkText) PushChar(c, UIFontUnitType::UnitType_Link);
  } else {
    // Colour tags inside the link text apply; everything else shows. The link records the
    // visible characters.
    const int32_t firstChar = m_nCharCount;
    for (size_t k = 0; k < linkText.size();) {
      const size_t len = linkText[k] == u'[' ? ReadColourTag(linkText, k) : 0;
      if (len != 0) {
        k += len;
      } else {
        PushChar(linkText[k++], UIFontUnitType::UnitType_Link);
      }
    }
    link.m_szLink = ToUtf8(std::u16string_view(m_ValidChars.data() + firstChar,
                                               static_cast<size_t>(m_nCharCount - firstChar)));
    m_CustomObj.push_back(std::move(link));
  }
  return e + 1;
}

// Growth may move the records, so the returned reference holds only until the next push. Both
// lists grow together because a record adds at most one visible character.
HUDCharInfo& HUDTextParse::PushRecord() {
  if (m_SpriteCount == static_cast<int32_t>(m_Sprites.size())) {
    const size_t grown = m_Sprites.size() * 2;
    m_Sprites.resize(grown);
    m_ValidChars.resize(grown);
  }
  HUDCharInfo& r = m_Sprites[static_cast<size_t>(m_SpriteCount++)];
  // Slots are reused from text to text, so sizes and positions that a layout wrote earlier are
  // wiped here.
  r = HUDCharInfo{};
  return r;
}

// Takes the colour on top of the stack at this moment; later pushes and pops don't change records
// already made.
void HUDTextParse::PushChar(char16_t ch, UIFontUnitType type) {
  HUDCharInfo& r = PushRecord();
  r.CharType = type;
  r.bChar = true;
  r.ch = ch;
  if (m_colors.size > 0) {
    r.bCustomColor = true;
    r.CustomColor = m_colors[m_colors.size - 1];
  }
  m_ValidChars[static_cast<size_t>(m_nCharCount++)] = ch;
}

// Leaves bChar and bCustomColor false, so the colour in force doesn't reach icons, animated
// sprites or spaces.
void HUDTextParse::PushSized(UIFontUnitType type, int32_t id, int32_t w, int32_t h) {
  HUDCharInfo& r = PushRecord();
  r.CharType = type;
  r.SpriteID = id;
  r.SpriteWidth = ToSize(w);
  r.SpriteHeight = ToSize(h);
}

void HUDTextParse::PushEnter() {
  HUDCharInfo& r = PushRecord();
  r.CharType = UIFontUnitType::UnitType_Enter;
  r.ch = u'\n';
}

}  // namespace korvo
