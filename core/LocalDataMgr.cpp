/*
 * Stores typed settings in the engine's flat preference store by spelling each compound value as
 * several suffixed keys. Scalars go straight to Prefs, a bool becomes a word, vectors and
 * quaternions become one float per component, and arrays become numbered elements plus a count.
 * Readers rebuild the value from the same keys, and a missing part falls back to its own default.
 * The class keeps no state or cache, so each read reflects the store. Array writers must store the
 * count last, because StoredCount relies on that order.
 */
#include "core/LocalDataMgr.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/engine/Prefs.h"

namespace korvo {
namespace {

using engine::Prefs;

// Joins the parts without a separator, so key "hp" and suffix "IntArray" give "hpIntArray", the
// key of the count.
std::string Key(std::string_view key, std::string_view suffix) {
  std::string k;
  k.reserve(key.size() + suffix.size());
  k.append(key).append(suffix);
  return k;
}

// Element key: index 2 of the array above is stored under "hpIntArray2".
std::string Key(std::string_view key, std::string_view suffix, size_t index) {
  return Key(key, suffix) + std::to_string(index);
}

// A count below 0 is outside the format; it reads as no elements. An array write stores every
// element before its count, so a count above the number of stored keys is damage: it is cut to
// that number instead of allocating for billions of elements.
size_t StoredCount(const std::string& countKey) {
  // The clamp must come before the cast, since -1 as size_t would be an enormous count.
  auto count = static_cast<size_t>(std::max<int32_t>(Prefs::GetInt(countKey, 0), 0));
  constexpr size_t kCheapLimit = 4096;
  // Ordinary counts skip the key listing. A stored count of 1000000 in a store of 50 keys is cut
  // to 50.
  if (count > kCheapLimit) count = std::min(count, Prefs::Keys().size());
  return count;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The size test has to come first: this form of std::equal reads as many characters from `b` as
  // `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char may hold for
           // non-ASCII bytes, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Unicode white space (the White_Space property: ASCII's, no-break and ideographic spaces, line
// and paragraph separators, ...) and NUL, as the stored text may come from other writers.
bool IsBlank(UChar32 c) {
  return c == 0 || u_isUWhiteSpace(c);
}

// `text` without the blank characters at either end; a byte that starts no valid UTF-8
// sequence is not blank.
std::string_view TrimBlank(std::string_view text) {
  // ICU's macros index with int32_t, so a text beyond that range is returned untrimmed.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return text;
  const char* p = text.data();
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t at = begin;
    UChar32 c = 0;
    // U8_NEXT advances `at` past one whole character; `begin` follows only if that character was
    // blank. A negative `c` marks a malformed sequence and ends the trim.
    U8_NEXT(p, at, length, c);
    if (c < 0 || !IsBlank(c)) break;
    begin = at;
  }
  int32_t end = length;
  // The backward scan stops at `begin`, so a text of blanks alone comes out empty and the two ends
  // cannot cross.
  while (end > begin) {
    int32_t at = end;
    UChar32 c = 0;
    U8_PREV(p, begin, at, c);
    if (c < 0 || !IsBlank(c)) break;
    end = at;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

constexpr std::string_view kBool = "Bool";
constexpr std::string_view kIntArray = "IntArray";
constexpr std::string_view kFloatArray = "FloatArray";
constexpr std::string_view kStringArray = "StringArray";

}  // namespace

void LocalDataMgr::SetInt(std::string_view key, int32_t value) {
  Prefs::SetInt(key, value);
}
int32_t LocalDataMgr::GetInt(std::string_view key, int32_t def) {
  return Prefs::GetInt(key, def);
}

void LocalDataMgr::SetFloat(std::string_view key, float value) {
  Prefs::SetFloat(key, value);
}
float LocalDataMgr::GetFloat(std::string_view key, float defaultValue) {
  return Prefs::GetFloat(key, defaultValue);
}

void LocalDataMgr::SetString(std::string_view key, std::string_view value) {
  Prefs::SetString(key, value);
}
std::string LocalDataMgr::GetString(std::string_view key, std::string_view def) {
  return Prefs::GetString(key, def);
}

void LocalDataMgr::SetBool(std::string_view key, bool value) {
  Prefs::SetString(Key(key, kBool), value ? "True" : "False");
}

bool LocalDataMgr::GetBool(std::string_view key, bool def) {
  // A missing entry reads as "", which ParseBool turns into nothing, so `def` applies. The same
  // happens for any other text, such as "1".
  return ParseBool(Prefs::GetString(Key(key, kBool), "")).value_or(def);
}

// The result holds no reference to `text`, so GetBool may pass a temporary string.
std::optional<bool> LocalDataMgr::ParseBool(std::string_view text) {
  text = TrimBlank(text);
  if (EqualsNoCase(text, "true")) return true;
  if (EqualsNoCase(text, "false")) return false;
  return std::nullopt;
}

// Elements go first and the count last, as StoredCount expects. Going from three elements to two
// leaves the old third one in the store, but the new count keeps it out of reads.
void LocalDataMgr::SetIntArray(std::string_view key, const std::vector<int32_t>& value) {
  for (size_t i = 0; i < value.size(); ++i) Prefs::SetInt(Key(key, kIntArray, i), value[i]);
  Prefs::SetInt(Key(key, kIntArray), static_cast<int32_t>(value.size()));
}

std::vector<int32_t> LocalDataMgr::GetIntArray(std::string_view key) {
  size_t count = StoredCount(Key(key, kIntArray));
  // An empty array stores the count 0, so {} written by SetIntArray comes back as {0}.
  if (count == 0) return {0};
  std::vector<int32_t> out(count);
  // An element whose key is missing reads as 0 without affecting its neighbours.
  for (size_t i = 0; i < count; ++i) out[i] = Prefs::GetInt(Key(key, kIntArray, i), 0);
  return out;
}

// Only the elements are floats; the count is an int here too, which lets StoredCount serve all
// three array kinds.
void LocalDataMgr::SetFloatArray(std::string_view key, const std::vector<float>& value) {
  for (size_t i = 0; i < value.size(); ++i) Prefs::SetFloat(Key(key, kFloatArray, i), value[i]);
  Prefs::SetInt(Key(key, kFloatArray), static_cast<int32_t>(value.size()));
}

std::vector<float> LocalDataMgr::GetFloatArray(std::string_view key) {
  size_t count = StoredCount(Key(key, kFloatArray));
  if (count == 0) return {0.0f};
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = Prefs::GetFloat(Key(key, kFloatArray, i), 0.0f);
  return out;
}

void LocalDataMgr::SetStringArray(std::string_view key, const std::vector<std::string>& value) {
  for (size_t i = 0; i < value.size(); ++i) Prefs::SetString(Key(key, kStringArray, i), value[i]);
  Prefs::SetInt(Key(key, kStringArray), static_cast<int32_t>(value.size()));
}

void LocalDataMgr::SetStringArray(std::string_view key,
                                  const std::vector<std::optional<std::string>>& value) {
  // A null element has no stored form; it is written as "" (and reads back as "").
  for (size_t i = 0; i < value.size(); ++i) {
    Prefs::SetString(Key(key, kStringArray, i), value[i].value_or(std::string()));
  }
  Prefs::SetInt(Key(key, kStringArray), static_cast<int32_t>(value.size()));
}

std::vector<std::optional<std::string>> LocalDataMgr::GetStringArray(std::string_view key) {
  size_t count = StoredCount(Key(key, kStringArray));
  // One null element tells a caller that there is no array, as opposed to a stored array holding
  // "".
  if (count == 0) return {std::nullopt};
  std::vector<std::optional<std::string>> out(count);
  // Each element here has a value, since a missing key yields "" and not null.
  for (size_t i = 0; i < count; ++i) out[i] = Prefs::GetString(Key(key, kStringArray, i), "");
  return out;
}

void LocalDataMgr::SetVector2(std::string_view key, engine::Vector2 value) {
  Prefs::SetFloat(Key(key, "Vector2X"), value.x);
  Prefs::SetFloat(Key(key, "Vector2Y"), value.y);
}

// Components are read independently: with only the X key stored, the result is (x, 0).
engine::Vector2 LocalDataMgr::GetVector2(std::string_view key) {
  float x = Prefs::GetFloat(Key(key, "Vector2X"), 0.0f);
  float y = Prefs::GetFloat(Key(key, "Vector2Y"), 0.0f);
  return engine::Vector2(x, y);
}

void LocalDataMgr::SetVector3(std::string_view key, engine::Vector3 value) {
  Prefs::SetFloat(Key(key, "Vector3X"), value.x);
  Prefs::SetFloat(Key(key, "Vector3Y"), value.y);
  Prefs::SetFloat(Key(key, "Vector3Z"), value.z);
}

engine::Vector3 LocalDataMgr::GetVector3(std::string_view key) {
  float x = Prefs::GetFloat(Key(key, "Vector3X"), 0.0f);
  float y = Prefs::GetFloat(Key(key, "Vector3Y"), 0.0f);
  float z = Prefs::GetFloat(Key(key, "Vector3Z"), 0.0f);
  return engine::Vector3(x, y, z);
}

void LocalDataMgr::SetQuaternion(std::string_view key, engine::Quaternion value) {
  Prefs::SetFloat(Key(key, "QuaternionX"), value.x);
  Prefs::SetFloat(Key(key, "QuaternionY"), value.y);
  Prefs::SetFloat(Key(key, "QuaternionZ"), value.z);
  Prefs::SetFloat(Key(key, "QuaternionW"), value.w);
}

// A quaternion that was not stored reads as four zeros, w included, which differs from the
// identity rotation (0, 0, 0, 1).
engine::Quaternion LocalDataMgr::GetQuaternion(std::string_view key) {
  float x = Prefs::GetFloat(Key(key, "QuaternionX"), 0.0f);
  float y = Prefs::GetFloat(Key(key, "QuaternionY"), 0.0f);
  float z = Prefs::GetFloat(Key(key, "QuaternionZ"), 0.0f);
  float w = Prefs::GetFloat(Key(key, "QuaternionW"), 0.0f);
  return engine::Quaternion(x, y, z, w);
}

void LocalDataMgr::DeleteAll() {
  Prefs::DeleteAll();
}

}  // namespace korvo
